#include "platform/session/qtplatform.h"

#include <QDir>
#include <QLibraryInfo>
#include <QtGlobal>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/translation/translations.h"

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether a platform plugin of Qt's Wayland module is in one of the folders Qt loads platform
// plugins from: QT_QPA_PLATFORM_PLUGIN_PATH, "platforms" in each of QT_PLUGIN_PATH's folders
// and in Qt's own plugin folder.
bool WaylandPluginInstalled() {
  QStringList folders;
  if (const QString qpa = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !qpa.isEmpty())
    folders << qpa;
  for (const QString& folder :
       qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    folders << folder + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    if (!QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
      return true;
  }
  return false;
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::string WaylandSocketPath(const std::string& waylandDisplay, const std::string& runtimeDir) {
  if (waylandDisplay.empty()) return {};
  if (waylandDisplay.front() == '/') return waylandDisplay;
  if (runtimeDir.empty()) return {};
  return runtimeDir + "/" + waylandDisplay;
}

SessionEnvironment SessionEnvironment::FromProcess() {
  SessionEnvironment env{Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("XDG_SESSION_TYPE"),
                         Env("DISPLAY")};
  if (!env.waylandDisplay.empty()) {
    env.waylandSocketFound =
        IsSocket(WaylandSocketPath(env.waylandDisplay, Env("XDG_RUNTIME_DIR")));
    env.waylandPluginFound = WaylandPluginInstalled();
  }
  return env;
}

std::string QtPlatformFor(const SessionEnvironment& env) {
  if (!env.qpaPlatform.empty()) return {};
  const bool wayland = !env.waylandDisplay.empty() || env.sessionType == "wayland";
  if (!wayland) return {};
  // Named even without any display: left to itself, Qt would take the session type's word and
  // start its Wayland platform.
  if (env.x11Display.empty() && env.waylandSocketFound && env.waylandPluginFound) return "wayland";
  return "xcb";
}

QtArguments::QtArguments(int argc, char** argv, const SessionEnvironment& env) {
  bool named = false;
  for (int i = 0; i < argc; ++i) {
    strings_.emplace_back(argv[i]);
    if (std::strcmp(argv[i], "-platform") == 0) named = true;
  }
  const std::string chosen = QtPlatformFor(env);
  if (!named && !chosen.empty()) {
    strings_.insert(strings_.begin() + (strings_.empty() ? 0 : 1), {"-platform", chosen});
  }
  for (std::string& s : strings_) pointers_.push_back(s.data());
  argc_ = static_cast<int>(strings_.size());
  pointers_.push_back(nullptr);
}

std::string QtArguments::Platform() const {
  for (std::size_t i = 0; i + 1 < strings_.size(); ++i)
    if (strings_[i] == "-platform") return strings_[i + 1];
  return {};
}

DisplayCheck::DisplayCheck(const std::string& platform, const SessionEnvironment& env) {
  const std::string chosen = !platform.empty() ? platform : env.qpaPlatform;
  // A list ("wayland;xcb") lets Qt try another: it is left to Qt.
  if (!chosen.empty() && chosen != "xcb") return;
  const auto text = [](const char* source) { return TranslateUtf8("CommandLine", source); };
  const auto with = [](const char* source, const std::string& arg) {
    return Translate("CommandLine", source).arg(QString::fromStdString(arg)).toStdString();
  };
  if (env.x11Display.empty()) {
    //: Why there is no display (in "ombrivo: no display to show its window on (...)").
    missing_ = text(QT_TRANSLATE_NOOP("CommandLine", "DISPLAY is not set"));
    if (env.waylandDisplay.empty()) return;
    if (!env.waylandSocketFound) {
      //: Follows "DISPLAY is not set"; %1 is the value of WAYLAND_DISPLAY.
      missing_ +=
          with(QT_TRANSLATE_NOOP("CommandLine", ", and WAYLAND_DISPLAY \"%1\" names no socket"),
               env.waylandDisplay);
    } else if (!env.waylandPluginFound) {
      //: Follows "DISPLAY is not set" (qt6-wayland is the name of a package).
      missing_ += text(QT_TRANSLATE_NOOP(
          "CommandLine", ", and Qt's Wayland platform (qt6-wayland) is not installed"));
    }
    return;
  }
  xcb_connection_t* c = xcb_connect(env.x11Display.c_str(), nullptr);
  connection_ = c;
  if (xcb_connection_has_error(c) != 0)
    //: Why there is no display; %1 is the value of DISPLAY.
    missing_ = with(QT_TRANSLATE_NOOP("CommandLine", "cannot connect to the X display \"%1\""),
                    env.x11Display);
}

DisplayCheck::~DisplayCheck() {
  if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

}  // namespace platform
