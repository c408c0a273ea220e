// The autostart folder's entries: where the folder is, the desktop entry rules their values are
// written and read by, and writing and removing an entry on disk.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/errors.h"
#include "platform/session/autostart.h"

namespace {

// Gives the UTF-8 bytes of a QString. The test tables hold QString columns, while the functions
// under test take std::string.
std::string Q(const QString& s) {
  return s.toStdString();
}

}  // namespace

// Qt Test runs each slot once for every row that the slot of the same name ending in "_data" has
// added, and QFETCH finds a column by its name and type, so a renamed column must change in both.
// The slots share no state: those that touch the disk work in a QTemporaryDir of their own.
class AutostartTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void folder_data() {
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");
    QTest::newRow("unset") << ""
                           << "/home/u"
                           << "/home/u/.config/autostart/";
    QTest::newRow("absolute") << "/x/conf"
                              << "/home/u"
                              << "/x/conf/autostart/";
    QTest::newRow("absolute, with its slash") << "/x/conf/"
                                              << "/home/u"
                                              << "/x/conf/autostart/";
    // A relative configHome is dropped in favour of the home folder. The home path ends in a slash
    // here, which must not be doubled: "/home/u/" gives "/home/u/.config/autostart/".
    QTest::newRow("relative: not taken") << "conf"
                                         << "/home/u/"
                                         << "/home/u/.config/autostart/";
  }
  void folder() {
    QFETCH(QString, configHome);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    QCOMPARE(platform::AutostartFolder(Q(configHome), Q(home)), Q(folder));
  }

  // Exec's program: quoted as the desktop entry rules say, then escaped as a string value; a
  // launcher undoes the string escapes, then "%%", then the quoting (as GLib's does). The
  // desktop tests start such entries with GLib's launcher.
  void execProgram_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/ombrivo/ombrivo"
                           << "\"/opt/ombrivo/ombrivo\"";
    QTest::newRow("a blank") << "/home/u/my games/ombrivo"
                             << "\"/home/u/my games/ombrivo\"";
    // "%" begins a field code in Exec, so a literal one is doubled. Such a path also becomes an
    // argument of env instead of being the program itself.
    QTest::newRow("a percent sign, run by env") << "/home/u/50%/ombrivo"
                                                << "/usr/bin/env \"/home/u/50%%/ombrivo\"";
    // Two layers add up. Quoting puts one backslash before the double quote, the backtick and the
    // dollar sign; the string escape then doubles it, so the file holds two before each, written
    // as four in this literal. The single quote needs none.
    QTest::newRow("quotes, backtick, dollar") << "/a\"b`c$d'e/ombrivo"
                                              << "\"/a\\\\\"b\\\\`c\\\\$d'e/ombrivo\"";
    // One backslash becomes two by quoting and four by the string escape, hence eight in the
    // literal.
    QTest::newRow("a backslash") << "/a\\b/ombrivo"
                                 << "\"/a\\\\\\\\b/ombrivo\"";
    // Quoting leaves these two characters alone; the string escape turns each into a backslash and
    // a letter, which keeps the entry on one line.
    QTest::newRow("a line break and a tab") << "/a\nb\tc/ombrivo"
                                            << "\"/a\\nb\\tc/ombrivo\"";
  }
  void execProgram() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(QString::fromStdString(platform::DesktopExecProgram(Q(path))), exec);
  }

  void stringValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "/home/u/ombrivo"
                           << "/home/u/ombrivo";
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    // Quoting and the doubling of "%" belong to Exec alone, so a plain string value passes both
    // through.
    QTest::newRow("percent and quotes stay") << "50% \"x\""
                                             << "50% \"x\"";
    QTest::newRow("line breaks and tabs") << "a\nb\rc\td"
                                          << "a\\nb\\rc\\td";
    // Blanks around a value are dropped on reading, so a leading one survives only as "\s". The
    // blank between the letters stays as it is.
    QTest::newRow("a blank at the start") << " a b"
                                          << "\\sa b";
  }
  void stringValues() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(QString::fromStdString(platform::DesktopString(Q(text))), value);
    // And read back as written.
    const std::string entry = "[Desktop Entry]\nKey=" + platform::DesktopString(Q(text)) + "\n";
    QCOMPARE(platform::DesktopEntryValue(entry, "Key"), Q(text));
  }

  // The same keys stand in a comment, in other groups and with a language suffix, so a reader that
  // ignores groups or compares only part of a key picks a wrong value. The blanks around "TryExec"
  // and its value go first, then "\s" is decoded, giving "/opt/a b".
  void readsTheDesktopEntryGroupOnly() {
    const std::string text =
        "# TryExec=/no\n[Other]\nTryExec=/other\n[Desktop Entry]\nName[de]=Anders\n"
        "  TryExec  =  /opt/a\\sb  \nName=Ombrivo\n[Desktop Action x]\nName=X\n";
    QCOMPARE(platform::DesktopEntryValue(text, "TryExec"), std::string("/opt/a b"));
    QCOMPARE(platform::DesktopEntryValue(text, "Name"), std::string("Ombrivo"));
    QCOMPARE(platform::DesktopEntryValue(text, "Name[de]"), std::string("Anders"));
    QVERIFY(!platform::DesktopEntryValue(text, "Exec"));
    // A key before any group header belongs to no group and is not found.
    QVERIFY(!platform::DesktopEntryValue("Name=Loose\n", "Name"));
  }

  // An entry counts as enabled unless its own group says otherwise: a missing key switches nothing
  // off, nor does Hidden in another group.
  void enabled_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("plain") << "[Desktop Entry]\nExec=x\n" << true;
    QTest::newRow("Hidden=true") << "[Desktop Entry]\nHidden=true\n" << false;
    QTest::newRow("Hidden=false") << "[Desktop Entry]\nHidden=false\n" << true;
    QTest::newRow("switched off on GNOME") << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"
                                           << false;
    QTest::newRow("Hidden in another group") << "[Desktop Entry]\n[X]\nHidden=true\n" << true;
  }
  void enabled() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QCOMPARE(platform::AutostartEnabled(Q(text)), enabled);
  }

  // Written into a folder made for it, replaced as a whole, removed; nothing left beside it.
  void writeReplaceRemove() {
    QTemporaryDir dir;
    // Neither "config" nor "autostart" exists yet, so the first write has to make both levels.
    const std::string folder = Q(dir.path()) + "/config/autostart";
    const std::string path = folder + "/ombrivo.desktop";
    platform::WriteTextFile(path, "[Desktop Entry]\nName=A\n");
    QCOMPARE(platform::ReadTextFile(path), std::string("[Desktop Entry]\nName=A\n"));
    struct stat info {};
    QCOMPARE(::stat(path.c_str(), &info), 0);
    // The mask strips the file type from st_mode and keeps the permission bits along with setuid,
    // setgid and sticky.
    QCOMPARE(info.st_mode & 07777, mode_t{0644});
    QCOMPARE(::stat(folder.c_str(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t{0700});  // as the XDG folders are made
    platform::WriteTextFile(path, "[Desktop Entry]\nName=B\n");
    QCOMPARE(platform::ReadTextFile(path), std::string("[Desktop Entry]\nName=B\n"));
    // Hidden names are listed too, so a temporary file left under a dot name would fail the
    // comparison.
    QCOMPARE(QDir(QString::fromStdString(folder))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"ombrivo.desktop"});
    platform::RemoveFile(path);
    QVERIFY(!platform::ReadTextFile(path));
    platform::RemoveFile(path);  // not there: nothing to do
  }

  // A folder that cannot take the entry: the error says which file and why (also in its parts),
  // nothing is made.
  void unwritableFolder_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only folder (also for root)") << "read-only";
    QTest::newRow("a file where the folder would be") << "file";
  }
  void unwritableFolder() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const std::string folder = Q(dir.path()) + "/autostart";
    const std::string path = folder + "/ombrivo.desktop";
    // With "file", a regular file sits where the folder belongs, so the path cannot be resolved.
    // Otherwise the old entry is written first, because the folder takes no new files once its
    // mode is 0555.
    if (how == "file") {
      std::ofstream(folder) << "x";
    } else {
      QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
      std::ofstream(path) << "[Desktop Entry]\nName=Old\n";
      ::chmod(folder.c_str(), 0555);
    }
    // Removing an entry from where no folder is has nothing to do.
    for (const bool write : {true, false}) {
      try {
        if (write)
          platform::WriteTextFile(path, "[Desktop Entry]\n");
        else
          platform::RemoveFile(path);
        // Three of the four combinations must throw. Removing in the "file" case returns quietly,
        // since no entry can exist there.
        if (write || how == "read-only") QFAIL("no error");
      } catch (const platform::FileError& e) {
        const std::string want =
            std::string(write ? "cannot write " : "cannot remove ") + path +
            (how == "file" ? ": Not a directory" : ": its folder is read-only");
        QCOMPARE(std::string(e.what()), want);
        // The parts, for the message in the user's language.
        QCOMPARE(e.Writing(), write);
        QCOMPARE(e.Path(), path);
        // The read-only refusal carries no system error number, so callers must not turn 0 into a
        // reason; only the "file" case reports ENOTDIR.
        QCOMPARE(e.ErrorNumber(), how == "file" ? ENOTDIR : 0);
      }
    }
    // The failed write and removal must leave the old entry whole, with nothing beside it. Write
    // permission is given back at the end so that QTemporaryDir can delete the folder's contents.
    if (how == "read-only") {
      QCOMPARE(platform::ReadTextFile(path), std::string("[Desktop Entry]\nName=Old\n"));
      QCOMPARE(QDir(QString::fromStdString(folder))
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList{"ombrivo.desktop"});
      ::chmod(folder.c_str(), 0755);
    }
  }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AutostartTest)
#include "test_autostart.moc"
