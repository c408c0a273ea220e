#include "platform/localserver.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
constexpr qsizetype kLongestMessage = 4096;
constexpr int kMostClients = 8;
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

LocalServer::~LocalServer() {
  if (fd_ < 0) return;
  delete listening_;
  // Only the socket this copy made: a later copy may have replaced it meanwhile.
  struct stat ours {};
  struct stat there {};
  const bool same =
      ::fstat(fd_, &ours) == 0 && ::stat(path_.c_str(), &there) == 0 && S_ISSOCK(there.st_mode);
  ::close(fd_);
  if (same) ::unlink(path_.c_str());
}

bool LocalServer::Listen(const std::string& path) {
  sockaddr_un address{};
  if (fd_ >= 0 || path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A socket left by a copy that was killed; nothing else of that name is touched.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISSOCK(old.st_mode)) ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kMostClients) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  listening_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

void LocalServer::Accept() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (EAGAIN), or a client that went already
    }
    if (static_cast<int>(clients_.size()) >= kMostClients) {
      ::close(fd);
      continue;
    }
    auto* client = new Client(fd, this);
    clients_.push_back(client);
    connect(client->notifier, &QSocketNotifier::activated, this, [this, client] { Read(client); });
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
  // Not deleted from inside its own notifier's signal.
  client->notifier->setEnabled(false);
  std::erase(clients_, client);
  client->deleteLater();
}

}  // namespace platform
