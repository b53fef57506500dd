#include "basic/widgets/ScreenPlaceUnit.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

QRect WorkAreaOf(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect FitOnArea(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  QRect r = frame;
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

void KeepOnScreen(QWidget* window) {
  if (!window) return;
  const QRect frame = window->frameGeometry();
  const QRect fitted = FitOnArea(frame, WorkAreaOf(window));
  if (fitted == frame) return;
  // The frame's border and title bar around the window's own bounds.
  const QSize margins = frame.size() - window->geometry().size();
  if (fitted.size() != frame.size()) window->resize(fitted.size() - margins);
  window->move(fitted.topLeft());
}

bool AnyWindowStaysOnTop(const QWidget* except) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != except && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
  return false;
}

int TitleBarWidth(const QWidget* window) {
  if (!window) return 0;
  QString title = window->windowTitle();
  title.remove(QStringLiteral("[*]"));
  if (title.trimmed().isEmpty()) return 0;
  QFont font = window->font();
  font.setBold(true);
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  // A window manager's title font is often a little larger than the program's; beside the
  // text stand the icon and three buttons, each about as wide as the bar is high, and a
  // margin at either end.
  return QFontMetrics(font).horizontalAdvance(title) * 5 / 4 + 5 * bar;
}

namespace {

bool IsPlacedWindow(const QWidget* w) {
  if (!w || !w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// The frame around the window's own bounds: as the platform knows it, else (a window
// manager adds its frame once the window is shown) the style's title bar and border.
QMargins FrameOf(const QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (!known.isNull() || (window->windowFlags() & Qt::FramelessWindowHint)) return known;
  QStyle* style = window->style();
  const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QMargins(border, bar + border, border, border);
}

// The rule; `move` false leaves the place alone (sizes only).
void Place(QWidget* window, bool move) {
  if (!window) return;
  const QRect area = WorkAreaOf(window);
  if (area.isEmpty()) return;
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // Maximised by a window manager it lies on the area already; without one it keeps the
    // size it was made with.
    if (!area.contains(window->geometry())) {
      // New bounds take the state away; the window stays maximised.
      const Qt::WindowStates state = window->windowState();
      window->setGeometry(area);
      window->setWindowState(state);
    }
    return;
  }
  const QMargins frame = FrameOf(window);
  const QSize size = PlacedSize(window);
  if (size != window->size()) window->resize(size);
  if (!move) return;
  // What the window took: no smaller than its layout allows, no larger than its maximum.
  const QRect outer(window->pos(), window->size().grownBy(frame));
  const QRect fitted = FitOnArea(outer, area);
  if (fitted.topLeft() != outer.topLeft()) window->move(fitted.topLeft());
}

class TScreenPlacement : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window the system brings back (from minimised) keeps where the user left it.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
      return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!IsPlacedWindow(window)) return false;
    // A dialog the program did not place is placed by Qt as it shows, after this: centred
    // on its owner, on the screen, at the size given here.
    Place(window, window->testAttribute(Qt::WA_Moved) || !qobject_cast<QDialog*>(window));
    // A window manager frames the window once it is up: placed again with that frame.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
      if (w && w->isVisible()) PlaceOnScreen(w);
    });
    return false;
  }
};

QPointer<TScreenPlacement>& PlacementSlot() {
  static QPointer<TScreenPlacement> placement;
  return placement;
}

}  // namespace

QSize PlacedSize(const QWidget* window) {
  QSize size = window->size();
  const int title = TitleBarWidth(window);
  if (size.width() < title) size.setWidth(title);
  const QRect area = WorkAreaOf(window);
  if (!area.isEmpty()) size = size.boundedTo(area.marginsRemoved(FrameOf(window)).size());
  return size;
}

void PlaceOnScreen(QWidget* window) { Place(window, true); }

void KeepWindowsOnScreen() {
  QPointer<TScreenPlacement>& placement = PlacementSlot();
  if (placement || !qApp) return;
  placement = new TScreenPlacement(qApp);
  qApp->installEventFilter(placement);
}
