#pragma once
// The frames a window manager draws around the windows of an X11 display: how wide each
// side is (the property _NET_FRAME_EXTENTS, which the window manager sets on a window it
// frames), and the event that says it changed. A display without a window manager frames
// nothing: then no window has the property.
//
// Wayland and the offscreen platform have no such connection; their callers pass none and
// learn nothing.

#include <cstdint>

struct xcb_connection_t;

struct TFrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const TFrameExtents&) const = default;
};

// The atom that names the property on this connection's server (0 without a connection).
// A caller that keeps its connection keeps the atom: each question is a round trip.
uint32_t FrameExtentsAtom(xcb_connection_t* connection);

// The frame the window manager put around `window`; false when none said so (no window
// manager, a window not framed, no connection).
bool ReadFrameExtents(xcb_connection_t* connection, uint32_t atom, uint32_t window,
                      TFrameExtents& extents);

// Whether `event` (an xcb event as a connection delivered it) says that the frame of a
// window changed: then `window` is that window. `atom` is FrameExtentsAtom's.
bool IsFrameExtentsChange(const void* event, uint32_t atom, uint32_t& window);

// Whether a window manager runs on the connection's first screen (it names its own window
// on the root window, _NET_SUPPORTING_WM_CHECK, and that window names itself).
bool WindowManagerRuns(xcb_connection_t* connection);
