#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

// A TCP server on 127.0.0.1 and a free port, run by a thread of its own, for probing.
class LoopbackServer {
 public:
  enum class Mode {
    Accepting,      // accepts and waits for the client to end the connection
    ClosingAtOnce,  // accepts and closes its end at once
    Resetting,      // accepts and resets the connection at once (SO_LINGER 0)
    Greeting,       // accepts, sends a line, then waits for the client to end the connection
    Silent,         // accept queue full: every connect attempt hangs until its time limit
  };

  explicit LoopbackServer(Mode mode);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const;

  // Connections accepted so far (always 0 for Silent).
  int Accepted() const;

  // Waits until at least `count` connections have been accepted or `limit` has passed; true
  // when they have.
  bool WaitAccepted(int count, std::chrono::milliseconds limit) const;

  // Waits until the client side of every accepted connection has ended (end of stream or
  // reset) or `limit` has passed; true when they all ended.
  bool WaitAllClosed(std::chrono::milliseconds limit) const;

  // Bytes received from clients over all accepted connections.
  std::size_t BytesReceived() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A port on 127.0.0.1 that nobody listens on (a connect to it is refused).
std::uint16_t ClosedPort();

// Number of open file descriptors of this process.
int OpenDescriptorCount();

}  // namespace testsupport
