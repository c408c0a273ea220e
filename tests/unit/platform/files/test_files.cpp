// Finding a file of the program's folder by name as Windows does, ignoring letter case.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/files/files.h"

class TestFiles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row: the folder's entries ("name/" a folder, "name@" a link to "target.ini", "name!"
  // a link to nothing), the name looked for, and the name found.
  void findFile_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    const auto row = [](const char* title, QStringList entries, const char* name,
                        const char* found) { QTest::newRow(title) << entries << name << found; };
    row("exact name", {"server.ini", "Server.ini"}, "server.ini", "server.ini");
    row("first letter upper", {"Server.ini", "other.ini"}, "server.ini", "Server.ini");
    row("all upper", {"SERVER.INI"}, "server.ini", "SERVER.INI");
    row("the sound", {"Online.WAV"}, "online.wav", "Online.WAV");
    row("two matches: the exact name stands", {"Server.ini", "SERVER.INI"}, "server.ini",
        "server.ini");
    row("nothing of that name", {"server.ini.bak", "server.in", "xserver.ini"}, "server.ini",
        "server.ini");
    row("a folder does not match", {"Server.ini/"}, "server.ini", "server.ini");
    row("a folder beside the one file", {"SERVER.INI/", "Server.ini"}, "server.ini", "Server.ini");
    row("a folder of the exact name stands", {"server.ini/", "Server.ini"}, "server.ini",
        "server.ini");
    row("a link to a file matches", {"target.ini", "Options.ini@"}, "options.ini", "Options.ini");
    row("a link to nothing of the exact name stands", {"options.ini!", "Options.ini"},
        "options.ini", "options.ini");
    row("a link to nothing does not match", {"Options.ini!"}, "options.ini", "options.ini");
    // The fold's ends: A and Z, a and z fold; the signs beside them do not.
    row("the alphabet's ends", {"AZaz.INI"}, "azAZ.ini", "AZaz.INI");
    row("the sign before A is not the one before a", {"@x.ini"}, "`x.ini", "`x.ini");
    row("the sign after Z is not the one after z", {"x[.ini"}, "x{.ini", "x{.ini");
    // Only ASCII letters fold: U+017F (long s) is no "s".
    row("no folding beyond ASCII", {"\u017Ferver.ini"}, "server.ini", "server.ini");
  }
  void findFile() {
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (const QString& e : entries) {
      const QString path =
          folder + "/" + e.chopped(e.endsWith('/') || e.endsWith('@') || e.endsWith('!') ? 1 : 0);
      if (e.endsWith('/')) {
        QVERIFY(QDir().mkdir(path));
      } else if (e.endsWith('@')) {
        QVERIFY(QFile::link("target.ini", path));
      } else if (e.endsWith('!')) {
        QVERIFY(QFile::link("nowhere.ini", path));
      } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
      }
    }
    const std::string want = QFile::encodeName(folder + "/" + found).toStdString();
    const std::string bare = QFile::encodeName(name).toStdString();
    const std::string withSlash = QFile::encodeName(folder + "/").toStdString();
    QCOMPARE(platform::FindFile(withSlash, bare), want);
    QCOMPARE(platform::FindFile(QFile::encodeName(folder).toStdString(), bare), want);
  }

  void folderThatCannotBeRead() {
    QCOMPARE(platform::FindFile("/nonexistent/folder/", "server.ini"),
             std::string("/nonexistent/folder/server.ini"));
  }
};

QTEST_APPLESS_MAIN(TestFiles)
#include "test_files.moc"
