#include "flapserver.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A socket bound to 127.0.0.1:port (0: a free one), with SO_REUSEADDR: several of them may share
// the port as long as at most one listens.
int BoundTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in addr = Loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
  return fd;
}

}  // namespace

FlapServer::FlapServer(Mode mode) {
  // A free port, held for every later mode by a socket that never listens: while it refuses,
  // nobody else can take the port.
  holder_ = BoundTo(0);
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(holder_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    Fail("getsockname");
  }
  port_ = ntohs(addr.sin_port);
  SetMode(mode);
}

FlapServer::~FlapServer() {
  Stop();
  ::close(holder_);
}

void FlapServer::Listen(int backlog) {
  listener_ = BoundTo(port_);
  if (::listen(listener_, backlog) != 0) Fail("listen");
}

void FlapServer::Stop() {
  if (filler_ >= 0) ::close(filler_);
  if (listener_ >= 0) ::close(listener_);
  filler_ = listener_ = -1;
}

void FlapServer::SetMode(Mode mode) {
  if (mode == mode_) return;
  Stop();
  mode_ = mode;
  if (mode == Mode::Refusing) return;
  if (mode == Mode::Accepting) {
    Listen(16);
    return;
  }
  // A queue of one, filled by a connection nobody accepts: later SYNs are dropped.
  Listen(0);
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(port_);
  if (::connect(filler_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    Fail("connect");
  }
}

int FlapServer::Drain() {
  if (mode_ != Mode::Accepting) return 0;
  int n = 0;
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return n;
    ::close(fd);
    ++n;
  }
}

std::optional<FlapServer::Clock::time_point> FlapServer::WaitAccept(
    std::chrono::milliseconds limit) {
  if (mode_ != Mode::Accepting) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const auto when = Clock::now();
      ::close(fd);
      return when;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{listener_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
    --n;  // the directory's own descriptor
  }
  return n;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

}  // namespace bench
