/*
 * Queries the X server and makes requests of the window manager over the xcb connection that Qt
 * already holds. Those requests go out as client messages to the root window, and answers and
 * published data are read back from window properties. Atom and Cardinals wait for the server's
 * reply, so one call may cost several round trips. Tray atoms and the id of the time counter are
 * kept in function statics and looked up again only when the connection changes.
 */
#include "platform/x11/x11hints.h"

#include "platform/x11/formplacement.h"
#include "platform/x11/synccounters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Null before the application object exists and on platforms other than X11, so callers test the
// result before any xcb call. The connection belongs to Qt and must not be closed here.
xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Under the offscreen platform the interface exists but has no connection.
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // The 0 (only_if_exists off) makes the server create a missing atom, so XCB_ATOM_NONE comes back
  // only when the request itself fails.
  auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// The 32-bit values of a property, or nothing when it is not set.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                     xcb_atom_t type) {
  // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A property of another
  // type than `type` comes back without data and gives an empty list, just like one that is not
  // set.
  auto cookie = xcb_get_property(c, 0, w, property, type, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  std::vector<std::uint32_t> values;
  if (reply == nullptr) return values;
  if (reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// Rectangles of four cardinals each (x, y, width, height).
std::vector<QRect> Rectangles(const std::vector<std::uint32_t>& v) {
  std::vector<QRect> rects;
  // Leftover values that do not fill a rectangle are dropped: seven values give one rectangle.
  for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
    rects.emplace_back(static_cast<int>(v[i]), static_cast<int>(v[i + 1]),
                       static_cast<int>(v[i + 2]), static_cast<int>(v[i + 3]));
  }
  return rects;
}

// The work areas published for the desktop shown now, in the X server's pixels.
std::vector<QRect> PublishedWorkAreas(xcb_connection_t* c) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::vector<std::uint32_t> current =
      Cardinals(c, root, Atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  // Without a current desktop the first one is assumed. Desktop 2 leads to the property
  // _GTK_WORKAREAS_D2.
  const std::uint32_t desktop = current.empty() ? 0 : current[0];
  const std::string perMonitor = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  std::vector<QRect> areas =
      Rectangles(Cardinals(c, root, Atom(c, perMonitor.c_str()), XCB_ATOM_CARDINAL));
  if (!areas.empty()) return areas;
  const std::vector<QRect> all =
      Rectangles(Cardinals(c, root, Atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL));
  // _NET_WORKAREA holds one rectangle per desktop, not per monitor, hence the index. When the list
  // is too short for the current desktop, its first entry stands in.
  if (desktop < all.size()) return {all[desktop]};
  if (!all.empty()) return {all.front()};
  return {};
}

}  // namespace

QSize WorkAreaSize(const QScreen* screen) {
  if (screen == nullptr) return {};
  xcb_connection_t* c = Connection();
  const std::vector<QRect> areas = c != nullptr ? PublishedWorkAreas(c) : std::vector<QRect>{};
  if (areas.empty()) return screen->availableGeometry().size();
  // Qt's screen geometry keeps the X server's origin and divides the size by the scale.
  const QRect logical = screen->geometry();
  const qreal scale = screen->devicePixelRatio();
  // Published areas are in device pixels, so the screen is scaled up before the two are compared.
  // At scale 2, a 1920x1080 screen becomes 3840x2160; a work area of 3840x2106 within it is
  // returned as 1920x1053.
  const QRect native(logical.topLeft(), (QSizeF(logical.size()) * scale).toSize());
  const QSize area = WorkAreaWithin(native, areas).size();
  return (QSizeF(area) / scale).toSize();
}

