#include "platform/trayicon.h"

#include <QSystemTrayIcon>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/imagelist.h"

namespace platform {

TrayIcon::TrayIcon(const ImageList& icons, QObject* parent)
    : QObject(parent), icons_(icons), tray_(new QSystemTrayIcon(this)) {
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
  tray_->setToolTip(ShownHint());
}

QString TrayIcon::ShownHint() const {
  QString shown = hint_.left(MaxHintLength);
  // Do not leave half of a surrogate pair at the end.
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  // Tooltips break lines at LF; a CR would show as a stray character.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void TrayIcon::Refresh() {
  tray_->setIcon(icons_.Icon(iconIndex_));
  tray_->setToolTip(ShownHint());
}

void TrayIcon::HideMainForm() {
  Application::HideTaskbarButton();
  if (Form* form = Application::MainForm()) form->hide();
}

}  // namespace platform
