#include "basic/widgets/ScreenPlaceUnit.h"

#include <algorithm>

#include <map>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/WindowFrames.h"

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
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w == except || !w->isVisible() || !(w->windowFlags() & Qt::WindowStaysOnTopHint) ||
        (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool))
      continue;
    // A window that belongs to `except` (the remembered records to the main window) stays
    // above it anyway.
    if (except && except->isAncestorOf(w)) continue;
    return true;
  }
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

// The X11 display of the application, when it runs on one: there the window manager says
// how wide the frame of each window is (platform/WindowFrames.h).
struct TX11Frames {
  xcb_connection_t* connection = nullptr;
  uint32_t atom = 0;
};

const TX11Frames& X11Frames() {
  static TX11Frames frames;
  static bool asked = false;
  if (!asked && qGuiApp) {
    asked = true;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        frames.connection = x11->connection();
        frames.atom = FrameExtentsAtom(frames.connection);
      }
  }
  return frames;
}

// Whether a window manager frames the windows: on X11, when one runs.
bool ManagerFrames() { return X11Frames().connection && WindowManagerRuns(X11Frames().connection); }

// The native window that shows the window now, 0 while there is none. Qt makes a new one
// when a window's staying on top changes, and only the window's handle knows it.
uint32_t NativeWindowOf(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  if (!handle || !handle->handle()) return 0;
  return static_cast<uint32_t>(handle->winId());
}

// The frame a window manager drew around the window, once it did.
bool ManagerFrameOf(const QWidget* window, QMargins& frame) {
  const TX11Frames& x11 = X11Frames();
  if (!x11.connection) return false;
  TFrameExtents extents;
  if (!ReadFrameExtents(x11.connection, x11.atom, NativeWindowOf(window), extents)) return false;
  frame = QMargins(extents.left, extents.top, extents.right, extents.bottom);
  return true;
}

// The last frame the window manager drew around a window of each kind (a dialog's may
// differ from a tool window's): the best guess for the next window of that kind.
std::map<Qt::WindowType, QMargins>& FramesSeen() {
  static std::map<Qt::WindowType, QMargins> seen;
  return seen;
}

// The frame Qt knows around the window's own bounds: none for a window without one, nor
// for one a window manager has not framed yet.
QMargins KnownFrameOf(const QWidget* window) {
  if (window->windowFlags() & Qt::FramelessWindowHint) return QMargins();
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// The frame around the window's own bounds: as the window manager or the platform knows
// it; else (a window manager frames a window only once it is shown) the frame it drew
// around the last window of that kind, or of any kind; else the style's title bar and
// border. A display without a window manager draws none.
QMargins FrameOf(const QWidget* window) {
  QMargins frame;
  if (ManagerFrameOf(window, frame)) {
    // A maximised window's frame has no borders: no guess for another window.
    if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      FramesSeen()[window->windowType()] = frame;
    return frame;
  }
  if (window->windowFlags() & Qt::FramelessWindowHint) return QMargins();
  const QMargins known = KnownFrameOf(window);
  if (!known.isNull()) return known;
  if (X11Frames().connection && !ManagerFrames()) return QMargins();
  const std::map<Qt::WindowType, QMargins>& seen = FramesSeen();
  if (auto same = seen.find(window->windowType()); same != seen.end()) return same->second;
  if (!seen.empty()) return seen.begin()->second;
  QStyle* style = window->style();
  const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QMargins(border, bar + border, border, border);
}

// The frame around a maximised window's own bounds: as the window manager or the platform
// knows it; else the one the manager drew around the last maximised window; else the
// style's title bar (a maximised window has no borders). None without a window manager.
QMargins MaximisedFrameOf(const QWidget* window) {
  static QMargins seen;
  static bool anySeen = false;
  QMargins frame;
  if (ManagerFrameOf(window, frame)) {
    seen = frame;
    anySeen = true;
    return frame;
  }
  const QMargins known = KnownFrameOf(window);
  if (!known.isNull() || !ManagerFrames() || (window->windowFlags() & Qt::FramelessWindowHint))
    return known;
  if (anySeen) return seen;
  return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0,
                  0);
}

// While the window's bounds stand inside the frame a window manager is yet to draw, the
// place that frame is meant for (MoveFrameTo put them there; the frame drawn may differ
// from the one they were put in); cleared at each show and once the frame is drawn.
constexpr const char* kFrameAt = "tessaroFrameAt";

