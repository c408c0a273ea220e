#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d);
double Median(std::vector<double> v);

// A child process with its standard output on a pipe and its standard error in a file
// (/dev/null unless named); ended by its pid on destruction (SIGTERM, SIGKILL after 2 s).
struct Child {
  pid_t pid = -1;
  int out = -1;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { End(); }

  void Start(const std::vector<std::string>& argv, const std::string& errorFile = "/dev/null");
  // Waits up to `limit` for a line on standard output; returns when it came.
  std::optional<Clock::time_point> WaitOutput(std::chrono::milliseconds limit) const;
  // Returns the exit status, or -1 when it had to be killed.
  int End();
};

// A number from a status file of /proc ("VmRSS:", "Threads:" ...); 0 when missing.
long StatusField(const std::string& path, const std::string& key);

// A 16-bit mono 22050 Hz WAV with a 300 ms tone.
void WriteWav(const std::filesystem::path& path);

// A folder holding a copy of the program and its settings, removed on destruction.
struct Install {
  std::filesystem::path dir;
  std::filesystem::path program;

  Install(const std::filesystem::path& ombrivo, const std::string& name, bool sound, int port1,
          int port2, const std::string& options);
  ~Install();
};

// Records a PulseAudio source (16-bit mono) through parec and tells sound from silence.
class Recorder {
 public:
  explicit Recorder(const std::string& source);
  // Reads what has been recorded; returns the arrival time of the first loud chunk, if any.
  std::optional<Clock::time_point> Poll(std::chrono::milliseconds limit);
  // Throws away what has been recorded so far.
  void Skip();
  // Reads what has been recorded so far and returns how many sounds began in it: loud
  // samples after at least `gap` of quiet.
  int CountOnsets(std::chrono::milliseconds gap);

 private:
  Child child_;
  long quietSamples_ = 1L << 30;  // quiet samples since the last loud one
};

}  // namespace bench
