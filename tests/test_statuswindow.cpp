// The status window's drag strip, double-click routing, long texts and font, without a display.

#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <map>

#include "app/frmmain.h"
#include "app/globals.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"
#include "ui/dragstrip.h"

using platform::HitArea;
using testsupport::LoopbackServer;

Q_DECLARE_METATYPE(platform::HitArea)

class StatusWindowTest : public QObject {
  Q_OBJECT

  // Puts the mouse over a client point of the status window, as the user would.
  static void PointAt(QPoint client) { QCursor::setPos(frmMain->mapToGlobal(client)); }
  static void DoubleClickAt(QPoint client) {
    PointAt(client);
    QTest::mouseDClick(frmMain->windowHandle(), Qt::LeftButton, {}, client);
  }

  // Shows the window and lets the first activation (and its poll) run.
  void ShowStarted(const std::string& extra = {}) {
    fx_->WriteServerIni(server_->Port(), server_->Port(), extra);
    fx_->Start();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    frmMain->ActivateNow();
    QVERIFY(!FirstRun);
    QTRY_COMPARE(server_->Accepted(), 2);  // the first poll's connections
  }

 private Q_SLOTS:
  void init() {
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
  }
  void cleanup() {
    fx_.reset();
    server_.reset();
  }

  void hitTest_data() {
    QTest::addColumn<HitArea>("answer");
    QTest::addColumn<int>("column");
    QTest::addColumn<HitArea>("expected");
    QTest::newRow("left of the window") << HitArea::Client << -3 << HitArea::Caption;
    QTest::newRow("first column") << HitArea::Client << 0 << HitArea::Caption;
    QTest::newRow("last strip column") << HitArea::Client << 14 << HitArea::Caption;
    QTest::newRow("first picture column") << HitArea::Client << 15 << HitArea::Client;
    QTest::newRow("non-client answer stands") << HitArea::Nowhere << 5 << HitArea::Nowhere;
  }
  void hitTest() {
    QFETCH(HitArea, answer);
    QFETCH(int, column);
    QFETCH(HitArea, expected);
    // The row plays no part.
    for (int row : {-50, 0, 20, 500}) QCOMPARE(DragStripHitTest(answer, {column, row}), expected);
  }

