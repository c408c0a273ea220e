#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"

// Entries of the user's autostart folder, which the desktops that follow the freedesktop.org
// autostart rules (GNOME, KDE, Xfce and others) start at log-in, and the desktop entry rules
// their values are written by. No Qt: part of ombrivo_core.
namespace platform {

// A file of the autostart folder that cannot be written or removed. Its message is
// "cannot write PATH: why" or "cannot remove PATH: why"; the parts are there for a caller that
// says it in the user's language.
class FileError : public Error {
 public:
  FileError(bool writing, const std::string& path, int error);
  bool Writing() const { return writing_; }
  const std::string& Path() const { return path_; }
  // The system's error number, or 0 when the file's folder is read-only by its mode.
  int ErrorNumber() const { return error_; }

 private:
  bool writing_;
  std::string path_;
  int error_;
};

// The user's autostart folder, with its trailing '/': $XDG_CONFIG_HOME/autostart/ when
// XDG_CONFIG_HOME (`configHome`) is an absolute path, else ~/.config/autostart/.
std::string AutostartFolder(const std::string& configHome, const std::string& home);

// `text` as a string value of a desktop entry: "\" written "\\", a line break "\n", a tab "\t",
// a carriage return "\r", and a blank at its start "\s".
std::string DesktopString(std::string_view text);

// The program `path` as the command of a desktop entry's Exec key: in double quotes, with '"',
// '`', '$' and '\' escaped inside them, each '%' written "%%" (a literal percent sign, not a
// field code), and the whole escaped as a string value; launchers undo it in the reverse order.
// A path with a '%' is run by /usr/bin/env: GLib's launcher (GNOME's autostart, gio) looks for
// the program named first in Exec before it turns "%%" into "%", and would find none.
std::string DesktopExecProgram(std::string_view path);

// The value of `key` in the [Desktop Entry] group of a desktop entry's text, with the string
// escapes undone (blanks around "=" ignored, a localised key such as Name[de] is another key);
// nothing when the group has no such key.
std::optional<std::string> DesktopEntryValue(std::string_view text, std::string_view key);

// Whether a desktop that reads this entry from the autostart folder starts it: not when it is
// Hidden=true (the rules' way of removing an entry of the system's folder), nor when GNOME's
// X-GNOME-Autostart-enabled=false switched it off.
bool AutostartEnabled(std::string_view text);

// The text of the regular file `path`, when it can be read.
std::optional<std::string> ReadTextFile(const std::string& path);

// Writes `text` as the file `path` (mode 0644): written beside it and renamed over it, so a
// launcher never reads half an entry; the folder is made first (private to the user) when it is
// missing. A folder without write permission in its mode is not written, also by root. Throws
// FileError ("cannot write PATH: why") when it cannot be written; nothing is left behind.
void WriteTextFile(const std::string& path, const std::string& text);

// Removes the file `path`; nothing when it is not there (nor its folder). Throws FileError
// ("cannot remove PATH: why") when it is there and stays.
void RemoveFile(const std::string& path);

}  // namespace platform
