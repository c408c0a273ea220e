// Small helpers for the desktop tests:
//   e2e_tool listen PORT SECONDS   accept and close connections on 127.0.0.1:PORT (0: any free
//                                  port), print the port once listening, then one line
//                                  "<wall-clock ms> accepted" per connection; stop after SECONDS
//   e2e_tool serve PORT LOG MODE   a recording server on 127.0.0.1:PORT (0: any free port); it
//                                  prints the port once listening and runs until SIGTERM (at
//                                  most 15 minutes). MODE accept: accepts every connection and
//                                  appends "conn ACCEPT_US CLOSE_US BYTES CLOSER" to LOG when
//                                  it ends (CLOSER: client, reset, server when the client
//                                  held it open for 3 s, stopped when SIGTERM came first). MODE
//                                  silent: accepts nothing and answers no connection attempt;
//                                  appends "syn US PORT CLIENT_PORT" for each attempt (seen on
//                                  a raw socket: needs CAP_NET_RAW). MODE refuse: the port is
//                                  bound and kept but refuses every connection. Times are
//                                  microseconds since the epoch.
//   e2e_tool serve PORT LOG MODE GOFILE  the same, but refusing until GOFILE exists; then it
//                                  removes GOFILE and serves in MODE
//   e2e_tool syns LOG PORT...      append "syn US PORT CLIENT_PORT" to LOG for each connection
//                                  attempt to one of the ports, in the order the system took
//                                  them; print "ready" once watching; run until SIGTERM (at
//                                  most 15 minutes; needs CAP_NET_RAW)
//   e2e_tool window NAME WxH SECS  wait until a top-level window named NAME of that size is
//                                  mapped; print "ID MAP_US" (MAP_US as the map was seen)
//   e2e_tool wmclose ID            ask the window manager to close window ID, as a pager or a
//                                  close button does (_NET_CLOSE_WINDOW)
//   e2e_tool ping ID MS            send _NET_WM_PING to window ID every 20 ms for MS ms; print
//                                  "SENT_US ANSWER_US" for each (ANSWER_US 0: no answer)
//   e2e_tool isolated CMD...       run CMD in a network namespace of its own whose loopback is
//                                  up: ports of its own, no connections from other programs;
//                                  an ordinary user gets a user namespace too, as its root.
//                                  Status 125 when none can be made
//   e2e_tool wav PATH MS           write a 16-bit mono 22050 Hz WAV with an 880 Hz tone
//   e2e_tool peak PATH             print the largest absolute 16-bit sample of a WAV file
//   e2e_tool hang PATH SECONDS     a Unix socket at PATH that takes connections and never
//                                  answers them (a sound server that hangs); print "ready" once
//                                  listening; stop after SECONDS
//   e2e_tool idle PATH N SECONDS   open N connections to the Unix socket at PATH that send
//                                  nothing; print "ready", then "dropped K MS" once the other
//                                  end has closed them all (K of N, the last MS ms after
//                                  "ready"), or after SECONDS

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::int64_t NowUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) {
  g_stop = 1;
}

