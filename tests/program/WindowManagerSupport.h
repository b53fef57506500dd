#pragma once
// The program's windows under a real window manager. A test of the whole program runs on
// Qt's offscreen platform, where no window has a frame; run again by RunUnderWindowManager,
// the same test program shows its windows on an X server of its own (Xvfb, of the size
// asked for) with openbox framing them, through Qt's X11 platform. The tests it runs there
// learn where their windows really are from the X server.

#include <string>

#include <QRect>
#include <QSize>

class QWidget;

// True in a run under a window manager (the X11 platform).
bool UnderWindowManager();

// Makes the screen that size for the test: the offscreen screen is resized; an X server's
// screen has the one size it was started with. False when the screen cannot have it (the
// test goes on to the next size).
bool UseScreenSize(QSize size);

// Waits until the window manager has framed the shown window and the program has placed it
// with that frame (its place holds still for a quarter second), at most a few seconds.
// Offscreen: events only.
void SettleFrame(QWidget& window);

// The window's frame where the screen shows it: under a window manager as the X server has
// it (the window's place on the screen and the frame the manager says it drew); offscreen
// its frame geometry.
QRect FrameOnScreen(QWidget& window);

// Whether the screen shows `upper` above `lower`: under a window manager by the manager's
// stacking order of its windows; offscreen, where nothing stacks, `upper` stays on top
// whenever `lower` does.
bool StackedAbove(QWidget& upper, QWidget& lower);

struct TWindowManagerRun {
  bool skipped = false;  // no Xvfb or no openbox on this machine
  bool passed = false;   // the tests ran and passed, within the time given
  std::string output;    // what the run printed, for the failure message
};

// Runs the tests `filter` names (a --gtest_filter) of this test program again, on an X
// server of `size` with openbox.
TWindowManagerRun RunUnderWindowManager(QSize size, const std::string& filter);
