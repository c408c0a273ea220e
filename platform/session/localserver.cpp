#include "platform/session/localserver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {
constexpr qsizetype kLongestMessage = 4096;
constexpr int kMostClients = 8;
// A later start sends its request as it connects and is gone at once: a connection that is
// still open after this long is dropped, so that idle ones never keep others out.
constexpr int kIdleMs = 2000;
}  // namespace

// One connection of a later start, a child of the server.
struct LocalServer::Client : QObject {
  int fd;
  QSocketNotifier* notifier;
  QByteArray pending;
  Client(int f, QObject* parent)
      : QObject(parent), fd(f), notifier(new QSocketNotifier(f, QSocketNotifier::Read, this)) {}
  ~Client() override { ::close(fd); }
};

LocalServer::LocalServer(QObject* parent) : QObject(parent) {}

// The notifier goes before the listener closes its socket.
LocalServer::~LocalServer() {
  delete listening_;
}

bool LocalServer::Listen(LocalListener listener) {
  if (listener_.Ok() || !listener.Ok()) return false;
  listener_ = std::move(listener);
  listening_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
  // Connections that wait in the backlog already make the socket readable: the first pass of
  // the event loop takes them.
  connect(listening_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

void LocalServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (EAGAIN), or a client that went already
    }
    // The oldest gives way to the newest, whose request is read at once.
    if (static_cast<int>(clients_.size()) >= kMostClients) Drop(clients_.front());
    auto* client = new Client(fd, this);
    clients_.push_back(client);
    connect(client->notifier, &QSocketNotifier::activated, this, [this, client] { Read(client); });
    QTimer::singleShot(kIdleMs, client, [this, client] { Drop(client); });
    Read(client);
  }
}

void LocalServer::Read(Client* client) {
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(client->fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {  // the client is done (or the connection failed)
      Drop(client);
      return;
    }
    client->pending.append(buffer, n);
    qsizetype end;
    while ((end = client->pending.indexOf('\n')) >= 0) {
      const QByteArray line = client->pending.left(end);
      client->pending.remove(0, end + 1);
      if (OnMessage) OnMessage(line);
    }
    // Nobody sends this much: not one of ours.
    if (client->pending.size() > kLongestMessage) {
      Drop(client);
      return;
    }
  }
}

void LocalServer::Drop(Client* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) return;
  // Not deleted from inside its own notifier's signal.
  client->notifier->setEnabled(false);
  std::erase(clients_, client);
  client->deleteLater();
}

}  // namespace platform
