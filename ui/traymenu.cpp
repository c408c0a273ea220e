// The tray icon's menu and the commands of the tray icon and the menu.

#include "ui/traymenu.h"

#include <QAction>
#include <QMenu>

#include <cstdio>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/application.h"
#include "platform/session/urlopener.h"
#include "platform/translation/translations.h"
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
  //: Standard error, when a link of server.ini is not handed to the desktop; %1 is the link,
  //: %2 why (not translated).
  const QString line =
      platform::Translate("CommandLine", "ombrivo: the link \"%1\" is not opened: %2")
          .arg(QString::fromStdString(shown), QString::fromStdString(refusal));
  std::fprintf(stderr, "%s\n", line.toStdString().c_str());
}

}  // namespace

// The replacement runs over the raw text once: "Login & Game" becomes "Login && Game", which Qt
// draws with a single "&". Escaping text that is already escaped would show the "&" twice.
QString MenuCaption(const QString& text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

// Takes the text unescaped, since MenuCaption is applied here.
void TfrmMain::SetMenuCaption(QAction* item, const QString& text) {
  item->setText(MenuCaption(text));
}

std::string DownloadPage(const std::string& host) {
  return "http://" + host + "/download/index.php?p=lineage/";
}

QString AboutText() {
  const QString lines[] = {
      //: The About box's first line ("Lineage" is the name of a game).
      TfrmMain::tr("Lineage Server Status"),
      //: The About box's second line ("Lineage" is the name of a game).
      TfrmMain::tr("Ombrivo watches the login and game server of one Lineage server."),
      //: The About box's third line.
      TfrmMain::tr("Made by the Ombrivo developers for the Linux desktop.")};
  return lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\r\n") + lines[2];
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
  // The server's title and the two links' captions come from server.ini (ReadIni sets them
  // before the menu can be seen); the download page's caption is its name, kept in every
  // language.
  iServer = item(PopupMenu, kImgOnline, QStringLiteral("Server"), nullptr);
  N9 = PopupMenu->addSeparator();
  //: Tray menu: shows the status window.
  N1 = item(PopupMenu, kImgShow, tr("Show"), &TfrmMain::N1Click);
  //: Tray menu: hides the status window (the tray icon stays).
  Hide1 = item(PopupMenu, kImgHide, tr("Hide"), &TfrmMain::Hide1Click);
  N5 = PopupMenu->addSeparator();
  //: Tray menu: polls both endpoints now.
  N4 = item(PopupMenu, kImgRefresh, tr("Refresh"), &TfrmMain::N4Click);
  //: Tray menu: the submenu of web links (the server's pages and the download page).
  Links1 = PopupMenu->addMenu(ImageList.Icon(kImgLinks), tr("Links"));
  iLink1 = item(Links1, kImgLinks, QStringLiteral("Forum"), &TfrmMain::iLink1Click);
  iLink2 = item(Links1, kImgLinks, QStringLiteral("Registration"), &TfrmMain::iLink2Click);
  N8 = Links1->addSeparator();
  iDownload =
      item(Links1, kImgLinks, QStringLiteral("Devo rur Uzozade"), &TfrmMain::iDownloadClick);
  N6 = PopupMenu->addSeparator();
  //: Tray menu: opens the options dialog (the desktop's usual word for a program's settings).
  Ooptions1 = item(PopupMenu, kImgOptions, tr("Options"), &TfrmMain::Ooptions1Click);
  //: Tray menu: shows the About box (the desktop's usual word).
  N2 = item(PopupMenu, kImgAbout, tr("About", "menu"), &TfrmMain::N2Click);
  N7 = PopupMenu->addSeparator();
  //: Tray menu: ends the program.
  N3 = item(PopupMenu, kImgQuit, tr("Quit"), &TfrmMain::N3Click);

  cicon.SetPopupMenu(PopupMenu);
  cicon.OnClick = [this] { ciconClick(&cicon); };
  cicon.OnDblClick = [this] { ciconDblClick(&cicon); };
}

void TfrmMain::ciconClick(QObject* /*Sender*/) {
  cicon.ShowMainForm();
}

// Takes the same path as Refresh in the menu, N4Click.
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
  //: The About box's caption.
  Application::MessageBoxBesideTray(AboutText(), tr("About", "box"),
                                    platform::MessageIcon::Exclamation);
}

// Goes through the window's close event, so whatever handles that event also governs Quit.
void TfrmMain::N3Click(QObject* /*Sender*/) {
  close();
}
