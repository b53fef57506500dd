// The main window from its show to a usable login page, as the program starts it: it has its
// size and place before it is first shown, and is laid out and painted whole once. Counted,
// not timed: the events the window and its client area get, offscreen and again under a
// window manager (openbox).
#include <chrono>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/FrameLoginUnit.h"
#include "app/Unit1.h"
#include "program/ProgramWindowsSupport.h"
#include "program/WindowManagerSupport.h"

namespace {

// What the window gets from the moment it is shown: its resizes and moves (the program's own
// and those the platform or a window manager makes), its layout requests, the resizes of its
// client area (each lays the pages and panels out again) and the paintings of the window's
// own area (the menu bar's strip: every redraw of the whole window paints it, a redraw of a
// page does not).
class TPassCounter : public QObject {
 public:
  TPassCounter(QWidget& window, QWidget& client) : window_(window), client_(client) {
    window.installEventFilter(this);
    client.installEventFilter(this);
  }
  ~TPassCounter() override {
    window_.removeEventFilter(this);
    client_.removeEventFilter(this);
  }
  int resizes = 0, moves = 0, ownResizes = 0, ownMoves = 0, layouts = 0, paints = 0;
  int clientResizes = 0;
  std::string log;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == &client_ && type == QEvent::Resize) {
      ++clientResizes;
      Log("client area resized", event);
    }
    if (watched != &window_) return false;
    if (type == QEvent::Resize || type == QEvent::Move) {
      const bool resize = type == QEvent::Resize;
      ++(resize ? resizes : moves);
      if (!event->spontaneous()) ++(resize ? ownResizes : ownMoves);
      Log(resize ? "resized" : "moved", event);
    } else if (type == QEvent::LayoutRequest) {
      ++layouts;
      Log("layout request", event);
    } else if (type == QEvent::Paint) {
      ++paints;
      Log("painted", event);
    }
    return false;
  }

 private:
  void Log(const char* what, const QEvent* event) {
    const QRect g = window_.geometry();
    log += std::string(what) + (event->spontaneous() ? " (by the platform)" : "") + ", window " +
           std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) +
           "x" + std::to_string(g.height()) + "\n";
  }
  QWidget& window_;
  QWidget& client_;
};

// The moment the test program's own driver says "ready": the login page shown, OK enabled,
// the users listed.
bool LoginUsable(TTessaroForm& form) {
  if (!form.FrameLogin || !form.isVisible()) return false;
  TFrameLogin& login = *form.FrameLogin;
  return !login.ClientChoiceVisible() && login.LoginGroupBox->isVisible() &&
         login.LoginOkBtn->isEnabled() && login.LoginNameCombo->count() > 0;
}

// Maximised, as a first start shows it. Offscreen the platform draws a frame of its own around
// the window; under openbox the manager's title bar may differ from the one the program can
// guess before the manager drew any (the style's): the manager's own resize then follows, and
// the program takes it as it is.
TEST(StartLayout, TheMainWindowIsLaidOutOnceFromItsShowToTheUsableLoginPage) {
  TStartingWindow start;
  TTessaroForm& form = *start.form;
  ASSERT_TRUE(form.windowState() & Qt::WindowMaximized);
  TPassCounter passes(form, *form.centralWidget());
  form.ShowAtStart();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!LoginUsable(form) && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(LoginUsable(form)) << "the login page did not become usable";
  // Up on the screen and painted; what the show posted is through, and under a window
  // manager the frame it drew and what the program did about it.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form, 5000));
  SettleFrame(form);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized) << passes.log;
  EXPECT_EQ(passes.ownResizes, 1) << passes.log;
  EXPECT_EQ(passes.ownMoves, 1) << passes.log;
  if (!UnderWindowManager()) {
    EXPECT_EQ(passes.resizes, 1) << passes.log;
    EXPECT_EQ(passes.moves, 1) << passes.log;
    EXPECT_EQ(passes.clientResizes, 1) << passes.log;
    EXPECT_EQ(passes.paints, 1) << passes.log;
  }
  form.hide();
}

TEST(StartLayout, UnderAWindowManager) {
  if (UnderWindowManager()) GTEST_SKIP() << "this is the run under the window manager";
  const std::string test = "StartLayout.TheMainWindowIsLaidOutOnceFromItsShowToTheUsableLoginPage";
  const TWindowManagerRun run = RunUnderWindowManager(QSize(1280, 1024), test);
  if (run.skipped) GTEST_SKIP() << "Xvfb or openbox is not installed";
  EXPECT_TRUE(run.passed) << run.output;
  EXPECT_NE(run.output.find("[       OK ] " + test), std::string::npos) << run.output;
}

}  // namespace
