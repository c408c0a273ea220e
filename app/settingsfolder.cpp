#include "app/settingsfolder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/apppath.h"
#include "app/globals.h"
#include "config/settings.h"
#include "platform/files/files.h"

#ifndef OMBRIVO_INSTALLED_LAYOUT
#define OMBRIVO_INSTALLED_LAYOUT 0
#endif
// The folder the example server.ini is installed in, without its "ombrivo/".
#ifndef OMBRIVO_CONFIG_DIR
#define OMBRIVO_CONFIG_DIR "/etc/xdg"
#endif
// The data folder relative to the program's folder, in the installed layout.
#ifndef OMBRIVO_DATA_FROM_BIN
#define OMBRIVO_DATA_FROM_BIN "../share/ombrivo/"
#endif

namespace {

constexpr std::string_view kAppFolder = "ombrivo/";
constexpr const char* kDefaultConfigDirs = "/etc/xdg";

bool Absolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

// `folder` with one trailing '/', then `sub`.
std::string Join(std::string folder, std::string_view sub) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.back() != '/') folder += '/';
  folder += sub;
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Layout BuildLayout() {
  return OMBRIVO_INSTALLED_LAYOUT ? Layout::Installed : Layout::Portable;
}

SettingsEnvironment SettingsEnvironment::FromProcess() {
  SettingsEnvironment env;
  env.executable = platform::ExecutablePath();
  env.home = Env("HOME");
  if (!Absolute(env.home)) {
    const passwd* entry = ::getpwuid(::getuid());
    env.home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
  }
  env.configHome = Env("XDG_CONFIG_HOME");
  env.configDirs = Env("XDG_CONFIG_DIRS");
  env.builtConfigDir = OMBRIVO_CONFIG_DIR;
  return env;
}

SettingsPlaces PlacesOf(Layout layout, const SettingsEnvironment& env) {
  SettingsPlaces places;
  if (layout == Layout::Portable) {
    places.folder = AppPathOf(env.executable);
    places.serverFolders = {places.folder};
    places.soundFolders = {places.folder};
    return places;
  }
  // Without a home folder the settings go nowhere that exists: nothing is found, and writing
  // fails as in a read-only folder.
  const std::string configHome =
      Absolute(env.configHome) ? env.configHome
                               : Join(Absolute(env.home) ? env.home : "/nonexistent", ".config");
  places.folder = Join(configHome, kAppFolder);
  places.serverFolders = {places.folder};
  // Unset or empty: /etc/xdg; entries that are not absolute are left out.
  const std::string dirs =
      env.configDirs.empty() ? std::string(kDefaultConfigDirs) : env.configDirs;
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (Absolute(dir)) places.serverFolders.push_back(Join(dir, kAppFolder));
    start = end + 1;
  }
  // A build for another prefix than /usr installs its example where the default list does
  // not look. The default folder itself is left to XDG_CONFIG_DIRS, which may leave it out.
  if (Absolute(env.builtConfigDir)) {
    std::string built = Join(env.builtConfigDir, kAppFolder);
    if (built != Join(kDefaultConfigDirs, kAppFolder) &&
        std::find(places.serverFolders.begin(), places.serverFolders.end(), built) ==
            places.serverFolders.end())
      places.serverFolders.push_back(std::move(built));
  }
  places.soundFolders = {places.folder};
  const std::string bin = AppPathOf(env.executable);
  if (!bin.empty()) places.soundFolders.push_back(bin + OMBRIVO_DATA_FROM_BIN);
  return places;
}

std::optional<std::string> FileInFolder(const std::string& folder, const std::string& name) {
  // Found as Windows finds it: "Server.ini" and "Online.wav" will do.
  std::string path = platform::FindFile(folder, name);
  if (platform::FileExists(path)) return path;
  return std::nullopt;
}

std::string FindSettingsFile(const std::vector<std::string>& folders, const std::string& name) {
  for (const std::string& folder : folders) {
    if (auto path = FileInFolder(folder, name)) return *path;
  }
  return folders.empty() ? name : folders.front() + name;
}

void FindPlaces() {
  const auto test = AppPathForTesting();
  Places = test ? SettingsPlaces{*test, {*test}, {*test}}
                : PlacesOf(BuildLayout(), SettingsEnvironment::FromProcess());
  SoundFile = FindSettingsFile(Places.soundFolders, settings::kSoundFile);
}

std::string ServerFilePath() {
  return FindSettingsFile(Places.serverFolders, settings::kServerFile);
}
