#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "platform/session/instancelock.h"

class QSocketNotifier;

namespace platform {

// Listens on a Unix socket and hands each line that a client sends (without its line break)
// to OnMessage, on the GUI thread, from the event loop, on a socket made by LocalListener. A
// client's lines are read as it is taken; it is dropped when it has been connected for two
// seconds, and the oldest of eight gives way to a new one, so that idle connections never keep
// a later start out. Plain
// POSIX sockets watched by the event loop: Qt's network module, with the libraries it pulls in,
// would cost more at start-up than everything else this does.
class LocalServer : public QObject {
  Q_OBJECT

 public:
  explicit LocalServer(QObject* parent = nullptr);
  ~LocalServer() override;

  // Reads the connections of `listener` from now on, those waiting in its backlog first. False
  // when it is not listening (or this server already is).
  bool Listen(LocalListener listener);

  std::function<void(const QByteArray&)> OnMessage;

 private:
  struct Client;
  void Accept();
  void Read(Client* client);
  void Drop(Client* client);

  LocalListener listener_;
  QSocketNotifier* listening_ = nullptr;
  std::vector<Client*> clients_;  // children of this server
};

}  // namespace platform