// Where the window's frame begins: from its own bounds where they stand inside the frame
// (drawn, or put inside the one to come), else the place the window was given (Qt keeps
// the frame's place for a window not framed yet).
QPoint FrameTopLeft(const QWidget* window, const QMargins& frame, bool inside) {
  if (!inside) return window->pos();
  return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Moves the window so that its frame, `frame` wide, begins at `at`. Under a window manager
// the window's own bounds are set inside that frame: a move of the window by its frame's
// place would go by the frame Qt knows, which is none until the manager said it drew one,
// and leave the title bar above the place.
void MoveFrameTo(QWidget* window, const QPoint& at, const QMargins& frame) {
  if (!ManagerFrames() || !window->testAttribute(Qt::WA_WState_Created)) {
    window->move(at);
    return;
  }
  window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window->size()));
}

constexpr const char* kOnTopByRule = "tessaroOnTopByRule";

// Stays on top while another window of the program does, so that it never opens under
// that one; given back when the program shows it again without one. A window that stays
// on top by itself keeps that.
void StayAboveWindowsOnTop(QWidget* window) {
  const bool others = AnyWindowStaysOnTop(window);
  const bool onTop = window->windowFlags() & Qt::WindowStaysOnTopHint;
  const bool byRule = window->property(kOnTopByRule).toBool();
  // Among the windows that stay on top the manager keeps the one raised last highest: one
  // of them activated a moment before (the remembered records, clicked just before) would
  // otherwise come over this one once the manager gets to it.
  if (others)
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
      if (w && w->isVisible()) w->raise();
    });
  if (others == onTop || (onTop && !byRule)) return;
  Qt::WindowFlags flags = window->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, others);
  // The window is on its way to the screen: its flags go to the window system directly
  // (setWindowFlags would hide it again).
  window->overrideWindowFlags(flags);
  if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
  window->setProperty(kOnTopByRule, others);
}

// The size of a window that is not maximised on `area` with `frame` around it: at least as
// wide as its title needs, at most as large as the area leaves inside the frame.
QSize SizeWithin(const QWidget* window, const QRect& area, const QMargins& frame) {
  QSize size = window->size();
  const int title = TitleBarWidth(window);
  if (size.width() < title) size.setWidth(title);
  if (!area.isEmpty()) size = size.boundedTo(area.marginsRemoved(frame).size());
  return size;
}

// The rule; `move` false leaves the place alone (sizes only).
void Place(QWidget* window, bool move) {
  if (!window) return;
  const QRect area = WorkAreaOf(window);
  if (area.isEmpty()) return;
  if (window->windowState() & Qt::WindowMaximized) {
    // The bounds the platform gives it maximised, inside the frame it draws: set before
    // the show, the window is laid out once, at the size it keeps. Without a window
    // manager nobody maximises it, and these are its bounds.
    const QRect bounds = area.marginsRemoved(MaximisedFrameOf(window));
    if (window->geometry() != bounds && !bounds.isEmpty()) {
      // New bounds take the state away; the window stays maximised.
      const Qt::WindowStates state = window->windowState();
      window->setGeometry(bounds);
      window->setWindowState(state);
    }
    return;
  }
  if (window->windowState() & Qt::WindowFullScreen) {
    // Full screen by a window manager it lies on the area already; without one it keeps the
    // size it was made with.
    if (!area.contains(window->geometry())) {
      // New bounds take the state away; the window stays maximised.
      const Qt::WindowStates state = window->windowState();
      window->setGeometry(area);
      window->setWindowState(state);
    }
    return;
  }
  QMargins frame;
  const bool drawn = ManagerFrameOf(window, frame);
  if (!drawn) frame = FrameOf(window);
  const QSize size = SizeWithin(window, area, frame);
  if (size != window->size()) window->resize(size);
  if (!move) return;
  // What the window took: no smaller than its layout allows, no larger than its maximum.
  // A frame drawn around bounds that were put inside a guessed one goes where that one was
  // meant to be.
  const QVariant meant = window->property(kFrameAt);
  const bool inside = drawn || meant.isValid();
  QRect outer(FrameTopLeft(window, frame, inside), window->size().grownBy(frame));
  const QPoint now = outer.topLeft();
  if (drawn && meant.isValid()) {
    outer.moveTopLeft(meant.toPoint());
    window->setProperty(kFrameAt, QVariant());
  }
  const QRect fitted = FitOnArea(outer, area);
  // A window a window manager has yet to frame has its bounds set inside the frame it will
  // draw: until it did, its place counts for the frame's.
  const bool awaited = !inside && ManagerFrames();
  if (fitted.topLeft() != now || awaited) MoveFrameTo(window, fitted.topLeft(), frame);
  if (awaited) window->setProperty(kFrameAt, fitted.topLeft());
}

