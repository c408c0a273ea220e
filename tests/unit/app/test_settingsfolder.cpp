// Where the settings files and the online sound come from, in the two layouts.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include "app/settingsfolder.h"
#include "support/envscope.h"

Q_DECLARE_METATYPE(Layout)

namespace {
QStringList Texts(const std::vector<std::string>& list) {
  QStringList texts;
  for (const auto& s : list) texts << QString::fromStdString(s);
  return texts;
}
}  // namespace

class SettingsFolderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row: the environment, then the settings folder, the folders searched for server.ini
  // and those searched for online.wav, in order.
  void places_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("sound");
    QTest::addColumn<QString>("builtConfigDir");  // the xdg folder of the prefix built for
    const QString cfg = "/home/u/.config/ombrivo/";
    const QString data = "/usr/bin/../share/ombrivo/";
    QTest::newRow("portable: beside the program, whatever the environment")
        << Layout::Portable << "/home/u"
        << "/x"
        << "/y"
        << "/usr/bin/" << QStringList{"/usr/bin/"} << QStringList{"/usr/bin/"} << "/etc/xdg";
    QTest::newRow("installed, nothing set") << Layout::Installed << "/home/u"
                                            << ""
                                            << "" << cfg << QStringList{cfg, "/etc/xdg/ombrivo/"}
                                            << QStringList{cfg, data} << "/etc/xdg";
    QTest::newRow("config home set, with a trailing slash")
        << Layout::Installed << "/home/u"
        << "/c/"
        << ""
        << "/c/ombrivo/" << QStringList{"/c/ombrivo/", "/etc/xdg/ombrivo/"}
        << QStringList{"/c/ombrivo/", data} << "/etc/xdg";
    QTest::newRow("a relative config home is not taken")
        << Layout::Installed << "/home/u"
        << "cfg"
        << "" << cfg << QStringList{cfg, "/etc/xdg/ombrivo/"} << QStringList{cfg, data}
        << "/etc/xdg";
    QTest::newRow("config dirs in order, relative and empty entries left out")
        << Layout::Installed << "/home/u"
        << ""
        << "/a:rel::/b/" << cfg << QStringList{cfg, "/a/ombrivo/", "/b/ombrivo/"}
        << QStringList{cfg, data} << "/etc/xdg";
    QTest::newRow("no home folder: a config folder that does not exist")
        << Layout::Installed << ""
        << ""
        << "/etc/xdg"
        << "/nonexistent/.config/ombrivo/"
        << QStringList{"/nonexistent/.config/ombrivo/", "/etc/xdg/ombrivo/"}
        << QStringList{"/nonexistent/.config/ombrivo/", data} << "/etc/xdg";
    // Built for /usr/local: its example is in /usr/local/etc/xdg, which the default
    // XDG_CONFIG_DIRS does not name; it is searched last, once.
    QTest::newRow("built for another prefix: its folder last")
        << Layout::Installed << "/home/u"
        << ""
        << "" << cfg << QStringList{cfg, "/etc/xdg/ombrivo/", "/usr/local/etc/xdg/ombrivo/"}
        << QStringList{cfg, data} << "/usr/local/etc/xdg";
    QTest::newRow("built for another prefix that the config dirs name already")
        << Layout::Installed << "/home/u"
        << ""
        << "/usr/local/etc/xdg/:/etc/xdg" << cfg
        << QStringList{cfg, "/usr/local/etc/xdg/ombrivo/", "/etc/xdg/ombrivo/"}
        << QStringList{cfg, data} << "/usr/local/etc/xdg";
    QTest::newRow("built for another prefix, with config dirs of the session's own")
        << Layout::Installed << "/home/u"
        << ""
        << "/a" << cfg << QStringList{cfg, "/a/ombrivo/", "/usr/local/etc/xdg/ombrivo/"}
        << QStringList{cfg, data} << "/usr/local/etc/xdg";
    QTest::newRow("portable: no built-in folder")
        << Layout::Portable << "/home/u"
        << ""
        << ""
        << "/usr/bin/" << QStringList{"/usr/bin/"} << QStringList{"/usr/bin/"}
        << "/usr/local/etc/xdg";
  }

  void places() {
    QFETCH(Layout, layout);
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(QString, configDirs);
    SettingsEnvironment env;
    env.executable = "/usr/bin/ombrivo";
    env.home = home.toStdString();
    env.configHome = configHome.toStdString();
    env.configDirs = configDirs.toStdString();
    QFETCH(QString, builtConfigDir);
    env.builtConfigDir = builtConfigDir.toStdString();
    const SettingsPlaces places = PlacesOf(layout, env);
    QTEST(QString::fromStdString(places.folder), "folder");
    QTEST(Texts(places.serverFolders), "server");
    QTEST(Texts(places.soundFolders), "sound");
  }

  // The home folder from $HOME when it is an absolute path; a relative or empty one is no home
  // (the settings would follow the working folder): the account's home instead.
  void homeFromProcess_data() {
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("taken");
    QTest::newRow("absolute") << QByteArray("/srv/players/ann") << true;
    QTest::newRow("relative") << QByteArray("players/ann") << false;
    QTest::newRow("dot") << QByteArray(".") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void homeFromProcess() {
    QFETCH(QByteArray, home);
    QFETCH(bool, taken);
    const passwd* account = ::getpwuid(::getuid());
    QVERIFY(account != nullptr && account->pw_dir != nullptr);
    const EnvScope scope("HOME", home);
    QCOMPARE(QByteArray::fromStdString(SettingsEnvironment::FromProcess().home),
             taken ? home : QByteArray(account->pw_dir));
  }

  // The first folder that holds the file wins; a folder of that name is no file; with none,
  // the first folder's path, where a missing file is reported.
  void findFirst() {
    QTemporaryDir root;
    const QString base = root.path() + "/";
    for (const char* name : {"home", "etc1", "etc2"}) QDir(base).mkpath(name);
    const auto touch = [&](const QString& path) {
      QFile f(base + path);
      QVERIFY(f.open(QIODevice::WriteOnly));
    };
    const std::vector<std::string> folders = {(base + "home/").toStdString(),
                                              (base + "etc1/").toStdString(),
                                              (base + "etc2/").toStdString()};
    const auto find = [&] {
      return QString::fromStdString(FindSettingsFile(folders, "server.ini")).mid(base.size());
    };
    QCOMPARE(find(), "home/server.ini");
    QDir(base).mkpath("etc1/server.ini");
    touch("etc2/server.ini");
    QCOMPARE(find(), "etc2/server.ini");
    touch("home/server.ini");
    QCOMPARE(find(), "home/server.ini");
  }
};

QTEST_GUILESS_MAIN(SettingsFolderTest)
#include "test_settingsfolder.moc"
