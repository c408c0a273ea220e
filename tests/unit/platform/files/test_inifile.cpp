#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/files/inifile.h"
#include "platform/files/textencoding.h"
#include "support/envscope.h"

using platform::IniFile;

namespace {

template <std::size_t N>
QByteArray Bytes(const char (&s)[N]) {
  return QByteArray(s, N - 1);
}

std::string Std(const QByteArray& b) {
  return std::string(b.constData(), b.size());
}

// A folder of its own for each test, with the settings file `options.ini` in it.
class Folder {
 public:
  Folder() : path_(dir_.filePath(QStringLiteral("cfg"))) { QDir().mkdir(path_); }
  ~Folder() {
    // Give back the write bit a test took away, so that the folder can be removed.
    ::chmod(QFile::encodeName(path_).constData(), 0755);
  }

  QString Path(const QString& name = QStringLiteral("options.ini")) const {
    return path_ + QLatin1Char('/') + name;
  }
  std::string File(const QString& name = QStringLiteral("options.ini")) const {
    return QFile::encodeName(Path(name)).toStdString();
  }
  void Write(const QByteArray& bytes, const QString& name = QStringLiteral("options.ini")) const {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  QByteArray Read(const QString& name = QStringLiteral("options.ini")) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Every entry, hidden ones (temporary files) included.
  QStringList Listing() const {
    return QDir(path_).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  std::string FolderName() const { return QFile::encodeName(path_).toStdString(); }

 private:
  QTemporaryDir dir_;
  QString path_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Runs `body` in a forked child that is killed after `seconds`; returns the wait status.
// Makes the calling process a mount namespace of its own whose mounts are private to it; an
// ordinary user gets a user namespace too, as its root (as `unshare -Urm` does). False where
// neither can be made.
bool PrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = "0 " + std::to_string(::getuid()) + " 1";
    const std::string gid = "0 " + std::to_string(::getgid()) + " 1";
    const auto put = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
      const bool ok =
          fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", uid) || !put("/proc/self/gid_map", gid))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int RunInChild(const std::function<int()>& body, unsigned seconds = 20) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return pid > 0 ? status : -1;
}

// `text` as UTF-16 with its byte-order mark, by Qt's own conversion.
QByteArray Utf16(const QString& text, bool bigEndian = false) {
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const QChar c : text) {
    const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

}  // namespace

class TestIniFile : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readString_data();
  void readString();
  void init() { qputenv("LC_ALL", "C.UTF-8"); }
  void readEncodings_data();
  void readEncodings();
  void windowsCodePage_data();
  void windowsCodePage();
  void userLocale();
  void readNumbers_data();
  void readNumbers();
  void readsTheFileAsItIsNow();
  void hugeFileIsReadQuickly();
  void fileOverTheSizeLimitIsIgnored();
  void nonRegularFiles_data();
  void nonRegularFiles();

  void newFileHasTheFourOptions();
  void rewriteKeepsEveryOtherByte();
  void keepsModeAndOwner();
  void writeFormats_data();
  void writeFormats();
  void refusedWriteTouchesNothing_data();
  void refusedWriteTouchesNothing();
  void failedWriteKeepsTheOldFile_data();
  void failedWriteKeepsTheOldFile();
  void writeKeepsTheFileEncoding_data();
  void writeKeepsTheFileEncoding();
  void writeWhereNoRenameCan_data();
  void writeWhereNoRenameCan();
  void failedRewriteInPlaceKeepsTheOldText();
  void failedSyncIsAFailure_data();
  void failedSyncIsAFailure();
  void symbolicLinkIsFollowed();
  void linkToNothingCreatesTheFile_data();
  void linkToNothingCreatesTheFile();
  void groupIsKeptForAMember();
  void staleTemporaryFilesAreRemoved();
};

void TestIniFile::readString_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QByteArray>("def");
  QTest::addColumn<QByteArray>("expected");
  const auto row = [](const char* name, QByteArray content, QByteArray expected,
                      QByteArray def = "default") {
    QTest::newRow(name) << true << content << def << expected;
  };
  const QByteArray a2046(2046, 'a');
  const QByteArray a2045(2045, 'a');
  const QByteArray a2044(2044, 'a');
  const QByteArray a2047(2047, 'a');

  QTest::newRow("missing file") << false << QByteArray() << QByteArray("default")
                                << QByteArray("default");
  row("missing key", "[Options]\nOther=1\n", "default");
  row("empty value is not the default", "[Options]\nKey=\n", "");
  row("byte-order mark and CR LF", "\xEF\xBB\xBF[options]\r\n KEY = \"v\" \r\n", "v");
  row("NUL bytes before the key", Bytes("\0\0\n[Options]\n\0=\0\nKey=v\n"), "v");
  row("no line end at the end", "[Options]\nKey=v", "v");
  row("3000 bytes cut to 2047", "[Options]\nKey=" + QByteArray(3000, 'z') + "\n",
      QByteArray(2047, 'z'));
  row("2047 bytes kept", "[Options]\nKey=" + a2047 + "\n", a2047);
  row("cut before a 2-byte sequence", "[Options]\nKey=" + a2046 + "\xC3\xA4" + "b\n", a2046);
  row("cut before a 3-byte sequence", "[Options]\nKey=" + a2045 + "\xE2\x82\xAC" + "b\n", a2045);
  row("cut before a 4-byte sequence", "[Options]\nKey=" + a2044 + "\xF0\x9F\x98\x80" + "b\n",
      a2044);
  row("sequence ending at the cut kept", "[Options]\nKey=" + a2045 + "\xC3\xA4" + "b\n",
      a2045 + "\xC3\xA4");
  // Not UTF-8, so code page 1252, where 0x80 is the euro sign: three bytes of UTF-8.
  row("code-page text cut before a whole character", "[Options]\nKey=" + a2046 + "\x80\x80\n",
      a2046);
  row("default cut as well", "", a2047, a2047 + "b");
}

void TestIniFile::readString() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, content);
  QFETCH(QByteArray, def);
  QFETCH(QByteArray, expected);
  Folder folder;
  if (exists) folder.Write(content);
  const IniFile ini(folder.File());
  QCOMPARE(QByteArray::fromStdString(ini.ReadString("Options", "Key", Std(def))), expected);
}

