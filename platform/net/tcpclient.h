#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/net/socketerrors.h"

namespace platform {

// A failed connect; what() is one of the failure texts of socketerrors.h, Code() the Windows
// Sockets number in it (wsa::ConnectionRefused, ...), or 0 for the two failures that carry none
// ("Connect timed out.", "Already connected.").
class SocketError : public Error {
 public:
  explicit SocketError(int wsaError) : Error(SocketErrorText(wsaError)), code_(wsaError) {}
  explicit SocketError(const char* text) : Error(text), code_(0) {}

  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// TCP client that only connects and disconnects. Connect runs entirely on the calling thread
// and handles no events while it waits (non-blocking connect, then poll() on the socket and
// a timer for the limit).
class TcpClient {
 public:
  TcpClient() = default;
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;
  ~TcpClient();

  std::string Host;
  std::int32_t Port = 0;              // only the low 16 bits are used
  std::function<void()> OnConnected;  // runs inside Connect, after the connection is made

  // Looks the host up (not counted against the limit), then connects over IPv4 within
  // `timeoutMs` counted from the start of the attempt. 0, -1 and -2 set no limit of the
  // client's own: the network stack decides. Below -2 the limit is LongestTimeoutMs. On
  // failure the socket is closed and SocketError is thrown with "Connect timed out.",
  // "Socket Error # n\r\n<description>" or "Already connected.".
  void Connect(std::int32_t timeoutMs);

  // True from a successful Connect until Disconnect, even if the peer has closed its end.
  bool Connected() const noexcept { return fd_ >= 0; }

  // Orderly end of the sending direction, then close. Never fails; nothing when not connected.
  void Disconnect() noexcept;

  static constexpr std::int32_t LongestTimeoutMs = 5000;

 private:
  int fd_ = -1;
};

}  // namespace platform
