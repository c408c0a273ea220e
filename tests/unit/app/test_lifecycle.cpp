// Start-up, first activation, shutdown, and the handler guard with its error box.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

using platform::Application;
using testsupport::LoopbackServer;

namespace {
const char* kDefaultOptions =
    "[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n";
// The offscreen platform's screen is 800 by 800, all of it work area: 10 pixels inside its
// lower right corner, the 120 by 46 window.
const QPoint kCorner(800 - 120 - 10, 800 - 46 - 10);
}  // namespace

class LifecycleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    fx_->WriteServerIni(server_->Port(), server_->Port());
  }
  void cleanup() {
    fx_.reset();
    server_.reset();
  }

  void startUp() {
    fx_->Write("online.wav", "RIFF");
    fx_->Start();
    QCOMPARE(Application::Title(), "Ombrivo");
    QCOMPARE(RefuseCount, 2);
    QCOMPARE(AppPath, fx_->Path(""));
    QCOMPARE(fx_->sound->calls, std::vector<std::string>{"open " + fx_->Path("online.wav")});
    QVERIFY(fx_->boxes.empty());
    QVERIFY(FirstRun);
    QCOMPARE(frmMain->l_s1->text(), "???");
    QCOMPARE(frmMain->Timer.Interval(), 30000u);
    QVERIFY(frmMain->Timer.RemainingMs() > 0);
    QCOMPARE(frmMain->size(), QSize(120, 46));
    QCOMPARE(frmMain->pos(), kCorner);
    QVERIFY(frmOptions != nullptr && !frmOptions->isVisible());
    QCOMPARE(server_->Accepted(), 0);  // no network work before the first activation
  }

  void noSoundFileLeavesPlayerUnopened() {
    fx_->Start();
    QVERIFY(fx_->sound->calls.empty());
    QVERIFY(frmMain->MP.FileName.empty());
  }

  // A sound that cannot be opened is reported at start-up, which then goes on. When the sound
  // system is missing the box says how to stop it, and a later change to online says nothing;
  // when the file is at fault, that change says the device is not open. With the sound off
  // nothing is opened and nothing is said.
  void soundOpenFailureIsReportedAndStartUpGoesOn_data() {
    QTest::addColumn<bool>("device");
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("atOnline");  // the box when endpoint 1 comes online
    const QString notWave = "Could not find RIFF or WAVE identifiers (not a Waveform file)";
    const QString noServer = "Could not setup connection to PulseAudio";
    QTest::newRow("the file") << false << true << notWave << "No MCI device open.";
    QTest::newRow("no sound system")
        << true << true
        << noServer + ".\nTo stop this message, untick \"Play Sound when Online\" in Options."
        << QString();
    QTest::newRow("no sound system, sound off") << true << false << QString() << QString();
  }
  void soundOpenFailureIsReportedAndStartUpGoesOn() {
    QFETCH(bool, device);
    QFETCH(bool, soundOn);
    QFETCH(QString, box);
    QFETCH(QString, atOnline);
    fx_->Write("online.wav", "junk");
    fx_->Write("options.ini", soundOn ? "[Options]\nSound=1\n" : "[Options]\nSound=0\n");
    fx_->sound->openError = device
                                ? "Could not setup connection to PulseAudio"
                                : "Could not find RIFF or WAVE identifiers (not a Waveform file)";
    fx_->sound->openErrorOfDevice = device;
    fx_->Start();
    QStringList boxes;
    for (const auto& b : fx_->boxes) boxes << b.text;
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    if (!fx_->boxes.empty()) QCOMPARE(fx_->boxes[0].caption, "Ombrivo");
    QVERIFY(!frmMain->MP.IsOpen());
    QCOMPARE(frmMain->MP.FileName, fx_->Path("online.wav"));
    QCOMPARE(frmMain->pos(), kCorner);

    FirstRun = false;
    Application::Guard([] { frmMain->TimerTimer(nullptr); });  // endpoint 1 comes online
    boxes.clear();
    for (const auto& b : fx_->boxes) boxes << b.text;
    if (!box.isEmpty()) boxes.removeFirst();
    QCOMPARE(boxes, atOnline.isEmpty() ? QStringList() : QStringList{atOnline});
  }

  void firstActivationPollsOnceAndHidesTaskbarEntry() {
    fx_->Start();
    QVERIFY(!Application::TaskbarButtonHidden());
    frmMain->show();
    frmMain->activateWindow();
    QTRY_VERIFY(frmMain->WasActivated());
    QVERIFY(Application::TaskbarButtonHidden());
    QVERIFY(!FirstRun);
    QCOMPARE(frmMain->l_s1->text(), "Online");
    QCOMPARE(frmMain->l_s2->text(), "Online");
    QTRY_COMPARE(server_->Accepted(), 2);

    frmMain->ActivateNow();  // a later activation changes nothing
    QTest::qWait(300);       // time for the server's thread to take a connection
    QCOMPARE(server_->Accepted(), 2);
  }

  void closeWritesOptionsAndClosesSound() {
    fx_->Write("online.wav", "RIFF");
    fx_->Start();
    QVERIFY(frmMain->close());
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QCOMPARE(fx_->sound->calls.back(), "close");
    QVERIFY(!frmMain->MP.IsOpen());
    QVERIFY(Application::Terminated());
  }

  // Log-out and the system's requests to end save the options as Quit does.
  void endSignalsSaveOptions_data() {
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void endSignalsSaveOptions() {
    QFETCH(int, signo);
    fx_->Start();
    int queries = 0;
    frmMain->OnCloseQuery = [&queries](bool& canClose) {
      ++queries;
      frmMain->FormCloseQuery(frmMain, canClose);
    };
    frmMain->show();
    QTimer::singleShot(0, [signo] { std::raise(signo); });
    QCOMPARE(Application::Run(), 0);
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QCOMPARE(queries, 1);
  }

  void sessionEndSavesOptionsAndKeepsRunning() {
    fx_->Write("online.wav", "RIFF");
    fx_->Start();
    frmMain->show();
    Application::SessionEnding();
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QVERIFY(!frmMain->MP.IsOpen());
    QVERIFY(frmMain->isVisible());
    QVERIFY(!Application::Terminated());
  }

  // A signal while the real missing-server.ini box holds start-up (before the main loop
  // runs): the options are saved once, the box closes, start-up goes no further and Run
  // ends at once with 0.
  void signalDuringStartUpBox_data() { endSignalsSaveOptions_data(); }
  void signalDuringStartUpBox() {
    QFETCH(int, signo);
    QFile::remove(QString::fromStdString(fx_->Path("server.ini")));
    fx_->Write("online.wav", "RIFF");
    Application::SetMessageBoxHook({});
    int queries = 0;
    QString boxText;
    WhenBoxIsOpen([&](QMessageBox* box) {
      boxText = box->text();
      frmMain->OnCloseQuery = [&queries](bool& canClose) {
        ++queries;
        frmMain->FormCloseQuery(frmMain, canClose);
      };
      std::raise(signo);
      std::raise(signo);  // a second request changes nothing
    });
    fx_->Start();
    QCOMPARE(boxText, "File Error (Server.ini)");
    QVERIFY2(!timedOut_, "the box stayed open");
    QVERIFY(Application::Terminated());
    QCOMPARE(queries, 1);
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QVERIFY(fx_->sound->calls.empty());  // no sound device opened after the close query
    QCOMPARE(Application::Run(), 0);
    QVERIFY(OpenBoxes().isEmpty());
    QCOMPARE(server_->Accepted(), 0);
  }

  // The same for the standard error box shown from a handler while the main loop runs: the
  // box closes, the handler runs to its end, Run returns 0; and no box is shown any more.
  void signalDuringErrorBoxInTheLoop() {
    fx_->Start();
    Application::SetMessageBoxHook({});
    int queries = 0;
    frmMain->OnCloseQuery = [&queries](bool& canClose) {
      ++queries;
      frmMain->FormCloseQuery(frmMain, canClose);
    };
    bool handlerEnded = false;
    QTimer::singleShot(0, [&] {
      Application::Guard([] { throw platform::Error("No MCI device open"); });
      Application::MessageBox("later", "Error", platform::MessageIcon::Error);
      handlerEnded = true;
    });
    QString boxText;
    WhenBoxIsOpen([&](QMessageBox* box) {
      boxText = box->text();
      std::raise(SIGTERM);
    });
    frmMain->show();
    QCOMPARE(Application::Run(), 0);
    QVERIFY2(!timedOut_, "the box stayed open");
    QCOMPARE(boxText, "No MCI device open.");
    QVERIFY(handlerEnded);
    QCOMPARE(queries, 1);
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QVERIFY(OpenBoxes().isEmpty());
  }

  void runActivatesAndEndsWhenMainFormCloses() {
    fx_->Start();
    QTimer::singleShot(700, [] { frmMain->close(); });
    QCOMPARE(Application::Run(), 0);
    QVERIFY(!FirstRun);  // the first activation is part of showing the window
    QCOMPARE(fx_->Read("options.ini"), kDefaultOptions);
    QTRY_COMPARE(server_->Accepted(), 2);
  }

  // The window system's own activation can arrive at the pump of the first activation (a busy
  // machine, a slow window manager): it is the same activation and runs no poll of its own.
  void activationAtTheFirstActivationsPumpPollsOnce() {
    fx_->Start();
    QCoreApplication::postEvent(frmMain, new QEvent(QEvent::WindowActivate));
    QTimer::singleShot(700, [] { frmMain->close(); });
    QCOMPARE(Application::Run(), 0);
    QTest::qWait(300);  // time for the server's thread to take a connection
    QCOMPARE(server_->Accepted(), 2);
  }

  // A slow start: the first tick is already due when the loop starts, endpoint 1 accepts.
  // The first poll is the activation's own: the tick that fell due is dropped, as one at a
  // pump of a running poll is, and not made up afterwards. No tick sees FirstRun true, the
  // start-up sound is never played, and the next tick comes when the timer's count says: one
  // interval after the dropped one (at 4 s), not one interval after the loop started (5 s on).
  void tickDueAtStartIsDroppedForTheFirstActivation() {
    fx_->Write("online.wav", "RIFF");
    fx_->Write("options.ini", "[Options]\nRefresh=2\n");
    QElapsedTimer beforeStart;  // has run at least as long as the timer
    beforeStart.start();
    fx_->Start();
    std::vector<bool> firstRunAtTick;
    std::vector<qint64> tickAt;  // since the timer started, at least
    std::vector<qint64> sinceRunAtTick;
    QElapsedTimer sinceRun;
    frmMain->Timer.OnTimer = [&](QObject* sender) {
      firstRunAtTick.push_back(FirstRun);
      tickAt.push_back(beforeStart.elapsed());
      sinceRunAtTick.push_back(sinceRun.elapsed());
      frmMain->TimerTimer(sender);
      QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
    };
    QTest::qSleep(3000);  // start-up takes longer than the interval: due at 2 s, then at 4 s
    QTimer::singleShot(10000, frmMain, [] { frmMain->close(); });  // no tick at all
    sinceRun.start();
    QCOMPARE(Application::Run(), 0);
    QCOMPARE(fx_->sound->Plays(), 0);
    QCOMPARE(firstRunAtTick, std::vector<bool>{false});
    QVERIFY2(
        tickAt[0] >= 4000 && sinceRunAtTick[0] < 2000,
        qPrintable(QString("the tick came %1 ms after start-up began, %2 ms after the loop started")
                       .arg(tickAt[0])
                       .arg(sinceRunAtTick[0])));
  }

  // What an event handled at a pump leaves to RunSoon runs inside that pump, after the event's
  // own handler; asked for anywhere else, it runs from the event loop, after its caller.
  void runSoonInsideThePump() {
    QStringList order;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
      Application::RunSoon(&context, [&] { order << "soon"; });
      order << "handler";
    });
    Application::ProcessMessages();
    order << "pump returned";
    Application::RunSoon(&context, [&] { order << "from the loop"; });
    order << "caller";
    QTRY_COMPARE(order,
                 QStringList({"handler", "soon", "pump returned", "caller", "from the loop"}));
  }

  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "No MCI device open"
                            << "No MCI device open.";
    QTest::newRow("digit") << "error 5"
                           << "error 5.";
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("bang") << "Oops!"
                          << "Oops!";
    QTest::newRow("parenthesis") << "(x)"
                                 << "(x)";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("blank") << "a "
                           << "a ";
    QTest::newRow("empty") << ""
                           << "";
  }
  void errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::ErrorBoxText(message.toStdString()), shown);
  }

  void guardShowsErrorAndGoesOn() {
    Application::SetTitle("Ombrivo");
    bool after = false;
    Application::Guard([] { throw platform::Error("Boom"); });
    Application::Guard([&] { after = true; });
    QVERIFY(after);
    QCOMPARE(fx_->boxes.size(), size_t{1});
    QCOMPARE(fx_->boxes[0].text, "Boom.");
    QCOMPARE(fx_->boxes[0].caption, "Ombrivo");
    QVERIFY(fx_->boxes[0].icon == platform::MessageIcon::Error);
  }

 private:
  static QList<QMessageBox*> OpenBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
        boxes.append(box);
    return boxes;
  }

  // Runs `action` once a box of ours is on screen (from the box's own loop). A box still
  // open five seconds later is closed, and timedOut_ says so.
  void WhenBoxIsOpen(std::function<void(QMessageBox*)> action) {
    timedOut_ = false;
    auto* poll = new QTimer(this);
    QElapsedTimer clock;
    clock.start();
    connect(poll, &QTimer::timeout, poll,
            [this, poll, clock, action = std::move(action), done = false]() mutable {
              const QList<QMessageBox*> boxes = OpenBoxes();
              if (!done && !boxes.isEmpty()) {
                done = true;
                action(boxes.front());
              } else if (clock.elapsed() > 5000) {
                timedOut_ = !boxes.isEmpty();
                for (QMessageBox* box : boxes) box->done(QMessageBox::Ok);
                poll->deleteLater();
              }
            });
    poll->start(10);
  }

  bool timedOut_ = false;
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
};

QTEST_MAIN(LifecycleTest)
#include "test_lifecycle.moc"
