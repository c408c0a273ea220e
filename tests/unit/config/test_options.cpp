// The options dialog: what it shows, what OK applies, Cancel, its layout and its placement.

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/x11/formplacement.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

using testsupport::LoopbackServer;

namespace {

void Type(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  for (const QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClick(field, c.toLatin1());
    else  // a key of a layout QTest has no name for
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void OpenOptions() {
  frmMain->Ooptions1Click(frmMain->Ooptions1);
  QVERIFY(frmOptions->isVisible());
}

}  // namespace

class OptionsTest : public QObject {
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

  void showsTheValuesInForce() {
    fx_->Write("options.ini", "[Options]\nTimeout=-7\nRefresh=45\nTransparent=0\nSound=1\n");
    fx_->Start();
    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "-7");
    QCOMPARE(frmOptions->redit->text(), "45");
    QVERIFY(!frmOptions->cb->isChecked());
    QVERIFY(frmOptions->pscb->isChecked());
  }

  void okAppliesFieldTexts_data() {
    QTest::addColumn<QString>("timeoutText");
    QTest::addColumn<QString>("refreshText");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<uint>("interval");
    QTest::newRow("time-out empty") << ""
                                    << "30" << 1000 << 30000u;
    QTest::newRow("time-out abc") << "abc"
                                  << "30" << 1000 << 30000u;
    QTest::newRow("time-out 10") << "10"
                                 << "30" << 15 << 30000u;
    QTest::newRow("time-out 15") << "15"
                                 << "30" << 15 << 30000u;
    QTest::newRow("time-out 5000") << "5000"
                                   << "30" << 5000 << 30000u;
    QTest::newRow("time-out 6000") << "6000"
                                   << "30" << 5000 << 30000u;
    QTest::newRow("time-out -1") << "-1"
                                 << "30" << 15 << 30000u;
    QTest::newRow("time-out 0x64") << "0x64"
                                   << "30" << 100 << 30000u;
    QTest::newRow("time-out $64") << "$64"
                                  << "30" << 100 << 30000u;
    QTest::newRow("time-out 45 and a blank") << "45 "
                                             << "30" << 1000 << 30000u;
    QTest::newRow("time-out eleven nines") << "99999999999"
                                           << "30" << 1000 << 30000u;
    QTest::newRow("time-out five nines") << "99999"
                                         << "30" << 5000 << 30000u;
    QTest::newRow("time-out not ASCII") << QString::fromUtf8("4\u0665") << "30" << 1000 << 30000u;
    QTest::newRow("refresh empty") << "3000"
                                   << "" << 3000 << 30000u;
    QTest::newRow("refresh 0") << "3000"
                               << "0" << 3000 << 5000u;
    QTest::newRow("refresh 1") << "3000"
                               << "1" << 3000 << 5000u;
    QTest::newRow("refresh 600") << "3000"
                                 << "600" << 3000 << 600000u;
    QTest::newRow("refresh 1000") << "3000"
                                  << "1000" << 3000 << 600000u;
    QTest::newRow("refresh x3C") << "3000"
                                 << "x3C" << 3000 << 60000u;
    QTest::newRow("refresh -5") << "3000"
                                << "-5" << 3000 << 5000u;
  }
  void okAppliesFieldTexts() {
    QFETCH(QString, timeoutText);
    QFETCH(QString, refreshText);
    QFETCH(int, timeout);
    QFETCH(uint, interval);
    fx_->Start();
    OpenOptions();
    Type(frmOptions->tedit, timeoutText);
    Type(frmOptions->redit, refreshText);
    QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
    QCOMPARE(Timeout, timeout);
    QCOMPARE(frmMain->Timer.Interval(), interval);
    QVERIFY(!frmOptions->isVisible());
  }

  // A new interval counts from OK; the same one leaves the next tick where it was.
  void timerRestartsOnlyWhenIntervalChanges() {
    fx_->Write("options.ini", "[Options]\nRefresh=5\n");
    fx_->Start();
    QElapsedTimer sinceStart;  // has run at most as long as the timer
    sinceStart.start();
    QTest::qWait(300);
    OpenOptions();
    QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
    QCOMPARE(frmMain->Timer.Interval(), 5000u);
    const std::int64_t waited = sinceStart.elapsed();
    QVERIFY(frmMain->Timer.RemainingMs() <= 5000 - waited);

    OpenOptions();
    Type(frmOptions->redit, "6");
    QElapsedTimer sinceOk;  // has run at least as long as the new count
    sinceOk.start();
    QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
    QCOMPARE(frmMain->Timer.Interval(), 6000u);
    QVERIFY(frmMain->Timer.RemainingMs() >= 6000 - sinceOk.elapsed());
  }

  void zeroesReadFromFileAreShownThenLimitedByOk() {
    fx_->Write("options.ini", "[Options]\nTimeout=0\nRefresh=0\n");
    fx_->Start();
    QCOMPARE(frmMain->Timer.RemainingMs(), -1);
    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "0");
    QCOMPARE(frmOptions->redit->text(), "0");
    QElapsedTimer sinceOk;
    sinceOk.start();
    QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
    QCOMPARE(Timeout, 15);
    QCOMPARE(frmMain->Timer.Interval(), 5000u);
    QVERIFY(frmMain->Timer.RemainingMs() >= 5000 - sinceOk.elapsed());
  }

