/*
 * Answers questions about an X11 server over xcb: interning atom names, reading 32-bit properties
 * of windows, and recognising property-change events. Every Intern and Cardinals call waits for
 * the server's reply, so callers keep the atoms they get. Usable turns away a null connection or
 * one in an error state before any request is sent. WindowManagerRuns chains two property reads to
 * confirm the check window names itself.
 */
#include "platform/WindowFrames.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace {

bool Usable(xcb_connection_t* connection) {
  return connection && !xcb_connection_has_error(connection);
}

// With only_if_exists 0 the server creates a missing name, so XCB_ATOM_NONE comes back only when
// the request itself failed. Replies are malloc'd by xcb and released with free.
xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The first `count` 32-bit values of a property of the window; empty when it has fewer.
std::vector<uint32_t> Cardinals(xcb_connection_t* connection, uint32_t window, xcb_atom_t name,
                                xcb_atom_t type, uint32_t count) {
  // The request length is in 32-bit units, so `count` asks for exactly that many values. A
  // property of another type or format yields an empty result. For frame extents, 4 values need a
  // value length of at least 16 bytes.
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, count), nullptr);
  if (!reply) return values;
  if (reply->type == type && reply->format == 32 &&
      xcb_get_property_value_length(reply) >= static_cast<int>(count * 4)) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + count);
  }
  std::free(reply);
  return values;
}

}  // namespace

uint32_t FrameExtentsAtom(xcb_connection_t* connection) {
  // XCB_ATOM_NONE is 0, so a caller without a connection passes an atom that ReadFrameExtents and
  // IsFrameExtentsChange reject.
  return Usable(connection) ? Intern(connection, "_NET_FRAME_EXTENTS") : 0u;
}

bool ReadFrameExtents(xcb_connection_t* connection, uint32_t atom, uint32_t window,
                      TFrameExtents& extents) {
  // `extents` is left unchanged on every false return.
  if (!Usable(connection) || atom == XCB_ATOM_NONE || window == 0) return false;
  // Left, right, top, bottom.
  const std::vector<uint32_t> v = Cardinals(connection, window, atom, XCB_ATOM_CARDINAL, 4);
  if (v.size() != 4) return false;
  // A side wider than any screen is no frame but a broken property.
  for (uint32_t side : v)
    if (side > 10000) return false;
  // The 10000 limit above also keeps each cast to int from overflowing.
  extents = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
             static_cast<int>(v[3])};
  return true;
}

bool IsFrameExtentsChange(const void* event, uint32_t atom, uint32_t& window) {
  if (!event || atom == XCB_ATOM_NONE) return false;
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  // The top bit marks events sent by another client through SendEvent; masking it accepts those as
  // well.
  if ((generic->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* property = static_cast<const xcb_property_notify_event_t*>(event);
  if (property->atom != atom) return false;
  window = property->window;
  return true;
}

bool WindowManagerRuns(xcb_connection_t* connection) {
  if (!Usable(connection)) return false;
  // Only the first screen's root window is asked.
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (screens.rem == 0) return false;
  const xcb_atom_t check = Intern(connection, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  const std::vector<uint32_t> root =
      Cardinals(connection, screens.data->root, check, XCB_ATOM_WINDOW, 1);
  if (root.empty() || root[0] == 0) return false;
  // A manager that ended may leave the property naming a window that is gone.
  const std::vector<uint32_t> self = Cardinals(connection, root[0], check, XCB_ATOM_WINDOW, 1);
  // The check window must name itself with the same value, for example 0x400001 on both, or the
  // property is a leftover.
  return !self.empty() && self[0] == root[0];
}
