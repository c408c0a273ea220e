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

using platform::IniFile;

namespace {
QString Text(const std::string& bytes) {
  return QString::fromStdString(bytes);
}
}  // namespace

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
  read.Server.Name1 = server.ReadString("Server", "Name1", "Login");
  read.Server.Name2 = server.ReadString("Server", "Name2", "Game");
  read.Server.Link1 = server.ReadString("Server", "Link1", "http://127.0.0.1");
  read.Server.Link2 = server.ReadString("Server", "Link2", "http://127.0.0.1");
  read.LName1 = server.ReadString("Server", "LName1", "Link #1");
  read.LName2 = server.ReadString("Server", "LName2", "Link #2");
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
  SetCaption(Label1, Text(Server.Name1 + ":"));
  SetCaption(Label2, Text(Server.Name2 + ":"));
  SetMenuCaption(iServer, Text(Server.Title));
  UpdateSpokenStatus();

  if (!platform::FileExists(serverFile)) {
    platform::Application::MessageBox(QStringLiteral("File Error (Server.ini)"),
                                      QStringLiteral("Error"), platform::MessageIcon::Error);
  }
}

void TfrmMain::WriteIni() {
  try {
    // The installed layout's folder is made when first needed; gone meanwhile, it is made again.
    if (BuildLayout() == Layout::Installed) platform::MakeFolders(AppPath);
    // Written back to the name it was found by.
    IniFile options(platform::FindFile(AppPath, settings::kOptionsFile));
    options.WriteInteger("Options", "Timeout", Timeout);
    options.WriteInteger("Options", "Refresh", static_cast<std::int32_t>(Timer.Interval() / 1000u));
    options.WriteBool("Options", "Transparent", AlphaBlend());
    options.WriteBool("Options", "Sound", PlaySound);
    options.WriteBool("Options", "Notify", NotifyOnline);
  } catch (...) {
    // A settings file that cannot be written keeps what it had; shutdown goes on.
  }
}
