// The tray menu over DBusMenu, as a caller on a private session bus times it (the exporter on
// this process's GUI thread, the caller on a thread of its own with a connection of its own):
//  1. one call at a time, its round trip (the caller's marshalling included): GetLayout of the
//     whole menu, GetGroupProperties with 1, 16, 1,000, 5,000 and 100,000 ids (the menu's,
//     repeated), GetProperty of an unknown id;
//  2. how many calls a second it answers when they come without waiting, for GetLayout, for
//     GetGroupProperties with 16, 1,000 and 5,000 ids, and for a Ping (answered by libdbus on
//     Qt's D-Bus thread alone: the most the connection can take).
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_dbusmenu [rounds]

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/tray/dbusmenu.h"
#include "support/privatebus.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QDBusMessage GroupCall(const QString& service, int ids) {
  QList<int> list;
  for (int i = 0; i < ids; ++i) list << 1 + i % 16;
  QDBusMessage m = QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu",
                                                  "GetGroupProperties");
  m << QVariant::fromValue(list) << QStringList();
  return m;
}
QDBusMessage LayoutCall(const QString& service) {
  QDBusMessage m =
      QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
  m << 0 << -1 << QStringList();
  return m;
}

// The caller: everything it measures, printed from its own thread.
void Measure(const QString& address, const QString& service, int rounds) {
  QDBusConnection bus = QDBusConnection::connectToBus(address, "caller");
  const auto time = [&bus](const QDBusMessage& m, int n, const char* what) {
    std::vector<double> ms;
    QString answer;
    for (int i = 0; i < n; ++i) {
      QElapsedTimer clock;
      clock.start();
      const QDBusMessage r = bus.call(m, QDBus::Block, 30000);
      ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      answer = r.type() == QDBusMessage::ReplyMessage ? "answered" : r.errorName();
    }
    std::printf("  %-40s median %9.3f ms  (%s)\n", what, Median(ms), qPrintable(answer));
  };
  std::printf("one call at a time, %d rounds:\n", rounds);
  time(LayoutCall(service), rounds, "GetLayout(0, -1)");
  for (int ids : {1, 16, 1000, 5000, 100000})
    time(GroupCall(service, ids), ids >= 5000 ? std::max(3, rounds / 20) : rounds,
         qPrintable(QString("GetGroupProperties, %1 ids").arg(ids)));
  QDBusMessage unknown =
      QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "GetProperty");
  unknown << 4242 << QString("label");
  // Unanswered, it would wait for the call's time-out.
  time(unknown, 3, "GetProperty of an unknown id");

  std::printf("calls that come without waiting, %d of each:\n", rounds * 10);
  const auto flood = [&bus, rounds](const QDBusMessage& m, const char* what) {
    QElapsedTimer clock;
    clock.start();
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < rounds * 10; ++i) calls.push_back(bus.asyncCall(m, 120000));
    for (QDBusPendingCall& c : calls) c.waitForFinished();
    std::printf(
        "  %-40s %9.0f calls/s\n", what,
        static_cast<double>(calls.size()) * 1e9 / static_cast<double>(clock.nsecsElapsed()));
  };
  flood(LayoutCall(service), "GetLayout(0, -1)");
  flood(GroupCall(service, 16), "GetGroupProperties, 16 ids");
  flood(GroupCall(service, 1000), "GetGroupProperties, 1000 ids");
  flood(GroupCall(service, 5000), "GetGroupProperties, 5000 ids");
  QDBusMessage ping =
      QDBusMessage::createMethodCall(service, "/MenuBar", "org.freedesktop.DBus.Peer", "Ping");
  flood(ping, "Ping");
  QDBusConnection::disconnectFromBus("caller");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
  testsupport::PrivateBus bus;
  if (bus.Address().isEmpty()) {
    std::fprintf(stderr, "dbus-daemon did not start\n");
    return 1;
  }
  const QString address = QString::fromUtf8(bus.Address());
  QDBusConnection server = QDBusConnection::connectToBus(address, "server");
  // A menu like the program's: 16 entries, 14 of them with a picture of their own.
  QMenu menu;
  QMenu* sub = nullptr;
  for (int i = 0; i < 14; ++i) {
    QPixmap picture(16, 16);
    picture.fill(QColor::fromHsv(i * 25, 200, 200));
    QMenu* into = sub != nullptr && i > 8 ? sub : &menu;
    QAction* a = into->addAction(QIcon(picture), QString("Entry &%1_%1").arg(i));
    a->setIconVisibleInMenu(true);
    if (i == 6) sub = menu.addMenu(QIcon(picture), "Links");
  }
  menu.addSeparator();
  platform::DBusMenuExporter exporter(&menu, server, "/MenuBar");
  QThread* caller = QThread::create(Measure, address, server.baseService(), rounds);
  QObject::connect(caller, &QThread::finished, &app, &QCoreApplication::quit);
  caller->start();
  const int rc = app.exec();
  caller->wait();
  delete caller;
  QDBusConnection::disconnectFromBus("server");
  return rc;
}
