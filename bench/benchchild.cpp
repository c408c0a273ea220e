/*
 * Starts programs with their output on a pipe and turns what comes back into times, exit codes and
 * counts. Child owns the process and the pipe's read end, and Recorder is built on it, reading raw
 * samples from parec through the same pipe. Install lays out a temporary folder to run from, with
 * the tone of WriteWav in it when sound is wanted. That tone is loud enough for Recorder's
 * threshold, so the two must be changed together.
 */
#include "benchchild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  // With an even count this is the upper of the two middle values: four values give index 2, the
  // third smallest.
  return v[v.size() / 2];
}

void Child::Start(const std::vector<std::string>& argv, const std::string& errorFile) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output loses the close-on-exec flag, while both original pipe ends keep
  // it and vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // There is no search through PATH here, so the first argument has to be a path to the program.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out = pipeFds[0];
}

std::optional<Clock::time_point> Child::WaitOutput(std::chrono::milliseconds limit) const {
  pollfd p{out, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
  const auto when = Clock::now();
  char buffer[256];
  // A closed pipe also wakes poll; read then gives 0, so a child that ended without output is not
  // taken for one that wrote.
  if (::read(out, buffer, sizeof buffer) <= 0) return std::nullopt;
  return when;
}

int Child::End() {
  int status = -1;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int raw = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        // Death by a signal is reported as in a shell: SIGTERM, 15, gives 143.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid = -1;
  if (out >= 0) ::close(out);
  out = -1;
  return status;
}

long StatusField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string word;
  long value = 0;
  while (in >> word) {
    if (word == key) {
      in >> value;
      return value;
    }
  }
  return 0;
}

void WriteWav(const fs::path& path) {
  // 6615 samples, so the data takes 13230 bytes and the RIFF size above it is 13266.
  const std::uint32_t samples = 22050 * 3 / 10;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples * 2);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050 * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i)
    u16(static_cast<std::uint16_t>((i / 12) % 2 ? 12000 : -12000));
}

Install::Install(const fs::path& ombrivo, const std::string& name, bool sound, int port1, int port2,
                 const std::string& options) {
  dir = fs::temp_directory_path() / ("ombrivo-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::create_directories(dir);
  program = dir / "ombrivo";
  fs::copy_file(ombrivo, program, fs::copy_options::overwrite_existing);
  std::ofstream(dir / "server.ini")
      << "[Server]\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=" << port1 << "\nPort2=" << port2 << "\n";
  std::ofstream(dir / "options.ini") << "[Options]\n" << options;
  if (sound) WriteWav(dir / "online.wav");
}

Install::~Install() {
  // With an error code remove_all reports failure here instead of throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

namespace {
constexpr int kRecordRate = 22050;
constexpr int kLoud = 3000;
}  // namespace

Recorder::Recorder(const std::string& source) {
  child_.Start({"/usr/bin/parec", "--latency-msec=10", "-d", source, "--format=s16le",
                "--channels=1", "--rate=" + std::to_string(kRecordRate), "--raw"});
  ::fcntl(child_.out, F_SETFL, O_NONBLOCK);
}

std::optional<Clock::time_point> Recorder::Poll(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    pollfd p{child_.out, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    const auto when = Clock::now();
    std::int16_t samples[2048];
    const ssize_t n = ::read(child_.out, samples, sizeof samples);
    if (n <= 0) return std::nullopt;
    for (ssize_t i = 0; i < n / 2; ++i) {
      // The time is that of the whole chunk's arrival, wherever in it the loud sample lies.
      if (std::abs(samples[i]) > kLoud) return when;
    }
  }
}

void Recorder::Skip() {
  while (Poll(5ms)) {
  }
}

int Recorder::CountOnsets(std::chrono::milliseconds gap) {
  // A gap of 100 ms is 2205 samples.
  const long gapSamples = static_cast<long>(gap.count()) * kRecordRate / 1000;
  int onsets = 0;
  std::int16_t samples[4096];
  ssize_t n;
  while ((n = ::read(child_.out, samples, sizeof samples)) > 0) {
    for (ssize_t i = 0; i < n / 2; ++i) {
      if (std::abs(samples[i]) > kLoud) {
        // The quiet count lives on between calls, so a sound split over two reads counts once; its
        // huge starting value lets the very first sound count.
        if (quietSamples_ >= gapSamples) ++onsets;
        quietSamples_ = 0;
      } else {
        ++quietSamples_;
      }
    }
  }
  return onsets;
}

}  // namespace bench
