#pragma once

#include <QByteArray>
#include <QProcess>

namespace testsupport {

// A D-Bus session bus of the test's own (dbus-daemon), up from construction until destruction.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Where it listens; empty when it did not start.
  const QByteArray& Address() const { return address_; }
  // Its process, to be stopped and continued (a bus too busy to read).
  qint64 Pid() const { return daemon_.processId(); }

 private:
  QProcess daemon_;
  QByteArray address_;
};

// A bus of the test's own made the session bus of this process (DBUS_SESSION_BUS_ADDRESS): start
// it before anything of Qt's has looked for one.
class PrivateSessionBus : public PrivateBus {
 public:
  PrivateSessionBus();
  bool Started() const { return !Address().isEmpty(); }
};

}  // namespace testsupport
