// One probe: does a TCP server accept connections at host:port right now?

#include "monitor/probe.h"

#include <exception>
#include <string_view>

#include "app/frmmain.h"
#include "app/globals.h"

bool TfrmMain::Check(const std::string& host, std::int32_t port) {
  return ProbeEndpoint(TCP, host, port);
}

bool ProbeEndpoint(platform::TcpClient& TCP, const std::string& host, std::int32_t port) {
  ProbeOk = false;
  TCP.Host = host;
  TCP.Port = port;
  try {
    TCP.Connect(Timeout);  // TCPConnected runs inside on success
  } catch (const std::exception& e) {
    // A failed connection is a result, not an error. The first refusals after a successful
    // connection still count as online; every other failure is offline.
    if (RefuseCount < RefuseGraceLimit &&
        std::string_view(e.what()).find("10061") != std::string_view::npos) {
      ProbeOk = true;
      ++RefuseCount;
    }
  } catch (...) {
  }
  const bool result = ProbeOk;
  if (TCP.Connected()) TCP.Disconnect();
  return result;
}

void TfrmMain::TCPConnected(QObject* /*Sender*/) {
  ProbeConnected();
}

void ProbeConnected() {
  ProbeOk = true;
  RefuseCount = 0;
}
