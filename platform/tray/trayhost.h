#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace platform {

// Whether the StatusNotifierItem host is GNOME Shell's AppIndicator extension, from the name of
// the process that owns the bus's StatusNotifierWatcher (empty when it cannot be read: another
// PID namespace, /proc hidden) and, failing that, from XDG_CURRENT_DESKTOP ("GNOME",
// "ubuntu:GNOME").
bool IsGnomeShellHost(const std::optional<QString>& watcherProcess, const QString& currentDesktop);

// Whether the StatusNotifierItem host is xfce4-panel's tray plugin, from the name of the process
// that owns the bus's StatusNotifierWatcher: the panel itself ("xfce4-panel"), or the wrapper it
// runs the plugin in, which names itself after the panel and the plugin ("panel-1-systray").
bool IsXfcePanelHost(const std::optional<QString>& watcherProcess);

// Whether `name` is one a StatusNotifierHost takes on the bus (org.kde.StatusNotifierHost-PID,
// org.freedesktop.StatusNotifierHost-PID).
bool IsHostName(const QString& name);

// Whether a StatusNotifierItem host shows items: the watcher says one is registered and, once
// hosts have been seen to take their names on the bus (Plasma's, xfce4-panel's), one of them is
// there still. Some hosts take no such name (GNOME Shell's extension): the watcher alone tells.
bool HostPresent(bool registered, bool namedHostOnBus, bool namedHostsSeen);

// The name of the process with this PID (/proc/PID/comm, else the file name of /proc/PID/exe);
// empty when neither can be read.
std::optional<QString> ProcessName(quint32 pid);

// Follows what shows the program's tray icon, the way Qt put it there: in an XEmbed tray (the
// owner of the X selection _NET_SYSTEM_TRAY_S<n>), or as a StatusNotifierItem (a watcher on the
// session bus with a host registered). Hosts that come, go, restart or change are followed by
// the events they cause (X client and destroy messages, D-Bus signals); nothing is polled, and
// no call waits for an answer.
class TrayHost : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  enum class Kind { XEmbed, StatusNotifier };
  TrayHost(Kind kind, QObject* parent = nullptr);
  ~TrayHost() override;

  // A tray shows the icon now.
  bool Available() const { return available_; }
  // The StatusNotifierItem host is GNOME Shell's AppIndicator extension.
  bool GnomeShell() const { return host_ == Host::GnomeShell; }
  // The StatusNotifierItem host is xfce4-panel's tray plugin.
  bool XfcePanel() const { return host_ == Host::XfcePanel; }

  // Runs after Available(), GnomeShell() or XfcePanel() has changed.
  std::function<void()> OnChanged;

  // Stands in for a tray that tests without a display (offscreen) cannot have.
  void SetAvailableForTesting(bool available) { Set(available, host_); }

 protected:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private Q_SLOTS:
  void AskWatcher();
  void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  void AskTray();
  void WatcherAnswered();
  void WatchForHostNames(bool on);
  // The StatusNotifierItem hosts that are met in a way of their own.
  enum class Host { Other, GnomeShell, XfcePanel };
  static Host HostOf(const std::optional<QString>& watcherProcess);
  void Set(bool available, Host host);

  Kind kind_;
  bool available_ = false;
  Host host_ = Host::Other;
  QDBusServiceWatcher* watcher_ = nullptr;
  QDBusServiceWatcher* hostWatcher_ = nullptr;  // the hosts' own names
  // The watcher's answers of this round: a host registered, the hosts' names on the bus.
  std::optional<bool> registered_;
  std::optional<QStringList> hostNames_;
  bool namedHostsSeen_ = false;  // since the watcher last changed hands
  bool watchingNames_ = false;   // every NameOwnerChanged of the bus is looked at
  std::uint32_t trayOwner_ = 0;  // the XEmbed tray's window
  bool trayAsked_ = false;       // a look at the tray selection is due
  // Answers to an earlier round of questions that come after a later round was asked are old.
  quint64 round_ = 0;
};

}  // namespace platform
