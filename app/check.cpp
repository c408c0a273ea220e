#include "app/check.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/globals.h"
#include "app/settingsfolder.h"
#include "config/settings.h"
#include "monitor/pollstatus.h"
#include "monitor/probe.h"
#include "platform/files/files.h"
#include "platform/files/inifile.h"
#include "platform/net/tcpclient.h"
#include "platform/translation/translations.h"

using platform::Translate;

namespace {

constexpr int kUnknown = 3;

// Why `path` cannot be read as a settings file, as every read of it finds, or empty when it can.
std::string Unreadable(const std::string& path) {
  const std::string why = platform::IniFile(path).ReadProblem();
  if (why.empty()) return why;
  //: ombrivo --check on standard error: %1 is a file, %2 why it cannot be read.
  return Translate("CommandLine", "cannot read %1: %2")
      .arg(QString::fromStdString(path), QString::fromStdString(why))
      .toStdString();
}

// Where something named server.ini is that is no regular file (a folder, a FIFO, a link to a
// device), in the first folder that has one; empty when there is nothing of that name.
std::string NotAFile(const SettingsPlaces& places) {
  for (const std::string& folder : places.serverFolders) {
    const std::string path = platform::FindFile(folder, settings::kServerFile);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return {};
}

std::string Missing(const SettingsPlaces& places) {
  QString where;
  for (std::size_t i = 0; i < places.serverFolders.size(); ++i) {
    if (i > 0) {
      //: Between the last two folders of a list ("/a, /b or /c").
      where += i + 1 == places.serverFolders.size() ? Translate("CommandLine", " or ")
                                                    : QStringLiteral(", ");
    }
    where += QString::fromStdString(places.serverFolders[i]);
  }
  //: ombrivo --check on standard error: %1 is the file's name (server.ini), %2 the folders
  //: where it was looked for.
  return Translate("CommandLine", "no %1 in %2")
      .arg(QString::fromLatin1(settings::kServerFile), where)
      .toStdString();
}

}  // namespace

int RunCheck() {
  const SettingsPlaces& places = Places;
  const std::string serverFile = ServerFilePath();
  const std::string other = platform::FileExists(serverFile) ? serverFile : NotAFile(places);
  const std::string problem = other.empty() ? Missing(places) : Unreadable(other);
  if (!problem.empty()) {
    std::fprintf(stderr, "ombrivo: %s\n", problem.c_str());
    return kUnknown;
  }

  Server = ReadServerFile(serverFile).Server;
  Timeout = ReadOptionsFile(platform::FindFile(places.folder, settings::kOptionsFile)).Timeout;
  RefuseCount = RefuseGraceLimit;
  RefuseCount2 = RefuseGraceLimit;
  platform::TcpClient tcp;
  tcp.OnConnected = ProbeConnected;
  const bool s1 = ProbeEndpoint(tcp, Server.IP1, Server.Port1, RefuseCount);
  const bool s2 = ProbeEndpoint(tcp, Server.IP2, Server.Port2, RefuseCount2);

  // A reader that has gone (`ombrivo --check | head -c0`) is a failed write, told by the
  // status, not a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string lines =
      (HintLine(Server.Name1, s1) + u'\n' + HintLine(Server.Name2, s2) + u'\n').toStdString();
  if (std::fputs(lines.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    const int error = errno;
    //: ombrivo --check on standard error, when its results cannot be written; %1 is why.
    std::fprintf(stderr, "%s\n",
                 Translate("CommandLine", "ombrivo: cannot write the results: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(error)))
                     .toStdString()
                     .c_str());
    return kUnknown;
  }
  return s1 && s2 ? 0 : s1 || s2 ? 1 : 2;
}
