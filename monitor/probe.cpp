// One probe: does a TCP server accept connections at host:port right now?

#include "monitor/probe.h"

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/net/tcpclient.h"

bool TfrmMain::Check(const std::string& host, std::int32_t port, std::int32_t& refuseCount) {
  return ProbeEndpoint(TCP, host, port, refuseCount);
}

bool ProbeEndpoint(platform::TcpClient& TCP, const std::string& host, std::int32_t port,
                   std::int32_t& refuseCount) {
  ProbeOk = false;
  TCP.Host = host;
  TCP.Port = port;
  try {
    TCP.Connect(Timeout);  // TCPConnected runs inside on success
    // The endpoint accepts: its next refusals count as online again.
    refuseCount = 0;
  } catch (const platform::SocketError& e) {
    // A failed connection is a result, not an error. The first refusals after a successful
    // connection to the same endpoint still count as online; every other failure is offline.
    if (refuseCount < RefuseGraceLimit && e.Code() == platform::wsa::ConnectionRefused) {
      ProbeOk = true;
      ++refuseCount;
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
}
