// The frames of a real window manager (openbox on an X server of the test's own): how wide
// each side of a window's frame is, the event that says so, and whether a manager runs.
#include "platform/WindowFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

#include "support/XServerSupport.h"

namespace {

// A plain window of the connection's first screen, shown.
uint32_t ShowWindow(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t window = xcb_generate_id(c);
  const uint32_t mask = XCB_CW_EVENT_MASK;
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, &events);
  xcb_map_window(c, window);
  xcb_flush(c);
  return window;
}

}  // namespace

// Without a manager nothing is framed; with openbox the window gets a frame with a title
// bar, the change comes as an event, and nothing else is taken for one.
TEST(WindowFrames, AWindowManagerSaysHowWideItsFramesAre) {
  if (!ProgramInstalled("Xvfb") || !ProgramInstalled("openbox"))
    GTEST_SKIP() << "Xvfb or openbox is not installed: no window manager is tried";
  TXServer server;
  xcb_connection_t* c = server.Connect();
  ASSERT_NE(c, nullptr) << "Xvfb did not start";
  const uint32_t atom = FrameExtentsAtom(c);
  ASSERT_NE(atom, 0u);
  TFrameExtents extents;
  const uint32_t bare = ShowWindow(c);
  EXPECT_FALSE(WindowManagerRuns(c));
  EXPECT_FALSE(ReadFrameExtents(c, atom, bare, extents));

  ASSERT_TRUE(server.StartWindowManager());
  EXPECT_TRUE(WindowManagerRuns(c));
  const uint32_t framed = ShowWindow(c);
  // The manager frames the window and says so; the event comes within seconds.
  bool told = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!told && std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    uint32_t window = 0;
    told = IsFrameExtentsChange(event, atom, window) && window == framed;
    std::free(event);
  }
  EXPECT_TRUE(told);
  ASSERT_TRUE(ReadFrameExtents(c, atom, framed, extents));
  EXPECT_GT(extents.top, extents.bottom) << "the title bar is at the top";
  EXPECT_GE(extents.left, 0);
  EXPECT_LT(extents.top, 100);

  // Another property's change is no frame's; no event, no atom: nothing.
  xcb_property_notify_event_t other{};
  other.response_type = XCB_PROPERTY_NOTIFY;
  other.window = framed;
  other.atom = XCB_ATOM_WM_NAME;
  uint32_t window = 0;
  EXPECT_FALSE(IsFrameExtentsChange(&other, atom, window));
  other.atom = atom;
  EXPECT_TRUE(IsFrameExtentsChange(&other, atom, window));
  EXPECT_EQ(window, framed);
  EXPECT_FALSE(IsFrameExtentsChange(nullptr, atom, window));
  EXPECT_FALSE(IsFrameExtentsChange(&other, 0, window));
  EXPECT_FALSE(ReadFrameExtents(nullptr, atom, framed, extents));
  EXPECT_FALSE(WindowManagerRuns(nullptr));
  xcb_disconnect(c);
}
