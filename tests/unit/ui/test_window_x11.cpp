// The status window on a real X server with a window manager (run by tests/e2e/in_desktop.sh):
// its task-bar entry around the first activation and across hide and show, and the
// transparency switch on a visible window, as other X clients see them.

#include <QProcess>
#include <QTest>

#include "app/frmmain.h"
#include "app/globals.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

#include <QSystemTrayIcon>

using testsupport::LoopbackServer;

namespace {

// What xprop reports of a property of the window, after the "=" (empty when it is not set).
QString Property(QWidget* w, const char* name) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(w->winId()), QString::fromLatin1(name)});
  if (!xprop.waitForFinished(10000)) return QStringLiteral("(xprop did not answer)");
  const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
  const qsizetype eq = out.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : out.mid(eq + 1).trimmed();
}

// The map state as xwininfo reports it: "IsViewable", "IsUnMapped"...
QString MapState(QWidget* w) {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
  if (!xwininfo.waitForFinished(10000)) return QStringLiteral("(xwininfo did not answer)");
  const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
  const qsizetype at = out.indexOf(QStringLiteral("Map State: "));
  return at < 0 ? QString() : out.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString WmState(QWidget* w) {
  return Property(w, "_NET_WM_STATE");
}

bool OutOfTaskbarAndOnTop(QWidget* w) {
  const QString state = WmState(w);
  return state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
         state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

}  // namespace

class WindowX11Test : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run this under tests/e2e/in_desktop.sh");
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
  }
  void cleanup() {
    fx_.reset();
    server_.reset();
  }

  // The entry is there from the first show until the first activation, and gone from then
  // on, also after the window has been hidden and shown again.
  void taskbarEntryUntilFirstActivation() {
    QString stateAtActivation = QStringLiteral("(never activated)");
    const auto activate = frmMain->OnActivate;
    frmMain->OnActivate = [&] {
      if (FirstRun) stateAtActivation = WmState(frmMain);
      activate();
    };
    frmMain->show();
    frmMain->raise();
    frmMain->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!FirstRun, 10000);
    QVERIFY2(!stateAtActivation.contains(QStringLiteral("SKIP_TASKBAR")),
             qPrintable(stateAtActivation));
    QTRY_VERIFY2_WITH_TIMEOUT(OutOfTaskbarAndOnTop(frmMain), qPrintable(WmState(frmMain)), 10000);

    const QPoint place = frmMain->pos();
    frmMain->cicon.HideMainForm();
    QTRY_COMPARE_WITH_TIMEOUT(MapState(frmMain), QStringLiteral("IsUnMapped"), 10000);
    QVERIFY(frmMain->cicon.Native()->isVisible());
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    QTRY_VERIFY2_WITH_TIMEOUT(OutOfTaskbarAndOnTop(frmMain), qPrintable(WmState(frmMain)), 10000);
    QCOMPARE(frmMain->pos(), place);
  }

  // The switch changes a visible window at once: opacity 220 of 255, or fully opaque.
  void transparencySwitchOnVisibleWindow() {
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    QTRY_COMPARE(Property(frmMain, "_NET_WM_WINDOW_OPACITY"), QStringLiteral("3705461980"));
    frmMain->SetAlphaBlend(false);
    const QStringList opaque{QString(), QStringLiteral("4294967295")};  // none, or full
    QTRY_VERIFY2(opaque.contains(Property(frmMain, "_NET_WM_WINDOW_OPACITY")),
                 qPrintable(Property(frmMain, "_NET_WM_WINDOW_OPACITY")));
    frmMain->SetAlphaBlend(true);
    QTRY_COMPARE(Property(frmMain, "_NET_WM_WINDOW_OPACITY"), QStringLiteral("3705461980"));
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
};

QTEST_MAIN(WindowX11Test)
#include "test_window_x11.moc"
