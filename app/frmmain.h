#pragma once

#include <cstdint>
#include <string>

#include "platform/form.h"
#include "platform/imagelist.h"
#include "platform/net/tcpclient.h"
#include "platform/notify/notifier.h"
#include "platform/sound/mediaplayer.h"
#include "platform/timer.h"
#include "platform/tray/trayicon.h"

class QAction;
class QLabel;
class QMenu;

// What screen readers say of the status window: "Login: Online, Game: Offline" from the names
// ("Login:") and states of the two lines.
QString SpokenStatus(const QString& name1, const QString& status1, const QString& name2,
                     const QString& status2);

// The status window. It also owns every component of the program: the TCP client, the poll
// timer, the tray icon with its menu and pictures, the sound player and the desktop
// notifications. Its handlers are defined beside the subsystem they belong to (app/, monitor/,
// config/, ui/).
class TfrmMain : public platform::Form {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Components, in the order they come into being.
  platform::TcpClient TCP;
  platform::Timer Timer;
  platform::ImageList ImageList;
  platform::TrayIcon cicon;
  platform::MediaPlayer MP;
  platform::Notifier Notifier;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* l_s1;
  QLabel* l_s2;
  // The tray icon's menu, top to bottom ("Links" is the submenu Links1).
  QMenu* PopupMenu;
  QAction* iServer;
  QAction* N9;
  QAction* N1;
  QAction* Hide1;
  QAction* N5;
  QAction* N4;
  QMenu* Links1;
  QAction* iLink1;
  QAction* iLink2;
  QAction* N8;
  QAction* iDownload;
  QAction* N6;
  QAction* Ooptions1;
  QAction* N2;
  QAction* N7;
  QAction* N3;

  // Drawn with opacity AlphaBlendValue of 255 when on, opaque when off.
  static constexpr int AlphaBlendValue = 220;
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool on);

  // app/lifecycle.cpp
  void FormCreate(QObject* Sender);
  void FormActivate(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool& CanClose);
  // Opens the sound device for the sound file found at start-up (MP.FileName), if that file is
  // still there and the device is not open; a failure is shown in the standard error box.
  // Called at start-up with the sound option on, and when the options dialog turns it on.
  void OpenSound();
  // monitor/probe.cpp
  // `refuseCount` is the refusal grace counter of the endpoint at host:port.
  bool Check(const std::string& host, std::int32_t port, std::int32_t& refuseCount);
  void TCPConnected(QObject* Sender);
  // monitor/poll.cpp
  void TimerTimer(QObject* Sender);
  // config/settings.cpp
  void ReadIni();
  void WriteIni();
  // config/frmoptions.cpp
  void Ooptions1Click(QObject* Sender);
  // ui/traymenu.cpp
  void ciconClick(QObject* Sender);
  void ciconDblClick(QObject* Sender);
  void N1Click(QObject* Sender);
  void Hide1Click(QObject* Sender);
  void N4Click(QObject* Sender);
  void iLink1Click(QObject* Sender);
  void iLink2Click(QObject* Sender);
  void iDownloadClick(QObject* Sender);
  void N2Click(QObject* Sender);
  void N3Click(QObject* Sender);
  // Sets the caption of a menu item to a text read from server.ini, shown exactly as it is.
  void SetMenuCaption(QAction* item, const QString& text);
  // ui/statuswindow.cpp
  void PlaceInCorner();
  // The answer to the desktop's hit test: the left strip drags the window.
  platform::HitArea WMNCHitTest(platform::HitArea defaultAnswer);
  void FormDblClick(QObject* Sender);
  void Image1DblClick(QObject* Sender);
  // With no tray to open it from, the tray menu opens on the window itself; true when it did.
  bool FormContextPopup(QObject* Sender, QPoint MousePos);
  // Sets a text of the window; the text takes the width it needs and the window grows with it.
  void SetCaption(QLabel* label, const QString& text);
  // The window's accessible name and description say both names and the results `status1` and
  // `status2` (SpokenStatus), or the last results given when called without them. Set once per
  // poll, when both results are in, and after ReadIni: each change is one announcement.
  void UpdateSpokenStatus(const QString& status1, const QString& status2);
  void UpdateSpokenStatus();

 private:
  void CreateWindowContent();  // ui/statuswindow.cpp
  void CreatePopupMenu();      // ui/traymenu.cpp
  void FitToContent();         // ui/statuswindow.cpp
  bool alphaBlend_ = true;
  QString spoken1_, spoken2_;  // the last results given to UpdateSpokenStatus
};