// Files made on Windows: UTF-16 in both byte orders whatever the locale; text that is not
// UTF-8 in the code page of the locale's language.
void TestIniFile::readEncodings_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("expected");
  const auto row = [](const char* name, const char* locale, QByteArray content, QString expected) {
    QTest::newRow(name) << QByteArray(locale) << content << expected;
  };
  const QString server = QStringLiteral("; Сервер\r\n[server]\r\n name = Логин \r\n");
  row("UTF-16 LE", "ru_RU.UTF-8", Utf16(server), "Логин");
  row("UTF-16 BE", "C", Utf16(server, true), "Логин");
  // A surrogate pair, and a high surrogate without its partner.
  row("UTF-16 surrogates", "C",
      Utf16("[Server]\nName=") + Bytes("\x3D\xD8\x00\xDE"
                                       "\x00\xD8"
                                       "x\0\n\0"),
      QString::fromUtf8("\xF0\x9F\x98\x80\xEF\xBF\xBDx"));
  row("Russian, 1251", "ru_RU.UTF-8", "[Server]\nName=\xCB\xEE\xE3\xE8\xED\n", "Логин");
  row("Polish, 1250", "pl_PL.UTF-8", "[Server]\nName=\x5A\x61\xBF\xF3\xB3\xE6\n", "Zażółć");
  row("Greek, 1253", "el_GR.UTF-8", "[Server]\nName=\xC5\xEB\xEB\xDC\xE4\xE1\n", "Ελλάδα");
  // 0x5B, "[", is the second byte of a double-byte character here.
  row("Japanese, 932", "ja_JP.UTF-8",
      "[\x83\x54\x81\x5B]\nName=no\n[Server]\nName=\x83\x54\x81\x5B\x83\x6F\n", "サーバ");
  // These two hold a character back for a combining mark that may follow: the last one too.
  row("Hebrew, 1255", "he_IL.UTF-8", "[Server]\nName=\xF9\xEC\xE5\xED", "שלום");
  row("Vietnamese, 1258", "vi_VN", "[Server]\nName=Vi\xEA\xF2t\n", "Việt");
  row("Chinese traditional, 950", "zh_TW.UTF-8", "[Server]\nName=\xB5\x6E\xA4\x4A\n", "登入");
  row("UTF-8 under a Russian locale", "ru_RU.UTF-8",
      "[Server]\nName=\xD0\x9B\xD0\xBE\xD0\xB3\xD0\xB8\xD0\xBD\n", "Логин");
  row("UTF-8 with its mark under a Russian locale", "ru_RU.KOI8-R",
      "\xEF\xBB\xBF[Server]\nName=\xD0\x9B\xD0\xBE\xD0\xB3\xD0\xB8\xD0\xBD\n", "Логин");
  row("the same 1251 bytes under English: 1252", "en_US.UTF-8",
      "[Server]\nName=\xCB\xEE\xE3\xE8\xED\n", "Ëîãèí");
  row("a byte that is no character of 1252", "C",
      "[Server]\nName=a\x81"
      "b\n",
      "a\uFFFDb");
}

void TestIniFile::readEncodings() {
  QFETCH(QByteArray, locale);
  QFETCH(QByteArray, content);
  QFETCH(QString, expected);
  const EnvScope scope("LC_ALL", locale);  // the locale the code page is taken from
  Folder folder;
  folder.Write(content);
  const IniFile ini(folder.File());
  QCOMPARE(QString::fromStdString(ini.ReadString("Server", "Name", "default")), expected);
  QCOMPARE(ini.ReadString("Server", "Missing", "default"), std::string("default"));
}

void TestIniFile::windowsCodePage_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<int>("codePage");
  const std::pair<const char*, int> rows[] = {
      {"ru_RU.UTF-8", 1251}, {"uk_UA.UTF-8", 1251}, {"be_BY", 1251},
      {"bg_BG.UTF-8", 1251}, {"sr_RS", 1251},       {"sr_RS@latin", 1250},
      {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},       {"sk_SK", 1250},
      {"hu_HU", 1250},       {"hr_HR", 1250},       {"sl_SI", 1250},
      {"ro_RO", 1250},       {"el_GR.UTF-8", 1253}, {"tr_TR", 1254},
      {"he_IL", 1255},       {"ar_EG.UTF-8", 1256}, {"lt_LT", 1257},
      {"lv_LV", 1257},       {"et_EE", 1257},       {"vi_VN", 1258},
      {"th_TH", 874},        {"ja_JP.UTF-8", 932},  {"zh_CN.UTF-8", 936},
      {"zh_SG", 936},        {"zh_TW.UTF-8", 950},  {"zh_HK", 950},
      {"ko_KR.EUC-KR", 949}, {"de_DE@euro", 1252},  {"en_US.UTF-8", 1252},
      {"C.UTF-8", 1252},     {"POSIX", 1252},       {"", 1252},
      {"ru", 1251},          {"rus_RU", 1252}};
  for (const auto& [locale, codePage] : rows)
    QTest::newRow(*locale != '\0' ? locale : "(empty)") << QByteArray(locale) << codePage;
}

