#pragma once

#include <cstdint>
#include <string>

// After a successful connection to an endpoint this many refused connections to the same
// endpoint still count as online. Each endpoint's counter (RefuseCount, RefuseCount2) starts at
// this value, so no refusal counts before that endpoint's first connection.
inline constexpr std::int32_t RefuseGraceLimit = 2;

namespace platform {
class TcpClient;
}

// The probe of TfrmMain::Check on a client of its own (`ombrivo --check`), with the same
// globals (Timeout, ProbeOk) and the grace counter of the endpoint probed, which a connection
// resets. The client's OnConnected runs ProbeConnected.
bool ProbeEndpoint(platform::TcpClient& TCP, const std::string& host, std::int32_t port,
                   std::int32_t& refuseCount);
// What TCPConnected does.
void ProbeConnected();
