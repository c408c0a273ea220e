// The tray icon's rules without a tray (the main form kept in the task bar, iconified where it
// would be hidden) as the tray comes and goes, and the pictures a host that scales the largest
// one is offered.

#include <QTest>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/application.h"
#include "platform/tray/trayhost.h"
#include "platform/tray/trayicon.h"
#include "support/appfixture.h"
#include "ui/imagelist.h"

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

  // Up to the smallest picture at least that large, each as drawn.
  void picturesUpTo_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("16") << 16 << QList<int>{16};
    QTest::newRow("xfce4-panel's 22") << 22 << QList<int>{16, 22};
    QTest::newRow("between two") << 23 << QList<int>{16, 22, 24};
    QTest::newRow("22 at a scale of 2") << 44 << QList<int>{16, 22, 24, 32, 48};
    QTest::newRow("above all: all") << 200 << QList<int>{16, 22, 24, 32, 48, 64};
  }
  void picturesUpTo() {
    QFETCH(int, size);
    QFETCH(QList<int>, sizes);
    const QIcon online = frmMain->ImageList.Icon(kImgOnline);
    const QIcon fewer = platform::PicturesUpTo(online, size);
    QList<int> offered;
    for (const QSize& s : fewer.availableSizes()) offered << s.width();
    QCOMPARE(offered, sizes);
    for (int n : sizes)
      QCOMPARE(fewer.pixmap(QSize(n, n), 1.0).toImage(),
               ReadPicture(QStringLiteral(":/images/online-%1.xpm").arg(n)).toImage());
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
};

QTEST_MAIN(TrayIconTest)
#include "test_trayicon.moc"
