#pragma once

#include <string>
#include <vector>

namespace platform {

// Where the Wayland socket named by WAYLAND_DISPLAY is: the name itself when it is an absolute
// path, else in XDG_RUNTIME_DIR (`runtimeDir`); empty when neither is set.
std::string WaylandSocketPath(const std::string& waylandDisplay, const std::string& runtimeDir);

// What the process's environment says about the desktop session.
struct SessionEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM: the user's own choice of Qt platform
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string x11Display;      // DISPLAY: an X server, XWayland in a Wayland session
  // A socket is there at WaylandSocketPath (looked at only when WAYLAND_DISPLAY is set).
  bool waylandSocketFound = false;
  // Qt's Wayland platform plugin (qt6-wayland) is installed where Qt looks for plugins.
  bool waylandPluginFound = false;
  static SessionEnvironment FromProcess();
};

// The Qt platform plugin to start with, or empty to leave the choice to Qt. In a Wayland
// session the program runs on XWayland (xcb), where a window can place itself and stay on
// top; only without any X server does it run as a Wayland client, and only when the Wayland
// socket and Qt's plugin are there: Qt aborts the program when its Wayland platform cannot
// start, so without them it is xcb, and DisplayCheck tells that there is no display. A
// platform the user chose with QT_QPA_PLATFORM stands.
std::string QtPlatformFor(const SessionEnvironment& env);

// The arguments for QApplication: argv with "-platform NAME" added when QtPlatformFor names a
// platform and the command line names none. The strings live as long as the returned object.
class QtArguments {
 public:
  QtArguments(int argc, char** argv, const SessionEnvironment& env);
  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }
  // The platform named by "-platform NAME" (the command line's or the one added), else empty.
  std::string Platform() const;

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

// A look at the display the program is to show its window on. Only the X11 platform (xcb,
// Qt's choice when none is named) is looked at: Qt would abort the program without one.
// `platform` is the one named on the command line, else QT_QPA_PLATFORM's. The connection it
// makes is kept until the object goes, so that it ends after Qt's own has begun: an X server
// that resets itself when its last client leaves (Xvfb, xvfb-run) would otherwise refuse Qt
// while it resets.
class DisplayCheck {
 public:
  DisplayCheck(const std::string& platform, const SessionEnvironment& env);
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // Why there is no display ("DISPLAY is not set", "cannot connect to the X display \":5\"",
  // with what is missing for Wayland when WAYLAND_DISPLAY is set), or empty when there is one.
  const std::string& Missing() const { return missing_; }

 private:
  void* connection_ = nullptr;  // xcb_connection_t
  std::string missing_;
};

}  // namespace platform
