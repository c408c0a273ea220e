// The notification client against a notification service on a session bus of the test's own:
// what is sent for what the service can do, one notification replaced rather than a pile, the
// action taken only from the service that showed it, and nothing held by a service that is not
// there or does not answer.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include "platform/notify/notifier.h"
#include "support/notificationservice.h"

using platform::Notification;
using platform::Notifier;
using testsupport::NotificationService;

namespace {

Notification Sample(const QString& summary = QStringLiteral("Sky Realm: Gate is online")) {
  Notification n;
  n.appName = QStringLiteral("Ombrivo");
  n.summary = summary;
  n.body = QStringLiteral("R&D <Gate>: Online\nGame: \"Offline\"");
  n.desktopEntry = QStringLiteral("ombrivo");
  n.category = QStringLiteral("network.connected");
  n.actionLabel = QStringLiteral("Show");
  return n;
}

const QStringList kAll = {QStringLiteral("actions"), QStringLiteral("body"),
                          QStringLiteral("body-markup")};

}  // namespace

class NotifierTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(bus_.Started(), "dbus-daemon did not start"); }
  void init() {
    service_ = std::make_unique<NotificationService>(QStringLiteral("service"), kAll);
    QVERIFY(service_->Own());
  }
  void cleanup() { service_.reset(); }

  // What is asked of the service for what it says it can do: the action only where it has
  // actions, the body as markup only where it reads markup.
  void argumentsForCapabilities_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("body");
    const QString plain = QStringLiteral("R&D <Gate>: Online\nGame: \"Offline\"");
    const QString markup =
        QStringLiteral("R&amp;D &lt;Gate&gt;: Online\nGame: &quot;Offline&quot;");
    const QStringList action = {QStringLiteral("default"), QStringLiteral("Show")};
    QTest::newRow("nothing said") << QStringList{} << QStringList{} << plain;
    QTest::newRow("body only") << QStringList{"body"} << QStringList{} << plain;
    QTest::newRow("actions") << QStringList{"actions", "body"} << action << plain;
    QTest::newRow("markup") << QStringList{"body", "body-markup"} << QStringList{} << markup;
    QTest::newRow("actions and markup") << kAll << action << markup;
  }
  void argumentsForCapabilities() {
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, actions);
    QFETCH(QString, body);
    const QVariantList args = platform::NotifyArguments(Sample(), capabilities, 7);
    QCOMPARE(args.size(), 8);
    QCOMPARE(args[0].toString(), "Ombrivo");
    QCOMPARE(args[1].metaType(), QMetaType::fromType<uint>());
    QCOMPARE(args[1].toUInt(), 7u);
    QCOMPARE(args[3].toString(), "Sky Realm: Gate is online");  // the summary is never markup
    QCOMPARE(args[4].toString(), body);
    QCOMPARE(args[5].toStringList(), actions);
    QCOMPARE(args[7].toInt(), -1);
  }

  // Through the bus: the hints with their D-Bus types, the icon name or the picture.
  void hintsAndPicture() {
    Notifier notifier;
    Notification n = Sample();
    n.suppressSound = true;
    n.appIcon = QStringLiteral("ombrivo");
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 255));
    picture.setPixelColor(0, 0, QColor(200, 100, 50, 0));
    n.image = picture;
    notifier.Send(n);
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    const NotificationService::Shown& s = service_->shown[0];
    QCOMPARE(s.appIcon, "ombrivo");
    QCOMPARE(s.replacesId, 0u);
    QCOMPARE(s.actions, QStringList({"default", "Show"}));
    QCOMPARE(s.hints.value("desktop-entry").toString(), "ombrivo");
    QCOMPARE(s.hints.value("category").toString(), "network.connected");
    QCOMPARE(s.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
    QCOMPARE(s.hints.value("urgency").value<uchar>(), uchar{1});
    QCOMPARE(s.hints.value("suppress-sound").metaType(), QMetaType::fromType<bool>());
    QVERIFY(s.hints.value("suppress-sound").toBool());
    const testsupport::HintImage image = testsupport::ImageOfHint(s.hints.value("image-data"));
    QCOMPARE(image.width, 48);
    QCOMPARE(image.height, 48);
    QCOMPARE(image.channels, 4);
    QVERIFY(image.hasAlpha);
    QCOMPARE(image.data.size(), qsizetype{image.rowstride} * 48);
    QCOMPARE(image.data.left(8), QByteArray("\xC8\x64\x32\x00\x0A\x14\x1E\xFF", 8));  // RGBA

    n.suppressSound = false;
    n.image = QImage();
    notifier.Send(n);
    QTRY_COMPARE(service_->shown.size(), size_t{2});
    QVERIFY(!service_->shown[1].hints.value("suppress-sound").toBool());
    QVERIFY(!service_->shown[1].hints.contains("image-data"));
  }

  // The next notification takes the place of the last one, while the service that showed it
  // runs and it has not been closed.
  void replacesItsLastNotification() {
    Notifier notifier;
    notifier.Send(Sample("one"));
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    const uint first = service_->shown[0].id;
    notifier.Send(Sample("two"));
    QTRY_COMPARE(service_->shown.size(), size_t{2});
    QCOMPARE(service_->shown[1].replacesId, first);

    // Closed (it expired, or the user dismissed it): the next one is new.
    service_->SendNotificationClosed(first, 1);
    QTest::qWait(100);
    notifier.Send(Sample("three"));
    QTRY_COMPARE(service_->shown.size(), size_t{3});
    QCOMPARE(service_->shown[2].replacesId, 0u);
    const uint third = service_->shown[2].id;

    // Another service takes the name: its ids are its own.
    NotificationService other(QStringLiteral("other"), kAll);
    service_->GiveUp();
    QVERIFY(other.Own());
    notifier.Send(Sample("four"));
    QTRY_COMPARE(other.shown.size(), size_t{1});
    QCOMPARE(other.shown[0].replacesId, 0u);
    QVERIFY(third != 0);
  }

  // Notifications sent before the service has answered for the last one wait for that answer;
  // of those, only the latest is sent.
  void sendsOnlyTheLatestOfThoseWaiting() {
    Notifier notifier;
    service_->answers = false;
    QElapsedTimer clock;
    clock.start();
    notifier.Send(Sample("one"));
    QTRY_COMPARE(service_->capabilityCalls, 1);
    notifier.Send(Sample("two"));
    notifier.Send(Sample("three"));
    QVERIFY2(clock.elapsed() < 1000, "Send waited for the service");
    QTest::qWait(200);
    QCOMPARE(service_->capabilityCalls, 1);
    QVERIFY(service_->shown.empty());
    service_->answers = true;
    service_->AnswerNow();  // the capabilities: "three", the latest, is shown
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    QCOMPARE(service_->shown[0].summary, "three");
    QTest::qWait(200);
    QCOMPARE(service_->shown.size(), size_t{1});
  }

  // A service that takes the calls and never answers holds nothing: the event loop goes on, and
  // what is sent meanwhile waits its turn.
  void serviceThatNeverAnswersHoldsNothing() {
    Notifier notifier;
    service_->answers = false;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    notifier.Send(Sample("one"));
    QTRY_COMPARE(service_->capabilityCalls, 1);
    service_->AnswerNow();  // the capabilities; the Notify is held for good
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    const int before = ticks;
    notifier.Send(Sample("two"));
    QTest::qWait(300);
    QVERIFY2(ticks >= before + 5, "the event loop stood still");
    QCOMPARE(service_->shown.size(), size_t{1});
  }

  // No one owns the name: nothing is shown and nothing said; a service that comes later is used.
  void noServiceThenOneThatStartsLater() {
    service_->GiveUp();
    Notifier notifier;
    notifier.Send(Sample("one"));
    QTest::qWait(300);
    QCOMPARE(service_->capabilityCalls, 0);
    QVERIFY(service_->Own());
    notifier.Send(Sample("two"));
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    QCOMPARE(service_->shown[0].summary, "two");
  }

  // The default action of the last notification, from the service's current owner only.
  void actionOnlyFromTheOwner_data() {
    // "owner"; "other": another connection; "new owner": one that has taken the name since
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("sameId");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("actions");
    QTest::newRow("the owner, our notification") << "owner" << true << "default" << 1;
    QTest::newRow("the owner, another notification") << "owner" << false << "default" << 0;
    QTest::newRow("the owner, another action") << "owner" << true << "other" << 0;
    QTest::newRow("another connection, our notification") << "other" << true << "default" << 0;
    QTest::newRow("a new owner, our notification's id") << "new owner" << true << "default" << 0;
  }
  void actionOnlyFromTheOwner() {
    QFETCH(QString, sender);
    QFETCH(bool, sameId);
    QFETCH(QString, key);
    QFETCH(int, actions);
    Notifier notifier;
    int taken = 0;
    notifier.OnAction = [&taken] { ++taken; };
    notifier.Send(Sample());
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    QTest::qWait(50);  // the id is taken from the answer
    const uint id = service_->shown[0].id + (sameId ? 0 : 1);
    NotificationService other(QStringLiteral("not-the-owner"), kAll);
    if (sender == "new owner") {
      service_->GiveUp();
      QVERIFY(other.Own());
      QTest::qWait(100);
    }
    (sender == "owner" ? *service_ : other).SendActionInvoked(id, key);
    QTest::qWait(300);
    QCOMPARE(taken, actions);
  }
  void actionAfterCloseIsNotTaken() {
    Notifier notifier;
    int taken = 0;
    notifier.OnAction = [&taken] { ++taken; };
    notifier.Send(Sample());
    QTRY_COMPARE(service_->shown.size(), size_t{1});
    QTest::qWait(50);
    const uint id = service_->shown[0].id;
    service_->SendNotificationClosed(id, 2);
    service_->SendActionInvoked(id, QStringLiteral("default"));
    QTest::qWait(300);
    QCOMPARE(taken, 0);
  }

 private:
  testsupport::PrivateSessionBus bus_;  // before the application looks for a bus
  std::unique_ptr<NotificationService> service_;
};

QTEST_GUILESS_MAIN(NotifierTest)
#include "test_notifier.moc"
