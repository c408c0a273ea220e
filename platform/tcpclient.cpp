#include "platform/tcpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/hostlookup.h"
#include "platform/socketerrors.h"
#include "platform/uniquefd.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(int err) {
  throw SocketError(SocketErrorText(WsaFromErrno(err)));
}

[[noreturn]] void ThrowTimedOut() {
  throw SocketError(kConnectTimedOut);
}

// The client's own limit: none for 0, -1 and -2, the longest one for anything below.
std::optional<std::chrono::milliseconds> EffectiveLimit(std::int32_t timeoutMs) {
  if (timeoutMs >= 1) return std::chrono::milliseconds(timeoutMs);
  if (timeoutMs >= -2) return std::nullopt;
  return std::chrono::milliseconds(TcpClient::LongestTimeoutMs);
}

// Waits until the connect on `fd` has completed one way or the other. Returns false when the
// deadline passed first (also when the completion is seen only at or after the deadline).
// A deadline is kept by a timerfd set to the absolute time: poll()'s own time-out is rounded
// to milliseconds and has the kernel's timer slack added, which makes it late by up to a
// millisecond or more, while a timerfd fires within microseconds of its time.
bool WaitForCompletion(int fd, std::optional<Clock::time_point> deadline) {
  pollfd entries[2] = {{fd, POLLOUT, 0}, {-1, POLLIN, 0}};
  std::optional<UniqueFd> timer;
  if (deadline) {
    // A connect on loopback is often complete already; then no timer is needed.
    const int rc = ::poll(entries, 1, 0);
    if (rc < 0 && errno != EINTR) ThrowErrno(errno);
    if (rc > 0) return Clock::now() < *deadline;

    // steady_clock is CLOCK_MONOTONIC.
    timer.emplace(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (timer->Get() < 0) ThrowErrno(errno);
    const auto sinceEpoch = deadline->time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    if (::timerfd_settime(timer->Get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
      ThrowErrno(errno);
    }
    entries[1].fd = timer->Get();
  }
  for (;;) {
    const int rc = ::poll(entries, deadline ? 2 : 1, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // The clock decides, also when both are ready at once.
    if (deadline && Clock::now() >= *deadline) return false;
    if (entries[0].revents != 0) return true;
  }
}

}  // namespace

TcpClient::~TcpClient() {
  Disconnect();
}

void TcpClient::Connect(std::int32_t timeoutMs) {
  if (Connected()) throw SocketError(kAlreadyConnected);

  const LookupResult lookup = LookupHost(Host);
  if (lookup.wsaError != 0) throw SocketError(SocketErrorText(lookup.wsaError));

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr = lookup.address;
  remote.sin_port = htons(static_cast<std::uint16_t>(static_cast<std::uint32_t>(Port) & 0xFFFFu));

  const auto limit = EffectiveLimit(timeoutMs);
  const auto start = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (limit) deadline = start + *limit;

  // Closed on every failure; kept once the connection is made.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) ThrowErrno(errno);

  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int err = errno;
    // A non-blocking connect interrupted by a signal goes on in the background.
    if (err != EINPROGRESS && err != EINTR) {
      if (deadline && Clock::now() >= *deadline) ThrowTimedOut();
      ThrowErrno(err);
    }
    if (!WaitForCompletion(socket.Get(), deadline)) ThrowTimedOut();
    int soError = 0;
    socklen_t length = sizeof soError;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) {
      ThrowErrno(errno);
    }
    // A reset or a closed peer can only have come after the handshake (a refusal during it
    // reads ECONNREFUSED): the server accepted and ended the connection before we looked. The
    // connection was made; it is closed again below like any other.
    if (soError != 0 && soError != ECONNRESET && soError != EPIPE) ThrowErrno(soError);
  } else if (deadline && Clock::now() >= *deadline) {
    ThrowTimedOut();
  }

  fd_ = socket.Release();
  if (OnConnected) OnConnected();
}

void TcpClient::Disconnect() noexcept {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
