#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace platform {

// Keeps a D-Bus connection read whose calls are answered on this thread, and bounds what it
// holds of calls not answered yet.
//
// Qt reads each of its connections on a thread of its own, as fast as the messages come, and
// hands each call to an object of this thread over as an event. libdbus stops reading a
// connection while the messages read from it and not yet released take more than its limit,
// and starts again from whichever thread releases the message that brings them back under it.
// Qt 6.4 then turns the connection's read notifier on from that thread; from this one the
// notifier refuses ("QSocketNotifier: Socket notifiers cannot be enabled or disabled from
// another thread") but takes itself for on from then on, so that nothing turns it on again:
// the connection is never read again, and whoever calls it waits for good.
//
// Here the limit is ReadAhead instead of libdbus's 63 MB (whose messages would take several
// times as much memory again as Qt's events), messages given to Hold are released in the
// connection's own thread, and after calls to the objects given to Watch have been handled (and
// their messages released) the connection's read notifiers that take themselves for on are
// turned off and on again in their own thread, which makes them watch the socket again. One
// look is due at a time, however many calls come.
class DBusReading : public QObject {
  Q_OBJECT

 public:
  static constexpr long ReadAhead = 4 * 1024 * 1024;
  // Most a connection holds to send before it counts as congested.
  static constexpr long SendBacklog = 8 * 1024 * 1024;

  explicit DBusReading(QDBusConnection bus, QObject* parent = nullptr);

  // `object`, of this thread, is registered on the connection.
  void Watch(QObject* object);
  // The call being answered by a watched object: kept until it has been handled, then
  // released in the connection's thread.
  void Hold(const QDBusMessage& call);

  // The bus does not take what the connection sends as fast as it is given: more than
  // SendBacklog waits to be sent. Answers given now would only pile up.
  bool Congested() const;

  // Releases what is held and looks at the connection's read notifiers, in their thread, soon.
  void Rearm();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QDBusConnection bus_;
  bool due_ = false;
  QList<QDBusMessage> held_;
};

}  // namespace platform
