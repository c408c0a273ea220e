/*
 * Runs dbus-daemon as a child process and takes the bus address from the first line it prints.
 */
#include "support/privatebus.h"

namespace testsupport {

PrivateBus::PrivateBus() {
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
  // A start that fails or takes too long leaves the address empty.
  if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
    address_ = daemon_.readLine().trimmed();
}

PrivateBus::~PrivateBus() {
  daemon_.terminate();
  if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

PrivateSessionBus::PrivateSessionBus() {
  if (!Address().isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", Address());
}

}  // namespace testsupport
