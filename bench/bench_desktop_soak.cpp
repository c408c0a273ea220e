// The real program over a long run with the online sound due often, on the desktop given by
// DISPLAY and the sound server of the environment: it polls every second (Refresh=1) while
// endpoint 1 switches between accepting and silent after every poll, so that every second
// poll switches the tray picture to online and plays online.wav. Every 100 polls it prints the
// program's resident memory, threads and descriptors, and how many sounds the null sink's
// monitor has heard; at the end the growth after poll 200 and the spread of the readings.
// The program's standard error (a sanitizer build's leak report) goes to a file.
// Run by bench/desktop_soak.sh, which starts the desktop and the sound server.
// usage: bench_desktop_soak OMBRIVO ONLINE_WAV [polls=2000] [stderr file=/dev/null]

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchchild.h"
#include "flapserver.h"

namespace {

namespace fs = std::filesystem;
using bench::FlapServer;
using namespace std::chrono_literals;

int Descriptors(pid_t pid) {
  int n = 0;
  if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OMBRIVO ONLINE_WAV [polls=2000] [stderr file]\n", argv[0]);
    return 2;
  }
  const fs::path ombrivo = fs::absolute(argv[1]);
  const fs::path wav = fs::absolute(argv[2]);
  const int polls = argc > 3 ? std::max(200, std::atoi(argv[3])) : 2000;
  const std::string errors = argc > 4 ? fs::absolute(argv[4]).string() : "/dev/null";
  const char* sink = std::getenv("PULSE_SINK_NAME");
  if (sink == nullptr) {
    std::fprintf(stderr, "PULSE_SINK_NAME is not set: no sound server\n");
    return 2;
  }

  FlapServer login(FlapServer::Mode::Silent), game(FlapServer::Mode::Accepting);
  bench::Install install(ombrivo, "soak", false, login.Port(), game.Port(),
                         "Timeout=50\nRefresh=1\nSound=1\n");
  fs::copy_file(wav, install.dir / "online.wav", fs::copy_options::overwrite_existing);
  bench::Recorder recorder(std::string(sink) + ".monitor");
  bench::Child program;
  program.Start({install.program.string()}, errors);

  std::printf("%6s %10s %8s %12s %8s %8s\n", "poll", "RSS KiB", "threads", "descriptors", "sounds",
              "due");
  std::vector<long> after200;  // RSS at every hundredth poll from poll 200 on
  long rss200 = 0, rssLast = 0;
  int heard = 0, due = 0, done = 0;
  bool wasOnline = false;
  const auto started = bench::Clock::now();
  for (int poll = 1; poll <= polls; ++poll) {
    if (!game.WaitAccept(10s)) {
      std::printf("poll %d did not come within 10 s: the program stopped polling\n", poll);
      break;
    }
    done = poll;
    // Endpoint 1 was probed before endpoint 2: what it was is this poll's result.
    const bool online = login.CurrentMode() == FlapServer::Mode::Accepting;
    if (online && !wasOnline && poll > 1) ++due;
    wasOnline = online;
    login.Drain();
    login.SetMode(online ? FlapServer::Mode::Silent : FlapServer::Mode::Accepting);
    heard += recorder.CountOnsets(400ms);
    if (poll % 100 == 0 || poll == polls) {
      const std::string status = "/proc/" + std::to_string(program.pid) + "/status";
      const long rss = bench::StatusField(status, "VmRSS:");
      std::printf("%6d %10ld %8ld %12d %8d %8d\n", poll, rss,
                  bench::StatusField(status, "Threads:"), Descriptors(program.pid), heard, due);
      std::fflush(stdout);
      if (poll == 200) rss200 = rss;
      if (poll >= 200) after200.push_back(rss);
      rssLast = rss;
    }
  }
  const int status = program.End();
  const double minutes = std::chrono::duration<double>(bench::Clock::now() - started).count() / 60;
  std::printf("%d polls in %.1f min, %d sounds heard of %d due; the program ended with status %d\n",
              done, minutes, heard, due, status);
  if (!after200.empty()) {
    const auto [lo, hi] = std::minmax_element(after200.begin(), after200.end());
    std::printf(
        "RSS at poll 200: %ld KiB, at the last poll: %ld KiB (%+ld KiB); readings from poll 200 "
        "on between %ld and %ld KiB\n",
        rss200, rssLast, rssLast - rss200, *lo, *hi);
  }
  return done == polls ? 0 : 1;
}