  // Cancel and the close box both hide the dialog without applying anything; the next showing
  // displays the values in force again.
  void cancelAppliesNothing_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
  }
  void cancelAppliesNothing() {
    QFETCH(bool, closeBox);
    fx_->Start();
    QTest::qWait(200);
    const std::int64_t due = frmMain->Timer.RemainingMs();
    OpenOptions();
    Type(frmOptions->tedit, "200");
    Type(frmOptions->redit, "7");
    QTest::mouseClick(frmOptions->cb, Qt::LeftButton);
    QTest::mouseClick(frmOptions->pscb, Qt::LeftButton);
    QVERIFY(!frmOptions->cb->isChecked() && !frmOptions->pscb->isChecked());
    if (closeBox)
      QVERIFY(frmOptions->close());
    else
      QTest::mouseClick(frmOptions->Button2, Qt::LeftButton);
    QVERIFY(!frmOptions->isVisible());
    QCOMPARE(Timeout, 3000);
    QCOMPARE(frmMain->Timer.Interval(), 30000u);
    QVERIFY(frmMain->Timer.RemainingMs() <= due);
    QVERIFY(frmMain->AlphaBlend() && PlaySound);

    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "3000");
    QCOMPARE(frmOptions->redit->text(), "30");
    QVERIFY(frmOptions->cb->isChecked() && frmOptions->pscb->isChecked());
  }

  // A second "Options" while the dialog is shown (or iconified) keeps what was typed; Enter in
  // a field and Escape neither apply nor close.
  void editsStayUntilOkOrCancel() {
    fx_->Start();
    OpenOptions();
    Type(frmOptions->tedit, "250");
    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "250");
    frmOptions->setWindowState(Qt::WindowMinimized);
    OpenOptions();
    QVERIFY(!frmOptions->isMinimized());
    QCOMPARE(frmOptions->tedit->text(), "250");
    QTest::keyClick(frmOptions->tedit, Qt::Key_Return);
    QTest::keyClick(frmOptions->redit, Qt::Key_Enter);
    QTest::keyClick(frmOptions->tedit, Qt::Key_Escape);
    QTest::keyClick(frmOptions, Qt::Key_Escape);
    QVERIFY(frmOptions->isVisible());
    QCOMPARE(Timeout, 3000);
  }

  void checkBoxesApplyAtOnceAndAreSaved() {
    fx_->Start();
    QCOMPARE(frmMain->windowOpacity(), TfrmMain::AlphaBlendValue / 255.0);
    OpenOptions();
    QTest::mouseClick(frmOptions->cb, Qt::LeftButton);
    QTest::mouseClick(frmOptions->pscb, Qt::LeftButton);
    QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
    QCOMPARE(frmMain->windowOpacity(), 1.0);
    QVERIFY(!frmMain->AlphaBlend() && !PlaySound);
    QVERIFY(frmMain->close());
    QCOMPARE(fx_->Read("options.ini"),
             "[Options]\nTimeout=3000\nRefresh=30\nTransparent=0\nSound=0\nNotify=1\n");
  }

  // Ending the program while the dialog is shown saves the values in force, not the edits.
  void endWhileShownLosesUnconfirmedEdits() {
    fx_->Start();
    OpenOptions();
    Type(frmOptions->tedit, "100");
    Type(frmOptions->redit, "9");
    QTest::mouseClick(frmOptions->cb, Qt::LeftButton);
    QTimer::singleShot(0, [] { frmMain->close(); });
    QCOMPARE(platform::Application::Run(), 0);
    QCOMPARE(fx_->Read("options.ini"),
             "[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n");
  }

  // OK handled at the pump before a probe sets the time limit of that probe.
  void okDuringPollSetsTimeoutOfNextProbe() {
    LoopbackServer silent(LoopbackServer::Mode::Silent);
    fx_->WriteServerIni(silent.Port(), silent.Port());
    fx_->Start();
    OpenOptions();
    Type(frmOptions->tedit, "20");
    QTimer::singleShot(0, [] { QTest::mouseClick(frmOptions->Button1, Qt::LeftButton); });
    QElapsedTimer clock;
    clock.start();
    frmMain->TimerTimer(nullptr);
    QVERIFY2(clock.elapsed() < 2000, "the first probe waited the old 3000 ms");
    QCOMPARE(Timeout, 20);
    QCOMPARE(frmMain->l_s1->text(), "Offline");
  }

  void formAndControls() {
    fx_->Start();
    TfrmOptions* f = frmOptions;
    QCOMPARE(f->windowTitle(), "Options");
    QVERIFY(f->windowFlags().testFlag(Qt::Tool));
    QVERIFY(f->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QCOMPARE(f->minimumSize(), f->maximumSize());  // not resizable
    QCOMPARE(f->size(), QSize(193, 138));
    QCOMPARE(f->font().pixelSize(), 11);
    QCOMPARE(f->font(), frmMain->font());
    QVERIFY(f->autoFillBackground());
    QCOMPARE(f->backgroundRole(), QPalette::Button);

    struct Control {
      QWidget* w;
      QString caption;
      QRect designed;
    };
    const std::vector<Control> controls = {
        {f->cb, "Transparent Status Window", {8, 8, 161, 17}},
        {f->pscb, "Play Sound when Online", {8, 32, 169, 17}},
        {f->Label1, "Timeout (msec):", {8, 56, 75, 13}},
        {f->Label2, "Refresh (sec):", {104, 56, 66, 13}},
        {f->tedit, "", {8, 72, 81, 21}},
        {f->redit, "", {104, 72, 81, 21}},
        {f->Button1, "OK", {8, 104, 81, 25}},
        {f->Button2, "Cancel", {104, 104, 81, 25}},
    };
    for (const Control& c : controls) {
      const QRect g = c.w->geometry();
      const char* name = qPrintable(c.w->objectName() + c.caption);
      QVERIFY2(g.topLeft() == c.designed.topLeft(), name);
      QVERIFY2(g.width() >= c.designed.width() && g.height() >= c.designed.height(), name);
      // The caption fits: the control is as large as the style says its text needs.
      if (!c.caption.isEmpty()) {
        QCOMPARE(c.w->property("text").toString(), c.caption);
        QVERIFY2(g.width() >= c.w->sizeHint().width(), name);
        QVERIFY2(g.height() >= c.w->fontMetrics().height(), name);
      }
      QVERIFY2(QRect(QPoint(), f->size()).contains(g), name);
      for (const Control& other : controls)
        if (other.w != c.w) QVERIFY2(!g.intersects(other.w->geometry()), name);
    }
    QCOMPARE(f->tedit->maxLength(), std::numeric_limits<int>::max());
    QVERIFY(f->tedit->validator() == nullptr && f->redit->validator() == nullptr);
    QVERIFY(!f->Button1->isDefault() && !f->Button2->isDefault());

    // What screen readers are told: a dialog whose fields are named by their labels and whose
    // check boxes and buttons by their captions.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(f);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), "Options");
    for (const auto& [w, role, name] : {std::tuple<QWidget*, QAccessible::Role, QString>{
                                            f->tedit, QAccessible::EditableText, "Timeout (msec):"},
                                        {f->redit, QAccessible::EditableText, "Refresh (sec):"},
                                        {f->cb, QAccessible::CheckBox, "Transparent Status Window"},
                                        {f->pscb, QAccessible::CheckBox, "Play Sound when Online"},
                                        {f->Button1, QAccessible::Button, "OK"}}) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY(a != nullptr);
      QCOMPARE(a->role(), role);
      QCOMPARE(a->text(QAccessible::Name), name);
    }
  }

  // Tab runs cb, tedit, redit, OK, Cancel, pscb and round again; the first is focused first.
  void tabOrder() {
    fx_->Start();
    OpenOptions();
    QVERIFY(QTest::qWaitForWindowActive(frmOptions));
    const std::vector<QWidget*> order = {
        frmOptions->cb,      frmOptions->tedit, frmOptions->redit, frmOptions->Button1,
        frmOptions->Button2, frmOptions->pscb,  frmOptions->cb};
    QTRY_COMPARE(QApplication::focusWidget(), order[0]);
    for (std::size_t i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
  }

  void centredOnFirstShowThenWhereHidden() {
    fx_->Start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    OpenOptions();
    QCOMPARE(frmOptions->frameGeometry().topLeft(),
             platform::ScreenCenterPosition(screen, frmOptions->frameGeometry().size()));
    frmOptions->move(screen.topLeft() + QPoint(30, 40));
    QTest::mouseClick(frmOptions->Button2, Qt::LeftButton);
    OpenOptions();
    QCOMPARE(frmOptions->pos(), screen.topLeft() + QPoint(30, 40));
  }

  void showPosition_data() {
    QTest::addColumn<QRect>("primary");
    QTest::addColumn<QRect>("other");  // a second screen, or empty
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<QPoint>("last");
    QTest::addColumn<QPoint>("expected");
    const QRect s1(0, 0, 1024, 768), right(1024, 0, 1280, 1024);
    QTest::newRow("first: halves of what is left")
        << s1 << QRect() << QSize(195, 159) << false << QPoint() << QPoint(414, 304);
    QTest::newRow("first: halves rounded down")
        << s1 << QRect() << QSize(196, 160) << false << QPoint() << QPoint(414, 304);
    QTest::newRow("first: larger than the screen")
        << QRect(0, 0, 150, 100) << QRect() << QSize(195, 159) << false << QPoint() << QPoint(0, 0);
    QTest::newRow("first: primary right of another")
        << right << s1 << QSize(195, 159) << false << QPoint() << QPoint(1566, 432);
    QTest::newRow("later: where hidden")
        << s1 << QRect() << QSize(195, 159) << true << QPoint(3, 5) << QPoint(3, 5);
    QTest::newRow("later: partly off the screen")
        << s1 << QRect() << QSize(195, 159) << true << QPoint(-100, 700) << QPoint(-100, 700);
    QTest::newRow("later: on the other screen")
        << s1 << right << QSize(195, 159) << true << QPoint(1500, 800) << QPoint(1500, 800);
    QTest::newRow("later: its screen is gone")
        << s1 << QRect() << QSize(195, 159) << true << QPoint(1500, 800) << QPoint(414, 304);
  }
  void showPosition() {
    QFETCH(QRect, primary);
    QFETCH(QRect, other);
    QFETCH(QSize, outer);
    QFETCH(bool, shownBefore);
    QFETCH(QPoint, last);
    QFETCH(QPoint, expected);
    std::vector<QRect> screens = {primary};
    if (!other.isNull()) screens.push_back(other);
    const std::optional<QPoint> hidden = shownBefore ? std::optional(last) : std::nullopt;
    QCOMPARE(platform::ShowPosition(hidden, outer, primary, screens), expected);
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
};

QTEST_MAIN(OptionsTest)
#include "test_options.moc"
