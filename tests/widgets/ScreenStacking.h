#pragma once
// What the screen shows where: the program's shown windows in the order a window manager
// stacks them, and the widget at a point of the screen. Under X11 the server knows the
// order (a real window manager's); the offscreen platform stacks nothing, so there the
// order is the one a window manager keeps: a window that stays on top (itself or the
// window it belongs to) over the others, a window that belongs to another (the pad to the
// signing dialog) right over it, and among the rest the one shown later over the earlier.

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

// The shown windows (not menus, pop-ups and tips), the lowest first.
inline std::vector<QWidget*> WindowsBottomUp() {
  std::vector<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
      windows.push_back(w);
  }
  auto onTop = [](QWidget* w) {
    for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
      if (w->windowFlags() & Qt::WindowStaysOnTopHint) return true;
    return false;
  };
  auto owner = [](QWidget* w) {
    while (w->parentWidget()) w = w->parentWidget()->window();
    return w;
  };
  auto depth = [](QWidget* w) {
    int n = 0;
    for (; w->parentWidget(); ++n) w = w->parentWidget()->window();
    return n;
  };
  // The offscreen platform numbers its native windows in turn.
  std::stable_sort(windows.begin(), windows.end(), [&](QWidget* a, QWidget* b) {
    if (onTop(a) != onTop(b)) return onTop(b);
    if (owner(a) != owner(b)) return owner(a)->internalWinId() < owner(b)->internalWinId();
    return depth(a) < depth(b);
  });
  return windows;
}

// The widget the screen shows at `global`: nothing covers it there. Under X11 the server
// says which window is on top at that point.
inline QWidget* WidgetOnScreenAt(const QPoint& global) {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    return QApplication::widgetAt(global);
  const std::vector<QWidget*> windows = WindowsBottomUp();
  for (auto w = windows.rbegin(); w != windows.rend(); ++w)
    if ((*w)->frameGeometry().contains(global)) {
      QWidget* inside = (*w)->childAt((*w)->mapFromGlobal(global));
      return inside ? inside : *w;
    }
  return nullptr;
}
