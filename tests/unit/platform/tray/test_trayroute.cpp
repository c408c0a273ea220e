// Which way the tray icon went, as Qt decided it: with a StatusNotifierWatcher on the session bus
// that says a host is registered while Qt makes no StatusNotifierItem (offscreen, as any platform
// whose theme puts no icon on the bus), the icon is not taken for a StatusNotifierItem.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include "platform/imagelist.h"
#include "platform/tray/trayhost.h"
#include "platform/tray/trayicon.h"
#include "support/privatebus.h"

class TrayRouteTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A session bus of the test's own, before anything of Qt's has looked for one.
  void initTestCase() {
    QVERIFY2(!bus_.Address().isEmpty(), "dbus-daemon did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
    watcher_.start(QStringLiteral(OMBRIVO_TRAY_TOOL),
                   {QStringLiteral("watcher"), QStringLiteral("120")});
    QVERIFY(watcher_.waitForStarted(5000));
    QVERIFY(watcher_.waitForReadyRead(5000));
    QCOMPARE(watcher_.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
                .value());
  }
  void cleanupTestCase() {
    watcher_.terminate();
    if (!watcher_.waitForFinished(5000)) watcher_.kill();
  }

  void qtsAnswerCounts() {
    platform::ImageList images;
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    images.Add(QIcon(picture));
    platform::TrayIcon icon(images);
    QCOMPARE(icon.HostKind(), platform::TrayIcon::Host::XEmbed);
    // And so no tray shows it here: the main form would be iconified, not hidden away.
    QVERIFY(!icon.TrayAvailable());
    QTest::qWait(200);  // the tray host's questions to the watcher, answered
    QVERIFY(!icon.TrayAvailable());
    // The tooltip in the form Qt's own XEmbed icon shows as it is.
    icon.SetHint(QStringLiteral("Login & Game"));
    QCOMPARE(icon.Native()->toolTip(), QStringLiteral("Login & Game"));
  }

 private:
  testsupport::PrivateBus bus_;
  QProcess watcher_;
};

QTEST_MAIN(TrayRouteTest)
#include "test_trayroute.moc"