// A socket bound to 127.0.0.1:port (0: any free port), not listening yet: connections to the
// port are refused, and no other program can take it; -1 on failure.
int BindOn(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("bind");
    ::close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Accepts every connection and logs how it ended. The server never sends anything and never
// closes first unless the client holds the connection open for kHoldUs.
void ServeAccepting(int listener, std::FILE* log, std::int64_t endUs) {
  constexpr std::int64_t kHoldUs = 3000000;
  struct Conn {
    int fd;
    std::int64_t accepted;
    long long bytes;
  };
  std::vector<Conn> conns;
  auto finish = [&](const Conn& c, const char* closer) {
    std::fprintf(log, "conn %lld %lld %lld %s\n", static_cast<long long>(c.accepted),
                 static_cast<long long>(NowUs()), c.bytes, closer);
    std::fflush(log);
    ::close(c.fd);
  };
  while (g_stop == 0 && NowUs() < endUs) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 20);
    if ((fds[0].revents & POLLIN) != 0) {
      int c;
      while ((c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0)
        conns.push_back({c, NowUs(), 0});
    }
    for (std::size_t i = 0; i < conns.size();) {
      Conn& c = conns[i];
      const char* closer = nullptr;
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n > 0) {
          c.bytes += n;
          continue;
        }
        if (n == 0)
          closer = "client";
        else if (errno == ECONNRESET)
          closer = "reset";
        break;
      }
      if (closer == nullptr && NowUs() - c.accepted > kHoldUs) closer = "server";
      if (closer != nullptr) {
        finish(c, closer);
        conns.erase(conns.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (const Conn& c : conns) finish(c, "stopped");
}

// Logs "syn US PORT CLIENT_PORT" for each connection attempt to one of the ports, read from a
// raw socket, which gets a copy of every TCP segment that arrives on this host in the order the
// system took them. Retransmitted SYNs are left out: one has the port and the initial sequence
// number of the SYN before it. (The port alone is not enough: the system may give the next
// connection the port of one that it ended a moment ago.)
void LogSyns(int raw, const std::vector<int>& ports, std::FILE* log, std::int64_t endUs) {
  std::set<std::pair<unsigned, std::uint32_t>> seen;  // client port, initial sequence number
  while (g_stop == 0 && NowUs() < endUs) {
    pollfd p{raw, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // The time the system took the packet, not when this process got round to reading it.
    unsigned char packet[256];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec io{packet, sizeof packet};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(raw, &msg, 0);
    std::int64_t now = NowUs();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec ts;
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        now = static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
      }
    if (n < 20) continue;
    const std::size_t ip = (packet[0] & 0x0F) * 4u;
    if (static_cast<std::size_t>(n) < ip + 14) continue;
    const std::uint32_t sequence = static_cast<std::uint32_t>(packet[ip + 4]) << 24 |
                                   packet[ip + 5] << 16 | packet[ip + 6] << 8 | packet[ip + 7];
    const unsigned from = packet[ip] << 8 | packet[ip + 1],
                   to = packet[ip + 2] << 8 | packet[ip + 3];
    const unsigned flags = packet[ip + 13];
    const bool syn = (flags & 0x02) != 0 && (flags & 0x10) == 0;
    if (!syn || std::find(ports.begin(), ports.end(), static_cast<int>(to)) == ports.end())
      continue;
    if (seen.emplace(from, sequence).second) {
      std::fprintf(log, "syn %lld %u %u\n", static_cast<long long>(now), to, from);
      std::fflush(log);
    }
  }
}

int RawTcpSocket() {
  const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_TCP);
  if (raw < 0) {
    std::perror("raw socket: connection attempts are not recorded");
    return raw;
  }
  const int one = 1;
  ::setsockopt(raw, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  return raw;
}

// Answers no connection attempt: its accept queue is full with one connection of its own, so
// the system drops every later SYN. The attempts are logged from a raw socket (CAP_NET_RAW).
void ServeSilent(int port, std::FILE* log, std::int64_t endUs) {
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int raw = RawTcpSocket();
  if (raw >= 0) {
    LogSyns(raw, {port}, log, endUs);
    ::close(raw);
  } else {
    while (g_stop == 0 && NowUs() < endUs)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(filler);
}

void OnStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

// The SYNs to several ports in one log, in the order the system took them: which of two
// servers a client tried first, whatever the servers' own scheduling.
int Syns(const char* logPath, char** ports, int count) {
  OnStopSignals();
  std::vector<int> list;
  for (int i = 0; i < count; ++i) list.push_back(std::atoi(ports[i]));
  const int raw = RawTcpSocket();
  if (raw < 0) return 1;
  std::FILE* log = std::fopen(logPath, "a");
  if (log == nullptr) {
    std::perror(logPath);
    return 1;
  }
  std::cout << "ready" << std::endl;
  LogSyns(raw, list, log, NowUs() + 15 * 60 * 1000000LL);
  ::close(raw);
  std::fclose(log);
  return 0;
}

// Bound but not listening (refusing every connection) until goPath exists (never when empty),
// or until SIGTERM; removes goPath to say that the refusals have ended. False when stopped.
bool RefuseUntil(const std::string& goPath) {
  while (g_stop == 0) {
    if (!goPath.empty() && ::access(goPath.c_str(), F_OK) == 0) {
      ::unlink(goPath.c_str());
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int Serve(int port, const char* logPath, const std::string& mode, const std::string& goPath) {
  if (mode != "accept" && mode != "silent" && mode != "refuse") return 2;
  OnStopSignals();
  const int listener = BindOn(port);
  if (listener < 0) return 1;
  std::FILE* log = std::fopen(logPath, "a");
  if (log == nullptr) {
    std::perror(logPath);
    return 1;
  }
  std::cout << PortOf(listener) << std::endl;
  const bool serving = (mode == "refuse" || !goPath.empty()) ? RefuseUntil(goPath) : true;
  if (serving && ::listen(listener, mode == "silent" ? 0 : 16) != 0) {
    std::perror("listen");
    return 1;
  }
  const std::int64_t endUs = NowUs() + 15 * 60 * 1000000LL;
  if (serving && mode == "accept")
    ServeAccepting(listener, log, endUs);
  else if (serving)
    ServeSilent(PortOf(listener), log, endUs);
  ::close(listener);
  std::fclose(log);
  return 0;
}

// --- X11 ------------------------------------------------------------------------------------

struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  Display() {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) return;
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~Display() {
    // A request the server has not read yet when the connection closes can be dropped with
    // it (the server may take the hang-up first): a last round trip makes sure that every
    // request sent before, such as a client message, has been handled.
    if (xcb_connection_has_error(c) == 0)
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
  }
  bool Ok() const { return root != 0; }
  xcb_atom_t Atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  void Select(xcb_window_t w, std::uint32_t mask) const {
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
  }
  // The next event, or null once the deadline has passed.
  std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> Next(std::int64_t deadlineUs) const {
    for (;;) {
      if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return {e, &std::free};
      if (xcb_connection_has_error(c) != 0) return {nullptr, &std::free};
      const std::int64_t left = deadlineUs - NowUs();
      if (left <= 0) return {nullptr, &std::free};
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left / 1000 + 1, 100)));
    }
  }
  void SendClientMessage(xcb_window_t to, std::uint32_t mask, xcb_window_t about, xcb_atom_t type,
                         std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) const {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = about;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
  }
};

bool IsWindow(const Display& d, xcb_window_t w, const std::string& name, int width, int height) {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
      xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, w), nullptr), &std::free);
  if (!g || g->width != width || g->height != height) return false;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> p(
      xcb_get_property_reply(
          d.c, xcb_get_property(d.c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
          nullptr),
      &std::free);
  if (!p) return false;
  const std::string title(static_cast<const char*>(xcb_get_property_value(p.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(p.get())));
  return title == name;
}

bool Viewable(const Display& d, xcb_window_t w) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
      xcb_get_window_attributes_reply(d.c, xcb_get_window_attributes(d.c, w), nullptr), &std::free);
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Prints "watching" once it follows every new top-level window, then "ID MAP_US" for the
// first one of that name and size to be mapped.
int WaitForWindow(const std::string& name, const std::string& size, int seconds) {
  int width = 0, height = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) return 2;
  const Display d;
  if (!d.Ok()) return 1;
  d.Select(d.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  std::cout << "watching" << std::endl;
  const std::int64_t deadline = NowUs() + seconds * 1000000LL;
  auto found = [&](xcb_window_t w) {
    std::cout << w << ' ' << NowUs() << std::endl;
    return 0;
  };
  while (auto e = d.Next(deadline)) {
    const int type = e->response_type & 0x7F;
    if (type == XCB_CREATE_NOTIFY) {
      const auto* ev = reinterpret_cast<const xcb_create_notify_event_t*>(e.get());
      if (ev->parent != d.root) continue;
      d.Select(ev->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      // Mapped before the selection took effect: seen now.
      if (Viewable(d, ev->window) && IsWindow(d, ev->window, name, width, height))
        return found(ev->window);
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* ev = reinterpret_cast<const xcb_map_notify_event_t*>(e.get());
      if (ev->event == ev->window && IsWindow(d, ev->window, name, width, height))
        return found(ev->window);
    }
  }
  return 1;
}

int WmClose(xcb_window_t w) {
  const Display d;
  if (!d.Ok()) return 1;
  // Source 2: a pager or another tool acting for the user.
  d.SendClientMessage(d.root,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, w,
                      d.Atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2, 0);
  return 0;
}

// The window's client answers a ping from its event loop, so the time to the answer is how
// long the program took to come back to its events.
int Ping(xcb_window_t w, int ms) {
  constexpr std::uint32_t kFirstStamp = 0x70000000;  // apart from the window manager's pings
  const Display d;
  if (!d.Ok()) return 1;
  const xcb_atom_t protocols = d.Atom("WM_PROTOCOLS"), ping = d.Atom("_NET_WM_PING");
  // Qt sends its answer to the root window for structure notify and substructure redirect.
  d.Select(d.root, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  std::vector<std::int64_t> sent, answered;
  const std::int64_t start = NowUs(), stopSending = start + ms * 1000LL;
  std::int64_t nextSend = start;
  std::int64_t deadline = stopSending + 3000000;
  for (;;) {
    const std::int64_t now = NowUs();
    if (now >= nextSend && now < stopSending) {
      d.SendClientMessage(w, XCB_EVENT_MASK_NO_EVENT, w, protocols, ping,
                          kFirstStamp + static_cast<std::uint32_t>(sent.size()), w);
      sent.push_back(now);
      answered.push_back(0);
      nextSend += 20000;
    }
    const bool allIn = now >= stopSending && std::count(answered.begin(), answered.end(), 0) == 0;
    if (allIn || now >= deadline) break;
    auto e = d.Next(std::min(now < stopSending ? nextSend : deadline, deadline));
    if (!e || (e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
    const auto* ev = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
    if (ev->type != protocols || ev->data.data32[0] != ping || ev->data.data32[2] != w) continue;
    const std::uint32_t i = ev->data.data32[1] - kFirstStamp;
    if (i < answered.size() && answered[i] == 0) answered[i] = NowUs();
  }
  for (std::size_t i = 0; i < sent.size(); ++i) std::cout << sent[i] << ' ' << answered[i] << '\n';
  return 0;
}

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Without the right to make a network namespace (an ordinary user), a user namespace of its own
// comes first, in which the user is root: its network namespace then belongs to it, and raw
// sockets and the like work there.
int Isolated(char** argv) {
  if (::unshare(CLONE_NEWNET) != 0) {
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      std::perror("unshare");
      return 125;
    }
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
      std::perror("user namespace");
      return 125;
    }
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  if (::ioctl(fd, SIOCGIFFLAGS, &lo) != 0 ||
      (lo.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &lo)) != 0) {
    std::perror("loopback");
    return 125;
  }
  ::close(fd);
  ::execvp(argv[0], argv);
  std::perror(argv[0]);
  return 127;
}

int Listen(int port, int seconds) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::cout << ntohs(addr.sin_port) << std::endl;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) {
        ::close(c);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::cout << std::chrono::duration_cast<std::chrono::milliseconds>(now).count()
                  << " accepted" << std::endl;
      }
    }
  }
  ::close(fd);
  return 0;
}

