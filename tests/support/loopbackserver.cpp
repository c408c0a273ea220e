#include "support/loopbackserver.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

// Reads errno for the message, so nothing that may change errno should run between the failed call
// and this one.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("loopback server: ") + what + ": " + std::strerror(errno));
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Binding to port 0 lets the system choose, so the real number has to be asked for afterwards.
std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
  return ntohs(address.sin_port);
}

// A socket bound to 127.0.0.1 and a port the system picks.
int BoundSocket(int flags) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (fd < 0) Fail("socket");
  const sockaddr_in address = Loopback(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, and Fail has to report why bind failed.
    const int err = errno;
    ::close(fd);
    errno = err;
    Fail("bind");
  }
  return fd;
}

}  // namespace

// Shared by the test's thread and the server thread. The mode, the descriptors and the port are
// set before the thread starts and stay unchanged while it runs, so they are read without the
// lock.
struct LoopbackServer::State {
  Mode mode = Mode::Accepting;
  int listenFd = -1;
  int wakeFd = -1;    // eventfd: the destructor writes to it to end the thread
  int helperFd = -1;  // Silent: the connection that fills the accept queue
  std::uint16_t port = 0;
  std::thread thread;

  // Guards accepted, open and bytes; changed is notified when accepted or open changes, but not
  // for bytes.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  int accepted = 0;
  int open = 0;  // accepted connections whose client side has not ended yet
  std::size_t bytes = 0;

  std::vector<int> connections;  // used by the thread only

  // Also cleans up when the constructor throws halfway: descriptors not yet opened are still -1
  // and are skipped.
  ~State() {
    for (int fd : connections) ::close(fd);
    for (int fd : {helperFd, listenFd, wakeFd}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void AcceptOne() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a connection reset before it was accepted
    if (mode == Mode::ClosingAtOnce || mode == Mode::Resetting) {
      if (mode == Mode::Resetting) {
        // Lingering for zero seconds makes close send a reset instead of an orderly end of stream.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      ::close(fd);
      // Counted after the close, so a test that sees the new count knows the server's end is
      // already gone. open is left alone, as this connection never joins the polled ones.
      std::lock_guard lock(mutex);
      ++accepted;
      changed.notify_all();
      return;
    }
    if (mode == Mode::Greeting) {
      static constexpr char kGreeting[] = "220 hello\r\n";
      (void)::send(fd, kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL);
    }
    connections.push_back(fd);
    std::lock_guard lock(mutex);
    ++accepted;
    ++open;
    changed.notify_all();
  }

  // Reads what is there; true when the client side has ended (end of stream or reset).
  bool Drain(int fd) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        // Locked per chunk, not across recv. The bytes are added before Run lowers open, so once a
        // connection counts as closed, all that was read from it is in the total.
        std::lock_guard lock(mutex);
        bytes += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // EAGAIN means the data has run out but the client is still connected; other errors, such as
      // ECONNRESET, count as its end.
      return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

  void Run() {
    std::vector<pollfd> fds;
    for (;;) {
      // Rebuilt on each pass, because connections come and go. Slot 0 is the wake descriptor, slot
      // 1 the listener unless the mode is Silent, and the clients follow.
      fds.clear();
      fds.push_back({wakeFd, POLLIN, 0});
      // The filler stays unaccepted in Silent mode, so the listener would remain readable and poll
      // would return at once every time.
      if (mode != Mode::Silent) fds.push_back({listenFd, POLLIN, 0});
      for (int fd : connections) fds.push_back({fd, POLLIN, 0});
      const int rc = ::poll(fds.data(), fds.size(), -1);
      if (rc < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) return;
      const std::size_t first = mode == Mode::Silent ? 1 : 2;
      std::vector<int> still;
      for (std::size_t i = first; i < fds.size(); ++i) {
        // Hang-ups and errors set revents too, even though only POLLIN was requested; Drain tells
        // them from plain data.
        if (fds[i].revents != 0 && Drain(fds[i].fd)) {
          ::close(fds[i].fd);
          std::lock_guard lock(mutex);
          --open;
          changed.notify_all();
        } else {
          still.push_back(fds[i].fd);
        }
      }
      connections = std::move(still);
      // Must follow the assignment above, which would otherwise drop the newly accepted descriptor
      // from the list.
      if (first == 2 && fds[1].revents != 0) AcceptOne();
    }
  }
};

LoopbackServer::LoopbackServer(Mode mode) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.mode = mode;
  s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wakeFd < 0) Fail("eventfd");
  // Non-blocking, so that accept4 returns instead of stalling the loop if the pending connection
  // has vanished since poll reported it.
  s.listenFd = BoundSocket(SOCK_NONBLOCK);
  s.port = LocalPort(s.listenFd);

  if (mode == Mode::Silent) {
    // With a backlog of 0 the accept queue holds one connection. Once the helper's connection
    // sits in it, unaccepted, the listener drops every further SYN.
    if (::listen(s.listenFd, 0) != 0) Fail("listen");
    s.helperFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.helperFd < 0) Fail("socket");
    const sockaddr_in address = Loopback(s.port);
    if (::connect(s.helperFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      Fail("connect of the queue filler");
    }
    // The listener becomes readable once the connection is really in its accept queue.
    pollfd entry{s.listenFd, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&entry, 1, 5000);
    } while (rc < 0 && errno == EINTR);
    if (rc != 1) Fail("accept queue did not fill");
  } else if (::listen(s.listenFd, SOMAXCONN) != 0) {
    Fail("listen");
  }

  // Started last, once all that Run reads without the lock is set. A failure above therefore
  // unwinds with no thread to join.
  s.thread = std::thread([&s] { s.Run(); });
}

LoopbackServer::~LoopbackServer() {
  // An eventfd takes an 8-byte integer, and a nonzero one makes it readable. Run never reads it
  // back, so the wake-up cannot be lost even if the thread is busy when it arrives.
  const std::uint64_t one = 1;
  (void)::write(state_->wakeFd, &one, sizeof one);
  state_->thread.join();
}

std::uint16_t LoopbackServer::Port() const {
  return state_->port;
}

int LoopbackServer::Accepted() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

bool LoopbackServer::WaitAccepted(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // Tests the total since the start with >=, so connections accepted before the call count and
  // extra ones do no harm.
  return state_->changed.wait_for(lock, limit, [&] { return state_->accepted >= count; });
}

bool LoopbackServer::WaitAllClosed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // Also true at once when nothing has been accepted yet, so wait with WaitAccepted first if a
  // connection is expected.
  return state_->changed.wait_for(lock, limit, [&] { return state_->open == 0; });
}

std::size_t LoopbackServer::BytesReceived() const {
  std::lock_guard lock(state_->mutex);
  return state_->bytes;
}

// Binds without listening, only to learn a port number, then releases it. The number is not
// reserved after the return.
std::uint16_t ClosedPort() {
  const int fd = BoundSocket(0);
  const std::uint16_t port = LocalPort(fd);
  ::close(fd);
  return port;
}

int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) Fail("opendir /proc/self/fd");
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Skips the "." and ".." entries; the others are named after descriptor numbers.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the directory's own descriptor
}

}  // namespace testsupport
