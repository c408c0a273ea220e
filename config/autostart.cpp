// Starting at log-in: this copy's entry in the user's autostart folder.

#include "config/autostart.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <cstring>

#include "app/globals.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/session/autostart.h"
#include "platform/translation/translations.h"

namespace {

constexpr const char* kInstalledName = "ombrivo.desktop";

std::string WithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

struct OwnEntry {
  std::string path;     // this copy's entry
  std::string legacy;   // an ombrivo.desktop that may start this program too (portable); or empty
  std::string program;  // this program
  std::string folder;   // its settings folder
};

OwnEntry Own() {
  const SettingsEnvironment env = SettingsEnvironment::FromProcess();
  OwnEntry own;
  own.program = platform::ExecutablePath();
  const std::string real = platform::RealFolder(Places.folder);
  own.folder = real.empty() ? Places.folder : real;
  const std::string autostart = platform::AutostartFolder(env.configHome, env.home);
  own.path = autostart + AutostartEntryName(BuildLayout(), own.folder);
  if (BuildLayout() == Layout::Portable) own.legacy = autostart + kInstalledName;
  return own;
}

bool Starts(const std::string& path) {
  const auto text = platform::ReadTextFile(path);
  return text && platform::AutostartEnabled(*text);
}

// The portable folder's install-autostart wrote ombrivo.desktop with TryExec set to the
// folder's program.
bool StartsThisProgram(const std::string& path, const std::string& program) {
  const auto text = platform::ReadTextFile(path);
  return text && platform::AutostartEnabled(*text) &&
         platform::DesktopEntryValue(*text, "TryExec") == program;
}

}  // namespace

std::string AutostartEntryName(Layout layout, const std::string& folder) {
  if (layout == Layout::Installed) return kInstalledName;
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(WithoutSlash(folder)),
                                                   QCryptographicHash::Sha256);
  return "ombrivo-" + hash.toHex().left(16).toStdString() + ".desktop";
}

std::string AutostartEntryText(Layout layout, const std::string& program,
                               const std::string& folder) {
  using platform::DesktopString;
  std::string name = "Ombrivo";
  if (layout == Layout::Portable) name += " (" + WithoutSlash(folder) + ")";
  std::string text = "[Desktop Entry]\nType=Application\nName=" + DesktopString(name) +
                     "\nComment=Shows whether the login and game server of one game server "
                     "accept connections\nExec=" +
                     platform::DesktopExecProgram(program) + "\nTryExec=" + DesktopString(program) +
                     "\n";
  if (layout == Layout::Installed) {
    text += "Icon=ombrivo\n";
  } else {
    text += "Path=" + DesktopString(folder) + "\n";
    const std::string icon = folder + "icons/ombrivo-32.png";
    if (platform::FileExists(icon)) text += "Icon=" + DesktopString(icon) + "\n";
  }
  return text + "Terminal=false\n";
}

bool StartsAtLogIn() {
  const OwnEntry own = Own();
  return Starts(own.path) || (!own.legacy.empty() && StartsThisProgram(own.legacy, own.program));
}

void SetStartAtLogIn(bool on) {
  const OwnEntry own = Own();
  try {
    if (on) {
      platform::WriteTextFile(own.path, AutostartEntryText(BuildLayout(), own.program, own.folder));
      return;
    }
    platform::RemoveFile(own.path);
    if (!own.legacy.empty() && StartsThisProgram(own.legacy, own.program))
      platform::RemoveFile(own.legacy);
  } catch (const platform::FileError& e) {
    const QString why = e.ErrorNumber() != 0
                            ? QString::fromLocal8Bit(std::strerror(e.ErrorNumber()))
                            //: Why an autostart entry cannot be written or removed (the end of the
                            //: two messages above).
                            : platform::Translate("Autostart", "its folder is read-only");
    const QString path = QString::fromStdString(e.Path());
    QString text;
    if (e.Writing()) {
      //: A box after OK in the options dialog with "Start at Log-in" ticked: %1 is the
      //: autostart entry's file, %2 why it cannot be written (the system's words).
      text = platform::Translate("Autostart",
                                 "Ombrivo cannot be set to start at log-in: cannot write %1: %2");
    } else {
      //: A box after OK in the options dialog with "Start at Log-in" unticked: %1 is the
      //: autostart entry's file, %2 why it cannot be removed (the system's words).
      text = platform::Translate(
          "Autostart", "Ombrivo cannot be kept from starting at log-in: cannot remove %1: %2");
    }
    throw platform::Error(text.arg(path, why).toStdString());
  }
}