  void doubleClickRouting_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("hides");
    QTest::newRow("drag strip") << "strip" << false;
    QTest::newRow("name text") << "Label1" << false;
    QTest::newRow("status text") << "l_s2" << false;
    QTest::newRow("picture outside the texts") << "picture" << true;
    QTest::newRow("part beyond the picture") << "uncovered" << true;
  }
  void doubleClickRouting() {
    QFETCH(QString, target);
    QFETCH(bool, hides);
    // A long name widens the window past the picture, so that an uncovered part exists.
    ShowStarted("Name1=A name long enough to reach past the picture\n");
    QVERIFY(frmMain->width() > 120);
    const QPoint pos = frmMain->pos();
    const std::map<QString, QPoint> at{
        {"strip", {5, 20}},
        {"Label1", frmMain->Label1->geometry().center()},
        {"l_s2", frmMain->l_s2->geometry().center()},
        {"picture", {60, 40}},
        {"uncovered", {frmMain->width() - 2, 40}},
    };
    DoubleClickAt(at.at(target));
    QCOMPARE(frmMain->isVisible(), !hides);
    QCOMPARE(frmMain->pos(), pos);
    QVERIFY(frmMain->cicon.Native()->isVisible());  // the tray icon stays
  }

  // With no window manager to move it, the window follows the mouse itself.
  void dragFollowsMouseWithoutWindowManager_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("moves");
    QTest::newRow("strip") << 5 << true;
    QTest::newRow("last strip column") << 14 << true;
    QTest::newRow("picture") << 15 << false;
  }
  void dragFollowsMouseWithoutWindowManager() {
    QFETCH(int, column);
    QFETCH(bool, moves);
    ShowStarted();
    const QPoint start = frmMain->pos();
    QWindow* w = frmMain->windowHandle();
    const QPoint press(column, 20);
    PointAt(press);
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    PointAt(press + QPoint(-40, -25));
    QTest::mouseMove(w, press + QPoint(-40, -25));
    QTest::mouseRelease(w, Qt::LeftButton, {}, frmMain->mapFromGlobal(QCursor::pos()));
    QCOMPARE(frmMain->pos(), moves ? start + QPoint(-40, -25) : start);
    QVERIFY(frmMain->isVisible());
  }

  // A double click that arrives while a poll pumps messages hides the window at once; the
  // poll goes on to its end.
  void doubleClickDuringPollHidesAndPollGoesOn() {
    ShowStarted();
    bool hiddenInPump = false;
    QTimer::singleShot(0, [&] {
      DoubleClickAt({60, 40});
      hiddenInPump = !frmMain->isVisible();
    });
    frmMain->TimerTimer(nullptr);
    QVERIFY(hiddenInPump);
    QCOMPARE(frmMain->l_s1->text(), "Online");
    QCOMPARE(frmMain->l_s2->text(), "Online");
    QTRY_COMPARE(server_->Accepted(), 4);
    QVERIFY(!Busy);
  }

  // Screen readers get both lines as the window's name and description; a probe under way
  // ("Looking") changes neither, so that only results are announced.
  void spokenStatus() {
    ShowStarted("Name1=Auth\n");
    QCOMPARE(frmMain->accessibleName(), "Auth: Online, Game: Online");
    QCOMPARE(frmMain->accessibleDescription(), frmMain->accessibleName());
    QStringList namesInPumps;
    QTimer::singleShot(0, [&] { namesInPumps << frmMain->accessibleName(); });
    server_.reset();  // both endpoints refuse from now on
    frmMain->TimerTimer(nullptr);
    QCOMPARE(frmMain->l_s1->text(), "Online");  // refusals within the grace still count
    frmMain->TimerTimer(nullptr);
    frmMain->TimerTimer(nullptr);
    QCOMPARE(frmMain->l_s1->text(), "Offline");
    QCOMPARE(namesInPumps, QStringList{"Auth: Online, Game: Online"});
    QCOMPARE(frmMain->accessibleName(), "Auth: Offline, Game: Offline");
    QCOMPARE(SpokenStatus("A:", "???", "B:", "Online"), "A: ???, B: Online");
  }

  // Every text fits its 13-pixel row; a long name runs into the status column and a text
  // past the picture widens the window, whose part beyond the picture is button face.
  void textsFitAndLongTextsWiden() {
    ShowStarted("Name1=WWWWWWWWWWWWWWWWWWWWW\nName2=Game\n");
    const QFont font = frmMain->Label1->font();
    QCOMPARE(QFontInfo(font).family(), "DejaVu Sans");
    const QFontMetrics fm(font);
    QVERIFY2(fm.height() <= 13, qPrintable(QString::number(fm.height())));
    for (QLabel* text : {frmMain->Label1, frmMain->Label2, frmMain->l_s1, frmMain->l_s2}) {
      QCOMPARE(text->height(), 13);
      QVERIFY(text->width() >= fm.horizontalAdvance(text->text()));
    }
    QCOMPARE(frmMain->Label1->x() + frmMain->Label1->width(), frmMain->width());
    QVERIFY(frmMain->Label1->geometry().intersects(frmMain->l_s1->geometry()));
    QCOMPARE(frmMain->height(), 46);

    const QImage shot = frmMain->grab().toImage();
    const QColor face = frmMain->palette().color(QPalette::Button);
    QCOMPARE(shot.pixelColor(frmMain->width() - 1, 40), face);
    QCOMPARE(shot.pixelColor(60, 40), QColor(47, 44, 41));  // the picture's panel
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
};

QTEST_MAIN(StatusWindowTest)
#include "test_statuswindow.moc"
