#include "platform/trayhost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/x11hints.h"

namespace platform {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Calls `method` without waiting; `answer` gets the reply, or an error reply.
void AskAsync(QObject* context, const QDBusMessage& call,
              std::function<void(const QDBusMessage&)> answer) {
  auto* pending =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     answer(w->reply());
                   });
}

}  // namespace

bool IsGnomeShellHost(const std::optional<QString>& watcherProcess, const QString& currentDesktop) {
  if (watcherProcess) return *watcherProcess == QStringLiteral("gnome-shell");
  const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
  return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

std::optional<QString> ProcessName(quint32 pid) {
  const QString proc = QStringLiteral("/proc/%1/").arg(pid);
  QFile comm(proc + QStringLiteral("comm"));
  if (comm.open(QIODevice::ReadOnly)) {
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    if (!name.isEmpty()) return name;
  }
  const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
  if (!exe.isEmpty()) return QFileInfo(exe).fileName();
  return std::nullopt;
}

TrayHost::TrayHost(Kind kind, QObject* parent) : QObject(parent), kind_(kind) {
  if (kind_ == Kind::StatusNotifier) {
    // Qt takes this way only while a host is registered, which it has just asked.
    Set(true, IsGnomeShellHost(std::nullopt, qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The watcher comes, goes or changes hands (the shell restarts, the extension is switched
    // on or off, another desktop's panel takes over); a host registers with it or leaves.
    watcher_ =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHost::AskWatcher);
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      bus.connect(kWatcher, kWatcherPath, kWatcher, QString::fromLatin1(signal), this,
                  SLOT(AskWatcher()));
    AskWatcher();
    return;
  }
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    Set(QSystemTrayIcon::isSystemTrayAvailable(), false);
    return;
  }
  // On X11 Qt embeds its icon into whichever window owns the tray selection, and again into a
  // new owner: a new owner announces itself with a MANAGER message on the root window, and the
  // old one's window is destroyed.
  trayOwner_ = WatchTrayOwner();
  Set(trayOwner_ != 0, false);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TrayHost::~TrayHost() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t" || !IsTrayOwnerEvent(message, trayOwner_)) return false;
  // Looked at once the event has been handled, not from inside Qt's dispatch of it.
  if (!trayAsked_) {
    trayAsked_ = true;
    QTimer::singleShot(0, this, &TrayHost::AskTray);
  }
  return false;
}

void TrayHost::AskTray() {
  trayAsked_ = false;
  trayOwner_ = WatchTrayOwner();
  Set(trayOwner_ != 0, false);
}

void TrayHost::AskWatcher() {
  const quint64 round = ++round_;
  auto pid = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
  pid << kWatcher;
  AskAsync(this, pid, [this, round](const QDBusMessage& reply) {
    if (round != round_) return;
    std::optional<QString> process;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      process = ProcessName(reply.arguments().constFirst().toUInt());
    Set(available_, IsGnomeShellHost(process, qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
  });
  auto host = QDBusMessage::createMethodCall(kWatcher, kWatcherPath,
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  host << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  AskAsync(this, host, [this, round](const QDBusMessage& reply) {
    if (round != round_) return;
    // No watcher, or one that does not answer: nothing shows the icon.
    const bool registered = reply.type() == QDBusMessage::ReplyMessage &&
                            !reply.arguments().isEmpty() &&
                            reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    Set(registered, gnomeShell_);
  });
}

void TrayHost::Set(bool available, bool gnomeShell) {
  if (available == available_ && gnomeShell == gnomeShell_) return;
  available_ = available;
  gnomeShell_ = gnomeShell;
  if (OnChanged) OnChanged();
}

}  // namespace platform
