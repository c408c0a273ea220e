// The local socket later starts reach the running copy on: what a new listener may replace at
// its path, which file it removes at the end, requests made before the event loop runs, and
// connections that send nothing.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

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

// A connection of a client to the socket at `path` that sends nothing (non-blocking: a full
// backlog fails it with EAGAIN).
class Connection {
 public:
  explicit Connection(const std::string& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      error_ = errno;
  }
  ~Connection() { ::close(fd_); }
  bool Ok() const { return error_ == 0; }
  int Error() const { return error_; }
  // True once the other end has closed it.
  bool Closed() const {
    char c;
    return ::recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
  }

 private:
  int fd_;
  int error_ = 0;
};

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
    // Busy: it takes no more connections for now (a connection attempt is not refused).
    QTest::newRow("a live socket with a full backlog") << "full" << false;
    QTest::newRow("a file") << "file" << false;
  }
  void listenReplacesOnlyAnAbandonedSocket() {
    QFETCH(QString, there);
    QFETCH(bool, listens);
    const QTemporaryDir dir;
    const std::string path = dir.filePath("s").toStdString();
    LocalListener other;
    std::vector<std::unique_ptr<Connection>> backlog;
    if (there == "left") LeaveSocket(path);
    if (there == "live" || there == "full") QVERIFY((other = LocalListener::Listen(path)).Ok());
    if (there == "full") {
      while (backlog.size() < 1000 &&
             backlog.emplace_back(std::make_unique<Connection>(path))->Ok()) {
      }
      QVERIFY2(!backlog.back()->Ok() && backlog.back()->Error() == EAGAIN, "no full backlog");
    }
    if (there == "file") std::ofstream(path) << "mine";

    const LocalListener listener = LocalListener::Listen(path);
    QCOMPARE(listener.Ok(), listens);
    if (!listens) QCOMPARE(listener.Error(), EADDRINUSE);
    if (there == "full") QVERIFY(Waiting(other));  // room for one more
    QVERIFY(platform::SendToLocalSocket(path, "show\n") == (listens || there != "file"));
    if (listens) QVERIFY(Waiting(listener));
    if (there == "live" || there == "full") QVERIFY(Waiting(other));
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

  // Connections that send nothing never keep a later start out: its request is read as it
  // comes, beside eight idle ones or more, and the idle ones are dropped after two seconds.
  void idleConnectionsAreDropped() {
    const QTemporaryDir dir;
    const std::string path = dir.filePath("s").toStdString();
    platform::LocalServer server;
    QList<QByteArray> got;
    server.OnMessage = [&](const QByteArray& message) { got << message; };
    QVERIFY(server.Listen(LocalListener::Listen(path)));
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 12; ++i) {
      idle.push_back(std::make_unique<Connection>(path));
      QVERIFY(idle.back()->Ok());
    }
    QTest::qWait(100);  // all taken
    QElapsedTimer timer;
    timer.start();
    QVERIFY(platform::SendToLocalSocket(path, "show\n"));
    QTRY_COMPARE_WITH_TIMEOUT(got, QList<QByteArray>{"show"}, 1000);
    QVERIFY2(timer.elapsed() < 1000, "the request waited for the idle connections");
    const auto allClosed = [&] {
      return std::all_of(idle.begin(), idle.end(), [](const auto& c) { return c->Closed(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 4000);
    QVERIFY(platform::SendToLocalSocket(path, "show\n"));
    QTRY_COMPARE(got.size(), 2);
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
