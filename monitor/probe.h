#pragma once

#include <cstdint>
#include <string>

// After a successful connection this many refused connections still count as online.
// RefuseCount starts at this value, so no refusal counts before the first connection.
inline constexpr std::int32_t RefuseGraceLimit = 2;

namespace platform {
class TcpClient;
}

// The probe of TfrmMain::Check on a client of its own (`ombrivo --check`), with the same
// globals: Timeout, ProbeOk, RefuseCount. The client's OnConnected must run ProbeConnected.
bool ProbeEndpoint(platform::TcpClient& TCP, const std::string& host, std::int32_t port);
// What TCPConnected does.
void ProbeConnected();
