#pragma once

#include <string>

namespace platform {

// Socket failures are reported with the Windows Sockets numbering, which the rest of the
// program relies on (a refused connection is 10061 and nothing else is).
namespace wsa {
inline constexpr int ConnectionRefused = 10061;
inline constexpr int TimedOut = 10060;
inline constexpr int HostNotFound = 11001;
inline constexpr int TryAgain = 11002;
inline constexpr int NoRecovery = 11003;
inline constexpr int NoData = 11004;
}  // namespace wsa

// Windows Sockets number for a POSIX errno value. Values with no counterpart keep their own
// number, which is far below 10000 and so can never be mistaken for a Windows Sockets one.
int WsaFromErrno(int err);

// Windows Sockets number for a getaddrinfo() result code (EAI_*); `err` is errno, used for
// EAI_SYSTEM.
int WsaFromGai(int gaiCode, int err);

// Description of a Windows Sockets number ("Connection refused.", "Host not found.", ...).
std::string WsaDescription(int wsaError);

// "Socket Error # <n>\r\n<description>"
std::string SocketErrorText(int wsaError);

inline constexpr const char* kConnectTimedOut = "Connect timed out.";
inline constexpr const char* kAlreadyConnected = "Already connected.";

}  // namespace platform
