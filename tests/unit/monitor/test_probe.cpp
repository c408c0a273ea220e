// The probe of one endpoint and the refusal grace, against real loopback servers.

#include <QTest>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/net/hostlookup.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

using testsupport::LoopbackServer;

class ProbeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    fx_->Start();
    // Short enough for the silent server's rows, long enough for a loaded machine to connect to
    // an accepting one in time.
    Timeout = 250;
    platform::SetSystemLookup([this](const std::string& name) {
      lookups_ << QString::fromStdString(name);
      return platform::LookupResult{{}, 11001};
    });
    lookups_.clear();
  }
  void cleanup() {
    platform::SetSystemLookup({});
    fx_.reset();
  }

  // Each row is a run of polls; each poll probes endpoint 1, then endpoint 2, each with its own
  // grace counter, and each endpoint A(ccepts), R(efuses), T(imes out) or has a host name that
  // is N(ot found).
  void refusalGrace_data() {
    QTest::addColumn<QString>("polls");
    QTest::addColumn<QString>("results");  // 1 online, 0 offline
    QTest::addColumn<QString>("counts");   // RefuseCount and RefuseCount2 after each poll
    QTest::newRow("both refuse from the start") << "RR RR"
                                                << "00 00"
                                                << "22 22";
    QTest::newRow("both accept, then both refuse") << "AA RR RR RR"
                                                   << "11 11 11 00"
                                                   << "00 11 22 22";
    QTest::newRow("1 refuses from the start, 2 accepts") << "RA RA RA"
                                                         << "01 01 01"
                                                         << "20 20 20";
    QTest::newRow("1 accepts, 2 refuses from the start") << "AR AR AR"
                                                         << "10 10 10"
                                                         << "02 02 02";
    QTest::newRow("one endpoint's connection restores only its own grace") << "AA RR AR RR"
                                                                           << "11 11 11 10"
                                                                           << "00 11 02 12";
    QTest::newRow("time-out then refusal") << "AA TR"
                                           << "11 01"
                                           << "00 01";
    QTest::newRow("other failures neither use up nor restore it") << "AA NT RR RR RR NT"
                                                                  << "11 00 11 11 00 00"
                                                                  << "00 00 11 22 22 22";
  }
  void refusalGrace() {
    QFETCH(QString, polls);
    QFETCH(QString, results);
    QFETCH(QString, counts);
    LoopbackServer accepting(LoopbackServer::Mode::Accepting);
    LoopbackServer silent(LoopbackServer::Mode::Silent);
    const std::uint16_t refusing = testsupport::ClosedPort();
    auto probe = [&](QChar kind, std::int32_t& grace) {
      switch (kind.toLatin1()) {
        case 'A':
          return frmMain->Check("127.0.0.1", accepting.Port(), grace);
        case 'R':
          return frmMain->Check("127.0.0.1", refusing, grace);
        case 'T':
          return frmMain->Check("127.0.0.1", silent.Port(), grace);
        default:
          return frmMain->Check("no-such-host.test", accepting.Port(), grace);
      }
    };
    QCOMPARE(RefuseCount, 2);
    QCOMPARE(RefuseCount2, 2);
    QStringList gotResults, gotCounts;
    for (const QString& poll : polls.split(' ')) {
      QString r;
      r += probe(poll[0], RefuseCount) ? '1' : '0';
      r += probe(poll[1], RefuseCount2) ? '1' : '0';
      gotResults << r;
      gotCounts << QString::number(RefuseCount) + QString::number(RefuseCount2);
      QVERIFY(!frmMain->TCP.Connected());
    }
    QCOMPARE(gotResults.join(' '), results);
    QCOMPARE(gotCounts.join(' '), counts);
  }

  // Online servers of every kind: nothing is sent, and the client's socket is closed by the
  // time Check returns.
  void connectsAndClosesAtOnce_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("accepting") << int(LoopbackServer::Mode::Accepting);
    QTest::newRow("greeting") << int(LoopbackServer::Mode::Greeting);
    QTest::newRow("closing at once") << int(LoopbackServer::Mode::ClosingAtOnce);
  }
  void connectsAndClosesAtOnce() {
    QFETCH(int, mode);
    LoopbackServer server(static_cast<LoopbackServer::Mode>(mode));
    const int descriptors = testsupport::OpenDescriptorCount();
    QVERIFY(frmMain->Check("127.0.0.1", server.Port(), RefuseCount));
    QVERIFY(!frmMain->TCP.Connected());
    QCOMPARE(RefuseCount, 0);
    QCOMPARE(RefuseCount2, 2);
    // The server sees the end of the stream, and once it has closed its own end (its sockets
    // are in this process too), no descriptor is left over.
    QVERIFY(server.WaitAccepted(1, std::chrono::seconds(2)));
    QVERIFY(server.WaitAllClosed(std::chrono::seconds(2)));
    QTRY_COMPARE(testsupport::OpenDescriptorCount(), descriptors);
    QCOMPARE(server.BytesReceived(), std::size_t{0});
  }

  void literalHostsNeedNoLookup() {
    LoopbackServer server(LoopbackServer::Mode::Accepting);
    for (const char* host : {"localhost", "LOCALHOST", "LocalHost", "127.0.0.1"})
      QVERIFY2(frmMain->Check(host, server.Port(), RefuseCount), host);
    QVERIFY(lookups_.isEmpty());
    QVERIFY(!frmMain->Check("", server.Port(), RefuseCount));
    QCOMPARE(lookups_, QStringList{""});
  }

  void portUsesLow16Bits() {
    LoopbackServer server(LoopbackServer::Mode::Accepting);
    QVERIFY(frmMain->Check("127.0.0.1", server.Port() + 65536, RefuseCount));
    QVERIFY(frmMain->Check("127.0.0.1", server.Port() - 65536 * 3, RefuseCount));
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  QStringList lookups_;
};

QTEST_MAIN(ProbeTest)
#include "test_probe.moc"
