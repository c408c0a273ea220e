// The local socket later starts reach the running copy on: what a new listener may replace at
// its path, which file it removes at the end, and requests made before the event loop runs.

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/session/instancelock.h"
#include "platform/session/localserver.h"

using platform::LocalListener;

namespace {

bool IsSocket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file at `path` with nobody listening: what a killed program leaves.
void LeaveSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
  ::close(fd);
}

// True when a connection is waiting on `listener` (and takes it).
bool Waiting(const LocalListener& listener) {
  const int fd = ::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

std::string Content(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

class TestLocalServer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // What is at the path before: nothing, a socket nobody listens on, a live listener, a file.
  void listenReplacesOnlyAnAbandonedSocket_data() {
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("listens");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("a socket its program left") << "left" << true;
    QTest::newRow("another copy's live socket") << "live" << false;
    QTest::newRow("a file") << "file" << false;
  }
  void listenReplacesOnlyAnAbandonedSocket() {
    QFETCH(QString, there);
    QFETCH(bool, listens);
    const QTemporaryDir dir;
    const std::string path = dir.filePath("s").toStdString();
    LocalListener other;
    if (there == "left") LeaveSocket(path);
    if (there == "live") QVERIFY((other = LocalListener::Listen(path)).Ok());
    if (there == "file") std::ofstream(path) << "mine";

    const LocalListener listener = LocalListener::Listen(path);
    QCOMPARE(listener.Ok(), listens);
    QVERIFY(platform::SendToLocalSocket(path, "show\n") == (listens || there == "live"));
    if (listens) QVERIFY(Waiting(listener));
    if (there == "live") QVERIFY(Waiting(other));
    if (there == "file") QCOMPARE(Content(path), std::string("mine"));
  }

  // A later copy that has put its own socket at the path keeps it when this one ends.
  void endRemovesOnlyItsOwnSocket() {
    const QTemporaryDir dir;
    const std::string path = dir.filePath("s").toStdString();
    auto first = std::make_unique<LocalListener>(LocalListener::Listen(path));
    QVERIFY(first->Ok());
    QVERIFY(::unlink(path.c_str()) == 0);
    auto second = std::make_unique<LocalListener>(LocalListener::Listen(path));
    QVERIFY(second->Ok());
    first.reset();
    QVERIFY(IsSocket(path));
    QVERIFY(platform::SendToLocalSocket(path, "show\n"));
    second.reset();
    QVERIFY(!IsSocket(path));
  }

  // Requests sent between the listener and the server (the start-up) wait and are read.
  void requestsMadeBeforeTheServerAreRead() {
    const QTemporaryDir dir;
    const std::string path = dir.filePath("s").toStdString();
    LocalListener listener = LocalListener::Listen(path);
    QVERIFY(platform::SendToLocalSocket(path, "show\n"));
    QVERIFY(platform::SendToLocalSocket(path, "show\nshow\n"));
    platform::LocalServer server;
    QList<QByteArray> got;
    server.OnMessage = [&](const QByteArray& message) { got << message; };
    QVERIFY(server.Listen(std::move(listener)));
    QTRY_COMPARE(got.size(), 3);
    QCOMPARE(got, QList<QByteArray>({"show", "show", "show"}));
    QVERIFY(platform::SendToLocalSocket(path, "show\n"));
    QTRY_COMPARE(got.size(), 4);
  }
};

QTEST_GUILESS_MAIN(TestLocalServer)
#include "test_localserver.moc"