void TestIniFile::windowsCodePage() {
  QFETCH(QByteArray, locale);
  QFETCH(int, codePage);
  QCOMPARE(platform::text::WindowsCodePage(locale.toStdString()), codePage);
}

// As the C library takes it: LC_ALL, else LC_CTYPE, else LANG; an empty one does not count.
void TestIniFile::userLocale() {
  const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_CTYPE"), qgetenv("LANG")};
  const auto set = [](const char* all, const char* ctype, const char* lang) {
    qputenv("LC_ALL", all);
    qputenv("LC_CTYPE", ctype);
    qputenv("LANG", lang);
    return platform::text::UserLocale();
  };
  QCOMPARE(set("ru_RU", "pl_PL", "el_GR"), std::string("ru_RU"));
  QCOMPARE(set("", "pl_PL", "el_GR"), std::string("pl_PL"));
  QCOMPARE(set("", "", "el_GR"), std::string("el_GR"));
  QCOMPARE(set("", "", ""), std::string());
  qputenv("LC_ALL", saved[0]);
  qputenv("LC_CTYPE", saved[1]);
  qputenv("LANG", saved[2]);
}

void TestIniFile::readNumbers_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("integer");  // with default 77
  QTest::addColumn<bool>("withTrue");
  QTest::addColumn<bool>("withFalse");
  const auto row = [](const char* name, QByteArray line, int integer, bool t, bool f) {
    QTest::newRow(name) << line << integer << t << f;
  };
  row("missing", "Other=1", 77, true, false);
  row("empty", "Key=", 77, true, false);
  row("zero", "Key=0", 0, false, false);
  row("one", "Key=1", 1, true, true);
  row("two", "Key=2", 2, true, true);
  row("minus one", "Key=-1", -1, true, true);
  row("hex", "Key= 0x10 ", 16, true, true);
  row("hex zero", "Key=$0", 0, false, false);
  row("quoted", "Key=\"5\"", 5, true, true);
  row("true", "Key=true", 77, true, false);
  row("yes", "Key=yes", 77, true, false);
  row("no", "Key=no", 77, true, false);
  row("out of range", "Key=4294967296", 77, true, false);
}

void TestIniFile::readNumbers() {
  QFETCH(QByteArray, line);
  QFETCH(int, integer);
  QFETCH(bool, withTrue);
  QFETCH(bool, withFalse);
  Folder folder;
  folder.Write("[Options]\n" + line + "\n");
  const IniFile ini(folder.File());
  QCOMPARE(ini.ReadInteger("Options", "Key", 77), integer);
  QCOMPARE(ini.ReadBool("Options", "Key", true), withTrue);
  QCOMPARE(ini.ReadBool("Options", "Key", false), withFalse);
}

void TestIniFile::readsTheFileAsItIsNow() {
  Folder folder;
  const IniFile ini(folder.File());
  QCOMPARE(ini.ReadInteger("Options", "Key", 7), 7);
  folder.Write("[Options]\nKey=1\n");
  QCOMPARE(ini.ReadInteger("Options", "Key", 7), 1);
  folder.Write("[Options]\nKey=2\n");
  QCOMPARE(ini.ReadInteger("Options", "Key", 7), 2);
}

void TestIniFile::hugeFileIsReadQuickly() {
  // Two lines of 8 MiB, binary garbage, and a million short lines before the key: any scan
  // that is not linear takes minutes here.
  QByteArray content = "[Other]\n" + QByteArray(8 << 20, 'x') + "=" + QByteArray(8 << 20, 'y');
  content += "\n";
  for (int i = 0; i < 4096; ++i) content += static_cast<char>((i * 7919) % 256);
  content += "\n[Big]\n";
  content += QByteArray("k=v\n").repeated(1 << 20);
  content += "[Options]\nKey=found\n";
  Folder folder;
  folder.Write(content);
  const IniFile ini(folder.File());
  QElapsedTimer timer;
  timer.start();
  QCOMPARE(ini.ReadString("Options", "Key", "default"), std::string("found"));
  QCOMPARE(ini.ReadString("Big", "Missing", "default"), std::string("default"));
  QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed()) + " ms"));
}

void TestIniFile::fileOverTheSizeLimitIsIgnored() {
  // Sparse files: the text at the start, zeros up to the size.
  Folder folder;
  const QByteArray head = "[Options]\nKey=v\n";
  const auto make = [&](std::size_t size) {
    folder.Write(head);
    QVERIFY(::truncate(folder.File().c_str(), static_cast<off_t>(size)) == 0);
  };
  IniFile ini(folder.File());
  QCOMPARE(ini.ReadProblem(), std::string("No such file or directory"));

  make(IniFile::MaxFileSize);
  QCOMPARE(ini.ReadString("Options", "Key", "default"), std::string("v"));
  QCOMPARE(ini.ReadProblem(), std::string());

  make(IniFile::MaxFileSize + 1);
  QCOMPARE(ini.ReadString("Options", "Key", "default"), std::string("default"));
  QCOMPARE(ini.ReadProblem(), std::string("it is larger than 64 MiB"));
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteString("Options", "Key", "w"));
  QCOMPARE(QFileInfo(folder.Path()).size(), qint64(IniFile::MaxFileSize + 1));
  QVERIFY(folder.Read().startsWith(head));
  QCOMPARE(folder.Listing(), QStringList{QStringLiteral("options.ini")});
}

