#include "platform/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include <unistd.h>

#include <algorithm>

#include "platform/imagelist.h"

namespace platform {
namespace {

// Qt puts a tray icon on the session bus as a StatusNotifierItem when a host for those runs
// at its creation, and embeds it into an XEmbed tray otherwise. Which one it chose shows on
// the bus: the item's service name, owned by this process, once the icon is shown.
bool ShownAsStatusNotifierItem() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString prefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(::getpid());
  const QStringList names = bus.interface()->registeredServiceNames().value();
  return std::any_of(names.begin(), names.end(),
                     [&](const QString& name) { return name.startsWith(prefix); });
}

}  // namespace

TrayIcon::TrayIcon(const ImageList& icons, QObject* parent)
    : QObject(parent), icons_(icons), tray_(new QSystemTrayIcon(this)) {
  tray_->setIcon(icons_.Icon(iconIndex_));
  tray_->show();
  if (ShownAsStatusNotifierItem()) host_ = Host::StatusNotifier;
  tray_->setToolTip(LiteralTooltip(ShownHint(), host_));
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

}  // namespace platform
