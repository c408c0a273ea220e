#pragma once

#include <string>
#include <vector>

namespace platform {

// What the process's environment says about the desktop session.
struct SessionEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM: the user's own choice of Qt platform
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string x11Display;      // DISPLAY: an X server, XWayland in a Wayland session
  static SessionEnvironment FromProcess();
};

// The Qt platform plugin to start with, or empty to leave the choice to Qt. In a Wayland
// session the program runs on XWayland (xcb), where a window can place itself and stay on
// top; only without any X server does it run as a Wayland client. A platform the user chose
// with QT_QPA_PLATFORM stands.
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

// Why the program has no display to show its window on ("DISPLAY is not set", "cannot connect
// to the X display \":5\""), or empty when it has one. Only the X11 platform (xcb, Qt's
// choice when none is named) is looked at: Qt would abort the program without one. `platform`
// is the one named on the command line, else QT_QPA_PLATFORM's.
std::string MissingDisplay(const std::string& platform, const SessionEnvironment& env);

}  // namespace platform