// The address of the Unix socket at `path`; false (and said so for `who`) when it is too long.
bool UnixAddress(const char* who, const char* path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) {
    std::cerr << who << ": path too long\n";
    return false;
  }
  std::strcpy(addr.sun_path, path);
  return true;
}

// Connections wait in the socket's queue, never accepted: the client's connect succeeds and
// nothing ever comes back.
int Hang(const char* path, int seconds) {
  sockaddr_un addr;
  if (!UnixAddress("hang", path, addr)) return 1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    std::perror("hang");
    return 1;
  }
  std::cout << "ready" << std::endl;
  ::sleep(static_cast<unsigned>(seconds));
  ::close(fd);
  ::unlink(path);
  return 0;
}

// Opens `count` connections to the Unix socket at `path` and sends nothing on them; prints
// "ready" once all are open, then, after `seconds` or once the other end has closed every one,
// "dropped N MS": how many it closed, and when the last went (ms after "ready").
int Idle(const char* path, int count, int seconds) {
  sockaddr_un addr;
  if (!UnixAddress("idle", path, addr)) return 1;
  std::vector<pollfd> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("idle");
      return 1;
    }
    fds.push_back({fd, POLLIN, 0});
  }
  std::cout << "ready" << std::endl;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  int dropped = 0;
  long lastMs = 0;
  while (dropped < count && std::chrono::steady_clock::now() < end) {
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (pollfd& p : fds) {
      char c;
      if (p.fd < 0 || p.revents == 0 || ::recv(p.fd, &c, 1, MSG_DONTWAIT) > 0) continue;
      ::close(p.fd);
      p.fd = -1;
      ++dropped;
      lastMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    }
  }
  std::cout << "dropped " << dropped << " " << lastMs << std::endl;
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  return 0;
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int Wav(const char* path, int ms) {
  const std::uint32_t rate = 22050, samples = rate * static_cast<std::uint32_t>(ms) / 1000;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  Put(out, 36 + samples * 2, 4);
  out << "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, rate, 4);
  Put(out, rate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out << "data";
  Put(out, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = 12000 * std::sin(2 * M_PI * 880 * i / rate);
    Put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
  }
  return out ? 0 : 1;
}

int Peak(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const char* data = nullptr;
  for (std::size_t i = 12; i + 8 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "data", 4) == 0) {
      data = &bytes[i + 8];
      break;
    }
  int peak = 0;
  if (data != nullptr)
    for (const char* p = data; p + 2 <= bytes.data() + bytes.size(); p += 2) {
      std::int16_t s;
      std::memcpy(&s, p, 2);
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
  std::cout << peak << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "listen" && argc == 4) return Listen(std::atoi(argv[2]), std::atoi(argv[3]));
  if (cmd == "wav" && argc == 4) return Wav(argv[2], std::atoi(argv[3]));
  if (cmd == "peak" && argc == 3) return Peak(argv[2]);
  if (cmd == "hang" && argc == 4) return Hang(argv[2], std::atoi(argv[3]));
  if (cmd == "idle" && argc == 5) return Idle(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (cmd == "isolated" && argc > 2) return Isolated(argv + 2);
  if (cmd == "syns" && argc > 3) return Syns(argv[2], argv + 3, argc - 3);
  if (cmd == "serve" && (argc == 5 || argc == 6))
    return Serve(std::atoi(argv[2]), argv[3], argv[4], argc == 6 ? argv[5] : "");
  if (cmd == "window" && argc == 5) return WaitForWindow(argv[2], argv[3], std::atoi(argv[4]));
  if (cmd == "wmclose" && argc == 3)
    return WmClose(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)));
  if (cmd == "ping" && argc == 4)
    return Ping(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]));
  std::cerr
      << "usage: e2e_tool listen PORT SECONDS | serve PORT LOG accept|silent|refuse [GOFILE] |\n"
         "       window NAME WxH SECONDS | wmclose ID | ping ID MS | isolated CMD... |\n"
         "       syns LOG PORT... |\n"
         "       wav PATH MS | peak PATH | hang PATH SECONDS | idle PATH N SECONDS\n";
  return 2;
}
