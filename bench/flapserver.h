#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace bench {

// One TCP port on 127.0.0.1, kept from start to end, whose behaviour can be switched between
// polls: accepting, refusing (nobody listens) or silent (a full accept queue drops every
// connection attempt).
// It has no thread: the owner accepts what is waiting with Drain or WaitAccept.
class FlapServer {
 public:
  enum class Mode { Accepting, Refusing, Silent };
  using Clock = std::chrono::steady_clock;

  explicit FlapServer(Mode mode);
  ~FlapServer();
  FlapServer(const FlapServer&) = delete;
  FlapServer& operator=(const FlapServer&) = delete;

  std::uint16_t Port() const { return port_; }
  Mode CurrentMode() const { return mode_; }
  // Descriptors the server itself holds now.
  int Descriptors() const { return 1 + (listener_ >= 0) + (filler_ >= 0); }
  void SetMode(Mode mode);

  // Accepts and closes every connection waiting; returns how many there were.
  int Drain();
  // Waits up to `limit` for a connection, accepts and closes it; returns when it was accepted.
  std::optional<Clock::time_point> WaitAccept(std::chrono::milliseconds limit);

 private:
  void Listen(int backlog);
  void Stop();

  Mode mode_ = Mode::Refusing;
  std::uint16_t port_ = 0;
  int holder_ = -1;  // keeps the port, never listening
  int listener_ = -1;
  int filler_ = -1;  // the connection that fills a silent server's queue
};

// Descriptors open in this process, and its resident set size in KiB.
int OpenDescriptors();
long ResidentKiB();

}  // namespace bench