void TestIniFile::nonRegularFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("FIFO") << QStringLiteral("fifo");
  QTest::newRow("folder") << QStringLiteral("folder");
  QTest::newRow("endless device") << QStringLiteral("/dev/zero");
}

void TestIniFile::nonRegularFiles() {
  QFETCH(QString, kind);
  Folder folder;
  std::string name = folder.File();
  if (kind == QLatin1String("fifo")) {
    QVERIFY(::mkfifo(name.c_str(), 0644) == 0);
  } else if (kind == QLatin1String("folder")) {
    QVERIFY(QDir().mkdir(folder.Path()));
    folder.Write("[Options]\nKey=v\n", QStringLiteral("options.ini/inner"));
  } else {
    name = QFile::encodeName(kind).toStdString();
  }
  const mode_t type = ModeOf(name) & S_IFMT;

  // In a child, so that a read that blocks or never ends shows as a failure, not a hang.
  const int status = RunInChild([&] {
    const IniFile ini(name);
    return ini.ReadString("Options", "Key", "default") == "default" &&
                   ini.ReadInteger("Options", "Key", 7) == 7 &&
                   ini.ReadProblem() == "it is not a regular file"
               ? 0
               : 1;
  });
  QVERIFY2(WIFEXITED(status), "the read blocked or crashed");
  QCOMPARE(WEXITSTATUS(status), 0);

  if (kind.startsWith(QLatin1Char('/'))) return;  // never write to a device
  const QStringList listing = folder.Listing();
  IniFile ini(name);
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteString("Options", "Key", "w"));
  QCOMPARE(ModeOf(name) & S_IFMT, type);
  QCOMPARE(folder.Listing(), listing);
}

void TestIniFile::newFileHasTheFourOptions() {
  Folder folder;
  IniFile ini(folder.File());
  const IniFile::Value four[] = {
      {"Timeout", "3000"}, {"Refresh", "30"}, {"Transparent", "1"}, {"Sound", "1"}};
  ini.WriteValues("Options", four);
  QCOMPARE(folder.Read(),
           QByteArray("[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\n"));
  QCOMPARE(ModeOf(folder.File()) & 07777, 0666 & ~CurrentUmask());
  QCOMPARE(folder.Listing(), QStringList{QStringLiteral("options.ini")});
}

void TestIniFile::rewriteKeepsEveryOtherByte() {
  Folder folder;
  folder.Write(
      Bytes("\xEF\xBB\xBF; written by hand\r\n"
            "[Server]\r\n"
            "  Host =  example.org  \r\n"
            "\r\n"
            "[Unknown]\r\n"
            "\0odd=\0\r\n"
            "[Options]\r\n"
            "  timeout\t= 100\r\n"
            "; Sound=0\r\n"
            "\r\n"
            "[Last]"));
  IniFile ini(folder.File());
  ini.WriteInteger("Options", "Timeout", 3000);
  ini.WriteBool("Options", "Sound", false);
  ini.WriteString("Server", "Host", " spaced ");
  ini.WriteString("New", "Key", "v");
  QCOMPARE(folder.Read(), Bytes("\xEF\xBB\xBF; written by hand\r\n"
                                "[Server]\r\n"
                                "Host=\" spaced \"\r\n"
                                "\r\n"
                                "[Unknown]\r\n"
                                "\0odd=\0\r\n"
                                "[Options]\r\n"
                                "Timeout=3000\r\n"
                                "; Sound=0\r\n"
                                "Sound=0\r\n"
                                "\r\n"
                                "[Last]\r\n"
                                "[New]\r\n"
                                "Key=v\r\n"));
  QCOMPARE(ini.ReadString("Server", "Host", ""), std::string(" spaced "));
  QCOMPARE(folder.Listing(), QStringList{QStringLiteral("options.ini")});
}

void TestIniFile::keepsModeAndOwner() {
  Folder folder;
  folder.Write("[Options]\nTimeout=1\n");
  const std::string name = folder.File();
  QVERIFY(::chmod(name.c_str(), 0640) == 0);
  const bool root = ::geteuid() == 0;
  if (root) QVERIFY(::chown(name.c_str(), 4321, 4321) == 0);

  IniFile(name).WriteInteger("Options", "Timeout", 2);
  struct stat st {};
  QVERIFY(::stat(name.c_str(), &st) == 0);
  QCOMPARE(st.st_mode & 07777, mode_t(0640));
  if (root) {
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(st.st_gid, gid_t(4321));
  }
  QCOMPARE(folder.Read(), QByteArray("[Options]\nTimeout=2\n"));
}

