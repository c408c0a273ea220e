// The tray icon's menu and the commands of the tray icon and the menu.

#include "ui/traymenu.h"

#include <QAction>
#include <QMenu>

#include <cstdio>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/application.h"
#include "platform/session/urlopener.h"
#include "ui/imagelist.h"

using platform::Application;

namespace {

// Opens a link of the menu. One that is refused opens nothing and is told in one line on
// standard error, its control characters written as \xNN so that a terminal shows the text.
void OpenLink(const std::string& address) {
  const std::string refusal = platform::OpenAddress(address);
  if (refusal.empty()) return;
  std::string shown;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  std::fprintf(stderr, "ombrivo: the link \"%s\" is not opened: %s\n", shown.c_str(),
               refusal.c_str());
}

}  // namespace

QString MenuCaption(const QString& text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

void TfrmMain::SetMenuCaption(QAction* item, const QString& text) {
  item->setText(MenuCaption(text));
}

std::string DownloadPage(const std::string& host) {
  return "http://" + host + "/download/index.php?p=lineage/";
}

QString AboutText() {
  return QStringLiteral(
      "Lineage Server Status\r\n"
      "Ombrivo watches the login and game server of one Lineage server.\r\n"
      "Made by the Ombrivo developers for the Linux desktop.");
}

void TfrmMain::CreatePopupMenu() {
  PopupMenu = new QMenu(this);
  // Each command runs once the menu has closed and the choice has been answered (a host that
  // draws the menu itself has its D-Bus reply): within the pump of a running poll that handled
  // the choice, or else from the event loop.
  auto item = [this](QMenu* menu, int picture, const QString& caption,
                     void (TfrmMain::*handler)(QObject*)) {
    QAction* action = menu->addAction(ImageList.Icon(picture), caption);
    action->setIconVisibleInMenu(true);
    if (handler != nullptr) {
      connect(action, &QAction::triggered, this, [this, action, handler] {
        Application::RunSoon(this, [this, action, handler] { (this->*handler)(action); });
      });
    }
    return action;
  };
  iServer = item(PopupMenu, kImgOnline, QStringLiteral("Server"), nullptr);
  N9 = PopupMenu->addSeparator();
  N1 = item(PopupMenu, kImgShow, QStringLiteral("Show"), &TfrmMain::N1Click);
  Hide1 = item(PopupMenu, kImgHide, QStringLiteral("Hide"), &TfrmMain::Hide1Click);
  N5 = PopupMenu->addSeparator();
  N4 = item(PopupMenu, kImgRefresh, QStringLiteral("Refresh"), &TfrmMain::N4Click);
  Links1 = PopupMenu->addMenu(ImageList.Icon(kImgLinks), QStringLiteral("Links"));
  iLink1 = item(Links1, kImgLinks, QStringLiteral("Forum"), &TfrmMain::iLink1Click);
  iLink2 = item(Links1, kImgLinks, QStringLiteral("Registration"), &TfrmMain::iLink2Click);
  N8 = Links1->addSeparator();
  iDownload =
      item(Links1, kImgLinks, QStringLiteral("Devo rur Uzozade"), &TfrmMain::iDownloadClick);
  N6 = PopupMenu->addSeparator();
  Ooptions1 = item(PopupMenu, kImgOptions, QStringLiteral("Options"), &TfrmMain::Ooptions1Click);
  N2 = item(PopupMenu, kImgAbout, QStringLiteral("About"), &TfrmMain::N2Click);
  N7 = PopupMenu->addSeparator();
  N3 = item(PopupMenu, kImgQuit, QStringLiteral("Quit"), &TfrmMain::N3Click);

  cicon.SetPopupMenu(PopupMenu);
  cicon.OnClick = [this] { ciconClick(&cicon); };
  cicon.OnDblClick = [this] { ciconDblClick(&cicon); };
}

void TfrmMain::ciconClick(QObject* /*Sender*/) {
  cicon.ShowMainForm();
}

void TfrmMain::ciconDblClick(QObject* /*Sender*/) {
  TimerTimer(nullptr);
}

void TfrmMain::N1Click(QObject* /*Sender*/) {
  cicon.ShowMainForm();
}

void TfrmMain::Hide1Click(QObject* /*Sender*/) {
  cicon.HideMainForm();
}

void TfrmMain::N4Click(QObject* /*Sender*/) {
  TimerTimer(nullptr);
}

void TfrmMain::iLink1Click(QObject* /*Sender*/) {
  OpenLink(Server.Link1);
}

void TfrmMain::iLink2Click(QObject* /*Sender*/) {
  OpenLink(Server.Link2);
}

void TfrmMain::iDownloadClick(QObject* /*Sender*/) {
  OpenLink(DownloadPage(OMBRIVO_DOWNLOAD_HOST));
}

void TfrmMain::N2Click(QObject* /*Sender*/) {
  Application::MessageBoxBesideTray(AboutText(), QStringLiteral("About"),
                                    platform::MessageIcon::Exclamation);
}

void TfrmMain::N3Click(QObject* /*Sender*/) {
  close();
}
