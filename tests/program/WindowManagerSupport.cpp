#include "program/WindowManagerSupport.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <xcb/xcb.h>

#include "platform/WindowFrames.h"
#include "support/XServerSupport.h"
#include "widgets/OffscreenScreen.h"

namespace {

xcb_connection_t* Connection() {
  if (!UnderWindowManager()) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The X window that shows the window now (Qt makes a new one when the window's staying on
// top changes, which only its handle knows); 0 while there is none.
xcb_window_t ServerWindow(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle && handle->handle() ? static_cast<xcb_window_t>(handle->winId()) : 0;
}

// The window's frame as the X server has it, and its own bounds inside; false until the
// manager framed it.
bool ServerFrame(QWidget& window, QRect& frame, QRect* bounds = nullptr) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = ServerWindow(window);
  if (!c || !id) return false;
  TFrameExtents extents;
  if (!ReadFrameExtents(c, FrameExtentsAtom(c), id, extents)) return false;
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, Root(c), 0, 0), nullptr);
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  const bool ok = at && size;
  if (ok) {
    frame = QRect(at->dst_x - extents.left, at->dst_y - extents.top,
                  size->width + extents.left + extents.right,
                  size->height + extents.top + extents.bottom);
    if (bounds) *bounds = QRect(at->dst_x, at->dst_y, size->width, size->height);
  }
  std::free(at);
  std::free(size);
  return ok;
}

// The manager's windows from the bottom up (_NET_CLIENT_LIST_STACKING).
std::vector<xcb_window_t> Stacking(xcb_connection_t* c) {
  std::vector<xcb_window_t> order;
  static const char kName[] = "_NET_CLIENT_LIST_STACKING";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return order;
  xcb_get_property_reply_t* list = xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
  std::free(atom);
  if (!list) return order;
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
  order.assign(ids, ids + xcb_get_property_value_length(list) / 4);
  std::free(list);
  return order;
}

}  // namespace

bool UnderWindowManager() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool UseScreenSize(QSize size) {
  if (!UnderWindowManager()) return TOffscreenScreen::Resize(size);
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->geometry().size() == size;
}

void SettleFrame(QWidget& window) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  if (!UnderWindowManager() || !window.isVisible()) return;
  // Framed, placed with that frame, where Qt has it too, and still for a while: a loaded
  // machine may keep the manager's answer to the program's last move waiting that long.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  constexpr auto kStill = std::chrono::milliseconds(250);
  QRect last;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    QTest::qWait(20);
    QRect frame, bounds;
    const auto now = std::chrono::steady_clock::now();
    if (!ServerFrame(window, frame, &bounds) || frame != last || bounds != window.geometry()) {
      last = frame;
      since = now;
    } else if (now - since >= kStill) {
      return;
    }
  }
}

QRect FrameOnScreen(QWidget& window) {
  QRect frame;
  if (ServerFrame(window, frame)) return frame;
  return window.frameGeometry();
}

bool StackedAbove(QWidget& upper, QWidget& lower) {
  xcb_connection_t* c = Connection();
  if (!c) {
    const auto onTop = [](const QWidget& w) {
      return bool(w.windowFlags() & Qt::WindowStaysOnTopHint);
    };
    return onTop(upper) || !onTop(lower);
  }
  // The manager restacks a window that was just shown or raised a moment later.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    const std::vector<xcb_window_t> order = Stacking(c);
    int up = -1, down = -1;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
      if (order[i] == ServerWindow(upper)) up = i;
      if (order[i] == ServerWindow(lower)) down = i;
    }
    if (up >= 0 && down >= 0 && up > down) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

TWindowManagerRun RunUnderWindowManager(QSize size, const std::string& filter) {
  TWindowManagerRun run;
  if (!ProgramInstalled("Xvfb") || !ProgramInstalled("openbox")) {
    run.skipped = true;
    return run;
  }
  TXServer server(size.width(), size.height());
  if (server.Display().empty()) {
    run.output = "Xvfb did not start";
    return run;
  }
  if (!server.StartWindowManager()) {
    run.output = "openbox did not start on " + server.Display();
    return run;
  }
  QProcess tests;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", QString::fromStdString(server.Display()));
  // No session bus belongs to the test (libdbus would look for one, and keep what it read).
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  tests.setProcessEnvironment(environment);
  tests.setProcessChannelMode(QProcess::MergedChannels);
  tests.start(QCoreApplication::applicationFilePath(),
              {QString::fromStdString("--gtest_filter=" + filter)});
  if (!tests.waitForStarted(10000)) {
    run.output = "the tests did not start";
    return run;
  }
  const bool finished = tests.waitForFinished(240000);
  if (!finished) {
    tests.kill();
    tests.waitForFinished(5000);
  }
  run.output = tests.readAll().toStdString();
  run.passed = finished && tests.exitStatus() == QProcess::NormalExit && tests.exitCode() == 0;
  if (!finished) run.output += "\n(ended after 240 seconds)";
  return run;
}