void TestIniFile::writeFormats_data() {
  QTest::addColumn<int>("kind");  // 0 integer, 1 boolean
  QTest::addColumn<int>("value");
  QTest::addColumn<QByteArray>("line");
  QTest::newRow("min") << 0 << INT_MIN << QByteArray("K=-2147483648");
  QTest::newRow("minus one") << 0 << -1 << QByteArray("K=-1");
  QTest::newRow("zero") << 0 << 0 << QByteArray("K=0");
  QTest::newRow("forty-two") << 0 << 42 << QByteArray("K=42");
  QTest::newRow("max") << 0 << INT_MAX << QByteArray("K=2147483647");
  QTest::newRow("true") << 1 << 1 << QByteArray("K=1");
  QTest::newRow("false") << 1 << 0 << QByteArray("K=0");
}

void TestIniFile::writeFormats() {
  QFETCH(int, kind);
  QFETCH(int, value);
  QFETCH(QByteArray, line);
  Folder folder;
  IniFile ini(folder.File());
  if (kind == 0) {
    ini.WriteInteger("S", "K", value);
    QCOMPARE(ini.ReadInteger("S", "K", 12345), value);
  } else {
    ini.WriteBool("S", "K", value != 0);
    QCOMPARE(ini.ReadBool("S", "K", value == 0), value != 0);
  }
  QCOMPARE(folder.Read(), "[S]\n" + line + "\n");
}

void TestIniFile::refusedWriteTouchesNothing_data() {
  QTest::addColumn<int>("fileMode");  // -1: no file
  QTest::addColumn<int>("folderMode");
  QTest::addColumn<QByteArray>("key");
  QTest::newRow("read-only file") << 0444 << 0755 << QByteArray("Timeout");
  QTest::newRow("file with no write bit") << 0500 << 0755 << QByteArray("Timeout");
  QTest::newRow("read-only folder, new file") << -1 << 0555 << QByteArray("Timeout");
  QTest::newRow("key that is not one") << 0644 << 0755 << QByteArray("a=b");
}

void TestIniFile::refusedWriteTouchesNothing() {
  QFETCH(int, fileMode);
  QFETCH(int, folderMode);
  QFETCH(QByteArray, key);
  Folder folder;
  const QByteArray old = "; mine\n[Options]\nTimeout=1\n";
  if (fileMode >= 0) {
    folder.Write(old);
    QVERIFY(::chmod(folder.File().c_str(), static_cast<mode_t>(fileMode)) == 0);
  }
  const QStringList listing = folder.Listing();
  QVERIFY(::chmod(folder.FolderName().c_str(), static_cast<mode_t>(folderMode)) == 0);

  IniFile ini(folder.File());
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteString("Options", Std(key), "2"));
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteInteger("Options", Std(key), 2));

  QCOMPARE(folder.Listing(), listing);
  if (fileMode >= 0) {
    QCOMPARE(folder.Read(), old);
    QCOMPARE(ModeOf(folder.File()) & 07777, static_cast<mode_t>(fileMode));
  }
}

void TestIniFile::failedWriteKeepsTheOldFile_data() {
  QTest::addColumn<bool>("ignoreSignal");
  QTest::newRow("write fails with EFBIG") << true;
  QTest::newRow("killed by SIGXFSZ") << false;
}

void TestIniFile::failedWriteKeepsTheOldFile() {
  QFETCH(bool, ignoreSignal);
  Folder folder;
  const QByteArray old = "; mine\n[Options]\nTimeout=1\nSound=0\n";
  folder.Write(old);
  const QStringList listing = folder.Listing();
  const std::string name = folder.File();

  // Files may not grow past 1 KiB in the child; the new text is 4 KiB.
  const int status = RunInChild([&] {
    if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    try {
      IniFile(name).WriteString("Options", "Timeout", std::string(4096, 'x'));
    } catch (const platform::Error&) {
      return 0;
    }
    return 1;
  });

  if (ignoreSignal) {
    QVERIFY2(WIFEXITED(status), "the child did not end normally");
    QCOMPARE(WEXITSTATUS(status), 0);  // 1: WriteString did not throw
    QCOMPARE(folder.Listing(), listing);
  } else {
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "not killed by SIGXFSZ");
  }
  QCOMPARE(folder.Read(), old);
}

// A write keeps the file's encoding and every other byte: UTF-16 in its byte order with its
// mark (a lone surrogate and an odd last byte included), 8-bit text in its code page. A value
// that cannot be written in it is refused and changes nothing.
void TestIniFile::writeKeepsTheFileEncoding_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QByteArray>("refused");
  const QString text =
      QStringLiteral("; Настройки\r\n[Options]\r\nTimeout=1\r\n[Другое]\r\nИмя=Ü\r\n");
  const QString written =
      QStringLiteral("; Настройки\r\n[Options]\r\nTimeout=2\r\nSound=0\r\n[Другое]\r\nИмя=Ü\r\n");
  const QByteArray lone = Bytes("\x00\xDC");  // a low surrogate alone, little-endian
  QTest::newRow("UTF-16 LE") << QByteArray("C") << Utf16(text) + lone + "A"
                             << Utf16(written) + lone + "A" << QByteArray("\xFF");
  QTest::newRow("UTF-16 BE") << QByteArray("ru_RU.UTF-8") << Utf16(text, true)
                             << Utf16(written, true) << QByteArray("a\xC0\x80");
  QTest::newRow("Russian, 1251")
      << QByteArray("ru_RU.UTF-8")
      << QByteArray("; \xF2\xE0\xE9\xEC\xE0\xF3\xF2\n[Options]\nTimeout=1\n\n[\xC4]\nSound=9\n")
      << QByteArray(
             "; \xF2\xE0\xE9\xEC\xE0\xF3\xF2\n[Options]\nTimeout=2\nSound=0\n\n[\xC4]\nSound=9\n")
      << QByteArray("\xE3\x83\xAD");  // ロ
  QTest::newRow("Japanese, 932")
      << QByteArray("ja_JP.UTF-8")
      << QByteArray("[\x83\x54\x81\x5B]\r\nTimeout=7\r\n[Options]\r\nTimeout=1\r\n")
      << QByteArray("[\x83\x54\x81\x5B]\r\nTimeout=7\r\n[Options]\r\nTimeout=2\r\nSound=0\r\n")
      << QByteArray("\xE0\xB8\x81");  // ก
}

