// The print-screen key grab on a real X server of its own (Xvfb), with a second client in
// the place of another program.
#include "platform/PrintKeyGrab.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "support/XServerSupport.h"

// Held by this program while it wants it; another program that holds it already keeps it,
// and the grab goes on without a word; given back, the other program can take it.
TEST(PrintKeyGrab, TakesThePrintKeyUnlessAnotherProgramHoldsIt) {
  if (!ProgramInstalled("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the X11 grab is not tried";
  TXServer server;
  xcb_connection_t* ours = server.Connect();
  ASSERT_NE(ours, nullptr) << "Xvfb did not start";
  xcb_connection_t* other = server.Connect();
  ASSERT_NE(other, nullptr);

  TPrintKeyGrab grab;
  EXPECT_EQ(grab.Grab(ours), 5);
  TPrintKeyGrab theirs;
  EXPECT_EQ(theirs.Grab(other), 0) << "every combination is ours";
  grab.Release();
  EXPECT_EQ(theirs.Grab(other), 5);
  EXPECT_EQ(grab.Grab(ours), 0) << "now the other program keeps them";
  EXPECT_EQ(grab.Held(), 0);
  theirs.Release();

  // No connection (Wayland, the offscreen platform): nothing grabbed, nothing broken.
  EXPECT_EQ(TPrintKeyGrab().Grab(nullptr), 0);
  xcb_disconnect(other);
  xcb_disconnect(ours);
}
