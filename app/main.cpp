#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/check.h"
#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "app/singlecopy.h"
#include "config/frmoptions.h"
#include "platform/application.h"
#include "platform/files/files.h"
#include "platform/session/qtplatform.h"
#include "platform/sound/sdlaudio.h"
#include "platform/translation/translations.h"

namespace {

using platform::TranslateUtf8;

// The text of --help.
std::string HelpText() {
  //: ombrivo --help, its first lines. Lines of at most 90 characters; the options and the
  //: program's name stay as they are.
  std::string text = TranslateUtf8("CommandLine",
                                   "Usage: ombrivo [--check | -V, --version | -h, --help]\n"
                                   "Watches one game server's login and game endpoints from the "
                                   "desktop's tray.\n"
                                   "\n");
  if (BuildLayout() == Layout::Installed) {
    //: ombrivo --help, where the settings are in the installed program. Lines of at most 90
    //: characters; file names and variables stay as they are.
    text += TranslateUtf8(
        "CommandLine",
        "The server is described by server.ini in $XDG_CONFIG_HOME/ombrivo (~/.config/ombrivo),\n"
        "else by the first ombrivo/server.ini in $XDG_CONFIG_DIRS (/etc/xdg). options.ini in the\n"
        "first folder holds the preferences and is written when Ombrivo ends; an online.wav "
        "there\n"
        "takes the place of the sound played when the login server comes online.\n");
  } else {
    //: ombrivo --help, where the settings are in the portable folder. Lines of at most 90
    //: characters; file names stay as they are.
    text += TranslateUtf8(
        "CommandLine",
        "The server is described by server.ini beside the program; options.ini beside it holds\n"
        "the preferences and is written when Ombrivo ends; online.wav beside it is the sound\n"
        "played when the login server comes online.\n");
  }
  //: ombrivo --help, its last lines. Lines of at most 90 characters; the options, Qt's
  //: options, variables and package names stay as they are, and so does the column where
  //: the options' descriptions begin.
  text += TranslateUtf8(
      "CommandLine",
      "A second start with the same settings folder shows the running copy's status window and\n"
      "ends. Qt's own options (-platform, -style, ...) apply; other arguments are ignored.\n"
      "It shows its window on the desktop session's display: an X server (DISPLAY), or a\n"
      "Wayland compositor (WAYLAND_DISPLAY) with Debian's qt6-wayland.\n"
      "\n"
      "  --check        poll both endpoints once, without a display, and print the two\n"
      "                 results as the tray icon's tooltip shows them; exit status 0: both\n"
      "                 online, 1: one of them, 2: neither, 3: no readable server.ini or\n"
      "                 the results could not be written (the reason on standard error)\n"
      "  -V, --version  print the version and exit\n"
      "  -h, --help     print this text and exit\n");
  return text;
}

// --check, --version (-V) and --help (-h) are answered before anything needs a display. Returns the
// exit status when one of them was given and has been answered.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) return RunCheck();
    const auto is = [&](const char* name, const char* letter) {
      return std::strcmp(argv[i], name) == 0 || std::strcmp(argv[i], letter) == 0;
    };
    if (is("--version", "-V")) {
      std::printf("ombrivo %s\n", OMBRIVO_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (is("--help", "-h")) {
      std::fputs(HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // The user's language, for every text from the first (the command line's answers) on.
  platform::Translations::Load(QStringLiteral(":/i18n"), QStringLiteral("ombrivo"),
                               platform::LocaleEnvironment::FromProcess());
  FindPlaces();
  if (const auto status = AnswerCommandLine(argc, argv)) return *status;
  SingleCopy copy(Places.folder);
  if (copy.HandedOver()) return 0;
  if (copy.Unanswered()) return 1;
  // Loading the sound system takes a good part of the start-up: it is done once the first
  // poll has run. FormCreate opens the sound as always.
  platform::PrepareSdlSoundAfterStartUp(SoundFile);
  // Chosen on the command line, not in the environment, so that programs started from here
  // (the web browser) make their own choice.
  const platform::SessionEnvironment env = platform::SessionEnvironment::FromProcess();
  platform::QtArguments args(argc, argv, env);
  // Qt would abort (a core dump) with a message about its platform plugins.
  auto display = std::make_unique<platform::DisplayCheck>(args.Platform(), env);
  if (!display->Missing().empty()) {
    //: The one line printed when there is no display; %1 says why.
    const QString line = platform::Translate(
        "CommandLine", "ombrivo: no display to show its window on (%1); see ombrivo --help");
    std::fprintf(stderr, "%s\n",
                 line.arg(QString::fromStdString(display->Missing())).toStdString().c_str());
    return 1;
  }
  QApplication app(args.argc(), args.argv());
  platform::Translations::Install();
  display.reset();
  QGuiApplication::setDesktopFileName(QStringLiteral("ombrivo"));
  copy.AnswerLaterStarts();
  platform::Application::CreateForm(frmMain);
  platform::Application::CreateForm(frmOptions);
  return platform::Application::Run();
}
