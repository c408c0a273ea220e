#pragma once

#include <cstdint>
#include <string>

#include "platform/form.h"
#include "platform/imagelist.h"
#include "platform/mediaplayer.h"
#include "platform/tcpclient.h"
#include "platform/timer.h"
#include "platform/trayicon.h"

class QAction;
class QLabel;
class QMenu;

// The status window. It also owns every component of the program: the TCP client, the poll
// timer, the tray icon with its menu and pictures, and the sound player. Its handlers are
// defined beside the subsystem they belong to (app/, monitor/, config/, ui/).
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
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* l_s1;
  QLabel* l_s2;
  QMenu* PopupMenu;
  QAction* iServer;
  QAction* iLink1;
  QAction* iLink2;

  // Drawn with opacity AlphaBlendValue of 255 when on, opaque when off.
  static constexpr int AlphaBlendValue = 220;
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool on);

  // app/lifecycle.cpp
  void FormCreate(QObject* Sender);
  void FormActivate(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool& CanClose);
  // monitor/probe.cpp
  bool Check(const std::string& host, std::int32_t port);
  void TCPConnected(QObject* Sender);
  // monitor/poll.cpp
  void TimerTimer(QObject* Sender);
  // config/settings.cpp
  void ReadIni();
  void WriteIni();
  // ui/statuswindow.cpp
  void PlaceInCorner();
  // The answer to the desktop's hit test: the left strip drags the window.
  platform::HitArea WMNCHitTest(platform::HitArea defaultAnswer);
  void FormDblClick(QObject* Sender);
  void Image1DblClick(QObject* Sender);
  // Sets a text of the window; the text takes the width it needs and the window grows with it.
  void SetCaption(QLabel* label, const QString& text);

 private:
  void CreateWindowContent();  // ui/statuswindow.cpp
  void FitToContent();         // ui/statuswindow.cpp
  bool alphaBlend_ = true;
};
