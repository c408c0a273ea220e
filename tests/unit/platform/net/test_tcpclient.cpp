// Tests of the TCP client against real servers on 127.0.0.1. Names never reach the system's
// resolver: every test that needs a name installs a fake lookup.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/hostlookup.h"
#include "platform/net/socketerrors.h"
#include "platform/net/tcpclient.h"
#include "support/loopbackserver.h"

using platform::TcpClient;
using testsupport::LoopbackServer;
using Mode = testsupport::LoopbackServer::Mode;
using namespace std::chrono_literals;

// Lets a test table hold Mode values in its columns.
Q_DECLARE_METATYPE(Mode)

template <>
inline char* QTest::toString(const std::string& text) {
  // Makes a failed QCOMPARE print both std::string values instead of only saying that they differ.
  // It has to stand before the first comparison of strings. Qt Test frees the returned buffer.
  return QTest::toString(QString::fromStdString(text));
}

namespace {

constexpr auto kPrompt = 2000ms;  // generous bound for things that happen at once on loopback

// Runs Connect and returns the failure text, or an empty string when it connected. Every
// failure's Code() must be the number its text shows (0 where it shows none); a mismatch is
// returned as the text instead, so that every row of every table checks it.
std::string ConnectError(TcpClient& client, std::int32_t timeoutMs) {
  // Only SocketError is turned into text; an exception of another type leaves the helper and fails
  // the test.
  try {
    client.Connect(timeoutMs);
    return {};
  } catch (const platform::SocketError& e) {
    const std::string text = e.what();
    const std::string prefix = "Socket Error # ";
    // rfind with position 0 tests for the prefix at the start. std::stoi stops at the first
    // non-digit, so "10061\r\nConnection refused." gives 10061. Texts without the prefix, such as
    // the one for a time-out, must come with code 0.
    const int shown = text.rfind(prefix, 0) == 0 ? std::stoi(text.substr(prefix.size())) : 0;
    if (e.Code() != shown) return "Code() " + std::to_string(e.Code()) + " for: " + text;
    return text;
  }
}

in_addr Loopback() {
  in_addr address{};
  // s_addr is kept in network byte order, while INADDR_LOOPBACK is a host-order constant.
  address.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Replaces the system lookup for the lifetime of the object and records every call.
class FakeLookup {
 public:
  explicit FakeLookup(platform::LookupResult answer = {Loopback(), 0},
                      std::chrono::milliseconds delay = 0ms) {
    // The lambda keeps a pointer to this object, so the object must stay where it is. Deleting the
    // copy operations also rules out moves.
    platform::SetSystemLookup([this, answer, delay](const std::string& name) {
      // The list has no lock; the tests read it after Connect has returned.
      names.push_back(name);
      if (delay > 0ms) std::this_thread::sleep_for(delay);  // a slow resolver
      return answer;
    });
  }
  // An empty function takes the fake's place, so no call can reach the destroyed object. An
  // earlier fake is not put back, so two of them should not overlap.
  ~FakeLookup() { platform::SetSystemLookup({}); }
  FakeLookup(const FakeLookup&) = delete;
  FakeLookup& operator=(const FakeLookup&) = delete;

  std::vector<std::string> names;
};

// Sends SIGUSR1 to one thread every 2 ms for at most a second, so that its waits are
// interrupted over and over.
class SignalStorm {
 public:
  explicit SignalStorm(pthread_t target) {
    struct sigaction action {};
    // An empty handler is needed rather than none: the default action of SIGUSR1 ends the process,
    // and an ignored signal would not interrupt a wait.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls fail with EINTR
    // The handler is in place before the thread starts sending, and the previous action is kept
    // for the destructor.
    sigaction(SIGUSR1, &action, &previous_);
    thread_ = std::thread([this, target] {
      const auto end = std::chrono::steady_clock::now() + 1s;
      // The time bound ends the storm even if the code under test never returns while signals keep
      // coming, so a wait that restarts its limit shows up as a slow test and not as a hang.
      while (!stop_ && std::chrono::steady_clock::now() < end) {
        // Aimed at one thread, since a signal sent to the process could be delivered to another
        // thread and leave the wait undisturbed. The target has to outlive this object.
        pthread_kill(target, SIGUSR1);
        ++sent;
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~SignalStorm() {
    // The order matters: the sender is stopped and joined before the old action returns. A signal
    // sent after that could meet the default action and end the test program.
    stop_ = true;
    thread_.join();
    sigaction(SIGUSR1, &previous_, nullptr);
  }
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;

  // Atomic because the storm's thread counts while the test's thread reads.
  std::atomic<int> sent{0};

 private:
  struct sigaction previous_ {};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<int> AllEaiCodes() {
  // The last two entries are plain numbers, so codes outside the named ones are tried too. Several
  // of the names are GNU extensions of <netdb.h>.
  return {EAI_BADFLAGS,
          EAI_NONAME,
          EAI_AGAIN,
          EAI_FAIL,
          EAI_FAMILY,
          EAI_SOCKTYPE,
          EAI_SERVICE,
          EAI_MEMORY,
          EAI_SYSTEM,
          EAI_OVERFLOW,
          EAI_NODATA,
          EAI_ADDRFAMILY,
          EAI_INPROGRESS,
          EAI_CANCELED,
          EAI_NOTCANCELED,
          EAI_ALLDONE,
          EAI_INTR,
          EAI_IDN_ENCODE,
          1,
          -1000};
}

}  // namespace

// Many tests share one pattern: start a loopback server, count the open descriptors, use a client,
// then count again. The count comes after the server is up so that its own descriptors are part of
// the baseline. Server and client run in one process, so a leak on either side changes the number.
class TestTcpClient : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Connections that succeed.
  void accepting_connectsOnceAndEndsCleanly();
  void destructorDisconnects();
  void peerThatClosesOrGreets_data();
  void peerThatClosesOrGreets();
  void peerThatResetsAtOnce();
  void limitsThatLetAConnectThrough_data();
  void limitsThatLetAConnectThrough();
  void alreadyConnected_leavesConnectionAlone();
  void clientCanBeReused();

  // Connections that fail.
  void refused_reports10061();
  void silent_timesOut_data();
  void silent_timesOut();
  void silent_timeOutHoldsWhileSignalsInterrupt();
  void belowMinusTwo_usesLongestLimit_slow5s();

  // Host and port.
  void literalHosts_needNoLookup_data();
  void literalHosts_needNoLookup();
  void otherHosts_goToSystemLookup_data();
  void otherHosts_goToSystemLookup();
  void lookupFailures_data();
  void lookupFailures();
  void lookupTime_isNotCountedAgainstLimit();
  void port_usesLow16Bits_data();
  void port_usesLow16Bits();
  void portMinusOne_reaches65535();
  void parseLiteralHost_data();
  void parseLiteralHost();

  // Error numbers and texts.
  void onlyRefusedGives10061();
  void errnoNumbers_data();
  void errnoNumbers();
  void lookupNumbers_data();
  void lookupNumbers();
  void unmappedErrno_keepsItsNumber();

  // The servers the other tests count descriptors against.
  void loopbackServer_releasesEverything_data();
  void loopbackServer_releasesEverything();
};

void TestTcpClient::accepting_connectsOnceAndEndsCleanly() {
  LoopbackServer server(Mode::Accepting);
  const int fdsBefore = testsupport::OpenDescriptorCount();
  {
    TcpClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    int calls = 0;
    // The callback only records what it sees, and the checks follow outside. QVERIFY inside the
    // lambda would return from the lambda alone and let the test go on.
    bool connectedInCallback = false;
    bool returned = false;
    bool returnedBeforeCallback = false;
    std::thread::id callbackThread;
    client.OnConnected = [&] {
      ++calls;
      connectedInCallback = client.Connected();
      // Still false if the callback runs within Connect, because returned is set after the call.
      // Together with the thread id below, this shows that OnConnected is called synchronously on
      // the caller's thread.
      returnedBeforeCallback = returned;
      callbackThread = std::this_thread::get_id();
    };
    QVERIFY(!client.Connected());
    QCOMPARE(ConnectError(client, 1000), std::string());
    returned = true;
    QCOMPARE(calls, 1);
    QVERIFY(connectedInCallback);
    QVERIFY(!returnedBeforeCallback);
    QCOMPARE(callbackThread, std::this_thread::get_id());
    QVERIFY(client.Connected());

    // Connect can succeed before the server has taken the connection from its queue. Without this
    // wait the descriptor count below might miss the server's end.
    QVERIFY(server.WaitAccepted(1, kPrompt));
    QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore + 2);  // both ends live in this process
    // A false result is wanted here, so this line costs the full 20 ms on each good run; the short
    // wait keeps that cheap.
    QVERIFY(!server.WaitAllClosed(20ms));  // the connection stays open until Disconnect
    client.Disconnect();
    QVERIFY(!client.Connected());
    QVERIFY(server.WaitAllClosed(kPrompt));
    QCOMPARE(server.Accepted(), 1);
    // Neither connecting nor disconnecting may send data to the peer.
    QCOMPARE(server.BytesReceived(), std::size_t{0});
    QCOMPARE(calls, 1);
    client.Disconnect();  // a second time: nothing happens
    // Counted after Disconnect and once more after the destructor, so closing twice or closing
    // late would both be noticed.
    QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
  }
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

void TestTcpClient::destructorDisconnects() {
  LoopbackServer server(Mode::Accepting);
  const int fdsBefore = testsupport::OpenDescriptorCount();
  {
    TcpClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.Connect(1000);
    QVERIFY(server.WaitAccepted(1, kPrompt));
  }
  // No explicit Disconnect was made, so the close seen here comes from the destructor. The wait
  // also gives the server time to release its own end before the count.
  QVERIFY(server.WaitAllClosed(kPrompt));
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

void TestTcpClient::peerThatClosesOrGreets_data() {
  QTest::addColumn<Mode>("mode");
  QTest::newRow("closing at once") << Mode::ClosingAtOnce;
  QTest::newRow("greeting") << Mode::Greeting;
}

void TestTcpClient::peerThatClosesOrGreets() {
  QFETCH(Mode, mode);
  // Connected() reports the client's own state: a peer that hangs up or sends data does not change
  // it until Disconnect is called.
  LoopbackServer server(mode);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  QCOMPARE(ConnectError(client, 1000), std::string());
  QVERIFY(server.WaitAccepted(1, kPrompt));
  QVERIFY(client.Connected());  // also once the peer has closed or sent something
  client.Disconnect();
  QVERIFY(server.WaitAllClosed(kPrompt));
  QCOMPARE(server.BytesReceived(), std::size_t{0});
}

// The server's reset can reach the client before the client has looked at how its connect
// ended; the connection was made all the same. Tried many times, since which comes first is a
// race.
void TestTcpClient::peerThatResetsAtOnce() {
  LoopbackServer server(Mode::Resetting);
  const int fdsBefore = testsupport::OpenDescriptorCount();
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  int connected = 0;
  // Counts callbacks over all rounds. One per successful Connect gives exactly kTries at the end,
  // even if the reset arrived first.
  client.OnConnected = [&connected] { ++connected; };
  constexpr int kTries = 200;
  for (int i = 0; i < kTries; ++i) {
    QCOMPARE(ConnectError(client, 1000), std::string());
    QVERIFY(client.Connected());
    client.Disconnect();
  }
  QCOMPARE(connected, kTries);
  QVERIFY(server.WaitAccepted(kTries, kPrompt));
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

// These rows show only that such limits do not get in the way of a server that accepts. How long a
// limit lasts takes a silent server to show, as in the time-out tests below.
void TestTcpClient::limitsThatLetAConnectThrough_data() {
  QTest::addColumn<std::int32_t>("timeoutMs");
  QTest::newRow("0: no own limit") << std::int32_t{0};
  QTest::newRow("-1: no own limit") << std::int32_t{-1};
  QTest::newRow("-2: no own limit") << std::int32_t{-2};
  QTest::newRow("-3: longest limit") << std::int32_t{-3};
  // The two ends of the range would expose arithmetic that overflows; the lowest value, for
  // instance, cannot be negated in 32 bits.
  QTest::newRow("lowest") << std::numeric_limits<std::int32_t>::min();
  QTest::newRow("highest") << std::numeric_limits<std::int32_t>::max();
}

void TestTcpClient::limitsThatLetAConnectThrough() {
  QFETCH(std::int32_t, timeoutMs);
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  QCOMPARE(ConnectError(client, timeoutMs), std::string());
  QVERIFY(client.Connected());
  QVERIFY(server.WaitAccepted(1, kPrompt));
}

void TestTcpClient::alreadyConnected_leavesConnectionAlone() {
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  int calls = 0;
  client.OnConnected = [&] { ++calls; };
  client.Connect(1000);
  QVERIFY(server.WaitAccepted(1, kPrompt));
  const int fdsConnected = testsupport::OpenDescriptorCount();

  // Installed after the first connection is made, so any name it records must come from the second
  // Connect.
  FakeLookup lookup;
  client.Host = "elsewhere.example";  // must not even be looked up
  // Both new settings would give a different failure if they were used: the name would appear in
  // the fake's list, and the closed port would be refused with 10061. Only the text for an
  // existing connection is right.
  client.Port = testsupport::ClosedPort();
  QCOMPARE(ConnectError(client, 1000), std::string(platform::kAlreadyConnected));
  QVERIFY(lookup.names.empty());
  QVERIFY(client.Connected());
  QCOMPARE(calls, 1);
  // An unchanged count shows that the refused call opened no extra socket and did not replace the
  // first one.
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsConnected);
  QVERIFY(!server.WaitAllClosed(20ms));  // the first connection is still open

  client.Disconnect();
  QVERIFY(server.WaitAllClosed(kPrompt));
  QCOMPARE(server.Accepted(), 1);
}

void TestTcpClient::clientCanBeReused() {
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = testsupport::ClosedPort();
  // The first attempt is made to fail on purpose: a client has to be usable again after an error
  // as well as after a normal disconnect.
  QVERIFY(!ConnectError(client, 1000).empty());
  QVERIFY(!client.Connected());
  client.Disconnect();  // not connected: nothing happens

  client.Port = server.Port();
  for (int round = 1; round <= 3; ++round) {
    QCOMPARE(ConnectError(client, 1000), std::string());
    // The server's count adds up over its lifetime, so in round 2 it has to reach 2, not 1.
    QVERIFY(server.WaitAccepted(round, kPrompt));
    client.Disconnect();
  }
  QVERIFY(server.WaitAllClosed(kPrompt));
  QCOMPARE(server.Accepted(), 3);
}

void TestTcpClient::refused_reports10061() {
  const std::uint16_t port = testsupport::ClosedPort();
  const int fdsBefore = testsupport::OpenDescriptorCount();
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = port;
  bool called = false;
  client.OnConnected = [&] { called = true; };
  const std::string text = ConnectError(client, 1000);
  QVERIFY(text.find("10061") != std::string::npos);
  // The full text is fixed, including the CR LF between number and description, because callers
  // may see it as it is.
  QCOMPARE(text, std::string("Socket Error # 10061\r\nConnection refused."));
  QVERIFY(!client.Connected());
  QVERIFY(!called);
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

void TestTcpClient::silent_timesOut_data() {
  QTest::addColumn<std::int32_t>("timeoutMs");
  // Very short limits are the likeliest to be rounded down to nothing or up to something much
  // longer.
  QTest::newRow("1 ms: awake all along") << std::int32_t{1};
  QTest::newRow("2 ms: awake all along") << std::int32_t{2};
  QTest::newRow("15 ms") << std::int32_t{15};
  QTest::newRow("100 ms") << std::int32_t{100};
}

void TestTcpClient::silent_timesOut() {
  QFETCH(std::int32_t, timeoutMs);
  LoopbackServer server(Mode::Silent);
  const int fdsBefore = testsupport::OpenDescriptorCount();
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  const auto start = std::chrono::steady_clock::now();
  const std::string text = ConnectError(client, timeoutMs);
  // Measured before any check, so the time covers the Connect call alone.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  QCOMPARE(text, std::string(platform::kConnectTimedOut));
  // Both bounds matter. With 100 ms the upper one is 1000 ms, so a limit rounded up to a whole
  // second would fail, as would one that ends early through rounding down.
  QVERIFY2(elapsed >= std::chrono::milliseconds(timeoutMs), "gave up before the limit");
  // Generous for a loaded machine, and still short of a limit taken as whole seconds.
  QVERIFY2(elapsed < std::chrono::milliseconds(timeoutMs) + 900ms, "went on long past the limit");
  QVERIFY(!client.Connected());
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

void TestTcpClient::silent_timeOutHoldsWhileSignalsInterrupt() {
  LoopbackServer server(Mode::Silent);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  std::string text;
  std::chrono::steady_clock::duration elapsed{};
  int sent = 0;
  {
    // Signals go to the thread that calls Connect. The results are declared outside this block so
    // that the storm has ended and its handler is gone before they are checked.
    SignalStorm storm(pthread_self());
    const auto start = std::chrono::steady_clock::now();
    text = ConnectError(client, 100);
    elapsed = std::chrono::steady_clock::now() - start;
    sent = storm.sent;
  }
  QCOMPARE(text, std::string(platform::kConnectTimedOut));  // EINTR is not a failure
  // At one signal every 2 ms, about 50 fit into 100 ms; asking for 5 leaves room for a busy
  // machine.
  QVERIFY2(sent >= 5, "too few signals to test anything");
  // An interruption must not end the wait early either.
  QVERIFY(elapsed >= 100ms);
  // Restarting the wait with the whole limit after each signal would last past the storm (1 s).
  QVERIFY2(elapsed < 1000ms, "each interruption restarted the limit");
}

// Slow on purpose: the longest limit is 5 s, and only a silent server shows it.
void TestTcpClient::belowMinusTwo_usesLongestLimit_slow5s() {
  LoopbackServer server(Mode::Silent);
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  const auto start = std::chrono::steady_clock::now();
  const std::string text = ConnectError(client, -3);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  QCOMPARE(text, std::string(platform::kConnectTimedOut));
  // The lower bound is taken from the client's own constant, so the test follows if that value
  // changes. One second is allowed on top.
  QVERIFY(elapsed >= std::chrono::milliseconds(TcpClient::LongestTimeoutMs));
  QVERIFY(elapsed < std::chrono::milliseconds(TcpClient::LongestTimeoutMs) + 1000ms);
}

void TestTcpClient::literalHosts_needNoLookup_data() {
  QTest::addColumn<QString>("host");
  QTest::newRow("LOCALHOST") << "LOCALHOST";
  QTest::newRow("localhost") << "localhost";
  QTest::newRow("LocalHost") << "LocalHost";
  QTest::newRow("127.0.0.1") << "127.0.0.1";
}

void TestTcpClient::literalHosts_needNoLookup() {
  QFETCH(QString, host);
  // The fake is armed with a failure, so a literal host that took the lookup path would break the
  // connect as well as leave an entry in names.
  FakeLookup lookup({{}, platform::wsa::HostNotFound});  // reaching it would fail the connect
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = host.toStdString();
  client.Port = server.Port();
  QCOMPARE(ConnectError(client, 1000), std::string());
  QVERIFY(lookup.names.empty());
  QVERIFY(server.WaitAccepted(1, kPrompt));
}

void TestTcpClient::otherHosts_goToSystemLookup_data() {
  QTest::addColumn<QString>("host");
  QTest::newRow("name") << "probe.example";
  QTest::newRow("empty") << "";
  QTest::newRow("localhost with a dot") << "localhost.";
  // The system's numeric parsers take 127.1 as an address, but here only the full four-part form
  // counts as a literal, so it goes to the lookup like a name.
  QTest::newRow("short numeric form") << "127.1";
  QTest::newRow("quad with trailing dot") << "127.0.0.1.";
  QTest::newRow("quad with blank") << " 127.0.0.1";
}

void TestTcpClient::otherHosts_goToSystemLookup() {
  QFETCH(QString, host);
  FakeLookup lookup;  // answers 127.0.0.1
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = host.toStdString();
  client.Port = server.Port();
  QCOMPARE(ConnectError(client, 1000), std::string());
  // One call, with the host exactly as given: the leading blank and the trailing dots are not
  // removed on the way.
  QCOMPARE(lookup.names, std::vector<std::string>{host.toStdString()});
  QVERIFY(server.WaitAccepted(1, kPrompt));
}

void TestTcpClient::lookupFailures_data() {
  QTest::addColumn<int>("wsaError");
  QTest::addColumn<QString>("text");
  QTest::newRow("not found") << platform::wsa::HostNotFound
                             << "Socket Error # 11001\r\nHost not found.";
  // Only the start of the text is fixed for this row and the next; the full wording is compared
  // with SocketErrorText in the test itself.
  QTest::newRow("try again") << platform::wsa::TryAgain << "Socket Error # 11002\r\n";
  QTest::newRow("no data") << platform::wsa::NoData << "Socket Error # 11004\r\n";
}

void TestTcpClient::lookupFailures() {
  QFETCH(int, wsaError);
  QFETCH(QString, text);
  FakeLookup lookup({{}, wsaError});
  const int fdsBefore = testsupport::OpenDescriptorCount();
  TcpClient client;
  client.Host = "no-such-host.example";
  client.Port = 80;
  const std::string error = ConnectError(client, 1000);
  // The expected text may be just a beginning, hence starts_with; error is shown if it does not
  // match.
  QVERIFY2(error.starts_with(text.toStdString()), error.c_str());
  QCOMPARE(error, platform::SocketErrorText(wsaError));
  // The message must not carry the host name.
  QVERIFY(error.find("no-such-host") == std::string::npos);
  // Exactly one lookup, also for the "try again" result: the client does not retry by itself.
  QCOMPARE(lookup.names.size(), std::size_t{1});
  QVERIFY(!client.Connected());
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

void TestTcpClient::lookupTime_isNotCountedAgainstLimit() {
  // The lookup takes 60 ms and the limit below is 20 ms. If the clock started before the lookup,
  // the connect would time out; it succeeds because the limit covers the connection attempt alone.
  FakeLookup lookup({Loopback(), 0}, 60ms);
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = "slow-resolver.example";
  client.Port = server.Port();
  QCOMPARE(ConnectError(client, 20), std::string());
  QVERIFY(client.Connected());
}

// Adding a multiple of 65536 leaves the low 16 bits alone. For a server on port 40000, 40000 +
// 65536 = 105536 and 40000 - 65536 = -25536 both lead back to 40000.
void TestTcpClient::port_usesLow16Bits_data() {
  QTest::addColumn<std::int32_t>("offset");
  QTest::newRow("as is") << std::int32_t{0};
  QTest::newRow("+65536") << std::int32_t{65536};
  QTest::newRow("-65536") << std::int32_t{-65536};
  QTest::newRow("+3*65536") << std::int32_t{3 * 65536};
}

void TestTcpClient::port_usesLow16Bits() {
  QFETCH(std::int32_t, offset);
  LoopbackServer server(Mode::Accepting);
  TcpClient client;
  client.Host = "127.0.0.1";
  // The port is widened to 32 bits before the offset is added, so the sum goes to the client uncut
  // and the client has to do the reduction.
  client.Port = std::int32_t{server.Port()} + offset;
  QCOMPARE(ConnectError(client, 1000), std::string());
  QVERIFY(server.WaitAccepted(1, kPrompt));
}

void TestTcpClient::portMinusOne_reaches65535() {
  // This test needs one particular port, so it opens its own listener instead of using
  // LoopbackServer.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  QVERIFY(listener >= 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = Loopback();
  address.sin_port = htons(65535);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    ::close(listener);
    // Another program may hold this port, which says nothing about the client; the test is then
    // skipped rather than failed.
    QSKIP("127.0.0.1:65535 is taken");
  }
  TcpClient client;
  client.Host = "127.0.0.1";
  // In two's complement the low 16 bits of -1 are all ones, which is 65535.
  client.Port = -1;
  const std::string error = ConnectError(client, 1000);
  // A listening socket becomes readable once a connection waits to be accepted, so poll proves the
  // arrival without an accept.
  pollfd entry{listener, POLLIN, 0};
  const bool arrived = ::poll(&entry, 1, 2000) == 1;
  ::close(listener);
  // Checked after the listener is closed, because a failing QCOMPARE returns at once and would
  // leave it open.
  QCOMPARE(error, std::string());
  QVERIFY(arrived);
}

void TestTcpClient::parseLiteralHost_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<bool>("literal");
  QTest::addColumn<QString>("address");
  QTest::newRow("loopback") << "127.0.0.1" << true << "127.0.0.1";
  QTest::newRow("zeros") << "0.0.0.0" << true << "0.0.0.0";
  QTest::newRow("highest") << "255.255.255.255" << true << "255.255.255.255";
  // Four different bytes make a swapped order visible: it would print as 4.3.2.1.
  QTest::newRow("byte order") << "1.2.3.4" << true << "1.2.3.4";
  // Zeros in front neither switch to octal, where 010 would be 8, nor count against the length of
  // a part: 0000255 is still 255.
  QTest::newRow("leading zeros are decimal") << "010.001.0000255.9" << true << "10.1.255.9";
  QTest::newRow("LOCALHOST") << "LOCALHOST" << true << "127.0.0.1";
  QTest::newRow("lOcAlHoSt") << "lOcAlHoSt" << true << "127.0.0.1";
  QTest::newRow("256") << "1.2.3.256" << false << "";
  // A part this long overflows any built-in integer, so the range check has to work while digits
  // are read and not after the value has wrapped.
  QTest::newRow("huge part") << "1.2.3.99999999999999999999" << false << "";
  QTest::newRow("3 parts") << "1.2.3" << false << "";
  QTest::newRow("5 parts") << "1.2.3.4.5" << false << "";
  QTest::newRow("empty part") << "1..3.4" << false << "";
  QTest::newRow("leading dot") << ".1.2.3.4" << false << "";
  QTest::newRow("trailing dot") << "1.2.3.4." << false << "";
  QTest::newRow("letters") << "1.2.3.a" << false << "";
  QTest::newRow("hex") << "0x7f.0.0.1" << false << "";
  QTest::newRow("sign") << "1.2.+3.4" << false << "";
  QTest::newRow("leading blank") << " 1.2.3.4" << false << "";
  QTest::newRow("trailing blank") << "1.2.3.4 " << false << "";
  QTest::newRow("inner blank") << "1.2. 3.4" << false << "";
  QTest::newRow("empty") << "" << false << "";
  QTest::newRow("only dots") << "..." << false << "";
  // The name has to match as a whole; neither a longer word that starts with it nor a shortened
  // one counts.
  QTest::newRow("localhost prefix") << "localhostx" << false << "";
  QTest::newRow("localhost part") << "localhos" << false << "";
  QTest::newRow("other name") << "example" << false << "";
}

void TestTcpClient::parseLiteralHost() {
  QFETCH(QString, host);
  QFETCH(bool, literal);
  QFETCH(QString, address);
  in_addr out{};
  out.s_addr = 0xA5A5A5A5u;
  QCOMPARE(platform::ParseLiteralHost(host.toStdString(), out), literal);
  // For a host that is no literal, the content of out is left unchecked, so the test makes no
  // promise about it.
  if (literal) {
    char text[INET_ADDRSTRLEN] = {};
    QVERIFY(::inet_ntop(AF_INET, &out, text, sizeof text) != nullptr);
    QCOMPARE(QString(text), address);
  }
}

void TestTcpClient::onlyRefusedGives10061() {
  using platform::SocketErrorText;
  using platform::WsaFromErrno;
  using platform::WsaFromGai;
  QCOMPARE(SocketErrorText(WsaFromErrno(ECONNREFUSED)),
           std::string("Socket Error # 10061\r\nConnection refused."));
  // The number for a refused connection must stay unique, because a caller may search the text for
  // it. The range runs past the errno values Linux defines.
  for (int err = 1; err <= 200; ++err) {
    if (err == ECONNREFUSED) continue;
    const std::string text = SocketErrorText(WsaFromErrno(err));
    QVERIFY2(text.find("10061") == std::string::npos, text.c_str());
  }
  for (int code : AllEaiCodes()) {
    // A refused connection to the name server arrives as EAI_SYSTEM with ECONNREFUSED. It must not
    // look like a refusal by the host itself, so that pair has to yield another number.
    for (int err = 0; err <= 200; ++err) {  // errno matters for EAI_SYSTEM only, try them all
      const std::string text = SocketErrorText(WsaFromGai(code, err));
      QVERIFY2(text.find("10061") == std::string::npos, text.c_str());
    }
  }
  // The two fixed messages carry no socket number and must not contain these digits by chance.
  for (const char* text : {platform::kConnectTimedOut, platform::kAlreadyConnected}) {
    QVERIFY(std::string(text).find("10061") == std::string::npos);
  }
}

void TestTcpClient::errnoNumbers_data() {
  QTest::addColumn<int>("err");
  QTest::addColumn<int>("wsa");
  QTest::addColumn<QString>("description");  // empty: any non-empty text
  QTest::newRow("ECONNREFUSED") << ECONNREFUSED << 10061 << "Connection refused.";
  QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 10060 << "Connection timed out.";
  QTest::newRow("ENETUNREACH") << ENETUNREACH << 10051 << "Network is unreachable.";
  QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << 10065 << "No route to host.";
  QTest::newRow("ECONNRESET") << ECONNRESET << 10054 << "";
  QTest::newRow("ECONNABORTED") << ECONNABORTED << 10053 << "";
  QTest::newRow("EADDRINUSE") << EADDRINUSE << 10048 << "";
  QTest::newRow("EADDRNOTAVAIL") << EADDRNOTAVAIL << 10049 << "";
  QTest::newRow("ENETDOWN") << ENETDOWN << 10050 << "";
  QTest::newRow("EHOSTDOWN") << EHOSTDOWN << 10064 << "";
  QTest::newRow("EACCES") << EACCES << 10013 << "";
  // Shares 10013 with EACCES, just as ENOMEM below shares 10055 with ENOBUFS. The uniqueness check
  // further down allows exactly these two pairs.
  QTest::newRow("EPERM") << EPERM << 10013 << "";
  QTest::newRow("EAFNOSUPPORT") << EAFNOSUPPORT << 10047 << "";
  QTest::newRow("EMFILE") << EMFILE << 10024 << "";
  QTest::newRow("ENOBUFS") << ENOBUFS << 10055 << "";
  QTest::newRow("ENOMEM") << ENOMEM << 10055 << "";
  QTest::newRow("EINVAL") << EINVAL << 10022 << "";
  QTest::newRow("EINTR") << EINTR << 10004 << "";
  QTest::newRow("EALREADY") << EALREADY << 10037 << "";
  QTest::newRow("EINPROGRESS") << EINPROGRESS << 10036 << "";
  QTest::newRow("EISCONN") << EISCONN << 10056 << "";
  QTest::newRow("ENOTCONN") << ENOTCONN << 10057 << "";
  QTest::newRow("EPROTONOSUPPORT") << EPROTONOSUPPORT << 10043 << "";
  QTest::newRow("ESOCKTNOSUPPORT") << ESOCKTNOSUPPORT << 10044 << "";
  QTest::newRow("ENOTSOCK") << ENOTSOCK << 10038 << "";
  QTest::newRow("EBADF") << EBADF << 10009 << "";
  QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << 10035 << "";
}

void TestTcpClient::errnoNumbers() {
  QFETCH(int, err);
  QFETCH(int, wsa);
  QFETCH(QString, description);
  QCOMPARE(platform::WsaFromErrno(err), wsa);
  const std::string text = platform::SocketErrorText(wsa);
  const std::string head = "Socket Error # " + std::to_string(wsa) + "\r\n";
  QVERIFY(text.starts_with(head));
  if (description.isEmpty()) {
    // The head plus one character would be a lone full stop, so at least one more character of
    // description is required.
    QVERIFY(text.size() > head.size() + 1);
    QVERIFY(text.ends_with("."));
  } else {
    QCOMPARE(text, head + description.toStdString());
  }
}

void TestTcpClient::lookupNumbers_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("err");
  QTest::addColumn<int>("wsa");
  QTest::newRow("EAI_NONAME") << EAI_NONAME << 0 << 11001;
  QTest::newRow("EAI_AGAIN") << EAI_AGAIN << 0 << 11002;
  QTest::newRow("EAI_FAIL") << EAI_FAIL << 0 << 11003;
  QTest::newRow("EAI_NODATA") << EAI_NODATA << 0 << 11004;
  QTest::newRow("EAI_ADDRFAMILY") << EAI_ADDRFAMILY << 0 << 11004;
  QTest::newRow("EAI_MEMORY") << EAI_MEMORY << 0 << 10055;
  QTest::newRow("EAI_SYSTEM, ETIMEDOUT") << EAI_SYSTEM << ETIMEDOUT << 10060;
  QTest::newRow("EAI_SYSTEM, EMFILE") << EAI_SYSTEM << EMFILE << 10024;
  // With ETIMEDOUT or EMFILE the errno decides the number, but ECONNREFUSED is turned into the
  // general lookup failure, which keeps 10061 for the target host.
  QTest::newRow("EAI_SYSTEM, ECONNREFUSED") << EAI_SYSTEM << ECONNREFUSED << 11003;
  QTest::newRow("EAI_SYSTEM, no errno") << EAI_SYSTEM << 0 << 11003;
  QTest::newRow("EAI_BADFLAGS") << EAI_BADFLAGS << 0 << 11003;
  QTest::newRow("EAI_SERVICE") << EAI_SERVICE << 0 << 11003;
  QTest::newRow("EAI_FAMILY") << EAI_FAMILY << 0 << 11003;
}

void TestTcpClient::lookupNumbers() {
  QFETCH(int, code);
  QFETCH(int, err);
  QFETCH(int, wsa);
  QCOMPARE(platform::WsaFromGai(code, err), wsa);
  // -12345 stands for a number without an entry of its own; a description equal to its text would
  // mean that wsa has none either.
  QVERIFY(platform::WsaDescription(wsa) != platform::WsaDescription(-12345));  // a real text
}

void TestTcpClient::unmappedErrno_keepsItsNumber() {
  // Either a Windows Sockets number or the errno value itself, and no two errno values that
  // mean different things share a Windows Sockets number.
  std::vector<int> owner(20000, 0);
  for (int err = 1; err <= 200; ++err) {
    const int wsa = platform::WsaFromErrno(err);
    // Checked before the number is used as an index. The upper bound of 12000 keeps it inside the
    // 20000 entries of owner.
    QVERIFY2(wsa == err || (wsa >= 10000 && wsa < 12000), std::to_string(err).c_str());
    // An errno passed through unchanged needs no entry, as no other value can share it.
    if (wsa == err) continue;
    // The table maps a Windows Sockets number to the first errno that produced it, with 0 for none
    // yet. On Linux EPERM is 1 and EACCES is 13: the first stores 1 under 10013, and at 13 the
    // lookup finds 1, which the alias rule accepts.
    const int first = owner[static_cast<std::size_t>(wsa)];
    const bool alias = (first == EACCES && err == EPERM) || (first == EPERM && err == EACCES) ||
                       (first == ENOBUFS && err == ENOMEM) || (first == ENOMEM && err == ENOBUFS);
    QVERIFY2(first == 0 || alias, (std::to_string(first) + " and " + std::to_string(err)).c_str());
    if (first == 0) owner[static_cast<std::size_t>(wsa)] = err;
  }
  const std::string text = platform::SocketErrorText(platform::WsaFromErrno(EIO));
  // Only the part before the CR is compared, so the wording of the description stays open.
  QCOMPARE(text.substr(0, text.find('\r')), "Socket Error # " + std::to_string(EIO));
}

void TestTcpClient::loopbackServer_releasesEverything_data() {
  QTest::addColumn<Mode>("mode");
  QTest::newRow("accepting") << Mode::Accepting;
  QTest::newRow("closing at once") << Mode::ClosingAtOnce;
  QTest::newRow("greeting") << Mode::Greeting;
  QTest::newRow("silent") << Mode::Silent;
}

void TestTcpClient::loopbackServer_releasesEverything() {
  QFETCH(Mode, mode);
  const int fdsBefore = testsupport::OpenDescriptorCount();
  std::chrono::steady_clock::duration stopping{};
  {
    TcpClient client;  // outlives the server, so the server stops with a connection open
    // The optional allows the server to be destroyed by hand while the client, declared before it,
    // still holds its connection.
    std::optional<LoopbackServer> server(std::in_place, mode);
    client.Host = "127.0.0.1";
    client.Port = server->Port();
    const bool silent = mode == Mode::Silent;
    // The same short limit serves all modes: a silent server has to run into it, while the others
    // connect well within it.
    QCOMPARE(ConnectError(client, 50), std::string(silent ? platform::kConnectTimedOut : ""));
    if (!silent) QVERIFY(server->WaitAccepted(1, kPrompt));
    // For the silent mode this also confirms that the time-out did not come from a connection the
    // server had taken.
    QCOMPARE(server->Accepted(), silent ? 0 : 1);
    const auto start = std::chrono::steady_clock::now();
    server.reset();
    // Only the server's shutdown is timed. It must not wait for the client to hang up, which at
    // this point has not happened.
    stopping = std::chrono::steady_clock::now() - start;
  }
  QVERIFY(stopping < 1s);
  // Counted after the block, when the client is gone too, so the number has to match the one from
  // before either existed.
  QCOMPARE(testsupport::OpenDescriptorCount(), fdsBefore);
}

// The tests run without an application object, since connecting, waiting and calling back all
// happen inside Connect.
QTEST_APPLESS_MAIN(TestTcpClient)
#include "test_tcpclient.moc"
