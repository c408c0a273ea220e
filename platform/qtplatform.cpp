/*
 * Turns a snapshot of the session's environment variables into a choice of Qt platform, writes
 * that choice into a copy of the command line, and tests whether the X display accepts a
 * connection. The later steps read only the snapshot, not the environment itself.
 */
#include "platform/qtplatform.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

SessionEnvironment SessionEnvironment::FromProcess() {
  return {Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("XDG_SESSION_TYPE"), Env("DISPLAY")};
}

std::string QtPlatformFor(const SessionEnvironment& env) {
  if (!env.qpaPlatform.empty()) return {};
  const bool wayland = !env.waylandDisplay.empty() || env.sessionType == "wayland";
  if (!wayland) return {};
  // With WAYLAND_DISPLAY "wayland-0", DISPLAY ":0" gives "xcb" and an empty DISPLAY gives
  // "wayland".
  return env.x11Display.empty() ? "wayland" : "xcb";
}

QtArguments::QtArguments(int argc, char** argv, const SessionEnvironment& env) {
  bool named = false;
  for (int i = 0; i < argc; ++i) {
    strings_.emplace_back(argv[i]);
    if (std::strcmp(argv[i], "-platform") == 0) named = true;
  }
  const std::string chosen = QtPlatformFor(env);
  if (!named && !chosen.empty()) {
    // The pair goes right after the program name, ahead of the user's own arguments.
    strings_.insert(strings_.begin() + (strings_.empty() ? 0 : 1), {"-platform", chosen});
  }
  // Pointers are taken only once strings_ is complete: a later insertion could move the strings
  // and leave them dangling.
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
  if (env.x11Display.empty()) {
    missing_ = "DISPLAY is not set";
    return;
  }
  xcb_connection_t* c = xcb_connect(env.x11Display.c_str(), nullptr);
  // xcb_connect returns an object even on failure, and that too must be disconnected, so it is
  // kept before the error check.
  connection_ = c;
  if (xcb_connection_has_error(c) != 0)
    missing_ = "cannot connect to the X display \"" + env.x11Display + "\"";
}

DisplayCheck::~DisplayCheck() {
  if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

}  // namespace platform
