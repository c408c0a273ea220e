#include "platform/tray/trayhost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/x11/x11hints.h"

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

bool IsXfcePanelHost(const std::optional<QString>& watcherProcess) {
  static const QRegularExpression wrapper(QStringLiteral("^panel-[0-9]+-"));
  return watcherProcess && (*watcherProcess == QStringLiteral("xfce4-panel") ||
                            wrapper.match(*watcherProcess).hasMatch());
}

bool IsHostName(const QString& name) {
  return name.startsWith(QStringLiteral("org.kde.StatusNotifierHost-")) ||
         name.startsWith(QStringLiteral("org.freedesktop.StatusNotifierHost-"));
}

bool HostPresent(bool registered, bool namedHostOnBus, bool namedHostsSeen) {
  return registered && (namedHostOnBus || !namedHostsSeen);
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
    Set(true, HostOf(std::nullopt));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The watcher comes, goes or changes hands (the shell restarts, the extension is switched
    // on or off, another desktop's panel takes over); a host registers with it or leaves.
    watcher_ =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
      namedHostsSeen_ = false;
      AskWatcher();
    });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      bus.connect(kWatcher, kWatcherPath, kWatcher, QString::fromLatin1(signal), this,
                  SLOT(AskWatcher()));
    // KDE's watcher (kded5 5.27) goes on saying that a host is registered after the host has
    // left the bus (plasmashell crashed): the hosts' own names tell.
    hostWatcher_ =
        new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(hostWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHost::AskWatcher);
    AskWatcher();
    return;
  }
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    Set(QSystemTrayIcon::isSystemTrayAvailable(), Host::Other);
    return;
  }
  // On X11 Qt embeds its icon into whichever window owns the tray selection, and again into a
  // new owner: a new owner announces itself with a MANAGER message on the root window, and the
  // old one's window is destroyed.
  trayOwner_ = WatchTrayOwner();
  Set(trayOwner_ != 0, Host::Other);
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
  Set(trayOwner_ != 0, Host::Other);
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
    Set(available_, HostOf(process));
  });
  registered_.reset();
  hostNames_.reset();
  auto host = QDBusMessage::createMethodCall(kWatcher, kWatcherPath,
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  host << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  AskAsync(this, host, [this, round](const QDBusMessage& reply) {
    if (round != round_) return;
    // No watcher, or one that does not answer: nothing shows the icon.
    registered_ = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                  reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    WatcherAnswered();
  });
  auto names = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
  AskAsync(this, names, [this, round](const QDBusMessage& reply) {
    if (round != round_) return;
    QStringList hosts;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      for (const QString& name : reply.arguments().constFirst().toStringList())
        if (IsHostName(name)) hosts << name;
    }
    hostNames_ = hosts;
    WatcherAnswered();
  });
}

void TrayHost::WatcherAnswered() {
  if (!registered_ || !hostNames_) return;
  if (!hostNames_->isEmpty()) namedHostsSeen_ = true;
  hostWatcher_->setWatchedServices(*hostNames_);
  // Its named hosts gone, KDE's watcher does not tell of a new one either: until one takes its
  // name, every change of a name on the bus is looked at.
  WatchForHostNames(namedHostsSeen_ && hostNames_->isEmpty());
  Set(HostPresent(*registered_, !hostNames_->isEmpty(), namedHostsSeen_), host_);
}

void TrayHost::WatchForHostNames(bool on) {
  if (on == watchingNames_) return;
  watchingNames_ = on;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString dbus = QStringLiteral("org.freedesktop.DBus");
  const QString path = QStringLiteral("/org/freedesktop/DBus");
  const QString signal = QStringLiteral("NameOwnerChanged");
  if (on) {
    bus.connect(dbus, path, dbus, signal, this, SLOT(NameOwnerChanged(QString, QString, QString)));
  } else {
    bus.disconnect(dbus, path, dbus, signal, this,
                   SLOT(NameOwnerChanged(QString, QString, QString)));
  }
}

void TrayHost::NameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                const QString& newOwner) {
  if (IsHostName(name) && !newOwner.isEmpty()) AskWatcher();
}

TrayHost::Host TrayHost::HostOf(const std::optional<QString>& watcherProcess) {
  if (IsGnomeShellHost(watcherProcess, qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
    return Host::GnomeShell;
  return IsXfcePanelHost(watcherProcess) ? Host::XfcePanel : Host::Other;
}

void TrayHost::Set(bool available, Host host) {
  if (available == available_ && host == host_) return;
  available_ = available;
  host_ = host;
  if (OnChanged) OnChanged();
}

}  // namespace platform