void TestIniFile::writeKeepsTheFileEncoding() {
  QFETCH(QByteArray, locale);
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, after);
  QFETCH(QByteArray, refused);
  const EnvScope scope("LC_ALL", locale);  // the locale the code page is taken from
  Folder folder;
  folder.Write(before);
  IniFile ini(folder.File());
  ini.WriteInteger("Options", "Timeout", 2);
  ini.WriteBool("Options", "Sound", false);
  QCOMPARE(folder.Read(), after);
  QCOMPARE(ini.ReadInteger("Options", "Timeout", 0), 2);
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteString("Options", "Name", Std(refused)));
  QCOMPARE(folder.Read(), after);
  // In one write with others, it refuses them all: none is written.
  const std::string bad = Std(refused);
  const IniFile::Value values[] = {{"Timeout", "3"}, {"Name", bad}, {"Sound", "1"}};
  QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteValues("Options", values));
  QCOMPARE(folder.Read(), after);
  QCOMPARE(folder.Listing(), QStringList{QStringLiteral("options.ini")});
}

// Where a new file cannot be renamed over the old one, the old one is rewritten in place: the
// same file (inode, mode, owner) holds the new text, and nothing is left beside it.
void TestIniFile::writeWhereNoRenameCan_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("read-only folder, another user's writable file") << QStringLiteral("folder");
  QTest::newRow("hard link") << QStringLiteral("link");
  QTest::newRow("bind mount") << QStringLiteral("mount");
}

