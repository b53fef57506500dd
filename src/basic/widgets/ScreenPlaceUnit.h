#pragma once
// Windows where the user can see them: the work area of a window's screen, and the moves
// that keep a window on it. The window's frame counts where it is known (a shown window
// with a window manager); before that the window's own bounds are its frame.
//
// One rule places every window of a program (KeepWindowsOnScreen, installed by the main
// block): whenever the program shows a window it lies on its screen's work area with its
// frame, whatever first size the window was made with, with or without a window manager,
// and it is not hidden under a window of the program that stays on top.

#include <QRect>
#include <QSize>

class QWidget;

// The available area of the screen the window is on, else of the primary screen; empty
// without a screen.
QRect WorkAreaOf(const QWidget* window);
// The outer bounds of a window of `frame` size moved (and, when larger, made smaller) so
// that they lie on `area`.
QRect FitOnArea(const QRect& frame, const QRect& area);
// Moves the window so that its frame lies on its screen's work area; a window larger than
// the area is made smaller.
void KeepOnScreen(QWidget* window);

// Whether a shown window of the program other than `except` and other than the windows that
// belong to it stays on top of the others (the record generator, the remembered records,
// the main window kept in front).
bool AnyWindowStaysOnTop(const QWidget* except);

// The width a window needs for its title in a title bar: the text in bold (a quarter
// wider, for a window manager's larger title font), the icon, three buttons and the
// margins beside it. 0 without a title.
int TitleBarWidth(const QWidget* window);

// The rule for every window the application shows from now on (a window, dialog or tool
// window; not menus, pop-ups and tips), each time the program shows it:
// - a maximised window gets, as it shows, the work area inside the frame the platform draws
//   around a maximised window as its bounds (without a window manager nobody maximises it,
//   and there is no frame); once it is up, its bounds are the platform's;
// - any other is at least as wide as its title needs (TitleBarWidth), as far as the work
//   area has room, is made smaller where it is larger than the work area, and is moved onto
//   it with its frame. A window manager frames a window only once it is shown and says then
//   how wide the frame is (on X11, _NET_FRAME_EXTENTS): until it did, the frame counts as
//   the one it drew around the last window of that kind (else the style's title bar and
//   border; a display without a window manager draws none), and the window's own bounds
//   are set inside that frame, so that the frame begins at the place; once it did, the
//   window is placed again with its real frame;
// - while another window of the program stays on top (AnyWindowStaysOnTop), the window
//   stays on top too, so that it opens above that one (a message, a file dialog, the print
//   preview, the signing dialog above the remembered records); shown again without one, it
//   gives that back. A window that stays on top by itself keeps it.
// Installed once; further calls do nothing.
void KeepWindowsOnScreen();
// Places the window by that rule now.
void PlaceOnScreen(QWidget* window);
// A maximised window not shown yet gets the bounds the platform gives it maximised (the work
// area inside the frame to come) now, before its show: the resize the show sends is then the
// only one, and the window is laid out once. The rule at the show finds nothing to change.
void PlaceMaximisedBeforeShow(QWidget* window);
// The size that rule gives a window of its present size that is not maximised (before the
// window's own minimum and maximum): for a window placed by its size before it is shown.
QSize PlacedSize(const QWidget* window);
// The largest size of the window's own bounds whose frame fits its screen's work area:
// for a minimum size that must not push the frame off a small screen.
QSize RoomOnScreen(const QWidget* window);
