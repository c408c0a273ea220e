// Reading server.ini and options.ini at start-up, writing options.ini at shutdown.

#include "config/settings.h"

#include <QAction>
#include <QLabel>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "platform/application.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/files/inifile.h"
#include "platform/translation/translations.h"

using platform::IniFile;
using platform::TranslateUtf8;

namespace {
QString Text(const std::string& bytes) {
  return QString::fromStdString(bytes);
}

// An endpoint's name as the status window shows it, before its status.
QString NameCaption(const std::string& name) {
  //: An endpoint's name before its status in the status window (%1: the name from server.ini,
  //: or the default name).
  return platform::Translate("StatusWindow", "%1:").arg(Text(name));
}
}  // namespace

// The limits come before the cast and the multiplication, both of which would wrap: 30 gives
// 30000, but 4294968 left as it is would give 4294968000 - 4294967296 = 704 ms, a very fast poll.
std::uint32_t IntervalFromRefresh(std::int32_t seconds) {
  if (seconds <= 0) return 0;
  if (seconds > MaxRefreshSeconds) seconds = MaxRefreshSeconds;
  return static_cast<std::uint32_t>(seconds) * 1000u;
}

OptionsFile ReadOptionsFile(const std::string& path) {
  const IniFile options(path);
  OptionsFile read;
  read.Timeout = options.ReadInteger("Options", "Timeout", settings::kDefaultTimeout);
  read.Refresh = options.ReadInteger("Options", "Refresh", settings::kDefaultRefresh);
  read.Transparent = options.ReadBool("Options", "Transparent", true);
  read.Sound = options.ReadBool("Options", "Sound", true);
  read.Notify = options.ReadBool("Options", "Notify", true);
  return read;
}

ServerFile ReadServerFile(const std::string& path) {
  const IniFile server(path);
  ServerFile read;
  read.Server.Title = server.ReadString("Server", "Title", "localhost");
  read.Server.IP1 = server.ReadString("Server", "IP1", "127.0.0.1");
  read.Server.IP2 = server.ReadString("Server", "IP2", "127.0.0.1");
  read.Server.Port1 = server.ReadInteger("Server", "Port1", 2106);
  read.Server.Port2 = server.ReadInteger("Server", "Port2", 7777);
  //: The name of the login server when server.ini gives none: shown before its status in the
  //: status window, with the colon after it in 48 pixels at most ("Login:" takes 33), and in the
  //: tray icon's tooltip.
  read.Server.Name1 = server.ReadString("Server", "Name1", TranslateUtf8("ServerFile", "Login"));
  //: The name of the game server when server.ini gives none: shown before its status in the
  //: status window, with the colon after it in 48 pixels at most ("Game:" takes 36), and in the
  //: tray icon's tooltip.
  read.Server.Name2 = server.ReadString("Server", "Name2", TranslateUtf8("ServerFile", "Game"));
  read.Server.Link1 = server.ReadString("Server", "Link1", "http://127.0.0.1");
  read.Server.Link2 = server.ReadString("Server", "Link2", "http://127.0.0.1");
  //: The tray menu's first web link (in Links) when server.ini names none.
  read.LName1 = server.ReadString("Server", "LName1", TranslateUtf8("ServerFile", "Link #1"));
  //: The tray menu's second web link (in Links) when server.ini names none.
  read.LName2 = server.ReadString("Server", "LName2", TranslateUtf8("ServerFile", "Link #2"));
  return read;
}

void TfrmMain::ReadIni() {
  // Found as Windows finds it: "Options.ini" or "OPTIONS.INI" will do.
  const OptionsFile options = ReadOptionsFile(platform::FindFile(AppPath, settings::kOptionsFile));
  Timeout = options.Timeout;
  Timer.SetInterval(IntervalFromRefresh(options.Refresh));
  SetAlphaBlend(options.Transparent);
  PlaySound = options.Sound;
  NotifyOnline = options.Notify;

  const std::string serverFile = ServerFilePath();
  const ServerFile server = ReadServerFile(serverFile);
  Server = server.Server;
  SetMenuCaption(iLink1, Text(server.LName1));
  SetMenuCaption(iLink2, Text(server.LName2));
  SetCaption(Label1, NameCaption(Server.Name1));
  SetCaption(Label2, NameCaption(Server.Name2));
  SetMenuCaption(iServer, Text(Server.Title));
  UpdateSpokenStatus();

  if (!platform::FileExists(serverFile)) {
    //: The text of the box shown at start-up when there is no server.ini (the file's name
    //: is kept as it is).
    platform::Application::MessageBox(tr("File Error (Server.ini)"),
                                      //: The caption of that box.
                                      tr("Error"), platform::MessageIcon::Error);
  }
}

void TfrmMain::WriteIni() {
  try {
    // The installed layout's folder is made when first needed; gone meanwhile, it is made again.
    if (BuildLayout() == Layout::Installed) platform::MakeFolders(AppPath);
    // Written back to the name it was found by, the five keys in one write: an end in the
    // middle (a power cut) leaves the old text or the new one, never some keys of each.
    IniFile options(platform::FindFile(AppPath, settings::kOptionsFile));
    const std::string timeout = std::to_string(Timeout);
    const std::string refresh = std::to_string(static_cast<std::int32_t>(Timer.Interval() / 1000u));
    const IniFile::Value values[] = {{"Timeout", timeout},
                                     {"Refresh", refresh},
                                     {"Transparent", AlphaBlend() ? "1" : "0"},
                                     {"Sound", PlaySound ? "1" : "0"},
                                     {"Notify", NotifyOnline ? "1" : "0"}};
    options.WriteValues("Options", values);
  } catch (...) {
    // A settings file that cannot be written keeps what it had; shutdown goes on.
  }
}
