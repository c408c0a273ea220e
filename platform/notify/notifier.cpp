#include "platform/notify/notifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification invokes; services that draw buttons draw it as one too.
const QString kDefaultAction = QStringLiteral("default");

// A picture as the image-data hint carries it: (iiibiiay), RGB(A) bytes in that order.
struct ImageData {
  int width = 0, height = 0, rowstride = 0;
  bool hasAlpha = true;
  int bitsPerSample = 8, channels = 4;
  QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& a, const ImageData& i) {
  a.beginStructure();
  a << i.width << i.height << i.rowstride << i.hasAlpha << i.bitsPerSample << i.channels << i.data;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ImageData& i) {
  a.beginStructure();
  a >> i.width >> i.height >> i.rowstride >> i.hasAlpha >> i.bitsPerSample >> i.channels >> i.data;
  a.endStructure();
  return a;
}

ImageData ImageDataOf(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  ImageData d;
  d.width = rgba.width();
  d.height = rgba.height();
  d.rowstride = static_cast<int>(rgba.bytesPerLine());
  d.data = QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                      static_cast<qsizetype>(rgba.sizeInBytes()));
  return d;
}

// Calls without waiting; `answer` gets the reply or the error, from the event loop.
void Ask(QObject* context, const QDBusMessage& call,
         std::function<void(const QDBusMessage&)> answer) {
  auto* pending = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, Notifier::kCallTimeoutMs), context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     answer(w->reply());
                   });
}

}  // namespace
}  // namespace platform

Q_DECLARE_METATYPE(platform::ImageData)

namespace platform {

QString MarkupBody(const QString& text) {
  return text.toHtmlEscaped();
}

QVariantList NotifyArguments(const Notification& n, const QStringList& capabilities,
                             uint replacesId) {
  QStringList actions;
  if (!n.actionLabel.isEmpty() && capabilities.contains(QStringLiteral("actions")))
    actions << kDefaultAction << n.actionLabel;
  QVariantMap hints;
  if (!n.desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), n.desktopEntry);
  if (!n.category.isEmpty()) hints.insert(QStringLiteral("category"), n.category);
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{1}));  // normal
  hints.insert(QStringLiteral("suppress-sound"), n.suppressSound);
  if (!n.image.isNull())
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageDataOf(n.image)));
  const QString body =
      capabilities.contains(QStringLiteral("body-markup")) ? MarkupBody(n.body) : n.body;
  return {n.appName, replacesId, n.appIcon, n.summary,
          body,      actions,    hints,     int{-1}};  // the service's own time-out
}

Notifier::Notifier(QObject* parent) : QObject(parent) {
  qDBusRegisterMetaType<ImageData>();
}

Notifier::~Notifier() = default;

bool Notifier::Connect() {
  if (connected_) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  connected_ = true;
  // Signals from whoever owns the service's name at the time; each is checked against the
  // owner that showed the notification as well.
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(ActionInvoked(uint, QString, QDBusMessage)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(NotificationClosed(uint, uint, QDBusMessage)));
  return true;
}

void Notifier::Send(const Notification& n) {
  waiting_ = n;
  if (!sending_) SendWaiting();
}

void Notifier::SendWaiting() {
  if (!waiting_) return;
  if (!Connect()) {
    waiting_.reset();
    return;
  }
  sending_ = true;
  Ask(this,
      QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                     QStringLiteral("GetCapabilities")),
      [this](const QDBusMessage& reply) {
        // No service, or one that did not answer in time: nothing is shown.
        if (reply.type() != QDBusMessage::ReplyMessage || !waiting_) {
          waiting_.reset();
          Sent();
          return;
        }
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        // The one that answered shows it, also if the name changes hands meanwhile.
        const QString owner = reply.service();
        QDBusMessage notify =
            QDBusMessage::createMethodCall(owner, kPath, kInterface, QStringLiteral("Notify"));
        notify.setArguments(NotifyArguments(*waiting_, capabilities, owner == owner_ ? id_ : 0));
        waiting_.reset();
        Ask(this, notify, [this, owner](const QDBusMessage& shown) {
          if (shown.type() == QDBusMessage::ReplyMessage && !shown.arguments().isEmpty()) {
            id_ = shown.arguments().constFirst().toUInt();
            owner_ = owner;
          }
          Sent();
        });
      });
}

void Notifier::Sent() {
  sending_ = false;
  SendWaiting();
}

void Notifier::ActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
  if (id == 0 || id != id_ || message.service() != owner_ || actionKey != kDefaultAction) return;
  if (OnAction) OnAction();
}

void Notifier::NotificationClosed(uint id, uint /*reason*/, const QDBusMessage& message) {
  // A closed notification is not replaced: the next one is new.
  if (id != 0 && id == id_ && message.service() == owner_) id_ = 0;
}

}  // namespace platform
