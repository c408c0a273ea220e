// Which Qt platform the program starts with, by the session it finds.

#include <QTest>

#include "platform/qtplatform.h"

using platform::SessionEnvironment;

// Checks three decisions made from the session's environment: which platform to name, how it gets
// into the argument list, and whether an X display is missing. The environment is always handed
// over as a SessionEnvironment built in the test, so the variables of the machine running the
// tests are not what the rows depend on. The two table-driven tests read one row per run from
// their _data slot, matched by column name, while the argument test builds its own argv arrays.
class QtPlatformTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The first four columns fill SessionEnvironment in its field order. An empty `expected` means
  // that no platform is named.
  void platformFor_data() {
    QTest::addColumn<QString>("qpa");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected");
    QTest::newRow("X11 session") << ""
                                 << ""
                                 << "x11"
                                 << ":0"
                                 << "";
    // X is preferred wherever a display is there, even in a Wayland session.
    QTest::newRow("Wayland with XWayland") << ""
                                           << "wayland-0"
                                           << "wayland"
                                           << ":1"
                                           << "xcb";
    // Either sign of Wayland is enough by itself: the session type here, the socket name in the
    // next row.
    QTest::newRow("session type alone") << ""
                                        << ""
                                        << "wayland"
                                        << ":1"
                                        << "xcb";
    QTest::newRow("socket alone") << ""
                                  << "wayland-0"
                                  << ""
                                  << ":1"
                                  << "xcb";
    // With no X display to fall back on, Wayland itself is named.
    QTest::newRow("Wayland without XWayland") << ""
                                              << "wayland-0"
                                              << "wayland"
                                              << ""
                                              << "wayland";
    // Same session as the \"Wayland with XWayland\" row, but a platform already set in the
    // environment suppresses the choice of xcb.
    QTest::newRow("user's choice stands") << "wayland"
                                          << "wayland-0"
                                          << "wayland"
                                          << ":1"
                                          << "";
    QTest::newRow("no session at all") << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "";
  }
  void platformFor() {
    QFETCH(QString, qpa);
    QFETCH(QString, wayland);
    QFETCH(QString, session);
    QFETCH(QString, display);
    QFETCH(QString, expected);
    const SessionEnvironment env{qpa.toStdString(), wayland.toStdString(), session.toStdString(),
                                 display.toStdString()};
    QCOMPARE(QString::fromStdString(platform::QtPlatformFor(env)), expected);
  }

  void argumentsNameThePlatformOnce() {
    // The session for which the table above expects xcb, so an added platform shows up in the
    // arguments.
    const SessionEnvironment wayland{"", "wayland-0", "wayland", ":1"};
    char prog[] = "ombrivo", opt[] = "-platform", name[] = "offscreen";
    // As in main, the array ends in a null pointer that argc does not count.
    char* plain[] = {prog, nullptr};
    platform::QtArguments added(1, plain, wayland);
    QCOMPARE(added.argc(), 3);
    QCOMPARE(added.argv()[0], "ombrivo");
    QCOMPARE(added.argv()[1], "-platform");
    QCOMPARE(added.argv()[2], "xcb");
    // The grown list must keep that ending too, at index argc.
    QCOMPARE(added.argv()[3], nullptr);

    char* chosen[] = {prog, opt, name, nullptr};
    platform::QtArguments kept(3, chosen, wayland);
    // Still three arguments: a -platform already given is kept and no second pair is appended,
    // though this session alone would have led to xcb.
    QCOMPARE(kept.argc(), 3);
    QCOMPARE(kept.argv()[2], "offscreen");
    // Platform() gives the name in effect, whether it came from the command line or was added.
    QCOMPARE(kept.Platform(), std::string("offscreen"));
    QCOMPARE(added.Platform(), std::string("xcb"));
  }

  // Only for X11, which Qt takes when nothing else is named; the rest is left to Qt.
  void missingDisplay_data() {
    QTest::addColumn<QString>("named");  // on the command line
    QTest::addColumn<QString>("qpa");    // QT_QPA_PLATFORM
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("why");
    QTest::newRow("no DISPLAY") << ""
                                << ""
                                << ""
                                << "DISPLAY is not set";
    // A name from the command line counts as well as one from the environment, and an empty `why`
    // in the rows below means nothing is missing.
    QTest::newRow("X11 named, no DISPLAY") << "xcb"
                                           << ""
                                           << ""
                                           << "DISPLAY is not set";
    // Display numbers are below 64k on the socket path; nobody serves this one.
    QTest::newRow("nobody at DISPLAY") << ""
                                       << "xcb"
                                       << ":65000"
                                       << "cannot connect to the X display \":65000\"";
    // DISPLAY is empty here too, but offscreen needs none, so nothing is reported.
    QTest::newRow("offscreen named") << "offscreen"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("Wayland chosen") << ""
                                    << "wayland"
                                    << ""
                                    << "";
    // A list is not taken as X11 even though xcb is in it, since Qt may succeed with another
    // entry.
    QTest::newRow("a list for Qt to try") << ""
                                          << "wayland;xcb"
                                          << ""
                                          << "";
  }
  void missingDisplay() {
    QFETCH(QString, named);
    QFETCH(QString, qpa);
    QFETCH(QString, display);
    QFETCH(QString, why);
    // The Wayland socket and session type stay empty, so only the named platform, `qpa` and
    // `display` can make a difference.
    const SessionEnvironment env{qpa.toStdString(), "", "", display.toStdString()};
    QCOMPARE(QString::fromStdString(platform::DisplayCheck(named.toStdString(), env).Missing()),
             why);
  }
};

// The guiless main creates a QCoreApplication, which loads no platform plugin, so the tests
// themselves run without a display.
QTEST_GUILESS_MAIN(QtPlatformTest)
#include "test_qtplatform.moc"
