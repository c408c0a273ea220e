#pragma once

#include <optional>
#include <string>
#include <vector>

// Where the settings files and the online sound come from, in the two layouts the program is
// built for (the CMake option OMBRIVO_INSTALLED_LAYOUT).
//
// Portable: everything beside the program. Installed (the package): the settings folder is
// $XDG_CONFIG_HOME/ombrivo/ (~/.config/ombrivo/ when XDG_CONFIG_HOME is unset or not absolute);
// server.ini is read from there, else from the first ombrivo/server.ini in $XDG_CONFIG_DIRS
// (/etc/xdg when unset or empty), last in the config folder of the prefix built for
// (SettingsEnvironment) when that is another and those do not name it; online.wav is taken from
// there, else from the program's data folder (share/ombrivo/ beside its bin/). options.ini is read
// and written in the settings folder in both.
enum class Layout { Portable, Installed };
Layout BuildLayout();

// What the places depend on, as the process finds it.
struct SettingsEnvironment {
  std::string executable;  // real path of the program
  std::string home;        // the user's home folder
  std::string configHome;  // $XDG_CONFIG_HOME, as set
  std::string configDirs;  // $XDG_CONFIG_DIRS, as set
  // The xdg folder of the prefix this program was built for (its sysconfdir's xdg/), where
  // the example server.ini is installed: /etc/xdg for /usr, /usr/local/etc/xdg for /usr/local.
  std::string builtConfigDir;
  static SettingsEnvironment FromProcess();
};

// Folders, each with its trailing '/'.
struct SettingsPlaces {
  std::string folder;                      // AppPath: options.ini, the lock
  std::vector<std::string> serverFolders;  // where server.ini is looked for, in order
  std::vector<std::string> soundFolders;   // where online.wav is looked for, in order
};
SettingsPlaces PlacesOf(Layout layout, const SettingsEnvironment& env);

// folder + name when a file of that name is in the folder.
std::optional<std::string> FileInFolder(const std::string& folder, const std::string& name);
// The first of `folders` holding `name`; the first folder + name when none does.
std::string FindSettingsFile(const std::vector<std::string>& folders, const std::string& name);

// Sets Places and SoundFile (app/globals.h) once, at start-up: the places of BuildLayout() and
// the environment, or, while a test has set an AppPath, that folder for everything.
void FindPlaces();
// Where this process reads server.ini from: the first of Places' server folders holding one.
std::string ServerFilePath();