namespace {

// Asks the window manager to add (1) or remove (0) one or two states of a shown window.
void SendWmState(QWidget* window, std::uint32_t action, const char* first, const char* second) {
  xcb_connection_t* c = Connection();
  // Only top-level windows are managed by the window manager, so a child widget is ignored.
  if (c == nullptr || window == nullptr || !window->isWindow()) return;
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = id;
  ev.type = Atom(c, "_NET_WM_STATE");
  ev.data.data32[0] = action;
  ev.data.data32[1] = Atom(c, first);
  ev.data.data32[2] = second != nullptr ? Atom(c, second) : xcb_atom_t{XCB_ATOM_NONE};
  ev.data.data32[3] = 1;  // request from a normal application
  // The window manager listens on the root window with these substructure masks; `ev.window` tells
  // it which window is meant.
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

}  // namespace

void KeepOutOfTaskbar(QWidget* window) {
  if (window == nullptr) return;
  const bool above = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  SendWmState(window, kStateAdd, "_NET_WM_STATE_SKIP_TASKBAR",
              above ? "_NET_WM_STATE_ABOVE" : nullptr);
}

// Takes off the skip state alone: an "above" state that KeepOutOfTaskbar added stays.
void ShowInTaskbar(QWidget* window) {
  SendWmState(window, kStateRemove, "_NET_WM_STATE_SKIP_TASKBAR", nullptr);
}

void ResetInitialState(QWidget* window) {
  xcb_connection_t* c = Connection();
  // The windowHandle() test comes before winId(), which would otherwise create a native window as
  // a side effect.
  if (c == nullptr || window == nullptr || !window->isWindow() || window->windowHandle() == nullptr)
    return;
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  // WM_HINTS: flags, input, initial_state, then six more fields (ICCCM 4.1.2.4).
  std::vector<std::uint32_t> hints = Cardinals(c, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
  // A missing or short property is filled up with zeros, so the indexes below are valid. The
  // fields already set are written back unchanged: flags of 1 (input only) become 3, and the input
  // field keeps its value.
  hints.resize(9, 0);
  constexpr std::uint32_t kStateHint = 1u << 1;
  constexpr std::uint32_t kNormalState = 1;
  if ((hints[0] & kStateHint) != 0 && hints[2] == kNormalState) return;
  hints[0] |= kStateHint;
  hints[2] = kNormalState;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(c);
}

void SetWindowOpacity(QWidget* window, double opacity) {
  window->setWindowOpacity(opacity);
  if (xcb_connection_t* c = Connection()) xcb_flush(c);
}

std::optional<QMargins> RequestFrameExtents(QWidget* window, int waitMs) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window == nullptr || !window->isWindow()) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  bool supported = false;
  // Checked first, so that a window manager without this request costs no waiting.
  for (std::uint32_t a : Cardinals(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
    supported = supported || a == request;
  if (!supported) return std::nullopt;

  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = id;
  ev.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);

  // The answer is a property on the window; Qt's event queue is left alone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // Blocks the calling thread and polls every 2 ms. The property is read before the deadline is
  // tested, so even a `waitMs` of 0 gets one look, and a value already on the window is taken at
  // once.
  for (;;) {
    const std::vector<std::uint32_t> v = Cardinals(c, id, extents, XCB_ATOM_CARDINAL);
    if (v.size() == 4) {
      // left, right, top, bottom, in device pixels
      const qreal dpr = window->devicePixelRatioF();
      auto px = [dpr](std::uint32_t n) { return qRound(n / dpr); };
      // QMargins takes left, top, right, bottom, so the middle two values swap places. At a ratio
      // of 2, the values 2, 2, 56, 2 give margins of 1, 28, 1, 1.
      return QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

// The screen of DISPLAY (":0.1" is screen 1), whose tray selection counts.
int DisplayScreen() {
  const QByteArray display = qgetenv("DISPLAY");
  const qsizetype dot = display.lastIndexOf('.');
  const qsizetype colon = display.lastIndexOf(':');
  // A dot before the colon belongs to the host name: "a.b:0" is screen 0, "a.b:0.1" is screen 1.
  if (dot < 0 || dot < colon) return 0;
  bool ok = false;
  const int n = display.mid(dot + 1).toInt(&ok);
  return ok ? n : 0;
}

struct TrayAtoms {
  xcb_atom_t selection = XCB_ATOM_NONE;  // _NET_SYSTEM_TRAY_S<n>
  xcb_atom_t manager = XCB_ATOM_NONE;    // MANAGER, the new owner's announcement
};

// Looked up once per connection.
const TrayAtoms& TrayAtomsOf(xcb_connection_t* c) {
  static xcb_connection_t* lookedUpFor = nullptr;
  static TrayAtoms atoms;
  if (lookedUpFor != c) {
    lookedUpFor = c;
    atoms.selection = Atom(c, ("_NET_SYSTEM_TRAY_S" + std::to_string(DisplayScreen())).c_str());
    atoms.manager = Atom(c, "MANAGER");
  }
  return atoms;
}

}  // namespace

// The result is the `owner` to hand to IsTrayOwnerEvent. Call this again after each change of
// tray, because a new owner is a different window on which no events have been selected yet.
std::uint32_t WatchTrayOwner() {
  xcb_connection_t* c = Connection();
  if (c == nullptr) return 0;
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, TrayAtomsOf(c).selection), nullptr);
  if (reply == nullptr) return 0;
  const xcb_window_t owner = reply->owner;
  std::free(reply);
  if (owner != XCB_WINDOW_NONE) {
    // The same mask as Qt's own tracker sets on that window, so neither takes the other's.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
  }
  return owner;
}

bool IsTrayOwnerEvent(const void* xcbEvent, std::uint32_t owner) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || xcbEvent == nullptr) return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(xcbEvent);
  // The top bit marks events sent by another client with SendEvent, as MANAGER messages are.
  // Masking it turns 161 into 33, XCB_CLIENT_MESSAGE.
  switch (ev->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
      const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
      const TrayAtoms& atoms = TrayAtomsOf(c);
      // Other kinds of manager announce themselves with MANAGER too, so the selection atom in the
      // second value has to match as well.
      return cm->type == atoms.manager && cm->format == 32 && cm->data.data32[1] == atoms.selection;
    }
    case XCB_DESTROY_NOTIFY:
      // An owner of 0 means that none is known, and no destruction matches it.
      return owner != 0 && reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == owner;
    default:
      return false;
  }
}

