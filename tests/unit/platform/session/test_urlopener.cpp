// The desktop's opener started for a link: detached from the program.

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "platform/session/urlopener.h"

namespace {

int ThreadCount() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

class UrlOpenerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Openers that stay (as one does while its browser runs) leave this process with no child,
  // live or dead, and no thread more than before.
  void openerIsNoChildOfOurs() {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nexec </dev/null >/dev/null 2>&1\necho \"$$ $PPID $1\" >>\"$0.log\"\n"
        "exec sleep 10\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + path);
    const int threads = ThreadCount();

    constexpr int kLinks = 3;
    for (int i = 0; i < kLinks; ++i) platform::OpenAddress("http://x.test/" + std::to_string(i));
    qputenv("PATH", path);

    QStringList calls;
    // The openers end with the test, passed or failed.
    const auto endOpeners = qScopeGuard([&] {
      for (const QString& call : calls)
        ::kill(static_cast<pid_t>(call.split(' ')[0].toInt()), SIGTERM);
    });
    QFile log(dir.filePath(QStringLiteral("xdg-open.log")));
    QTRY_VERIFY_WITH_TIMEOUT(
        (log.open(QIODevice::ReadOnly) &&
         (calls = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts), log.close(),
          calls.size() == kLinks)),
        5000);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& call : calls) {
      const QStringList fields = call.split(' ');
      QCOMPARE(fields.size(), 3);
      QVERIFY2(fields[1].toLongLong() != self, "the opener is a child of ours");
      QVERIFY(fields[2].startsWith(QStringLiteral("http://x.test/")));
    }
    int status = 0;
    QCOMPARE(::waitpid(-1, &status, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
    QCOMPARE(ThreadCount(), threads);

    for (const QString& call : calls)
      ::kill(static_cast<pid_t>(call.split(' ')[0].toInt()), SIGTERM);
  }
};

QTEST_GUILESS_MAIN(UrlOpenerTest)
#include "test_urlopener.moc"
