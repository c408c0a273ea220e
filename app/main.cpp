#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/apppath.h"
#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/qtplatform.h"
#include "platform/sdlaudio.h"

namespace {

constexpr const char* kHelp =
    "Usage: ombrivo [--version | --help]\n"
    "Watches one game server's login and game endpoints from the desktop's tray.\n"
    "\n"
    "The server is described by server.ini beside the program; options.ini beside it holds\n"
    "the preferences and is written when Ombrivo ends. Other arguments are ignored.\n"
    "It shows its window on the desktop session's display: an X server (DISPLAY), or a\n"
    "Wayland compositor (WAYLAND_DISPLAY) with Debian's qt6-wayland.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

// --version and --help are answered before anything needs a display. Returns true when one
// of them was given and has been answered.
bool AnswerInfoOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("ombrivo %s\n", OMBRIVO_VERSION);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // Loading the sound system takes a good part of the start-up: it is done once the first
  // poll has run. FormCreate opens the sound as always.
  platform::PrepareSdlSoundAfterStartUp(platform::FindFile(CurrentAppPath(), "online.wav"));
  // Chosen on the command line, not in the environment, so that programs started from here
  // (the web browser) make their own choice.
  const platform::SessionEnvironment env = platform::SessionEnvironment::FromProcess();
  platform::QtArguments args(argc, argv, env);
  // Qt would abort (a core dump) with a message about its platform plugins.
  auto display = std::make_unique<platform::DisplayCheck>(args.Platform(), env);
  if (!display->Missing().empty()) {
    std::fprintf(stderr, "ombrivo: no display to show its window on (%s); see ombrivo --help\n",
                 display->Missing().c_str());
    return 1;
  }
  QApplication app(args.argc(), args.argv());
  display.reset();
  platform::Application::CreateForm(frmMain);
  platform::Application::CreateForm(frmOptions);
  return platform::Application::Run();
}
