#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

#include "support/privatebus.h"

namespace testsupport {

// A notification service (org.freedesktop.Notifications) on that bus, in this process but on a
// bus connection of its own, so that the program's calls go through the bus as to any other
// service. It records what it is asked and answers as a service does, or not at all.
class NotificationService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // `name` names the connection; `capabilities` is what GetCapabilities answers.
  NotificationService(const QString& name, QStringList capabilities);
  ~NotificationService() override;

  // Takes the service's name on the bus, or gives it up.
  bool Own();
  void GiveUp();
  QString UniqueName() const { return bus_.baseService(); }

  // One Notify call: its arguments in order, as received.
  struct Shown {
    QString appName;
    uint replacesId = 0;
    QString appIcon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;  // what it was answered
  };
  std::vector<Shown> shown;
  int capabilityCalls = 0;

  // While false, calls are taken and left unanswered (a service that hangs); AnswerNow answers
  // the ones held.
  bool answers = true;
  void AnswerNow();

  // Signals as the service sends them to its clients.
  void SendActionInvoked(uint id, const QString& actionKey);
  void SendNotificationClosed(uint id, uint reason);

 public Q_SLOTS:
  Q_SCRIPTABLE QStringList GetCapabilities();
  Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                           const QString& summary, const QString& body, const QStringList& actions,
                           const QVariantMap& hints, int timeout);
  Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                            QString& protocolVersion);
  Q_SCRIPTABLE void CloseNotification(uint id);

 private:
  void Hold(const QVariant& answer);

  QDBusConnection bus_;
  QStringList capabilities_;
  uint nextId_ = 1;
  std::vector<QDBusMessage> held_;
};

// The picture of an image-data hint: width, height and the RGBA bytes; empty when the hint is
// not one.
struct HintImage {
  int width = 0, height = 0, rowstride = 0, channels = 0;
  bool hasAlpha = false;
  QByteArray data;
};
HintImage ImageOfHint(const QVariant& hint);

}  // namespace testsupport
