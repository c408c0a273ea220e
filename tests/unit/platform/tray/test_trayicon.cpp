// The tray icon's rules without a tray (the main form kept in the task bar, iconified where it
// would be hidden) as the tray comes and goes.

#include <QTest>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/application.h"
#include "platform/tray/trayhost.h"
#include "platform/tray/trayicon.h"
#include "support/appfixture.h"

using platform::Application;

class TrayIconTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    fx_->Start();
  }
  void cleanup() { fx_.reset(); }

  // From a main form shown or hidden, with a tray or without: what each step leaves, as
  // "shown", "iconified" or "hidden", and whether the form keeps its task-bar entry.
  void noTrayRules_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("after");
    QTest::newRow("hidden, with a tray") << true << "hide"
                                         << "hidden";
    QTest::newRow("hidden, without one: iconified") << false << "hide"
                                                    << "iconified, in the task bar";
    QTest::newRow("minimised, with a tray: hidden") << true << "minimise"
                                                    << "hidden";
    QTest::newRow("minimised, without one") << false << "minimise"
                                            << "iconified, in the task bar";
    QTest::newRow("the tray goes while it is hidden: iconified") << true << "hide, tray goes"
                                                                 << "iconified, in the task bar";
    QTest::newRow("the tray goes while it is shown") << true << "tray goes"
                                                     << "shown, in the task bar";
    QTest::newRow("a tray comes while it is iconified: hidden") << false << "minimise, tray comes"
                                                                << "hidden";
    QTest::newRow("a tray comes while it is shown") << false << "tray comes"
                                                    << "shown";
    QTest::newRow("shown from the tray") << true << "hide, show"
                                         << "shown";
  }
  void noTrayRules() {
    QFETCH(bool, tray);
    QFETCH(QString, step);
    QFETCH(QString, after);
    platform::TrayIcon& icon = frmMain->cicon;
    icon.TrayWatch().SetAvailableForTesting(tray);
    frmMain->show();
    QTRY_VERIFY(frmMain->isVisible());
    QCOMPARE(icon.TrayAvailable(), tray);
    for (const QString& s : step.split(QStringLiteral(", "))) {
      if (s == "hide") icon.HideMainForm();
      if (s == "show") icon.ShowMainForm();
      if (s == "minimise") frmMain->setWindowState(Qt::WindowMinimized);
      if (s == "tray goes") icon.TrayWatch().SetAvailableForTesting(false);
      if (s == "tray comes") icon.TrayWatch().SetAvailableForTesting(true);
      QTest::qWait(50);  // what is done once the event loop runs again
    }
    const auto state = [] {
      QString text = !frmMain->isVisible()    ? QStringLiteral("hidden")
                     : frmMain->isMinimized() ? QStringLiteral("iconified")
                                              : QStringLiteral("shown");
      if (Application::MainFormKeptInTaskbar()) text += QStringLiteral(", in the task bar");
      return text;
    };
    QTRY_COMPARE(state(), after);
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
};

QTEST_MAIN(TrayIconTest)
#include "test_trayicon.moc"
