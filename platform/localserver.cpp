#include "platform/localserver.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace platform {

namespace {
constexpr qint64 kLongestMessage = 4096;
}

LocalServer::LocalServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        while (client->canReadLine()) {
          QByteArray line = client->readLine(kLongestMessage);
          line.chop(line.endsWith('\n') ? 1 : 0);
          if (OnMessage) OnMessage(line);
        }
        // Nobody sends this much: not one of ours.
        if (client->bytesAvailable() > kLongestMessage) client->abort();
      });
    }
  });
}

LocalServer::~LocalServer() = default;

bool LocalServer::Listen(const std::string& path) {
  if (path.empty()) return false;
  const QString name = QString::fromStdString(path);
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

}  // namespace platform