// Once a maximised window is up, its bounds are the platform's (the window manager's, or
// offscreen its own inside a frame it makes up): they may reach past the work area for a
// moment before the maximised ones arrive, and new bounds then would take the state away,
// lay the window out and paint it once more, and maximise it again. It got the work area,
// where it had to, at the show.
void PlaceLater(QWidget* window) {
  QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
    if (w && w->isVisible() && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      PlaceOnScreen(w);
  });
}

class TScreenPlacement : public QObject, public QAbstractNativeEventFilter {
 public:
  using QObject::QObject;

  // The window manager drew (or changed) a window's frame: the window is placed again with
  // it, once the events that came with it (its new place) are through.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    uint32_t id = 0;
    if (type != "xcb_generic_event_t" || !IsFrameExtentsChange(message, X11Frames().atom, id))
      return false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsPlacedWindow(w) && NativeWindowOf(w) == id) PlaceLater(w);
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    const QEvent::Type type = event->type();
    // While a window manager takes a window just shown, it moves and frames it as it likes:
    // each move it makes is checked against the rule, until the window has been up a
    // moment. What the user does with the window later stays as it is.
    if ((type == QEvent::Move || type == QEvent::Resize) && event->spontaneous()) {
      auto* window = static_cast<QWidget*>(watched);
      const QVariant shown = window->property(kShownAt);
      if (shown.isValid() && Clock().elapsed() - shown.toLongLong() < kSettleMs &&
          window->isVisible() && IsPlacedWindow(window))
        PlaceLater(window);
      return false;
    }
    // A window the system brings back (from minimised) keeps where the user left it.
    if (type != QEvent::Show || event->spontaneous()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!IsPlacedWindow(window)) return false;
    window->setProperty(kFrameAt, QVariant());
    StayAboveWindowsOnTop(window);
    // A dialog the program did not place is placed by Qt as it shows, after this: centred
    // on its owner, on the screen, at the size given here.
    Place(window, window->testAttribute(Qt::WA_Moved) || !qobject_cast<QDialog*>(window));
    // Once it is up, placed again: with the frame a window manager drew by then, and again
    // whenever the manager says it drew one or moves it meanwhile.
    PlaceLater(window);
    if (ManagerFrames()) window->setProperty(kShownAt, Clock().elapsed());
    return false;
  }

 private:
  static constexpr const char* kShownAt = "tessaroShownAt";
  static constexpr qint64 kSettleMs = 2000;
  static const QElapsedTimer& Clock() {
    static QElapsedTimer clock = [] {
      QElapsedTimer c;
      c.start();
      return c;
    }();
    return clock;
  }
};

QPointer<TScreenPlacement>& PlacementSlot() {
  static QPointer<TScreenPlacement> placement;
  return placement;
}

}  // namespace

QSize PlacedSize(const QWidget* window) {
  return SizeWithin(window, WorkAreaOf(window), FrameOf(window));
}

QSize RoomOnScreen(const QWidget* window) {
  const QRect area = WorkAreaOf(window);
  if (area.isEmpty()) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return area.marginsRemoved(FrameOf(window)).size();
}

void PlaceOnScreen(QWidget* window) { Place(window, true); }

void PlaceMaximisedBeforeShow(QWidget* window) {
  if (!window || !IsPlacedWindow(window) || window->isVisible() ||
      !(window->windowState() & Qt::WindowMaximized))
    return;
  // The platform's window made now: where the platform makes up a frame itself (offscreen)
  // it knows it from here on.
  window->winId();
  Place(window, true);
}

void KeepWindowsOnScreen() {
  QPointer<TScreenPlacement>& placement = PlacementSlot();
  if (placement || !qApp) return;
  placement = new TScreenPlacement(qApp);
  qApp->installEventFilter(placement);
  qApp->installNativeEventFilter(placement);
}
