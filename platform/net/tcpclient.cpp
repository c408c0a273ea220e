#include "platform/net/tcpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/net/hostlookup.h"
#include "platform/net/socketerrors.h"
#include "platform/uniquefd.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(int err) {
  throw SocketError(WsaFromErrno(err));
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

// The last stretch before a deadline is waited for awake. A thread woken from sleep may run
// only a millisecond or more after its timer fired (on a virtual machine whose idle processors
// sleep, up to 2.6 ms at a 15 ms limit, with a 99th percentile of 0.9 ms); spinning for the
// last 2 ms of a time limit ends it within microseconds, for 2 ms of processor time.
constexpr std::chrono::milliseconds kAwakeBeforeDeadline{2};

// Sets `timer` to go off at `when`.
void SetTimer(int timer, Clock::time_point when) {
  // steady_clock is CLOCK_MONOTONIC.
  const auto sinceEpoch = when.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  itimerspec value{};
  value.it_value.tv_sec = static_cast<time_t>(seconds.count());
  value.it_value.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
  if (value.it_value.tv_sec == 0 && value.it_value.tv_nsec == 0) value.it_value.tv_nsec = 1;
  if (::timerfd_settime(timer, TFD_TIMER_ABSTIME, &value, nullptr) != 0) ThrowErrno(errno);
}

// poll() on `entries`, again when interrupted by a signal. Returns how many are ready.
int PollAgain(pollfd* entries, nfds_t count, int timeoutMs) {
  for (;;) {
    const int rc = ::poll(entries, count, timeoutMs);
    if (rc >= 0) return rc;
    if (errno != EINTR) ThrowErrno(errno);
  }
}

// Waits until the connect on `fd` has completed one way or the other. Returns false when the
// deadline passed first (also when the completion is seen only at or after the deadline).
// The deadline is kept by a timerfd set to the absolute time, short of the last stretch (see
// kAwakeBeforeDeadline): poll()'s own time-out is rounded to milliseconds and has the
// kernel's timer slack added, which makes it late by up to a millisecond or more.
bool WaitForCompletion(int fd, std::optional<Clock::time_point> deadline) {
  pollfd entries[2] = {{fd, POLLOUT, 0}, {-1, POLLIN, 0}};
  if (!deadline) {
    while (PollAgain(entries, 1, -1) == 0) {
    }
    return true;
  }
  const Clock::time_point awake = *deadline - kAwakeBeforeDeadline;
  // A connect on loopback is often complete already; then no timer is needed.
  if (Clock::now() < awake && PollAgain(entries, 1, 0) == 0) {
    UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (timer.Get() < 0) ThrowErrno(errno);
    SetTimer(timer.Get(), awake);
    entries[1].fd = timer.Get();
    // Until the connect completes or the last stretch begins; the loop below tells which.
    do {
      PollAgain(entries, 2, -1);
    } while (entries[0].revents == 0 && entries[1].revents == 0);
  }
  for (;;) {
    const bool complete = PollAgain(entries, 1, 0) > 0;
    // The clock decides, also when both happen at once.
    if (Clock::now() >= *deadline) return false;
    if (complete) return true;
  }
}

}  // namespace

TcpClient::~TcpClient() {
  Disconnect();
}

void TcpClient::Connect(std::int32_t timeoutMs) {
  if (Connected()) throw SocketError(kAlreadyConnected);

  const LookupResult lookup = LookupHost(Host);
  if (lookup.wsaError != 0) throw SocketError(lookup.wsaError);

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
