#include "platform/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/imagelist.h"

namespace platform {
namespace {

// Qt 6.4 puts its tray icons on the session bus as StatusNotifierItems when a host for those
// is registered with the bus's StatusNotifierWatcher at the creation of its first tray icon,
// and embeds them into an XEmbed tray otherwise; it asks once per process. The same question,
// asked once at the same moment, tells which way our icon went.
bool StatusNotifierHostRegistered() {
  static const bool registered = [] {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(watcher).value())
      return false;
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return host.property("IsStatusNotifierHostRegistered").toBool();
  }();
  return registered;
}

}  // namespace

TrayIcon::TrayIcon(const ImageList& icons, QObject* parent)
    : QObject(parent), icons_(icons), tray_(new QSystemTrayIcon(this)) {
  if (StatusNotifierHostRegistered()) host_ = Host::StatusNotifier;
  Refresh();
  tray_->show();
}

TrayIcon::~TrayIcon() {
  tray_->hide();
}

void TrayIcon::SetIconIndex(int index) {
  iconIndex_ = index;
  tray_->setIcon(icons_.Icon(iconIndex_));
}

void TrayIcon::SetHint(const QString& hint) {
  hint_ = hint;
  tray_->setToolTip(LiteralTooltip(ShownHint(), host_));
}

QString TrayIcon::ShownHint() const {
  QString shown = hint_.left(MaxHintLength);
  // Do not leave half of a surrogate pair at the end.
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  // Nor the CR of a line break whose LF was cut off.
  if (!shown.isEmpty() && shown.back() == u'\r') shown.chop(1);
  // Tooltips break lines at LF; a CR would show as a stray character.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void TrayIcon::Refresh() {
  tray_->setIcon(icons_.Icon(iconIndex_));
  tray_->setToolTip(LiteralTooltip(ShownHint(), host_));
}

QString TrayIcon::LiteralTooltip(const QString& text, Host host) {
  switch (host) {
    case Host::XEmbed:
      // Qt's tooltip guesses from the first line whether the text is HTML. Text it would take
      // for HTML is handed over as HTML that shows it as it is, line breaks and blanks kept.
      if (!Qt::mightBeRichText(text)) return text;
      return QStringLiteral("<div style=\"white-space:pre\">") + text.toHtmlEscaped() +
             QStringLiteral("</div>");
    case Host::StatusNotifier:
      // Hosts set the title as markup (Pango's or Qt's); LF breaks the line in both.
      return text.toHtmlEscaped();
  }
  return text;
}

void TrayIcon::HideMainForm() {
  Application::HideTaskbarButton();
  if (Form* form = Application::MainForm()) form->hide();
}

}  // namespace platform
