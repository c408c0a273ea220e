#include "platform/tray/dbusreading.h"

#include <QDBusConnectionInterface>
#include <QEvent>
#include <QSocketNotifier>

#include <dlfcn.h>

#include <utility>

namespace platform {

namespace {

// A function of libdbus, which Qt is linked with (its connections are what Qt's give as their
// internal pointer); null where there is none.
template <typename Function>
Function LibDBus(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

DBusReading::DBusReading(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  static const auto setMaxReceivedSize =
      LibDBus<void (*)(void*, long)>("dbus_connection_set_max_received_size");
  if (setMaxReceivedSize != nullptr && bus_.internalPointer() != nullptr)
    setMaxReceivedSize(bus_.internalPointer(), ReadAhead);
}

bool DBusReading::Congested() const {
  static const auto outgoingSize = LibDBus<long (*)(void*)>("dbus_connection_get_outgoing_size");
  return outgoingSize != nullptr && bus_.internalPointer() != nullptr &&
         outgoingSize(bus_.internalPointer()) > SendBacklog;
}

void DBusReading::Watch(QObject* object) {
  if (object != nullptr) object->installEventFilter(this);
}

void DBusReading::Hold(const QDBusMessage& call) {
  held_ << call;
}

bool DBusReading::eventFilter(QObject* /*watched*/, QEvent* event) {
  // A call comes as a meta-call event; its message is released once the event has been handled,
  // and what is posted here comes after that.
  if (event->type() == QEvent::MetaCall && !due_) {
    due_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          due_ = false;
          Rearm();
        },
        Qt::QueuedConnection);
  }
  return false;
}

void DBusReading::Rearm() {
  // The connection's interface to the bus is made by the connection's own object, in Qt's D-Bus
  // thread, as its child; the read and write notifiers of its socket are children of it too.
  QObject* bus = bus_.interface();
  if (bus == nullptr) {
    held_.clear();
    return;
  }
  QMetaObject::invokeMethod(
      bus,
      [bus, held = std::exchange(held_, {})]() mutable {
        held.clear();
        QObject* connection = bus->parent();
        if (connection == nullptr) return;
        const auto notifiers =
            connection->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly);
        for (QSocketNotifier* notifier : notifiers) {
          // One that libdbus has turned off stays off: libdbus turns it on again in this thread
          // when what was read has been released here, or in another as above.
          if (notifier->type() != QSocketNotifier::Read || !notifier->isEnabled()) continue;
          notifier->setEnabled(false);
          notifier->setEnabled(true);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace platform
