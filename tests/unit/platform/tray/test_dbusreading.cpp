// A connection whose calls are answered on the GUI thread, flooded while that thread is busy:
// libdbus stops reading it once it holds more than its limit, and it is read again, to the end
// of the flood and after, once the thread has answered what it held; an object that holds its
// calls with it has them released where libdbus takes it up again without a word.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

#include "platform/tray/dbusreading.h"
#include "support/privatebus.h"

namespace {

class Sink : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.ombrivo.test.Sink")

 public:
  platform::DBusReading* holder = nullptr;

 public Q_SLOTS:
  int Take(const QByteArray& data) {
    if (holder != nullptr) holder->Hold(message());
    return static_cast<int>(data.size());
  }
};

}  // namespace

class DBusReadingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(!bus_.Address().isEmpty(), "dbus-daemon did not start"); }

  void readAgainAfterAFlood_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("calls held with it") << true;
    QTest::newRow("calls not held") << false;
  }
  void readAgainAfterAFlood() {
    QFETCH(bool, held);
    // Released where libdbus takes reading up, the calls leave Qt nothing to say.
    if (held) QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QString address = QString::fromUtf8(bus_.Address());
    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("server"));
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
    QVERIFY(server.isConnected() && client.isConnected());
    Sink sink;
    QVERIFY(server.registerObject(QStringLiteral("/sink"), &sink, QDBusConnection::ExportAllSlots));
    platform::DBusReading reading(server);
    reading.Watch(&sink);
    if (held) sink.holder = &reading;

    using GetMaxReceivedSize = long (*)(void*);
    const auto maxReceived = reinterpret_cast<GetMaxReceivedSize>(
        dlsym(RTLD_DEFAULT, "dbus_connection_get_max_received_size"));
    QVERIFY(maxReceived != nullptr);
    QCOMPARE(maxReceived(server.internalPointer()), platform::DBusReading::ReadAhead);

    // 80 MB of calls while this thread answers none: more than libdbus reads ahead, by its own
    // limit (63 MB) or the one set here.
    const QByteArray chunk(512 * 1024, 'x');
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 160; ++i) {
      QDBusMessage take = QDBusMessage::createMethodCall(
          server.baseService(), QStringLiteral("/sink"), QStringLiteral("org.ombrivo.test.Sink"),
          QStringLiteral("Take"));
      take << chunk;
      calls << client.asyncCall(take, 120000);
    }
    QThread::sleep(2);

    const auto answered = [&calls] {
      int n = 0;
      for (const QDBusPendingCall& c : calls) n += c.isFinished();
      return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(answered(), static_cast<int>(calls.size()), 30000);
    for (const QDBusPendingCall& c : calls) {
      QCOMPARE(c.reply().type(), QDBusMessage::ReplyMessage);
      QCOMPARE(c.reply().arguments().value(0).toInt(), chunk.size());
    }
    const QDBusMessage ping =
        client.call(QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/"),
                                                   QStringLiteral("org.freedesktop.DBus.Peer"),
                                                   QStringLiteral("Ping")),
                    QDBus::Block, 5000);
    QCOMPARE(ping.type(), QDBusMessage::ReplyMessage);
  }
  void cleanup() {
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
  }

 private:
  testsupport::PrivateBus bus_;
};

QTEST_MAIN(DBusReadingTest)
#include "test_dbusreading.moc"
