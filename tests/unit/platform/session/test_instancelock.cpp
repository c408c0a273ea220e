// The lock of one copy per settings folder: only this user's processes can hold it, a file that
// is not a lock file of this user's is neither locked nor written, and the process holding it
// is found in the system's lock table, also before it has written its line and after the one
// that took it has passed it on.

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/session/instancelock.h"

using platform::FileLock;

namespace {

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray Content(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A process of its own that runs `body` (which may fork again) once started, and waits to be
// ended; Ready() returns once `body` has written its one byte to `ready`. Ended by its PID.
class Helper {
 public:
  explicit Helper(const std::function<void(int ready)>& body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe[0]);
      ::alarm(30);
      body(pipe[1]);
      ::pause();
      ::_exit(0);
    }
    ::close(pipe[1]);
    ready_ = pipe[0];
  }
  ~Helper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) ::close(ready_);
  }
  // What `body` sent: one byte, or -1 when it ended first.
  int Ready() const {
    unsigned char c = 0;
    return ::read(ready_, &c, 1) == 1 ? c : -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
};

// Opens `path` read-only and takes its lock, without writing; sends 1 once it holds it.
void HoldLock(const std::string& path, int ready) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const unsigned char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
  static_cast<void>(::write(ready, &held, 1));
}

}  // namespace

