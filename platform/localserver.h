#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// Listens on a Unix socket and hands each line that a client sends (without its line break)
// to OnMessage, on the GUI thread, from the event loop. Plain POSIX sockets watched by the
// event loop: Qt's network module, with the libraries it pulls in, would cost more at start-up
// than everything else this does.
class LocalServer : public QObject {
  Q_OBJECT

 public:
  explicit LocalServer(QObject* parent = nullptr);
  ~LocalServer() override;

  // Listens at `path`, replacing a socket that a program no longer running left there.
  bool Listen(const std::string& path);

  std::function<void(const QByteArray&)> OnMessage;

 private:
  struct Client;
  void Accept();
  void Read(Client* client);
  void Drop(Client* client);

  int fd_ = -1;
  std::string path_;
  QSocketNotifier* listening_ = nullptr;
  std::vector<Client*> clients_;  // children of this server
};

}  // namespace platform
