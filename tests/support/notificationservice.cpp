/*
 * Plays the notification service for tests over a bus connection of its own, so calls to it arrive
 * as real D-Bus messages. Each Notify is stored in `shown` before it is answered, so a test can
 * look at a call whose reply is still outstanding. With `answers` false, GetCapabilities and
 * Notify pass their result to Hold, which queues a ready-made reply until AnswerNow sends the
 * queue in order. ImageOfHint stands apart and unpacks the image structure carried in a Notify
 * hint.
 */
#include "support/notificationservice.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>

namespace testsupport {
namespace {
const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

NotificationService::NotificationService(const QString& name, QStringList capabilities)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
      capabilities_(std::move(capabilities)) {
  bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots);
}

NotificationService::~NotificationService() {
  bus_.unregisterObject(kPath);
  const QString name = bus_.name();
  QDBusConnection::disconnectFromBus(name);
}

bool NotificationService::Own() {
  return bus_.registerService(kName);
}

void NotificationService::GiveUp() {
  bus_.unregisterService(kName);
}

void NotificationService::Hold(const QVariant& answer) {
  // Tells Qt to send no reply of its own when the slot returns, so the slot's return value is
  // dropped and only the message queued here can answer the caller.
  setDelayedReply(true);
  held_.push_back(message().createReply(answer));
}

void NotificationService::AnswerNow() {
  for (const QDBusMessage& reply : held_) bus_.send(reply);
  held_.clear();
}

QStringList NotificationService::GetCapabilities() {
  ++capabilityCalls;
  if (!answers) Hold(capabilities_);
  return capabilities_;
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int timeout) {
  // A replacement keeps its id and uses up no new one: calls with replacesId 0, 0, 1, 0 are
  // answered 1, 2, 1, 3.
  const uint id = replacesId != 0 ? replacesId : nextId_++;
  shown.push_back({appName, replacesId, appIcon, summary, body, actions, hints, timeout, id});
  if (!answers) Hold(id);
  return id;
}

QString NotificationService::GetServerInformation(QString& vendor, QString& version,
                                                  QString& protocolVersion) {
  vendor = QStringLiteral("ombrivo tests");
  version = QStringLiteral("1");
  protocolVersion = QStringLiteral("1.2");
  return QStringLiteral("fake");
}

void NotificationService::CloseNotification(uint id) {
  SendNotificationClosed(id, 3);
}

void NotificationService::SendActionInvoked(uint id, const QString& actionKey) {
  QDBusMessage m = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
  m << id << actionKey;
  bus_.send(m);
}

void NotificationService::SendNotificationClosed(uint id, uint reason) {
  QDBusMessage m = QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
  m << id << reason;
  bus_.send(m);
}

HintImage ImageOfHint(const QVariant& hint) {
  HintImage image;
  if (!hint.canConvert<QDBusArgument>()) return image;
  const QDBusArgument a = hint.value<QDBusArgument>();
  // Three ints, a bool, two ints and a byte array; the reads below must follow exactly this order,
  // and `bits` is read only to get past its field.
  if (a.currentSignature() != QStringLiteral("(iiibiiay)")) return image;
  int bits = 0;
  a.beginStructure();
  a >> image.width >> image.height >> image.rowstride >> image.hasAlpha >> bits >> image.channels >>
      image.data;
  a.endStructure();
  return image;
}

}  // namespace testsupport