class TestInstanceLock : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A new lock file is this user's alone and holds "PID UID"; a second take is Busy and finds
  // this process holding it.
  void newLockIsPrivate() {
    const QTemporaryDir dir;
    const std::string path = dir.filePath(".lock").toStdString();
    const FileLock lock = FileLock::Take(path);
    QCOMPARE(lock.Status(), FileLock::State::Held);
    QCOMPARE(ModeOf(path), mode_t(0600));
    QCOMPARE(Content(path), QByteArray::number(::getpid()) + ' ' +
                                QByteArray::number(static_cast<qlonglong>(::getuid())) + '\n');
    const FileLock again = FileLock::Take(path);
    QCOMPARE(again.Status(), FileLock::State::Busy);
    const platform::LockHolder holder = again.Holder();
    QCOMPARE(holder.pid, long(::getpid()));
    QCOMPARE(holder.uid, long(::getuid()));
  }

  // One an older copy made readable by all is made private (a read-only one too).
  void olderLockIsMadePrivate_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0644") << 0644;
    QTest::newRow("read-only, 0444") << 0444;
  }
  void olderLockIsMadePrivate() {
    QFETCH(int, mode);
    const QTemporaryDir dir;
    const std::string path = dir.filePath(".lock").toStdString();
    QVERIFY(QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly));
    QVERIFY(::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0);
    const FileLock lock = FileLock::Take(path);
    QCOMPARE(lock.Status(), FileLock::State::Held);
    QCOMPARE(ModeOf(path), mode_t(0600));
  }

  // What is at the path and is no lock file of this user's is neither locked nor written nor
  // made private, and says why. The file a link leads to stays as it was.
  void fileThatIsNotOursIsLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("symbolic link") << "symlink"
                                   << "it is a symbolic link";
    QTest::newRow("symbolic link to nothing") << "dangling"
                                              << "it is a symbolic link";
    QTest::newRow("hard link") << "hardlink"
                               << "it is a hard link (2 names)";
    QTest::newRow("FIFO") << "fifo"
                          << "it is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "it is not a regular file";
    QTest::newRow("another user's file") << "foreign"
                                         << "it belongs to user 65534";
  }
  void fileThatIsNotOursIsLeftAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    if (kind == "foreign" && ::geteuid() != 0) QSKIP("only root can give a file to another user");
    const QTemporaryDir dir;
    const std::string path = dir.filePath(".lock").toStdString();
    const std::string other = dir.filePath("precious").toStdString();
    const QByteArray text = "keep me\n";
    {
      QFile file(QString::fromStdString(other));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text);
    }
    QVERIFY(::chmod(other.c_str(), 0644) == 0);
    if (kind == "symlink") QVERIFY(::symlink(other.c_str(), path.c_str()) == 0);
    if (kind == "dangling") QVERIFY(::symlink("nothing", path.c_str()) == 0);
    if (kind == "hardlink") QVERIFY(::link(other.c_str(), path.c_str()) == 0);
    if (kind == "fifo") QVERIFY(::mkfifo(path.c_str(), 0644) == 0);
    if (kind == "folder") QVERIFY(QDir().mkdir(QString::fromStdString(path)));
    if (kind == "foreign") {
      QVERIFY(::rename(other.c_str(), path.c_str()) == 0);
      QVERIFY(::chown(path.c_str(), kNobody, kNobody) == 0);
    }
    const FileLock lock = FileLock::Take(path);
    QCOMPARE(lock.Status(), FileLock::State::Unavailable);
    QCOMPARE(QString::fromStdString(lock.Problem()), problem);
    const std::string kept = kind == "foreign" ? path : other;
    QCOMPARE(Content(kept), text);
    QCOMPARE(ModeOf(kept), mode_t(0644));
    if (kind == "dangling") QVERIFY(!QFile::exists(dir.filePath("nothing")));
  }

  // A read-only folder without the file: no lock, and nothing to say (as another user when
  // root, who writes in any folder).
  void readOnlyFolderHasNone() {
    const QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    const std::string path = dir.filePath(".lock").toStdString();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
      const FileLock lock = FileLock::Take(path);
      ::_exit(lock.Status() == FileLock::State::Unavailable && lock.Problem().empty() ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFile::exists(QString::fromStdString(path)));
  }

  // The holder is told by the lock table: one that has not written its line yet, and one that
  // holds it through a descriptor inherited from the process that took it, which has ended.
  void holderIsFound_data() {
    QTest::addColumn<bool>("passedOn");
    QTest::newRow("before its line") << false;
    QTest::newRow("passed on to a child") << true;
  }
  void holderIsFound() {
    QFETCH(bool, passedOn);
    const QTemporaryDir dir;
    const std::string path = dir.filePath(".lock").toStdString();
    QVERIFY(::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600)) == 0);
    int pipe[2];
    QVERIFY(::pipe(pipe) == 0);
    Helper helper([&](int ready) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      if (passedOn && ::fork() != 0) ::_exit(0);  // the child keeps the lock
      ::alarm(30);
      const pid_t self = ::getpid();
      static_cast<void>(::write(pipe[1], &self, sizeof self));
      const unsigned char one = 1;
      static_cast<void>(::write(ready, &one, 1));
    });
    ::close(pipe[1]);
    QCOMPARE(helper.Ready(), 1);
    pid_t holding = -1;
    QCOMPARE(::read(pipe[0], &holding, sizeof holding), ssize_t(sizeof holding));
    ::close(pipe[0]);
    const auto endChild = qScopeGuard([&] {
      if (passedOn) ::kill(holding, SIGKILL);
    });
    if (passedOn) ::waitpid(helper.Pid(), nullptr, 0);  // the one that took it has ended

    const FileLock lock = FileLock::Take(path);
    QCOMPARE(lock.Status(), FileLock::State::Busy);
    const platform::LockHolder holder = lock.Holder();
    QCOMPARE(holder.pid, long(holding));
    QCOMPARE(holder.uid, long(::getuid()));
    QCOMPARE(Content(path), QByteArray());
  }

  // As another user: a lock file made here cannot even be opened, and one that an older copy
  // left readable by all and that user holds through a descriptor opened before is made
  // private all the same, and its holder told as that user's.
  void anotherUserCannotTakeIt() {
    if (::geteuid() != 0) QSKIP("another user's process needs root to start");
    const QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const std::string path = dir.filePath(".lock").toStdString();
    const auto asNobody = [](const std::function<void(int)>& body) {
      return [body](int ready) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
        body(ready);
      };
    };
    {
      const FileLock lock = FileLock::Take(path);
      QCOMPARE(lock.Status(), FileLock::State::Held);
      const Helper nobody(asNobody([&](int ready) { HoldLock(path, ready); }));
      QCOMPARE(nobody.Ready(), 0);  // not opened
    }
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    const Helper nobody(asNobody([&](int ready) { HoldLock(path, ready); }));
    QCOMPARE(nobody.Ready(), 1);
    const FileLock lock = FileLock::Take(path);
    QCOMPARE(lock.Status(), FileLock::State::Busy);
    QCOMPARE(ModeOf(path), mode_t(0600));
    const platform::LockHolder holder = lock.Holder();
    QCOMPARE(holder.pid, long(nobody.Pid()));
    QCOMPARE(holder.uid, long(kNobody));
  }
};

QTEST_APPLESS_MAIN(TestInstanceLock)
#include "test_instancelock.moc"
