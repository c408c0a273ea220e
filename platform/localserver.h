#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>

class QLocalServer;

namespace platform {

// Listens on a local socket and hands each line that a client sends (without its line break)
// to OnMessage, on the GUI thread, from the event loop.
class LocalServer : public QObject {
  Q_OBJECT

 public:
  explicit LocalServer(QObject* parent = nullptr);
  ~LocalServer() override;

  // Listens at `path`, replacing a socket file that a program no longer running left there.
  bool Listen(const std::string& path);

  std::function<void(const QByteArray&)> OnMessage;

 private:
  QLocalServer* server_;
};

}  // namespace platform