void TestIniFile::writeWhereNoRenameCan() {
  QFETCH(QString, kind);
  Folder folder;
  // The new text is shorter: what is left of the old one past its end is cut off.
  const QByteArray old = "; by hand\n[Options]\nTimeout=1000\nRefresh=600\n; last line\n";
  const QByteArray expected = "; by hand\n[Options]\nTimeout=2\nRefresh=5\n; last line\n";
  const std::string name = folder.File();
  std::string written = name;  // the file whose bytes the write must change
  const bool root = ::geteuid() == 0;
  constexpr uid_t kUser = 65534;  // nobody
  if (kind == QLatin1String("folder")) {
    folder.Write(old);
    // As root the writer is a child that is an ordinary user; the file is that user's.
    if (root) {
      const QByteArray parent =
          QFile::encodeName(QFileInfo(QString::fromStdString(folder.FolderName())).path());
      QVERIFY(::chmod(parent.constData(), 0755) == 0);
      QVERIFY(::chown(name.c_str(), kUser, kUser) == 0);
    }
    QVERIFY(::chmod(name.c_str(), 0600) == 0);
    QVERIFY(::chmod(folder.FolderName().c_str(), 0555) == 0);
  } else if (kind == QLatin1String("link")) {
    written = folder.File(QStringLiteral("other.ini"));
    folder.Write(old, QStringLiteral("other.ini"));
    QVERIFY(::link(written.c_str(), name.c_str()) == 0);
  } else {
    written = folder.File(QStringLiteral("real.ini"));
    folder.Write(old, QStringLiteral("real.ini"));
    folder.Write("", QStringLiteral("options.ini"));
  }
  struct stat before {};
  QVERIFY(::stat(written.c_str(), &before) == 0);

  constexpr int kNoNamespace = 3;
  const int status = RunInChild([&] {
    if (kind == QLatin1String("folder") && root && (::setgid(kUser) != 0 || ::setuid(kUser) != 0))
      return 2;
    if (kind == QLatin1String("mount")) {
      // A mount namespace of its own, so that the mount ends with the child.
      if (!PrivateMountNamespace()) return kNoNamespace;
      if (::mount(written.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return kNoNamespace;
    }
    try {
      const IniFile::Value values[] = {{"Timeout", "2"}, {"Refresh", "5"}};
      IniFile(name).WriteValues("Options", values);
    } catch (const platform::Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  });
  QVERIFY2(WIFEXITED(status), "the writer did not end normally");
  if (WEXITSTATUS(status) == kNoNamespace) {
    // CI runs everything: there a row that cannot run is a failure.
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
      QFAIL("no private mount namespace can be made here: the bind mount is not tried");
    QSKIP("no private mount namespace can be made here: the bind mount is not tried");
  }
  QCOMPARE(WEXITSTATUS(status), 0);

  QFile file(QString::fromStdString(written));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), expected);
  struct stat after {};
  QVERIFY(::stat(written.c_str(), &after) == 0);
  QCOMPARE(after.st_ino, before.st_ino);
  QCOMPARE(after.st_nlink, before.st_nlink);
  QCOMPARE(after.st_mode, before.st_mode);
  QCOMPARE(after.st_uid, before.st_uid);
  if (kind == QLatin1String("link")) QCOMPARE(folder.Read(), expected);  // both names
  const QStringList expectedListing = kind == QLatin1String("folder") ? QStringList{"options.ini"}
                                      : kind == QLatin1String("link")
                                          ? QStringList{"options.ini", "other.ini"}
                                          : QStringList{"options.ini", "real.ini"};
  QCOMPARE(folder.Listing(), expectedListing);
}

// From here on, the system call `nr` fails with EIO, for descriptors above `lowestFd` (write(2)
// to any file but the standard ones; fsync(2) on any).
bool FailCalls(unsigned nr, unsigned lowestFd = 0) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, lowestFd, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A write whose data cannot be synced to the disk fails, however it writes (replacing the file,
// or in place where the file has a second name): the data might be lost at a power cut. A
// replacement then leaves the old file and nothing beside it.
void TestIniFile::failedSyncIsAFailure_data() {
  QTest::addColumn<bool>("inPlace");
  QTest::newRow("replaced") << false;
  QTest::newRow("rewritten in place") << true;
}

void TestIniFile::failedSyncIsAFailure() {
  QFETCH(bool, inPlace);
  Folder folder;
  const QByteArray old = "[Options]\nTimeout=1000\n";
  folder.Write(old);
  if (inPlace)
    QVERIFY(::link(folder.File().c_str(), folder.File(QStringLiteral("other.ini")).c_str()) == 0);
  const QStringList listing = folder.Listing();
  const std::string name = folder.File();

  const int status = RunInChild([&] {
    if (!FailCalls(SYS_fsync)) return 2;
    try {
      IniFile(name).WriteInteger("Options", "Timeout", 2);
    } catch (const platform::Error& e) {
      return std::string(e.what()).find("Input/output error") != std::string::npos ? 0 : 3;
    }
    return 1;
  });

  QVERIFY2(WIFEXITED(status), "the writer did not end normally");
  QCOMPARE(WEXITSTATUS(status), 0);  // 1: no failure told; 2: no seccomp here; 3: another one
  QCOMPARE(folder.Listing(), listing);
  if (!inPlace) QCOMPARE(folder.Read(), old);
}

// A rewrite in place (the file has a second name) whose write fails once the room for the longer
// text is taken leaves what a crash at that moment would: the old text, at its old size.
void TestIniFile::failedRewriteInPlaceKeepsTheOldText() {
  Folder folder;
  const QByteArray old = "[Options]\nTimeout=1\n";
  folder.Write(old);
  QVERIFY(::link(folder.File().c_str(), folder.File(QStringLiteral("other.ini")).c_str()) == 0);
  const std::string name = folder.File();

  const int status = RunInChild([&] {
    if (!FailCalls(SYS_write, 3)) return 2;
    try {
      IniFile(name).WriteString("Options", "Timeout", std::string(300, '7'));
    } catch (const platform::Error&) {
      return 0;
    }
    return 1;
  });

  QVERIFY2(WIFEXITED(status), "the writer did not end normally");
  QCOMPARE(WEXITSTATUS(status), 0);  // 1: WriteString did not throw; 2: no seccomp here
  QCOMPARE(folder.Read(), old);
  QCOMPARE(folder.Read(QStringLiteral("other.ini")), old);
}

void TestIniFile::symbolicLinkIsFollowed() {
  Folder folder;
  QVERIFY(QDir().mkdir(folder.Path(QStringLiteral("real"))));
  folder.Write("[Options]\nTimeout=1\n", QStringLiteral("real/options.ini"));
  const std::string link = folder.File();
  QVERIFY(::symlink("real/options.ini", link.c_str()) == 0);

  IniFile ini(link);
  ini.WriteInteger("Options", "Timeout", 2);
  QCOMPARE(ini.ReadInteger("Options", "Timeout", 0), 2);
  QVERIFY(S_ISLNK(ModeOf(link)));
  QCOMPARE(QFile::symLinkTarget(folder.Path()), folder.Path(QStringLiteral("real/options.ini")));
  QCOMPARE(folder.Read(QStringLiteral("real/options.ini")), QByteArray("[Options]\nTimeout=2\n"));
  QCOMPARE(QDir(folder.Path(QStringLiteral("real")))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("options.ini")});
}

// A link made before the first run, into a folder of dotfiles: the file it names is created
// and the link stays; through a chain of links, relative or absolute, as well.
void TestIniFile::linkToNothingCreatesTheFile_data() {
  QTest::addColumn<QStringList>("links");  // each link's target, the first is options.ini's
  QTest::newRow("relative") << QStringList{"dotfiles/options.ini"};
  QTest::newRow("absolute") << QStringList{"<abs>dotfiles/options.ini"};
  QTest::newRow("chain") << QStringList{"second.ini", "dotfiles/options.ini"};
  QTest::newRow("relative to its own folder") << QStringList{"dotfiles/link.ini", "options.ini"};
}
void TestIniFile::linkToNothingCreatesTheFile() {
  QFETCH(QStringList, links);
  Folder folder;
  QVERIFY(QDir().mkdir(folder.Path(QStringLiteral("dotfiles"))));
  const QString prefix = folder.Path(QString());
  QString name = QStringLiteral("options.ini");
  for (QString target : links) {
    target.replace(QStringLiteral("<abs>"), prefix);
    QVERIFY(QFile::link(target, folder.Path(name)));
    name = target.startsWith(u'/') ? target.mid(prefix.size()) : target;
    if (name == QStringLiteral("options.ini")) name = QStringLiteral("dotfiles/options.ini");
  }
  QVERIFY_THROWS_NO_EXCEPTION(IniFile(folder.File()).WriteInteger("Options", "Timeout", 2));
  QVERIFY(S_ISLNK(ModeOf(folder.File())));
  QCOMPARE(folder.Read(QStringLiteral("dotfiles/options.ini")),
           QByteArray("[Options]\nTimeout=2\n"));
  QCOMPARE(IniFile(folder.File()).ReadInteger("Options", "Timeout", 0), 2);

  // A link into a folder that does not exist is refused; nothing is made.
  const std::string nowhere = folder.File(QStringLiteral("nowhere.ini"));
  QVERIFY(::symlink("missing/options.ini", nowhere.c_str()) == 0);
  QVERIFY_THROWS_EXCEPTION(platform::Error, IniFile(nowhere).WriteInteger("Options", "T", 1));
  QVERIFY(S_ISLNK(ModeOf(nowhere)));
  QVERIFY(!QFile::exists(folder.Path(QStringLiteral("missing"))));
}

// A group-writable file shared by the users of one group stays in that group when a member
// who does not own it saves: the next member can still save. As root the writer is a child
// that takes another user's identity; as a normal user, one of this user's other groups.
void TestIniFile::groupIsKeptForAMember() {
  Folder folder;
  folder.Write("[Options]\nTimeout=1\n");
  const std::string name = folder.File();
  QVERIFY(::chmod(name.c_str(), 0664) == 0);
  const bool root = ::geteuid() == 0;
  constexpr uid_t kOwner = 4321, kWriter = 4322;
  constexpr gid_t kWriterGroup = 4322, kShared = 4330;
  gid_t shared = kShared;
  if (root) {
    // The writer may pass through the test's folder and write in the settings folder.
    const QByteArray parent =
        QFile::encodeName(QFileInfo(QString::fromStdString(folder.FolderName())).path());
    QVERIFY(::chmod(parent.constData(), 0755) == 0);
    QVERIFY(::chmod(folder.FolderName().c_str(), 0777) == 0);
    QVERIFY(::chown(name.c_str(), kOwner, kShared) == 0);
  } else {
    gid_t groups[NGROUPS_MAX];
    const int count = ::getgroups(NGROUPS_MAX, groups);
    const gid_t* other =
        std::find_if(groups, groups + std::max(count, 0), [](gid_t g) { return g != ::getegid(); });
    if (other == groups + std::max(count, 0)) QSKIP("this user is in one group only");
    shared = *other;
    QVERIFY(::chown(name.c_str(), static_cast<uid_t>(-1), shared) == 0);
  }

  const int status = RunInChild([&] {
    if (root) {
      const gid_t member[] = {kWriterGroup, kShared};
      if (::setgroups(2, member) != 0 || ::setgid(kWriterGroup) != 0 || ::setuid(kWriter) != 0)
        return 2;
    }
    try {
      IniFile(name).WriteInteger("Options", "Timeout", 2);
    } catch (const platform::Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  });
  QVERIFY2(WIFEXITED(status), "the writer did not end normally");
  QCOMPARE(WEXITSTATUS(status), 0);

  struct stat st {};
  QVERIFY(::stat(name.c_str(), &st) == 0);
  QCOMPARE(st.st_gid, shared);
  QCOMPARE(st.st_uid, root ? kWriter : ::geteuid());  // only root may give a file away
  QCOMPARE(st.st_mode & 07777, mode_t(0664));
  QCOMPARE(folder.Read(), QByteArray("[Options]\nTimeout=2\n"));
}

// What a write killed half-way leaves is removed by the next write, however young; one that a
// write under way holds (its lock, here taken by this process) stays, and so does everything
// not named as our temporary files are.
void TestIniFile::staleTemporaryFilesAreRemoved() {
  Folder folder;
  folder.Write("[Options]\nTimeout=1\n");
  const QStringList stale = {".options.ini.aB3xY9", ".options.ini.000000"};
  const QStringList kept = {".options.ini.busy12", ".options.ini.abc",   ".options.ini.abcdefg",
                            ".server.ini.aB3xY9",  "options.ini.aB3xY9", ".options.ini.dir123",
                            ".options.ini.link12"};
  for (const QString& entry : stale + kept) {
    if (entry == ".options.ini.dir123") {
      QVERIFY(QDir().mkdir(folder.Path(entry)));
    } else if (entry == ".options.ini.link12") {
      QVERIFY(QFile::link(QStringLiteral("options.ini"), folder.Path(entry)));
    } else {
      folder.Write("partial", entry);
    }
  }
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  QVERIFY(::utimensat(AT_FDCWD, folder.File(stale[0]).c_str(), old, 0) == 0);
  const int busy = ::open(folder.File(QStringLiteral(".options.ini.busy12")).c_str(), O_RDONLY);
  QVERIFY(busy >= 0 && ::flock(busy, LOCK_EX) == 0);

  IniFile(folder.File()).WriteInteger("Options", "Timeout", 2);
  ::close(busy);
  QStringList expected = kept + QStringList{"options.ini"};
  expected.sort();
  QCOMPARE(folder.Listing(), expected);
  QCOMPARE(folder.Read(), QByteArray("[Options]\nTimeout=2\n"));
}

QTEST_APPLESS_MAIN(TestIniFile)
#include "test_inifile.moc"
