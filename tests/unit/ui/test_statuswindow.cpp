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
#include "platform/x11/formplacement.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"
#include "ui/dragstrip.h"
#include "ui/placement.h"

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

  // Where the window goes: 10 pixels inside the lower right corner of the primary monitor's
  // work area, counted from the monitor's origin with the work area's width and height (a
  // panel on the left or at the top moves it by the panel's size).
  void corner_data() {
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QList<QRect>>("workAreas");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1024, 768);
    const QSize window(120, 46);
    QTest::newRow("panel at the bottom")
        << screen << QList<QRect>{{0, 0, 1024, 744}} << window << QPoint(894, 688);
    QTest::newRow("panel on the right, 40 wide")
        << screen << QList<QRect>{{0, 0, 984, 768}} << window << QPoint(854, 712);
    QTest::newRow("panel on the left, 30 wide")
        << screen << QList<QRect>{{30, 0, 994, 768}} << window << QPoint(864, 712);
    QTest::newRow("panel at the top, 28 high")
        << screen << QList<QRect>{{0, 28, 1024, 740}} << window << QPoint(894, 684);
    QTest::newRow("a window wider than the picture")
        << screen << QList<QRect>{{0, 0, 1024, 744}} << QSize(300, 46) << QPoint(714, 688);
    QTest::newRow("two monitors, the primary on the right, one work area across both")
        << QRect(512, 0, 512, 768) << QList<QRect>{{0, 0, 1024, 744}} << window << QPoint(894, 688);
    QTest::newRow("per-monitor work areas, the primary on the left without a panel")
        << QRect(0, 0, 1280, 1024) << QList<QRect>{{0, 0, 1280, 1024}, {1280, 0, 1920, 1052}}
        << window << QPoint(1150, 968);
    QTest::newRow("per-monitor work areas, the primary's panel on top")
        << QRect(1920, 0, 1366, 768) << QList<QRect>{{0, 0, 1920, 1080}, {1920, 27, 1366, 741}}
        << window << QPoint(3156, 685);
    QTest::newRow("no work area on the monitor: all of it")
        << QRect(0, 0, 800, 600) << QList<QRect>{{2000, 0, 100, 100}} << window << QPoint(670, 544);
    QTest::newRow("a monitor smaller than the window: nothing clamped")
        << QRect(0, 0, 100, 40) << QList<QRect>{} << window << QPoint(-30, -16);
  }
  void corner() {
    QFETCH(QRect, monitor);
    QFETCH(QList<QRect>, workAreas);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    const std::vector<QRect> areas(workAreas.begin(), workAreas.end());
    const QSize work = platform::WorkAreaWithin(monitor, areas).size();
    QCOMPARE(CornerPosition(monitor.topLeft(), work, window), expected);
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

  // Screen readers get both lines as the window's name and description, set once a poll's two
  // results are in: the names seen in every pump of the polls (and at their ends) are the
  // names from server.ini before the first result, then whole results, never one endpoint's
  // new result beside the other's old one or placeholder.
  void spokenStatus() {
    fx_->WriteServerIni(server_->Port(), server_->Port(), "Name1=Auth\n");
    fx_->Start();
    QStringList names;
    const auto note = [&] {
      if (names.isEmpty() || names.back() != frmMain->accessibleName())
        names << frmMain->accessibleName();
    };
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, note);
    sampler.start(0);
    note();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    frmMain->ActivateNow();
    QVERIFY(!FirstRun);
    note();
    QCOMPARE(names, QStringList({"Auth: ???, Game: ???", "Auth: Online, Game: Online"}));
    QCOMPARE(frmMain->accessibleDescription(), frmMain->accessibleName());

    names.clear();
    server_.reset();  // both endpoints refuse from now on
    frmMain->TimerTimer(nullptr);
    QCOMPARE(frmMain->l_s1->text(), "Online");  // refusals within the grace still count
    frmMain->TimerTimer(nullptr);
    frmMain->TimerTimer(nullptr);
    note();
    QCOMPARE(frmMain->l_s1->text(), "Offline");
    QCOMPARE(names, QStringList({"Auth: Online, Game: Online", "Auth: Offline, Game: Offline"}));
    QCOMPARE(frmMain->accessibleDescription(), frmMain->accessibleName());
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
