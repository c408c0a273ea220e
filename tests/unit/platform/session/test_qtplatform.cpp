// Which Qt platform the program starts with, by the session it finds.

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/session/qtplatform.h"

using platform::SessionEnvironment;

// Checks by tables and by real files how the program picks its Qt platform. The table tests build
// a SessionEnvironment by hand and compare the platform named, the socket path or the message
// about a display that is missing. One test instead changes this process's environment variables
// and puts files, a socket and a plugin in a temporary folder, so that FromProcess has something
// to find. The last step before Qt, turning the choice into command-line arguments, is checked on
// argv arrays made here.
class QtPlatformTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void platformFor_data() {
    QTest::addColumn<QString>("qpa");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("socket");  // WAYLAND_DISPLAY's socket is there
    QTest::addColumn<bool>("plugin");  // Qt's Wayland plugin is installed
    QTest::addColumn<QString>("expected");
    // The values must come in the order of the addColumn calls above. Qt Test checks the type of
    // each value but not its meaning, so two strings swapped here would go unnoticed.
    const auto row = [](const char* name, const char* qpa, const char* wayland, const char* session,
                        const char* display, bool socket, bool plugin, const char* expected) {
      QTest::newRow(name) << qpa << wayland << session << display << socket << plugin << expected;
    };
    // An empty expected value means that no platform is named.
    row("X11 session", "", "", "x11", ":0", false, true, "");
    row("Wayland with XWayland", "", "wayland-0", "wayland", ":1", true, true, "xcb");
    row("session type alone", "", "", "wayland", ":1", false, true, "xcb");
    row("socket alone", "", "wayland-0", "", ":1", true, true, "xcb");
    // Together with the next row, the only case that expects "wayland": a socket, a plugin and no
    // DISPLAY. With DISPLAY ":1" added, as two rows above, the same session gives "xcb".
    row("Wayland without XWayland", "", "wayland-0", "wayland", "", true, true, "wayland");
    row("Wayland without a session type", "", "wayland-0", "", "", true, true, "wayland");
    // Same session as "Wayland with XWayland", which gives "xcb"; only the first value differs,
    // and it alone turns the result to empty.
    row("user's choice stands", "wayland", "wayland-0", "wayland", ":1", true, true, "");
    row("no session at all", "", "", "", "", false, true, "");
    // Qt would start its Wayland platform and abort: xcb, which is found missing before Qt.
    row("session type inherited, no display", "", "", "wayland", "", false, true, "xcb");
    row("WAYLAND_DISPLAY with no socket", "", "wayland-9", "wayland", "", false, true, "xcb");
    row("no qt6-wayland", "", "wayland-0", "wayland", "", true, false, "xcb");
    row("no qt6-wayland, XWayland there", "", "wayland-0", "wayland", ":1", true, false, "xcb");
  }
  void platformFor() {
    QFETCH(QString, qpa);
    QFETCH(QString, wayland);
    QFETCH(QString, session);
    QFETCH(QString, display);
    QFETCH(bool, socket);
    QFETCH(bool, plugin);
    QFETCH(QString, expected);
    // Filled by position: platform choice, Wayland display, session type, X display. The two flags
    // are set by name below, from the row and not from this machine.
    SessionEnvironment env{qpa.toStdString(), wayland.toStdString(), session.toStdString(),
                           display.toStdString()};
    env.waylandSocketFound = socket;
    env.waylandPluginFound = plugin;
    QCOMPARE(QString::fromStdString(platform::QtPlatformFor(env)), expected);
  }

  void waylandSocketPath_data() {
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("path");
    QTest::newRow("a name") << "wayland-0"
                            << "/run/user/1000"
                            << "/run/user/1000/wayland-0";
    QTest::newRow("an absolute path") << "/tmp/w/sock"
                                      << "/run/user/1000"
                                      << "/tmp/w/sock";
    QTest::newRow("absolute, no runtime folder") << "/tmp/w/sock"
                                                 << ""
                                                 << "/tmp/w/sock";
    // A bare name means nothing without the folder it is relative to, so the path is empty rather
    // than "/wayland-0" or a path in the current folder.
    QTest::newRow("a name, no runtime folder") << "wayland-0"
                                               << ""
                                               << "";
    QTest::newRow("not set") << ""
                             << "/run/user/1000"
                             << "";
  }
  void waylandSocketPath() {
    QFETCH(QString, wayland);
    QFETCH(QString, runtimeDir);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(
                 platform::WaylandSocketPath(wayland.toStdString(), runtimeDir.toStdString())),
             path);
  }

  // The socket and the plugin are looked at where they are.
  void environmentIsLookedAt() {
    // Declared before the guards below, so it is destroyed after them: the variables are put back
    // and the socket closed before the folder goes.
    QTemporaryDir dir;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), wayland = qgetenv("WAYLAND_DISPLAY"),
                     plugins = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    // A failed QVERIFY or QCOMPARE returns from the method at once; the guard puts the variables
    // back on that way out too, before another test reads them.
    const auto restore = qScopeGuard([&] {
      qputenv("XDG_RUNTIME_DIR", runtime);
      qputenv("WAYLAND_DISPLAY", wayland);
      qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", plugins);
    });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("WAYLAND_DISPLAY", "w-test");
    QVERIFY(!SessionEnvironment::FromProcess().waylandSocketFound);
    QFile plain(dir.filePath("w-test"));  // a file, no socket
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!SessionEnvironment::FromProcess().waylandSocketFound);
    // bind() fails with EADDRINUSE when anything exists at the path, so the plain file has to go
    // first.
    QVERIFY(plain.remove());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(sock >= 0);
    const auto closeSocket = qScopeGuard([sock] { ::close(sock); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.filePath("w-test"));
    // Strictly less, to leave room for the terminating zero: memcpy copies only the name's bytes,
    // and the zero comes from address{}.
    QVERIFY(static_cast<std::size_t>(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    // bind() alone creates the socket file. Nothing listens on it, so the flag checked next must
    // come from the kind of file, not from a connection that is answered.
    QVERIFY(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
    QVERIFY(SessionEnvironment::FromProcess().waylandSocketFound);

    QVERIFY(QDir(dir.path()).mkdir("platforms"));
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(dir.filePath("platforms")));
    // Taken while the test's plugin folder is still empty, so it shows what is found elsewhere;
    // the last check compares it with Qt's own folder.
    const bool installed = SessionEnvironment::FromProcess().waylandPluginFound;
    // An empty file is enough, since the plugin is looked for and not loaded.
    QFile plugin(dir.filePath("platforms/libqwayland-generic.so"));
    QVERIFY(plugin.open(QIODevice::WriteOnly));
    plugin.close();
    QVERIFY(SessionEnvironment::FromProcess().waylandPluginFound);
    // Qt's own folder as well: on this machine as qt6-wayland is installed or not.
    QCOMPARE(installed, QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                      "/platforms/libqwayland-generic.so"));
  }

  void argumentsNameThePlatformOnce() {
    const SessionEnvironment wayland{"", "wayland-0", "wayland", ":1"};
    // Arrays and not literals, because argv takes char* and a string literal does not convert to
    // that.
    char prog[] = "ombrivo", opt[] = "-platform", name[] = "offscreen";
    char* plain[] = {prog, nullptr};
    platform::QtArguments added(1, plain, wayland);
    // One argument of the caller's plus the two added: 1 + 2 = 3, with the null pointer after them
    // at index 3, as argv requires.
    QCOMPARE(added.argc(), 3);
    QCOMPARE(added.argv()[0], "ombrivo");
    QCOMPARE(added.argv()[1], "-platform");
    QCOMPARE(added.argv()[2], "xcb");
    QCOMPARE(added.argv()[3], nullptr);

    // The user's own platform is kept and nothing is added: still 3 arguments, not 5.
    char* chosen[] = {prog, opt, name, nullptr};
    platform::QtArguments kept(3, chosen, wayland);
    QCOMPARE(kept.argc(), 3);
    QCOMPARE(kept.argv()[2], "offscreen");
    QCOMPARE(kept.Platform(), std::string("offscreen"));
    QCOMPARE(added.Platform(), std::string("xcb"));
  }

  // Only for X11, which Qt takes when nothing else is named; the rest is left to Qt.
  void missingDisplay_data() {
    QTest::addColumn<QString>("named");    // on the command line
    QTest::addColumn<QString>("qpa");      // QT_QPA_PLATFORM
    QTest::addColumn<QString>("wayland");  // WAYLAND_DISPLAY
    QTest::addColumn<bool>("socket");      // its socket is there
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("why");
    const auto row = [](const char* name, const char* named, const char* qpa, const char* wayland,
                        bool socket, const char* display, const char* why) {
      QTest::newRow(name) << named << qpa << wayland << socket << display << why;
    };
    // An empty last value means that nothing is reported missing.
    row("no DISPLAY", "", "", "", false, "", "DISPLAY is not set");
    row("X11 named, no DISPLAY", "xcb", "", "", false, "", "DISPLAY is not set");
    // Display numbers are below 64k on the socket path; nobody serves this one.
    row("nobody at DISPLAY", "", "xcb", "", false, ":65000",
        "cannot connect to the X display \":65000\"");
    row("no DISPLAY, no Wayland socket", "xcb", "", "wayland-9", false, "",
        "DISPLAY is not set, and WAYLAND_DISPLAY \"wayland-9\" names no socket");
    // The only way left for Qt's Wayland platform: the plugin is missing.
    row("no DISPLAY, no Wayland plugin", "xcb", "", "wayland-0", true, "",
        "DISPLAY is not set, and Qt's Wayland platform (qt6-wayland) is not installed");
    // DISPLAY is empty here and in the next two rows as well, but none of these choices is plain
    // "xcb", so no display is asked for.
    row("offscreen named", "offscreen", "", "", false, "", "");
    row("Wayland chosen", "", "wayland", "", false, "", "");
    row("a list for Qt to try", "", "wayland;xcb", "", false, "", "");
  }
  void missingDisplay() {
    QFETCH(QString, named);
    QFETCH(QString, qpa);
    QFETCH(QString, wayland);
    QFETCH(bool, socket);
    QFETCH(QString, display);
    QFETCH(QString, why);
    // The session type is empty in every row, and waylandPluginFound keeps its default, since no
    // column sets it.
    SessionEnvironment env{qpa.toStdString(), wayland.toStdString(), "", display.toStdString()};
    env.waylandSocketFound = socket;
    QCOMPARE(QString::fromStdString(platform::DisplayCheck(named.toStdString(), env).Missing()),
             why);
  }
};

// Starts a QCoreApplication only, which loads no platform plugin, so the tests run without any
// display.
QTEST_GUILESS_MAIN(QtPlatformTest)
#include "test_qtplatform.moc"
