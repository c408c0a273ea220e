// The poll cycle: status texts, tooltip, tray picture and sound, against real loopback servers.

#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "app/frmmain.h"
#include "app/globals.h"
#include "monitor/notification.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"
#include "support/notificationservice.h"

using testsupport::LoopbackServer;
using testsupport::NotificationService;
using testsupport::ProgramFixture;

namespace {

QColor TextColour(const QLabel* label) {
  return label->palette().color(QPalette::WindowText);
}

// A poll as the timer delivers it: through the handler guard.
void Tick() {
  platform::Application::Guard([] { frmMain->TimerTimer(&frmMain->Timer); });
}

const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

}  // namespace

class PollTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The desktop's notification service, on a session bus of the test's own.
  void initTestCase() {
    QVERIFY2(bus_.Started(), "dbus-daemon did not start");
    QVERIFY(service_.Own());
  }
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    up_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    // Offline endpoints never answer, so the refusal grace plays no part here.
    silent_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Silent);
    down_ = silent_->Port();
    fx_->Write("options.ini", "[Options]\nTimeout=20\n");
  }
  void cleanup() {
    fx_.reset();
    up_.reset();
    silent_.reset();
    service_.shown.clear();
  }

  void showsResults_data() {
    QTest::addColumn<bool>("up1");
    QTest::addColumn<bool>("up2");
    QTest::addColumn<QString>("names");  // extra server.ini lines
    QTest::addColumn<QString>("hint");
    QTest::newRow("default names, 1 online, 2 offline") << true << false << ""
                                                        << "Login: Online\r\nGame: Offline";
    QTest::newRow("both online") << true << true << ""
                                 << "Login: Online\r\nGame: Online";
    QTest::newRow("empty names, both offline") << false << false << "Name1=\nName2=\n"
                                               << ": Offline\r\n: Offline";
    QTest::newRow("own names, 1 offline, 2 online") << false << true << "Name1=Auth\nName2=World\n"
                                                    << "Auth: Offline\r\nWorld: Online";
  }
  void showsResults() {
    QFETCH(bool, up1);
    QFETCH(bool, up2);
    QFETCH(QString, names);
    QFETCH(QString, hint);
    fx_->WriteServerIni(up1 ? up_->Port() : down_, up2 ? up_->Port() : down_, names.toStdString());
    fx_->Start();

    frmMain->TimerTimer(nullptr);

    QCOMPARE(frmMain->l_s1->text(), up1 ? "Online" : "Offline");
    QCOMPARE(TextColour(frmMain->l_s1), up1 ? kLime : kRed);
    QCOMPARE(frmMain->l_s2->text(), up2 ? "Online" : "Offline");
    QCOMPARE(TextColour(frmMain->l_s2), up2 ? kLime : kRed);
    QCOMPARE(frmMain->cicon.Hint(), hint);
    QCOMPARE(frmMain->cicon.IconIndex(), up1 ? 1 : 0);
    QVERIFY(!Busy);
  }

  void longTooltipIsCutWhereShownOnly() {
    const std::string name(100, 'N');
    fx_->WriteServerIni(up_->Port(), up_->Port(), "Name1=" + name + "\nName2=" + name + "\n");
    fx_->Start();
    frmMain->TimerTimer(nullptr);
    const QString full = QString::fromStdString(name + ": Online\r\n" + name + ": Online");
    QCOMPARE(frmMain->cicon.Hint(), full);
    QCOMPARE(frmMain->cicon.ShownHint(), full.left(127).replace("\r\n", "\n"));
    QCOMPARE(frmMain->Label1->text(), QString::fromStdString(name + ":"));
  }

  // Each pump shows "Looking" for the endpoint about to be probed and the result of the one
  // before it.
  void pumpsShowLookingBeforeEachProbe() {
    fx_->WriteServerIni(up_->Port(), down_);
    fx_->Start();
    QStringList seen;
    QTimer peek;  // fires at every pump
    connect(&peek, &QTimer::timeout, [&seen] {
      seen << frmMain->l_s1->text() + "/" + frmMain->l_s2->text() + "/" +
                  TextColour(frmMain->l_s1).name() + "/" + TextColour(frmMain->l_s2).name();
    });
    peek.start(0);
    frmMain->TimerTimer(nullptr);
    peek.stop();
    QCOMPARE(seen, QStringList({"Looking/???"
                                "/#aaaaaa/#ffffff",
                                "Online/Looking/#00ff00/#aaaaaa"}));
  }

  // step 12: table of (picture before, endpoint 1, first run, sound option, file) → result
  void pictureAndSound_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("up1");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("soundOption");
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("plays");
    QTest::newRow("comes online") << 0 << true << false << true << true << 1 << 1;
    QTest::newRow("first poll never plays") << 0 << true << true << true << true << 1 << 0;
    QTest::newRow("still online") << 1 << true << false << true << true << 1 << 0;
    QTest::newRow("goes offline") << 1 << false << false << true << true << 0 << 0;
    QTest::newRow("still offline") << 0 << false << false << true << true << 0 << 0;
    QTest::newRow("sound option off") << 0 << true << false << false << true << 1 << 0;
    QTest::newRow("file removed since start") << 0 << true << false << true << false << 1 << 0;
  }
  void pictureAndSound() {
    QFETCH(int, before);
    QFETCH(bool, up1);
    QFETCH(bool, firstRun);
    QFETCH(bool, soundOption);
    QFETCH(bool, file);
    QFETCH(int, after);
    QFETCH(int, plays);
    fx_->WriteServerIni(up1 ? up_->Port() : down_, down_);
    fx_->Write("online.wav", "RIFF");
    fx_->Start();
    QVERIFY(frmMain->MP.IsOpen());
    if (!file) QFile::remove(QString::fromStdString(fx_->Path("online.wav")));
    frmMain->cicon.SetIconIndex(before);
    FirstRun = firstRun;
    PlaySound = soundOption;

    frmMain->TimerTimer(nullptr);

    QCOMPARE(frmMain->cicon.IconIndex(), after);
    QCOMPARE(fx_->sound->Plays(), plays);
    QVERIFY(fx_->boxes.empty());
  }

  // The notification comes exactly when the sound is due, whether or not the sound is on or
  // can play, unless Notify=0; it asks the desktop for no sound of its own when the program
  // plays its chime. Table: (picture before, endpoint 1, first run, Notify, Sound, file, the
  // device opens) -> shown, and whether it asks for no sound.
  void notification_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("up1");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("notifyOption");
    QTest::addColumn<bool>("soundOption");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("deviceOpens");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("suppressSound");
    QTest::newRow("comes online, with the chime")
        << 0 << true << false << true << true << true << true << true << true;
    QTest::newRow("first poll: none")
        << 0 << true << true << true << true << true << true << false << false;
    QTest::newRow("still online: none")
        << 1 << true << false << true << true << true << true << false << false;
    QTest::newRow("goes offline: none")
        << 1 << false << false << true << true << true << true << false << false;
    QTest::newRow("Notify=0: none")
        << 0 << true << false << false << true << true << true << false << false;
    QTest::newRow("Sound=0: the desktop's sound")
        << 0 << true << false << true << false << true << true << true << false;
    QTest::newRow("no sound file: the desktop's sound")
        << 0 << true << false << true << true << false << true << true << false;
    QTest::newRow("no sound device: the desktop's sound")
        << 0 << true << false << true << true << true << false << true << false;
  }
  void notification() {
    QFETCH(int, before);
    QFETCH(bool, up1);
    QFETCH(bool, firstRun);
    QFETCH(bool, notifyOption);
    QFETCH(bool, soundOption);
    QFETCH(bool, file);
    QFETCH(bool, deviceOpens);
    QFETCH(bool, shown);
    QFETCH(bool, suppressSound);
    fx_->WriteServerIni(up1 ? up_->Port() : down_, down_);
    fx_->Write("options.ini", std::string("[Options]\nTimeout=20\nNotify=") +
                                  (notifyOption ? "1" : "0") +
                                  "\nSound=" + (soundOption ? "1" : "0") + "\n");
    if (file) fx_->Write("online.wav", "RIFF");
    if (!deviceOpens) fx_->sound->openError = "no sound device";
    fx_->Start();
    frmMain->cicon.SetIconIndex(before);
    FirstRun = firstRun;

    Tick();

    if (!shown) {
      QTest::qWait(300);  // time for the calls that should not come
      QCOMPARE(service_.shown.size(), size_t{0});
      return;
    }
    QTRY_COMPARE(service_.shown.size(), size_t{1});
    QCOMPARE(service_.shown[0].hints.value("suppress-sound").toBool(), suppressSound);
  }

  // What it says: the server's title and endpoint 1's name, both lines of the tooltip, the
  // program's picture (the portable layout: no icon theme has it) and the desktop's hints.
  void notificationNamesServerAndEndpoints() {
    fx_->WriteServerIni(up_->Port(), down_, "Title=Sky Realm\nName1=Gate\nName2=World\n");
    fx_->Start();
    FirstRun = false;
    Tick();
    QTRY_COMPARE(service_.shown.size(), size_t{1});
    const NotificationService::Shown& n = service_.shown[0];
    QCOMPARE(n.appName, "Ombrivo");
    QCOMPARE(n.summary, "Sky Realm: Gate is online");
    QCOMPARE(n.body, "Gate: Online\nWorld: Offline");
    QCOMPARE(n.appIcon, "");
    QCOMPARE(testsupport::ImageOfHint(n.hints.value("image-data")).width, 48);
    QCOMPARE(n.hints.value("desktop-entry").toString(), "ombrivo");
    QCOMPARE(n.hints.value("category").toString(), "network.connected");
    QCOMPARE(n.actions, QStringList({"default", "Show"}));

    // The default action shows the hidden window, as "Show" does.
    frmMain->Hide1Click(nullptr);
    QVERIFY(!frmMain->isVisible());
    QTest::qWait(50);  // the notification's id, answered
    service_.SendActionInvoked(n.id, "default");
    QTRY_VERIFY(frmMain->isVisible());
  }

  void onlineNotificationOfEachLayout() {
    TServerInfo server;
    server.Title = "";
    server.Name1 = "Login";
    server.Name2 = "Game";
    const platform::Notification installed =
        OnlineNotification(server, true, false, Layout::Installed);
    QCOMPARE(installed.appIcon, "ombrivo");
    QVERIFY(installed.image.isNull());
    QCOMPARE(installed.summary, "Login is online");  // no title, no ": " before the name
    QCOMPARE(installed.body, "Login: Online\nGame: Online");
    const platform::Notification portable =
        OnlineNotification(server, false, true, Layout::Portable);
    QCOMPARE(portable.appIcon, "");
    QCOMPARE(portable.image.size(), QSize(48, 48));
    QVERIFY(portable.suppressSound);
  }

  // The sound file appeared after start-up: the device was never opened.
  void playFailureShowsErrorBoxAndClearsBusy() {
    fx_->WriteServerIni(up_->Port(), down_);
    fx_->Start();
    fx_->Write("online.wav", "RIFF");
    FirstRun = false;
    Tick();

    QCOMPARE(fx_->boxes.size(), size_t{1});
    QCOMPARE(fx_->boxes[0].text, "No MCI device open.");
    QCOMPARE(fx_->boxes[0].caption, "Ombrivo");
    QVERIFY(fx_->boxes[0].icon == platform::MessageIcon::Error);
    QVERIFY(!Busy);
    QCOMPARE(frmMain->l_s1->text(), "Online");
    QCOMPARE(frmMain->cicon.IconIndex(), 1);
    QCOMPARE(frmMain->cicon.Hint(), "Login: Online\r\nGame: Offline");

    // Monitoring goes on, and the failure comes back at the next change to online.
    frmMain->cicon.SetIconIndex(0);
    Tick();
    QCOMPARE(fx_->boxes.size(), size_t{2});
  }

  void iconIndexPastTheLastPictureShowsTheLast() {
    fx_->Start();
    auto shown = [] { return frmMain->cicon.Native()->icon().pixmap(16).toImage(); };
    const QImage last =
        frmMain->ImageList.Icon(frmMain->ImageList.Count() - 1).pixmap(16).toImage();
    frmMain->cicon.SetIconIndex(9);
    QCOMPARE(frmMain->cicon.IconIndex(), 9);
    QCOMPARE(shown(), last);
    frmMain->cicon.SetIconIndex(0);
    QVERIFY(shown() != last);
  }

  // A poll asked for from one of the pumps of a running poll is dropped, not queued.
  void pollRequestedDuringPollIsDropped() {
    fx_->WriteServerIni(up_->Port(), up_->Port());
    fx_->Start();
    int nested = 0;
    QTimer::singleShot(0, [&] {
      QVERIFY(Busy);
      frmMain->TimerTimer(nullptr);
      ++nested;
    });
    frmMain->TimerTimer(nullptr);
    QCOMPARE(nested, 1);
    QTRY_COMPARE(up_->Accepted(), 2);
    QTest::qWait(300);  // nothing was left over to run later (nor taken late by the server)
    QCOMPARE(up_->Accepted(), 2);
    QVERIFY(!Busy);
  }

  // Each endpoint has its own grace: after it accepted, its next two refusals still count as
  // online, the third not; refusals before it ever accepted count as offline at once. Each row:
  // which endpoints accept in the first poll and refuse from then on (the others refuse from
  // the start), then "1/2" for four polls.
  void refusalGraceOfEachEndpoint_data() {
    QTest::addColumn<bool>("accepted1");
    QTest::addColumn<bool>("accepted2");
    QTest::addColumn<QStringList>("seen");
    const QString online = "Online/Online", first = "Online/Offline", second = "Offline/Online";
    QTest::newRow("endpoint 2 only")
        << false << true << QStringList{second, second, second, "Offline/Offline"};
    QTest::newRow("endpoint 1 only")
        << true << false << QStringList{first, first, first, "Offline/Offline"};
    QTest::newRow("both") << true << true << QStringList{online, online, online, "Offline/Offline"};
  }
  void refusalGraceOfEachEndpoint() {
    QFETCH(bool, accepted1);
    QFETCH(bool, accepted2);
    QFETCH(QStringList, seen);
    auto first = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    auto second = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    const std::uint16_t refused = testsupport::ClosedPort();
    fx_->WriteServerIni(accepted1 ? first->Port() : refused, accepted2 ? second->Port() : refused);
    fx_->Start();
    QStringList shown;
    for (int poll = 0; poll < 4; ++poll) {
      frmMain->TimerTimer(nullptr);
      shown << frmMain->l_s1->text() + "/" + frmMain->l_s2->text();
      first.reset();  // their ports refuse from now on
      second.reset();
    }
    QCOMPARE(shown, seen);
  }

  // A sound file copied from Windows as "Online.WAV" is opened and played by that name.
  void soundFileFoundIgnoringCase() {
    fx_->WriteServerIni(up_->Port(), down_);
    fx_->Write("Online.WAV", "RIFF");
    fx_->Start();
    FirstRun = false;
    frmMain->TimerTimer(nullptr);
    QCOMPARE(fx_->sound->calls,
             (std::vector<std::string>{"open " + fx_->Path("Online.WAV"), "play"}));
  }

 private:
  std::unique_ptr<ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> up_;
  std::unique_ptr<LoopbackServer> silent_;
  std::uint16_t down_ = 0;
  testsupport::PrivateSessionBus bus_;
  NotificationService service_{QStringLiteral("notifications"),
                               {QStringLiteral("actions"), QStringLiteral("body")}};
};

QTEST_MAIN(PollTest)
#include "test_poll.moc"
