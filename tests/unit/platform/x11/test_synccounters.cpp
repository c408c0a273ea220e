// Finding a counter in the X SYNC extension's list of system counters, as the X server sends it.

#include <QTest>

#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/synccounters.h"

namespace {

template <typename T>
void Put(std::vector<std::uint8_t>& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

// A ListSystemCounters reply listing `names`, the counter of names[i] being 100 + i; its length
// and its number of counters as the server sets them.
std::vector<std::uint8_t> Reply(const QStringList& names) {
  std::vector<std::uint8_t> out(32, 0);
  out[0] = 1;  // a reply
  for (int i = 0; i < names.size(); ++i) {
    const QByteArray name = names[i].toLatin1();
    const std::size_t at = out.size();
    out.resize(at + ((14 + name.size() + 3) & ~3), 0);
    Put<std::uint32_t>(out, at, 100 + i);
    Put<std::int64_t>(out, at + 4, 1);
    Put<std::uint16_t>(out, at + 12, static_cast<std::uint16_t>(name.size()));
    std::memcpy(out.data() + at + 14, name.constData(), name.size());
  }
  Put<std::uint32_t>(out, 4, static_cast<std::uint32_t>((out.size() - 32) / 4));
  Put<std::uint32_t>(out, 8, static_cast<std::uint32_t>(names.size()));
  return out;
}

QStringList Devices(int from, int to) {
  QStringList names;
  for (int id = from; id >= to; --id) names << QStringLiteral("DEVICEIDLETIME %1").arg(id);
  return names;
}

}  // namespace

class SyncCountersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void serverTime_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("received");  // bytes cut off the end as received
    QTest::addColumn<int>("declared");  // 4-byte units the length leaves out
    QTest::addColumn<int>("count");     // the number of counters said, -1: as listed
    QTest::addColumn<int>("expected");  // SERVERTIME's counter, 0: not found
    const QStringList xvfb = Devices(7, 2) + QStringList{"IDLETIME", "SERVERTIME"};
    // Xorg lists the newest first; a laptop's input devices have ids from 2 to 15 or so.
    const QStringList laptop = Devices(15, 2) + QStringList{"IDLETIME", "SERVERTIME"};
    QTest::newRow("device ids below 10, SERVERTIME last") << xvfb << 0 << 0 << -1 << 107;
    QTest::newRow("device ids of 10 and more before it") << laptop << 0 << 0 << -1 << 115;
    QTest::newRow("device ids of 100 and more before it")
        << Devices(101, 99) + QStringList{"SERVERTIME"} << 0 << 0 << -1 << 103;
    QTest::newRow("names of every length modulo 4")
        << QStringList{"A", "BB", "CCC", "DDDD", "SERVERTIME"} << 0 << 0 << -1 << 104;
    QTest::newRow("SERVERTIME first")
        << QStringList{"SERVERTIME"} + Devices(12, 9) << 0 << 0 << -1 << 100;
    QTest::newRow("missing") << Devices(12, 9) + QStringList{"IDLETIME"} << 0 << 0 << -1 << 0;
    QTest::newRow("names that begin or end like it")
        << QStringList{"SERVERTIMEX", "SERVERTIM", "XSERVERTIME"} << 0 << 0 << -1 << 0;
    QTest::newRow("no counters") << QStringList{} << 0 << 0 << -1 << 0;
    // SERVERTIME's record takes the last 24 bytes.
    QTest::newRow("received cut inside its name") << laptop << 4 << 0 << -1 << 0;
    QTest::newRow("received cut before it") << laptop << 24 << 0 << -1 << 0;
    QTest::newRow("received: the header alone")
        << laptop << static_cast<int>(laptop.size()) * 100 << 0 << -1 << 0;
    QTest::newRow("length says less than sent") << laptop << 0 << 1 << -1 << 0;
    QTest::newRow("more counters said than sent") << laptop << 24 << 0 << 100 << 0;
    QTest::newRow("fewer counters said than sent") << laptop << 0 << 0 << 5 << 0;
  }
  void serverTime() {
    QFETCH(QStringList, names);
    QFETCH(int, received);
    QFETCH(int, declared);
    QFETCH(int, count);
    QFETCH(int, expected);
    std::vector<std::uint8_t> reply = Reply(names);
    std::uint32_t length = 0;
    std::memcpy(&length, reply.data() + 4, 4);
    Put<std::uint32_t>(reply, 4, length - static_cast<std::uint32_t>(declared));
    if (count >= 0) Put<std::uint32_t>(reply, 8, static_cast<std::uint32_t>(count));
    const std::size_t size =
        std::max<std::size_t>(32, reply.size() - std::min<std::size_t>(reply.size(), received));
    // Exactly as many bytes as received, so that a read past them is seen by the sanitizers.
    const std::vector<std::uint8_t> bytes(reply.begin(), reply.begin() + size);
    QCOMPARE(platform::SystemCounterId(bytes.data(), bytes.size(), "SERVERTIME"),
             static_cast<std::uint32_t>(expected));
  }

  void tooShortForAHeader() {
    const std::vector<std::uint8_t> reply = Reply({"SERVERTIME"});
    QCOMPARE(platform::SystemCounterId(reply.data(), 31, "SERVERTIME"), 0u);
    QCOMPARE(platform::SystemCounterId(nullptr, 0, "SERVERTIME"), 0u);
  }
};

QTEST_GUILESS_MAIN(SyncCountersTest)
#include "test_synccounters.moc"
