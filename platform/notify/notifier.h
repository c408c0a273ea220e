#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusMessage;

namespace platform {

// A notification as the freedesktop.org notification service takes it.
struct Notification {
  QString appName;
  QString appIcon;             // an icon name of the icon theme; empty for none
  QImage image;                // sent as the picture (the image-data hint) when not null
  QString summary;             // plain text, one line
  QString body;                // plain text, lines separated by LF
  QString desktopEntry;        // the program's desktop entry without ".desktop"; empty for none
  QString category;            // the kind of event ("network.connected"); empty for none
  bool suppressSound = false;  // the program plays a sound of its own for it
  // Not empty: where the service has actions, the notification's default action (OnAction),
  // which a click on it invokes; services that draw it as a button give the button this caption.
  QString actionLabel;
};

// The body as a service that reads markup in it is to get `text`: "&", "<", ">", '"' written as
// entities, so that it shows as written.
QString MarkupBody(const QString& text);

// What the notification is sent as, for a service with these capabilities: the arguments of
// org.freedesktop.Notifications.Notify in order (app name, replaces id, icon, summary, body,
// actions, hints, time-out).
QVariantList NotifyArguments(const Notification& n, const QStringList& capabilities,
                             uint replacesId);

// Sends notifications to org.freedesktop.Notifications on the session bus. Nothing waits for an
// answer: each call returns at once, and each answer is taken from the event loop when it comes.
// No service (or no bus) means nothing is shown and nothing said; a service that starts later is
// used from then on; one that never answers holds nothing, its calls being given up after
// kCallTimeoutMs. The service is asked what it can do before each notification.
class Notifier : public QObject {
  Q_OBJECT

 public:
  explicit Notifier(QObject* parent = nullptr);
  ~Notifier() override;

  // Shows `n` in place of this notifier's last notification, while the service that showed that
  // one runs (so a run shows one notification, not a pile). A notification sent while the service
  // has not yet answered for the one before waits for that answer; of those waiting, only the
  // latest is sent.
  void Send(const Notification& n);

  // The user chose the action of the last notification (see Notification::actionLabel), as the
  // current owner of the service's name tells it.
  std::function<void()> OnAction;

  static constexpr int kCallTimeoutMs = 10000;

 private Q_SLOTS:
  void ActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
  void NotificationClosed(uint id, uint reason, const QDBusMessage& message);

 private:
  void SendWaiting();
  void Sent();
  bool Connect();

  std::optional<Notification> waiting_;
  bool sending_ = false;  // a call for a notification is under way
  bool connected_ = false;
  uint id_ = 0;    // the last notification shown; 0: none, or it was closed
  QString owner_;  // the bus name of the service that showed it
};

}  // namespace platform
