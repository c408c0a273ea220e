#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The samples of a sound as they are kept in memory.
struct PcmFormat {
  enum class Sample { U8, S16LE, S16BE, S32LE, S32BE, F32LE, F32BE };
  Sample sample = Sample::S16LE;
  int channels = 1;
  int rate = 0;
};

// Plays one sound on a PulseAudio server (libpulse, loaded when first needed) through one
// connection kept from Connect to the end. Each play is a stream of its own, made at Play and
// ended once it has played out, so nothing runs on the server between sounds; and nothing else
// is asked of the server (no events are followed), so the server's work for other programs
// costs nothing here.
class PulseOutput {
 public:
  // Connects to the server the environment names, or the user's own, and shows that a stream
  // can be made there; waits for the server's answers, so not on the GUI thread. Returns null
  // with `why` set when there is no server, or no stream can be made. `name` names the streams.
  static std::unique_ptr<PulseOutput> Connect(const std::string& name, std::string& why);
  ~PulseOutput();  // returns at once; a sound that is playing stops
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // The sound every Play plays, before the first Play; false (and nothing to play) when
  // PulseAudio takes no such format. `data` must outlive the output.
  bool SetSound(const PcmFormat& format, const std::uint8_t* data, std::size_t length);
  // Starts the sound unless it is playing; returns at once. A connection the server has
  // dropped since is made again first. What goes wrong on the server is not reported.
  void Play();

  struct State;

 private:
  explicit PulseOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace platform
