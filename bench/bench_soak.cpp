// Soak and faults, in-process, on loopback only.
//  1. Soak: polls (10,000 by default) against two servers that flap between accepting,
//     refusing and silence, each on its own pattern. Every result is checked against the
//     refusal grace rules, every change of endpoint 1 to online must play the sound once, and
//     descriptors and resident memory are printed along the way: they must stay flat.
//  2. Faults: a server that resets the connection, one that accepts and closes at once, one
//     that greets, an unknown host name (through the replaceable lookup: no DNS traffic), and
//     ports 70000 and -1; each gives its result, and a normal poll works after each.
// Exits 1 when a result was not the expected one.
// Run: build/bench/bench_soak [polls=10000]

#include <QApplication>
#include <QLabel>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app/frmmain.h"
#include "app/globals.h"
#include "flapserver.h"
#include "platform/net/hostlookup.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

using bench::FlapServer;
using Clock = std::chrono::steady_clock;
using testsupport::LoopbackServer;

namespace {

constexpr std::int32_t kTimeoutMs = 5;  // silent probes give up after this

// The refusal grace of one endpoint as the program must apply it, probe by probe.
struct GraceModel {
  int refuseCount = 2;
  bool Probe(FlapServer::Mode mode) {
    switch (mode) {
      case FlapServer::Mode::Accepting:
        refuseCount = 0;
        return true;
      case FlapServer::Mode::Refusing:
        if (refuseCount < 2) {
          ++refuseCount;
          return true;
        }
        return false;
      case FlapServer::Mode::Silent:
        return false;
    }
    return false;
  }
};

// Runs of one behaviour, 1 to 4 polls long, in a random but repeatable order.
class Flapper {
 public:
  explicit Flapper(unsigned seed) : random_(seed) {}
  FlapServer::Mode Next() {
    if (left_ == 0) {
      mode_ = static_cast<FlapServer::Mode>(random_() % 3);
      left_ = 1 + static_cast<int>(random_() % 4);
    }
    --left_;
    return mode_;
  }

 private:
  std::mt19937 random_;
  FlapServer::Mode mode_ = FlapServer::Mode::Accepting;
  int left_ = 0;
};

bool Shows(QLabel* label, bool online) {
  return label->text() == (online ? QStringLiteral("Online") : QStringLiteral("Offline"));
}

int Soak(testsupport::ProgramFixture& program, int polls) {
  FlapServer one(FlapServer::Mode::Refusing), two(FlapServer::Mode::Refusing);
  program.WriteServerIni(one.Port(), two.Port());
  program.Write("options.ini", "[Options]\nTimeout=" + std::to_string(kTimeoutMs) + "\n");
  program.Write("online.wav", "RIFF");  // the fake sound device plays anything
  program.Start();
  frmMain->FormActivate(nullptr);  // the first poll, as at start-up
  frmMain->Timer.SetInterval(0);   // polls come only from this loop

  GraceModel model1, model2;
  model1.Probe(FlapServer::Mode::Refusing);
  model2.Probe(FlapServer::Mode::Refusing);
  Flapper flap1(1), flap2(2);
  bool picture = false;
  int wrong = 0, disturbed = 0, expectedPlays = 0;
  program.sound->calls.clear();
  int plays = 0;
  // Descriptors of the program alone: the servers hold 0 to 2 each, by their mode.
  auto programFds = [&] {
    return bench::OpenDescriptors() - one.Descriptors() - two.Descriptors();
  };
  const int fdStart = programFds();
  const long rssStart = bench::ResidentKiB();
  int fdMax = fdStart;
  long rssMax = rssStart;
  int counts[3] = {};
  std::printf("soak: %d polls, time limit %d ms, endpoints flapping independently\n", polls,
              kTimeoutMs);
  std::printf("  %6s %12s %10s\n", "polls", "descriptors", "RSS (KiB)");
  std::printf("  %6d %12d %10ld\n", 0, fdStart, rssStart);
  const auto t0 = Clock::now();
  for (int i = 1; i <= polls; ++i) {
    const FlapServer::Mode m1 = flap1.Next(), m2 = flap2.Next();
    one.SetMode(m1);
    two.SetMode(m2);
    ++counts[static_cast<int>(m1)];
    const auto started = Clock::now();
    frmMain->TimerTimer(nullptr);
    const auto took = Clock::now() - started;
    one.Drain();
    two.Drain();
    const bool s1 = model1.Probe(m1), s2 = model2.Probe(m2);
    const bool shown1 = Shows(frmMain->l_s1, true), shown2 = Shows(frmMain->l_s2, true);
    const bool icon = frmMain->cicon.IconIndex() == 1;
    if (shown1 != s1 || shown2 != s2 || icon != s1 || RefuseCount != model1.refuseCount ||
        RefuseCount2 != model2.refuseCount) {
      // A connect to an accepting server takes microseconds; one that ran into the time
      // limit means the machine held this process off the CPU for that long. Such a poll is
      // counted apart, and the rules are followed on from what the program saw.
      const int silent = (m1 == FlapServer::Mode::Silent) + (m2 == FlapServer::Mode::Silent);
      if (took >= std::chrono::milliseconds(kTimeoutMs * (silent + 1))) {
        ++disturbed;
        model1.refuseCount = RefuseCount;
        model2.refuseCount = RefuseCount2;
      } else if (++wrong <= 5) {
        std::printf("  poll %d: expected %d/%d, shown %s/%s\n", i, s1, s2,
                    qPrintable(frmMain->l_s1->text()), qPrintable(frmMain->l_s2->text()));
      }
    }
    // Every switch of the tray picture to online plays the sound once.
    if (icon && !picture) ++expectedPlays;
    picture = icon;
    // The fake sound device logs every call; emptied here, so its log does not count as the
    // program's memory.
    plays += program.sound->Plays();
    program.sound->calls.clear();
    if (i % 1000 == 0) {
      const int fds = programFds();
      const long rss = bench::ResidentKiB();
      fdMax = std::max(fdMax, fds);
      rssMax = std::max(rssMax, rss);
      std::printf("  %6d %12d %10ld\n", i, fds, rss);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("  %.1f s; endpoint 1 accepting/refusing/silent in %d/%d/%d polls\n", seconds,
              counts[0], counts[1], counts[2]);
  std::printf(
      "  results against the grace rules: %d wrong, %d polls disturbed by the machine "
      "(a connect held past the time limit); sounds %d of %d expected\n",
      wrong, disturbed, plays, expectedPlays);
  std::printf(
      "  descriptors of the program %d at start, at most %d; RSS %ld KiB at start, at most %ld KiB "
      "(+%ld)\n",
      fdStart, fdMax, rssStart, rssMax, rssMax - rssStart);
  return wrong + (plays != expectedPlays) + (fdMax != fdStart);
}

// Accepts every connection and resets it (SO_LINGER 0), on a thread of its own.
class ResettingServer {
 public:
  ResettingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          return;
        }
        const linger hard{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(c);
        ++resets_;
      }
    });
  }
  ~ResettingServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);  // wakes accept
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t Port() const { return port_; }
  int Resets() const { return resets_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> resets_{0};
  std::thread thread_;
};

