// One probe: does a TCP server accept connections at host:port right now?

#include "monitor/probe.h"

#include <exception>
#include <string_view>

#include "app/frmmain.h"
#include "app/globals.h"

bool TfrmMain::Check(const std::string& host, std::int32_t port, std::int32_t& refuseCount) {
  ProbeOk = false;
  probeGrace_ = &refuseCount;
  TCP.Host = host;
  TCP.Port = port;
  try {
    TCP.Connect(Timeout);  // TCPConnected runs inside on success
  } catch (const std::exception& e) {
    // A failed connection is a result, not an error. The first refusals after a successful
    // connection to the same endpoint still count as online; every other failure is offline.
    if (refuseCount < RefuseGraceLimit &&
        std::string_view(e.what()).find("10061") != std::string_view::npos) {
      ProbeOk = true;
      ++refuseCount;
    }
  } catch (...) {
  }
  probeGrace_ = nullptr;
  const bool result = ProbeOk;
  if (TCP.Connected()) TCP.Disconnect();
  return result;
}

void TfrmMain::TCPConnected(QObject* /*Sender*/) {
  ProbeOk = true;
  if (probeGrace_ != nullptr) *probeGrace_ = 0;
}
