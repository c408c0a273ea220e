/*
 * Asks the window manager over Qt's own xcb connection to change a top-level window's state, and
 * pushes opacity changes out at once. Without an X11 connection the taskbar request does nothing,
 * while opacity is still set through Qt.
 */
#include "platform/x11hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace platform {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Under the offscreen platform the interface exists but has no connection.
  return x11 ? x11->connection() : nullptr;
}

// Waits for a round trip to the server; a name not yet interned is created, since only_if_exists
// is 0.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void KeepOutOfTaskbar(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window == nullptr || !window->isWindow()) return;
  // winId() creates the native window if there is none yet.
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const bool above = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);

  xcb_client_message_event_t ev;
  // Clears the fields not set below, so no stray stack bytes are sent.
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = id;
  ev.type = Atom(c, "_NET_WM_STATE");
  ev.data.data32[0] = 1;  // _NET_WM_STATE_ADD
  ev.data.data32[1] = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  // One message can carry two states; 0 here means there is no second one.
  ev.data.data32[2] = above ? Atom(c, "_NET_WM_STATE_ABOVE") : xcb_atom_t{XCB_ATOM_NONE};
  ev.data.data32[3] = 1;  // request from a normal application
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  // xcb only queues requests, so without this the message could wait in the buffer.
  xcb_flush(c);
}

void SetWindowOpacity(QWidget* window, double opacity) {
  window->setWindowOpacity(opacity);
  if (xcb_connection_t* c = Connection()) xcb_flush(c);
}

}  // namespace platform