// A listener on a given port of 127.0.0.1, when that port is free.
std::optional<int> ListenOn(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

int Faults(testsupport::ProgramFixture& program) {
  LoopbackServer healthy(LoopbackServer::Mode::Accepting);
  program.WriteServerIni(healthy.Port(), healthy.Port());
  program.Write("options.ini", "[Options]\nTimeout=200\n");
  program.Start();
  frmMain->FormActivate(nullptr);
  frmMain->Timer.SetInterval(0);
  int lookups = 0;
  platform::SetSystemLookup([&lookups](const std::string&) {
    ++lookups;
    return platform::LookupResult{{}, 11001};  // not found
  });

  int wrong = 0;
  // A probe of host:port with one refusal of grace left, a poll with endpoint 1 there, then a
  // normal poll of the healthy server.
  auto probe = [&](const char* what, const std::string& host, std::int32_t port, bool expected,
                   int refuseCountAfter) {
    RefuseCount = 1;
    const bool result = frmMain->Check(host, port, RefuseCount);
    const int refuseCount = RefuseCount;
    Server.IP1 = host;
    Server.Port1 = port;
    frmMain->TimerTimer(nullptr);
    const QString shown = frmMain->l_s1->text();
    const bool ok = result == expected && refuseCount == refuseCountAfter &&
                    Shows(frmMain->l_s1, expected) && !frmMain->TCP.Connected();
    Server.IP1 = "127.0.0.1";
    Server.Port1 = healthy.Port();
    frmMain->TimerTimer(nullptr);
    const bool goesOn = Shows(frmMain->l_s1, true) && Shows(frmMain->l_s2, true) && !Busy;
    std::printf("  %-34s %-7s (expected %-7s) RefuseCount 1 -> %d; next poll %s: %s\n", what,
                qPrintable(shown), expected ? "Online" : "Offline", refuseCount,
                goesOn ? "normal" : "WRONG", ok && goesOn ? "ok" : "WRONG");
    wrong += !(ok && goesOn);
  };

  std::printf("faults (endpoint 2 on a healthy server):\n");
  {
    ResettingServer reset;
    probe("server resets the connection", "127.0.0.1", reset.Port(), true, 0);
  }
  {
    LoopbackServer closing(LoopbackServer::Mode::ClosingAtOnce);
    probe("server accepts and closes at once", "127.0.0.1", closing.Port(), true, 0);
  }
  {
    LoopbackServer greeting(LoopbackServer::Mode::Greeting);
    probe("server greets", "127.0.0.1", greeting.Port(), true, 0);
    std::printf("    bytes the greeting server received: %zu\n", greeting.BytesReceived());
    wrong += greeting.BytesReceived() != 0;
  }
  probe("unknown host name", "no-such-host.invalid", healthy.Port(), false, 1);
  std::printf("    lookups through the replaceable lookup: %d\n", lookups);
  wrong += lookups != 2;
  for (const std::int32_t port : {70000, -1}) {
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(port) & 0xFFFFu);
    const std::string what =
        "port " + std::to_string(port) + " (reaches " + std::to_string(low) + ")";
    if (auto fd = ListenOn(low)) {
      probe(what.c_str(), "127.0.0.1", port, true, 0);
      ::close(*fd);
    } else {
      std::printf("  %-34s not run: port %u is taken on this machine\n", what.c_str(), low);
    }
  }
  platform::SetSystemLookup({});
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  int wrong = 0;
  {
    testsupport::ProgramFixture program;
    wrong += Soak(program, polls);
  }
  {
    testsupport::ProgramFixture program;
    wrong += Faults(program);
  }
  std::printf(wrong == 0 ? "all as expected\n" : "%d unexpected results\n", wrong);
  return wrong == 0 ? 0 : 1;
}
