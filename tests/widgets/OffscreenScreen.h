#pragma once
// The offscreen platform's screen at the size a test needs (800x600, 1280x1024): the
// platform's own configuration, reached through its native interface, with the screen's
// change delivered before the call returns. The size it had comes back at the end of the
// scope, so later tests of the program meet the screen they always met.

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include "widgets/ScreenStacking.h"

class TOffscreenScreen {
 public:
  TOffscreenScreen() : before_(Size()) {}
  ~TOffscreenScreen() {
    if (before_.isValid()) Resize(before_);
  }
  TOffscreenScreen(const TOffscreenScreen&) = delete;
  TOffscreenScreen& operator=(const TOffscreenScreen&) = delete;

  // False on a platform without that configuration (the screen keeps its size).
  static bool Resize(QSize size) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return false;
    using TGet = QJsonObject (*)(QPlatformNativeInterface*);
    using TSet = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    auto get = reinterpret_cast<TGet>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<TSet>(native->nativeResourceForIntegration("setConfiguration"));
    if (!get || !set) return false;
    QJsonObject config = get(native);
    QJsonArray screens = config.value("screens").toArray();
    if (screens.isEmpty()) return false;
    QJsonObject first = screens.at(0).toObject();
    first["width"] = size.width();
    first["height"] = size.height();
    screens[0] = first;
    config["screens"] = screens;
    set(config, native);
    // The platform tells the application through the window system's queue.
    for (int i = 0; i < 10 && Size() != size; ++i) QCoreApplication::processEvents();
    return Size() == size;
  }
  static QSize Size() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
  }

 private:
  QSize before_;
};

// The screen as the user sees it, to look at: under X11 the server's picture of it, frames
// and all; offscreen every shown window painted at its place (its own bounds; the platform
// draws no frames) in the order a window manager stacks them.
inline QImage ScreenPicture() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QImage();
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    return screen->grabWindow(0).toImage();
  const QRect area = screen->geometry();
  QImage picture(area.size(), QImage::Format_RGB32);
  picture.fill(Qt::darkGray);
  QPainter painter(&picture);
  for (QWidget* w : WindowsBottomUp()) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0)) - area.topLeft();
    painter.drawPixmap(at, w->grab());
  }
  return picture;
}
