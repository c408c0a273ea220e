// The whole program beside a bare Qt Widgets + tray program (bare_tray), in the same run, on
// the desktop given by DISPLAY and the sound server of the environment:
//  1. start-up: exec -> the game server sees the first poll, with and without online.wav,
//     against the bare program's exec -> first paint (target: at most 1.2 times);
//  2. CPU time and wakeups (context switches of all threads) over an idle period with nothing
//     due (Refresh=0), and peak RSS (targets: 1.1 and 1.3 times the bare program's);
//  3. how long after the poll that switches the tray picture to online the sound is heard:
//     the poll's connection to the game server against the first sound recorded from the
//     null sink's monitor, which includes the recording's own latency (target: 50 ms).
// Run by bench/desktop_bench.sh, which starts the desktop and the sound server.
// usage: bench_startup OMBRIVO BARE_TRAY [rounds=15] [idle seconds=60] [sound rounds=5]

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchchild.h"
#include "flapserver.h"

namespace {

namespace fs = std::filesystem;
using bench::Child;
using bench::FlapServer;
using bench::Install;
using bench::Median;
using bench::Ms;
using bench::Recorder;
using bench::StatusField;
using Clock = bench::Clock;
using namespace std::chrono_literals;

// CPU time and context switches of all threads of a process, and its peak RSS.
struct Usage {
  double cpuMs = 0;
  long switches = 0;
  long peakKiB = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream stat(base + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name in parentheses: utime and stime are the 12th and 13th.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  u.cpuMs = ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  if (DIR* tasks = ::opendir((base + "/task").c_str())) {
    while (dirent* t = ::readdir(tasks)) {
      if (t->d_name[0] == '.') continue;
      const std::string status = base + "/task/" + t->d_name + "/status";
      u.switches += StatusField(status, "voluntary_ctxt_switches:") +
                    StatusField(status, "nonvoluntary_ctxt_switches:");
    }
    ::closedir(tasks);
  }
  u.peakKiB = StatusField(base + "/status", "VmHWM:");
  return u;
}

struct StartupFigures {
  std::vector<double> bare, withSound, withoutSound;
};

std::optional<double> ProgramStartup(const Install& install, FlapServer& login, FlapServer& game) {
  login.Drain();
  game.Drain();
  Child child;
  const auto t0 = Clock::now();
  child.Start({install.program.string()});
  const auto seen = game.WaitAccept(10s);
  if (!seen) return std::nullopt;
  return Ms(*seen - t0);
}

std::optional<double> BareStartup(const std::string& bare) {
  Child child;
  const auto t0 = Clock::now();
  child.Start({bare});
  const auto painted = child.WaitOutput(10s);
  if (!painted) return std::nullopt;
  return Ms(*painted - t0);
}

void PrintRatio(const char* what, double value, double bare, const char* unit, double target) {
  std::printf("  %-34s %9.1f %s  %5.2fx the bare program (target at most %.1fx)\n", what, value,
              unit, value / bare, target);
}

void MeasureStartup(const fs::path& ombrivo, const std::string& bare, int rounds) {
  FlapServer login(FlapServer::Mode::Accepting), game(FlapServer::Mode::Accepting);
  Install with(ombrivo, "sound", true, login.Port(), game.Port(), "");
  Install without(ombrivo, "quiet", false, login.Port(), game.Port(), "");
  StartupFigures f;
  int failures = 0;
  for (int i = 0; i < rounds; ++i) {
    if (auto ms = BareStartup(bare))
      f.bare.push_back(*ms);
    else
      ++failures;
    if (auto ms = ProgramStartup(with, login, game))
      f.withSound.push_back(*ms);
    else
      ++failures;
    if (auto ms = ProgramStartup(without, login, game))
      f.withoutSound.push_back(*ms);
    else
      ++failures;
  }
  const double b = Median(f.bare);
  std::printf("start-up, median of %d rounds (%d failed):\n", rounds, failures);
  std::printf("  %-34s %9.1f ms\n", "bare: exec -> first paint", b);
  PrintRatio("exec -> first poll, online.wav", Median(f.withSound), b, "ms", 1.2);
  PrintRatio("exec -> first poll, no online.wav", Median(f.withoutSound), b, "ms", 1.2);
}

void MeasureIdle(const fs::path& ombrivo, const std::string& bare, int seconds) {
  FlapServer login(FlapServer::Mode::Accepting), game(FlapServer::Mode::Accepting);
  Install with(ombrivo, "idle-sound", true, login.Port(), game.Port(), "Refresh=0\n");
  Install without(ombrivo, "idle-quiet", false, login.Port(), game.Port(), "Refresh=0\n");
  Child b, s, q;
  b.Start({bare});
  s.Start({with.program.string()});
  bool started = b.WaitOutput(10s).has_value() && game.WaitAccept(10s).has_value();
  q.Start({without.program.string()});
  started = started && game.WaitAccept(10s).has_value();
  if (!started) {
    std::printf("idle: a program did not start\n");
    return;
  }
  std::this_thread::sleep_for(2s);  // tray embedding and other start-up work settle
  const Usage b0 = UsageOf(b.pid), s0 = UsageOf(s.pid), q0 = UsageOf(q.pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Usage b1 = UsageOf(b.pid), s1 = UsageOf(s.pid), q1 = UsageOf(q.pid);
  std::printf("idle for %d s with nothing due (Refresh=0):\n", seconds);
  auto row = [](const char* what, const Usage& a, const Usage& z) {
    std::printf("  %-22s CPU %6.1f ms, wakeups %5ld, peak RSS %6.1f MB\n", what, z.cpuMs - a.cpuMs,
                z.switches - a.switches, static_cast<double>(z.peakKiB) / 1024.0);
  };
  row("bare program:", b0, b1);
  row("ombrivo, online.wav:", s0, s1);
  row("ombrivo, no online.wav:", q0, q1);
  auto ratio = [](double v, double base) { return base > 0 ? v / base : (v > 0 ? INFINITY : 1.0); };
  std::printf(
      "  ratios with online.wav: CPU %.2fx, wakeups %.2fx (target at most 1.1x), "
      "peak RSS %.2fx (target at most 1.3x)\n",
      ratio(s1.cpuMs - s0.cpuMs, b1.cpuMs - b0.cpuMs),
      ratio(static_cast<double>(s1.switches - s0.switches),
            static_cast<double>(b1.switches - b0.switches)),
      static_cast<double>(s1.peakKiB) / static_cast<double>(b1.peakKiB));
  std::printf("  ratios without online.wav: CPU %.2fx, wakeups %.2fx, peak RSS %.2fx\n",
              ratio(q1.cpuMs - q0.cpuMs, b1.cpuMs - b0.cpuMs),
              ratio(static_cast<double>(q1.switches - q0.switches),
                    static_cast<double>(b1.switches - b0.switches)),
              static_cast<double>(q1.peakKiB) / static_cast<double>(b1.peakKiB));
}

void MeasureSoundLatency(const fs::path& ombrivo, int rounds) {
  const char* sink = std::getenv("PULSE_SINK_NAME");
  if (sink == nullptr) {
    std::printf("sound: PULSE_SINK_NAME not set, not measured\n");
    return;
  }
  // Endpoint 1 switches between silent (offline at once, no refusal grace involved) and
  // accepting; endpoint 2 accepts, so every poll shows up there.
  FlapServer login(FlapServer::Mode::Silent), game(FlapServer::Mode::Accepting);
  Install with(ombrivo, "latency", true, login.Port(), game.Port(), "Timeout=200\nRefresh=1\n");
  Recorder recorder(std::string(sink) + ".monitor");
  Child program;
  program.Start({with.program.string()});
  std::vector<double> delays;
  int silentPlays = 0;
  if (!game.WaitAccept(10s)) {
    std::printf("sound: the program did not poll\n");
    return;
  }
  for (int i = 0; i < rounds; ++i) {
    login.SetMode(FlapServer::Mode::Silent);
    if (!game.WaitAccept(5s)) break;  // a poll with endpoint 1 offline
    recorder.Skip();
    login.SetMode(FlapServer::Mode::Accepting);
    std::optional<Clock::time_point> switched;
    for (int polls = 0; polls < 3 && !switched; ++polls) {
      // The first poll after the switch may have probed endpoint 1 before it.
      const auto g = game.WaitAccept(5s);
      if (!g) break;
      if (login.Drain() > 0) switched = g;
    }
    if (!switched) break;
    const auto heard = recorder.Poll(2s);
    if (heard)
      delays.push_back(Ms(*heard - *switched));
    else
      ++silentPlays;
  }
  std::sort(delays.begin(), delays.end());
  std::printf("sound after the poll that switched the tray picture (%zu heard, %d not heard):\n",
              delays.size(), silentPlays);
  if (!delays.empty()) {
    std::printf(
        "  median %.1f ms, max %.1f ms, min %.1f ms (recording latency included; target "
        "at most 50 ms)\n",
        Median(delays), delays.back(), delays.front());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OMBRIVO BARE_TRAY [rounds] [idle seconds] [sound rounds]\n",
                 argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const fs::path ombrivo = fs::absolute(argv[1]);
  const std::string bare = fs::absolute(argv[2]).string();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const int idle = argc > 4 ? std::max(1, std::atoi(argv[4])) : 60;
  const int soundRounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;

  MeasureStartup(ombrivo, bare, rounds);
  MeasureSoundLatency(ombrivo, soundRounds);
  MeasureIdle(ombrivo, bare, idle);
  return 0;
}
