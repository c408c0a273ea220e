#include "platform/tcpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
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

// Milliseconds for poll(), rounded up so that it never wakes before the deadline.
int PollMillisUntil(Clock::time_point deadline, Clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  if (left > INT_MAX) return INT_MAX;
  return left < 1 ? 1 : static_cast<int>(left);
}

// Waits until the connect on `fd` has completed one way or the other. Returns false when the
// deadline passed first (also when the completion is seen only at or after the deadline).
bool WaitForCompletion(int fd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int waitMs = -1;
    if (deadline) {
      const auto now = Clock::now();
      if (now >= *deadline) return false;
      waitMs = PollMillisUntil(*deadline, now);
    }
    pollfd entry{fd, POLLOUT, 0};
    const int rc = ::poll(&entry, 1, waitMs);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (rc == 0) continue;  // timed out, or woke early: the clock decides
    if (deadline && Clock::now() >= *deadline) return false;
    return true;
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
    if (soError != 0) ThrowErrno(soError);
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