std::optional<std::uint32_t> ServerTime() {
  xcb_connection_t* c = Connection();
  if (c == nullptr) return std::nullopt;
  // The counter is looked up once per connection.
  static xcb_connection_t* lookedUpFor = nullptr;
  static xcb_sync_counter_t counter = XCB_NONE;
  if (lookedUpFor != c) {
    // Noted before the lookup, so a server without the counter is asked only once, and later calls
    // return empty straight away.
    lookedUpFor = c;
    counter = XCB_NONE;
    // SYNC wants its version negotiated before any other of its requests. The reply is not needed,
    // and freeing a null one is harmless.
    std::free(xcb_sync_initialize_reply(c, xcb_sync_initialize(c, 3, 1), nullptr));
    xcb_sync_list_system_counters_reply_t* list =
        xcb_sync_list_system_counters_reply(c, xcb_sync_list_system_counters(c), nullptr);
    if (list != nullptr) {
      // The reply as libxcb received it: its 32-byte header and `length` 4-byte units.
      counter = SystemCounterId(reinterpret_cast<const std::uint8_t*>(list),
                                32 + 4 * static_cast<std::size_t>(list->length), "SERVERTIME");
      std::free(list);
    }
  }
  if (counter == XCB_NONE) return std::nullopt;
  xcb_sync_query_counter_reply_t* reply =
      xcb_sync_query_counter_reply(c, xcb_sync_query_counter(c, counter), nullptr);
  if (reply == nullptr) return std::nullopt;
  // Event time stamps are the low 32 bits of the counter.
  const std::uint32_t now = reply->counter_value.lo;
  std::free(reply);
  // The value wraps after 2^32 ms, about 49.7 days, so two times are better compared by their
  // unsigned difference than by size: from 4294967290 to 4 is 10 ms.
  return now;
}

}  // namespace platform
