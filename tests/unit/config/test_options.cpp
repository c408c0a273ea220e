// The options dialog: what it shows, what OK applies (to the values in force and to the autostart
// folder), Cancel, its keys, its layout and its placement.

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include <fstream>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/autostart.h"
#include "config/frmoptions.h"
#include "platform/files/files.h"
#include "platform/session/autostart.h"
#include "platform/x11/formplacement.h"
#include "support/appfixture.h"
#include "support/envscope.h"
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

void Ok() {
  QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
}

// The entries in the autostart folder, by name.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class OptionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    // The autostart folder is the test's own.
    config_ = std::make_unique<QTemporaryDir>();
    configHome_ = std::make_unique<EnvScope>("XDG_CONFIG_HOME", config_->path().toUtf8());
    autostart_ = config_->path() + "/autostart";
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    fx_->WriteServerIni(server_->Port(), server_->Port());
  }
  void cleanup() {
    fx_.reset();
    server_.reset();
    configHome_.reset();
    config_.reset();
  }

  void showsTheValuesInForce() {
    fx_->Write("options.ini",
               "[Options]\nTimeout=-7\nRefresh=45\nTransparent=0\nSound=1\nNotify=0\n");
    fx_->Start();
    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "-7");
    QCOMPARE(frmOptions->redit->text(), "45");
    QVERIFY(!frmOptions->cb->isChecked());
    QVERIFY(frmOptions->pscb->isChecked());
    QVERIFY(!frmOptions->nscb->isChecked());
    QVERIFY(!frmOptions->ascb->isChecked());  // nothing in the autostart folder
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
    for (QCheckBox* box : {frmOptions->cb, frmOptions->pscb, frmOptions->nscb, frmOptions->ascb})
      QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!frmOptions->cb->isChecked() && !frmOptions->pscb->isChecked() &&
            !frmOptions->nscb->isChecked() && frmOptions->ascb->isChecked());
    if (closeBox)
      QVERIFY(frmOptions->close());
    else
      QTest::mouseClick(frmOptions->Button2, Qt::LeftButton);
    QVERIFY(!frmOptions->isVisible());
    QCOMPARE(Timeout, 3000);
    QCOMPARE(frmMain->Timer.Interval(), 30000u);
    QVERIFY(frmMain->Timer.RemainingMs() <= due);
    QVERIFY(frmMain->AlphaBlend() && PlaySound && NotifyOnline);
    QVERIFY(!QDir(autostart_).exists());

    OpenOptions();
    QCOMPARE(frmOptions->tedit->text(), "3000");
    QCOMPARE(frmOptions->redit->text(), "30");
    QVERIFY(frmOptions->cb->isChecked() && frmOptions->pscb->isChecked() &&
            frmOptions->nscb->isChecked() && !frmOptions->ascb->isChecked());
  }

  // A second "Options" while the dialog is shown (or iconified) keeps what was typed.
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
    QVERIFY(frmOptions->isVisible());
    QCOMPARE(Timeout, 3000);
  }

  // Enter is OK from every control but a focused button, which takes it itself; Escape is
  // Cancel from every control. (The desktop test presses them through X.)
  void enterAndEscape_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("applied");
    for (const char* c : {"cb", "pscb", "nscb", "ascb", "tedit", "redit", "OK"}) {
      QTest::addRow("Enter in %s", c) << c << int(Qt::Key_Return) << true;
      QTest::addRow("keypad Enter in %s", c) << c << int(Qt::Key_Enter) << true;
    }
    QTest::addRow("Enter on Cancel") << "Cancel" << int(Qt::Key_Return) << false;
    for (const char* c : {"cb", "ascb", "tedit", "redit", "OK", "Cancel"})
      QTest::addRow("Escape in %s", c) << c << int(Qt::Key_Escape) << false;
  }
  void enterAndEscape() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, applied);
    fx_->Start();
    OpenOptions();
    QVERIFY(QTest::qWaitForWindowActive(frmOptions));
    Type(frmOptions->tedit, "250");
    const std::map<QString, QWidget*> controls = {
        {"cb", frmOptions->cb},      {"pscb", frmOptions->pscb},     {"nscb", frmOptions->nscb},
        {"ascb", frmOptions->ascb},  {"tedit", frmOptions->tedit},   {"redit", frmOptions->redit},
        {"OK", frmOptions->Button1}, {"Cancel", frmOptions->Button2}};
    QWidget* w = controls.at(control);
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_VERIFY(!frmOptions->isVisible());
    QCOMPARE(Timeout, applied ? 250 : 3000);
    QVERIFY(fx_->boxes.empty());
  }

  void checkBoxesApplyAtOnceAndAreSaved() {
    fx_->Start();
    QCOMPARE(frmMain->windowOpacity(), TfrmMain::AlphaBlendValue / 255.0);
    OpenOptions();
    QTest::mouseClick(frmOptions->cb, Qt::LeftButton);
    QTest::mouseClick(frmOptions->pscb, Qt::LeftButton);
    QTest::mouseClick(frmOptions->nscb, Qt::LeftButton);
    Ok();
    QCOMPARE(frmMain->windowOpacity(), 1.0);
    QVERIFY(!frmMain->AlphaBlend() && !PlaySound && !NotifyOnline);
    QVERIFY(frmMain->close());
    QCOMPARE(fx_->Read("options.ini"),
             "[Options]\nTimeout=3000\nRefresh=30\nTransparent=0\nSound=0\nNotify=0\n");
    QVERIFY(!QDir(autostart_).exists());  // "Start at Log-in" is not in options.ini
  }

  // "Start at Log-in": OK writes this folder's entry, or removes it; the box shows whether it is
  // there. Two folders have entries of their own: each ticked and unticked in turn leaves the
  // other's alone. One folder's path has a blank and a "%", the other's a quote.
  void startAtLogIn() {
    QTemporaryDir parent;
    const std::string folders[] = {parent.path().toStdString() + "/my games 50%/",
                                   parent.path().toStdString() + "/it's \"here\"/"};
    QStringList names;
    for (const std::string& folder : folders) {
      QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
      names << QString::fromStdString(AutostartEntryName(Layout::Portable, folder));
    }
    QVERIFY(names[0] != names[1]);
    QVERIFY(QRegularExpression("^ombrivo-[0-9a-f]{16}\\.desktop$").match(names[0]).hasMatch());
    // Set to `on` in the dialog of the copy with that folder; what the box showed before.
    auto set = [&](int which, bool on) {
      fx_.reset();
      fx_ = std::make_unique<testsupport::ProgramFixture>(folders[which]);
      fx_->WriteServerIni(server_->Port(), server_->Port());
      fx_->Start();
      OpenOptions();
      const bool shown = frmOptions->ascb->isChecked();
      frmOptions->ascb->setChecked(on);
      Ok();
      return shown;
    };
    QVERIFY(!set(0, true));
    QCOMPARE(Entries(autostart_), QStringList{names[0]});
    QVERIFY(!set(1, true));
    QStringList both = names;
    both.sort();
    QCOMPARE(Entries(autostart_), both);
    QVERIFY(set(0, false));
    QCOMPARE(Entries(autostart_), QStringList{names[1]});
    QVERIFY(set(1, true));  // ticked and OK again: left as it is
    QCOMPARE(Entries(autostart_), QStringList{names[1]});
    QVERIFY(set(1, false));
    QVERIFY(Entries(autostart_).isEmpty());
    QVERIFY(!set(0, false));
    QVERIFY(fx_->boxes.empty());
  }

  // The entry starts this program in this folder; the launchers' reading of Exec is the desktop
  // test's (GLib's own launcher starts it there).
  void entryText_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec");  // its string escapes undone
    QTest::newRow("installed") << int(Layout::Installed) << "/home/u/.config/ombrivo/"
                               << "Ombrivo"
                               << "\"/usr/bin/ombrivo\"";
    QTest::newRow("portable, a blank and a %") << int(Layout::Portable) << "/home/u/my games 50%/"
                                               << "Ombrivo (/home/u/my games 50%)"
                                               << "/usr/bin/env \"/home/u/my games 50%%/ombrivo\"";
    QTest::newRow("portable, a quote and a backslash")
        << int(Layout::Portable) << "/home/u/a\"b\\c/"
        << "Ombrivo (/home/u/a\"b\\c)"
        << "\"/home/u/a\\\"b\\\\c/ombrivo\"";
  }
  void entryText() {
    QFETCH(int, layout);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, exec);
    const std::string dir = folder.toStdString();
    const std::string program =
        layout == int(Layout::Installed) ? "/usr/bin/ombrivo" : dir + "ombrivo";
    const std::string text = AutostartEntryText(Layout(layout), program, dir);
    auto value = [&text](const char* key) {
      return QString::fromStdString(platform::DesktopEntryValue(text, key).value_or("-"));
    };
    QVERIFY(text.rfind("[Desktop Entry]\n", 0) == 0);
    QCOMPARE(value("Type"), "Application");
    QCOMPARE(value("Name"), name);
    QCOMPARE(value("Exec"), exec);  // already unescaped as a string: one level of backslashes
    QCOMPARE(value("TryExec"), QString::fromStdString(program));
    QCOMPARE(value("Path"), layout == int(Layout::Installed) ? "-" : folder);
    // The portable folder's icon is named only where it is (not in these made-up folders).
    QCOMPARE(value("Icon"), layout == int(Layout::Installed) ? "ombrivo" : "-");
  }

  // An autostart folder that cannot take the entry: a box says why, and nothing else is applied;
  // the dialog stays open with what was typed.
  void unwritableAutostartFolder() {
    std::ofstream(autostart_.toStdString()) << "not a folder";
    fx_->Start();
    OpenOptions();
    Type(frmOptions->tedit, "250");
    QTest::mouseClick(frmOptions->nscb, Qt::LeftButton);
    frmOptions->ascb->setChecked(true);
    Ok();
    QCOMPARE(fx_->boxes.size(), size_t{1});
    QCOMPARE(fx_->boxes[0].text,
             "Ombrivo cannot be set to start at log-in: cannot write " + autostart_ + "/" +
                 QString::fromStdString(AutostartEntryName(Layout::Portable, fx_->Path(""))) +
                 ": Not a directory.");
    QVERIFY(fx_->boxes[0].icon == platform::MessageIcon::Error);
    QVERIFY(frmOptions->isVisible());
    QCOMPARE(frmOptions->tedit->text(), "250");
    QCOMPARE(Timeout, 3000);
    QVERIFY(NotifyOnline);
  }

  // The entries already there: one switched off (Hidden=true) does not count and is written
  // anew; the ombrivo.desktop that the portable folder's install-autostart wrote for this very
  // program counts and is removed with it; another program's ombrivo.desktop stays.
  void entriesAlreadyThere() {
    const QString own = autostart_ + "/" +
                        QString::fromStdString(AutostartEntryName(Layout::Portable, fx_->Path("")));
    const QString legacy = autostart_ + "/ombrivo.desktop";
    QVERIFY(QDir().mkpath(autostart_));
    const std::string program = platform::ExecutablePath();
    std::ofstream(own.toStdString()) << "[Desktop Entry]\nExec=x\nHidden=true\n";
    std::ofstream(legacy.toStdString()) << "[Desktop Entry]\nExec=ombrivo\nTryExec=ombrivo\n";
    fx_->Start();
    OpenOptions();
    QVERIFY(!frmOptions->ascb->isChecked());
    frmOptions->ascb->setChecked(true);
    Ok();
    const auto written = platform::ReadTextFile(own.toStdString());
    QVERIFY(written && platform::AutostartEnabled(*written));
    QCOMPARE(platform::DesktopEntryValue(*written, "TryExec"), program);

    std::ofstream(own.toStdString(), std::ios::trunc).close();
    QFile::remove(own);
    std::ofstream(legacy.toStdString())
        << "[Desktop Entry]\nExec=\"" << program << "\"\nTryExec=" << program << "\n";
    OpenOptions();
    QVERIFY(frmOptions->ascb->isChecked());
    frmOptions->ascb->setChecked(false);
    Ok();
    QVERIFY(Entries(autostart_).isEmpty());
    QVERIFY(fx_->boxes.empty());
  }

  // The sound off at start-up is opened when OK turns it on, once; a failure then is shown in
  // one box (with how to stop it when the sound system is missing), and the sound due later
  // says nothing more. A sound file that was not there at start-up is not opened.
  void turningSoundOnOpensIt_data() {
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("failure");  // of the device; empty: none
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("opens") << true << QString() << QStringList{"open", "play"} << QStringList();
    QTest::newRow("no sound system")
        << true << "Could not setup connection to PulseAudio" << QStringList()
        << QStringList{
               "Could not setup connection to PulseAudio.\nTo stop this message, untick "
               "\"Play Sound when Online\" in Options."};
    QTest::newRow("no file at start-up")
        << false << QString() << QStringList() << QStringList{"No MCI device open."};
  }
  void turningSoundOnOpensIt() {
    QFETCH(bool, file);
    QFETCH(QString, failure);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Write("options.ini", "[Options]\nSound=0\n");
    if (file) fx_->Write("online.wav", "RIFF");
    fx_->sound->openError = failure.toStdString();
    fx_->sound->openErrorOfDevice = true;
    fx_->Start();
    QVERIFY(fx_->sound->calls.empty());
    if (!file) fx_->Write("online.wav", "RIFF");  // appears after start-up
    auto setSound = [](bool on) {
      OpenOptions();
      if (frmOptions->pscb->isChecked() != on) QTest::mouseClick(frmOptions->pscb, Qt::LeftButton);
      QTest::mouseClick(frmOptions->Button1, Qt::LeftButton);
      QCOMPARE(PlaySound, on);
    };
    setSound(true);
    setSound(true);  // on already: nothing more
    FirstRun = false;
    // Endpoint 1 comes online: the sound is due.
    platform::Application::Guard([] { frmMain->TimerTimer(nullptr); });
    QStringList seen;
    for (const auto& c : fx_->sound->calls) seen << QString::fromStdString(c.substr(0, 4));
    QCOMPARE(seen, calls);
    QStringList shown;
    for (const auto& b : fx_->boxes) shown << b.text;
    QCOMPARE(shown, boxes);
    if (!failure.isEmpty()) {  // turned off and on again: tried again
      setSound(false);
      setSound(true);
      QCOMPARE(fx_->boxes.size(), size_t{2});
    }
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
    QCOMPARE(f->size(), QSize(193, 186));          // grown by the two rows of check boxes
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
        {f->nscb, "Notify when Online", {8, 56, 169, 17}},
        {f->ascb, "Start at Log-in", {8, 80, 169, 17}},
        {f->Label1, "Timeout (msec):", {8, 104, 75, 13}},
        {f->Label2, "Refresh (sec):", {104, 104, 66, 13}},
        {f->tedit, "", {8, 120, 81, 21}},
        {f->redit, "", {104, 120, 81, 21}},
        {f->Button1, "OK", {8, 152, 81, 25}},
        {f->Button2, "Cancel", {104, 152, 81, 25}},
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
    QVERIFY(f->Button1->isDefault() && !f->Button2->isDefault());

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
                                        {f->nscb, QAccessible::CheckBox, "Notify when Online"},
                                        {f->ascb, QAccessible::CheckBox, "Start at Log-in"},
                                        {f->Button1, QAccessible::Button, "OK"}}) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY(a != nullptr);
      QCOMPARE(a->role(), role);
      QCOMPARE(a->text(QAccessible::Name), name);
    }
  }

  // Tab runs from top to bottom and round again; each time the dialog opens, the first control
  // has the focus, drawn with its mark (the style's keyboard-focus state).
  void tabOrderAndFirstFocus() {
    fx_->Start();
    const std::vector<QWidget*> order = {
        frmOptions->cb,      frmOptions->pscb,    frmOptions->nscb,
        frmOptions->ascb,    frmOptions->tedit,   frmOptions->redit,
        frmOptions->Button1, frmOptions->Button2, frmOptions->cb};
    for (int opening = 0; opening < 2; ++opening) {
      OpenOptions();
      QVERIFY(QTest::qWaitForWindowActive(frmOptions));
      QTRY_COMPARE(QApplication::focusWidget(), order[0]);
      QStyleOptionButton option;
      option.initFrom(frmOptions->cb);
      QVERIFY(option.state.testFlag(QStyle::State_HasFocus));
      QVERIFY(option.state.testFlag(QStyle::State_KeyboardFocusChange));
      for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
      }
      QTest::keyClick(frmOptions->redit, Qt::Key_Tab);  // the focus left elsewhere
      QTest::mouseClick(frmOptions->Button2, Qt::LeftButton);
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
  std::unique_ptr<QTemporaryDir> config_;
  std::unique_ptr<EnvScope> configHome_;
  QString autostart_;  // the autostart folder
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
};

QTEST_MAIN(OptionsTest)
#include "test_options.moc"
