// Probe figures on loopback:
//  1. Check against an accepting server, next to a bare non-blocking connect + close written
//     here, in the same run (target: median of Check at most 1.2 times the bare one).
//  2. How late the time limit ends an attempt on a silent server, at 15, 100 and 1000 ms
//     (target: 99th percentile at most 0.5 ms late, never early), next to how late a bare
//     timerfd wait and a bare poll() time-out of the same length wake up here, in the same
//     run: they are the floor the machine sets.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_probe [rounds]

#include <QApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frmmain.h"
#include "app/globals.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

using Clock = std::chrono::steady_clock;
using testsupport::LoopbackServer;

namespace {

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// The least a probe has to do: non-blocking connect, wait, check, orderly close.
bool BareProbe(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    ok = ::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
         err == 0;
  }
  if (ok) ::shutdown(fd, SHUT_WR);
  ::close(fd);
  return ok;
}

void CompareWithBareConnect(int rounds) {
  LoopbackServer server(LoopbackServer::Mode::Accepting);
  Timeout = 3000;
  std::vector<double> check, bare;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    const bool a = frmMain->Check("127.0.0.1", server.Port(), RefuseCount);
    auto t1 = Clock::now();
    const bool b = BareProbe(server.Port());
    auto t2 = Clock::now();
    if (!a || !b) {
      std::printf("probe failed in round %d\n", i);
      return;
    }
    check.push_back(Micros(t1 - t0));
    bare.push_back(Micros(t2 - t1));
  }
  const double mc = Quantile(check, 0.5), mb = Quantile(bare, 0.5);
  std::printf("Check on an accepting server: median %.1f us, p99 %.1f us (%d rounds)\n", mc,
              Quantile(check, 0.99), rounds);
  std::printf("bare connect + close:         median %.1f us, p99 %.1f us\n", mb,
              Quantile(bare, 0.99));
  std::printf("ratio of medians: %.2f (target at most 1.20)\n", mc / mb);
}

// How late, in ms, a wait of `limit` ms on an absolute timerfd and on poll()'s time-out ends.
double BareTimerfdLateness(std::int32_t limit) {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const auto t0 = Clock::now();
  const auto deadline = (t0 + std::chrono::milliseconds(limit)).time_since_epoch();
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(deadline.count() / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(deadline.count() % 1000000000);
  ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, -1);
  const double ms = Micros(Clock::now() - t0) / 1000.0;
  ::close(fd);
  return ms - limit;
}

double BarePollLateness(std::int32_t limit) {
  const auto t0 = Clock::now();
  ::poll(nullptr, 0, limit);
  return Micros(Clock::now() - t0) / 1000.0 - limit;
}

void PrintLateness(const char* what, std::vector<double> late) {
  std::printf("  %-22s late by median %.3f ms, p99 %.3f ms, max %.3f ms, min %.3f ms\n", what,
              Quantile(late, 0.5), Quantile(late, 0.99),
              *std::max_element(late.begin(), late.end()),
              *std::min_element(late.begin(), late.end()));
}

void TimeLimitLateness(std::int32_t limit, int attempts) {
  LoopbackServer silent(LoopbackServer::Mode::Silent);
  Timeout = limit;
  std::vector<double> late, timerfd, poll;
  for (int i = 0; i < attempts; ++i) {
    const auto t0 = Clock::now();
    const bool online = frmMain->Check("127.0.0.1", silent.Port(), RefuseCount);
    const double ms = Micros(Clock::now() - t0) / 1000.0;
    if (online) std::printf("unexpected: the silent server answered\n");
    late.push_back(ms - limit);
    timerfd.push_back(BareTimerfdLateness(limit));
    poll.push_back(BarePollLateness(limit));
  }
  std::printf("time limit %d ms, %d attempts (target: Check p99 <= 0.5 ms, min >= 0):\n", limit,
              attempts);
  PrintLateness("Check, silent server:", late);
  PrintLateness("bare timerfd wait:", timerfd);
  PrintLateness("bare poll() time-out:", poll);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
  testsupport::ProgramFixture program;
  program.Start();

  CompareWithBareConnect(rounds);
  TimeLimitLateness(15, 300);
  TimeLimitLateness(100, 60);
  TimeLimitLateness(1000, 12);
  return 0;
}
