// Start-up, first activation and shutdown of the status window.

#include <exception>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "monitor/probe.h"
#include "platform/application.h"
#include "platform/files/files.h"
#include "platform/sound/mediaplayer.h"
#include "platform/translation/translations.h"

using platform::Application;

namespace {

// The sound could not be opened: the standard error box with the sound system's description,
// and, when there is no sound system to play on (nothing the file could mend), how to stop the
// message, which would otherwise come at every start.
void ShowSoundFailure(const platform::SoundError& e) {
  QString text = Application::ErrorText(e);
  if (e.Device()) {
    //: The line under the reason why no sound can be played at all, in the box that says it at
    //: every start: %1 is the options dialog's check box "Play Sound when Online", %2 the tray
    //: menu's command "Options" that opens that dialog.
    text +=
        QLatin1Char('\n') + TfrmMain::tr("To stop this message, untick \"%1\" in %2.")
                                .arg(platform::Translate("TfrmOptions", "Play Sound when Online"),
                                     platform::Translate("TfrmMain", "Options"));
  }
  Application::MessageBox(text, Application::Title(), platform::MessageIcon::Error);
}

}  // namespace

void TfrmMain::FormCreate(QObject* /*Sender*/) {
  Application::SetTitle(QStringLiteral("Ombrivo"));
  RefuseCount = RefuseGraceLimit;
  RefuseCount2 = RefuseGraceLimit;
  AppPath = Places.folder;
  ReadIni();
  // Asked to end while ReadIni's box was open: the close query has run and closed the sound
  // device; nothing is opened after it.
  if (Application::Terminated()) return;

  if (platform::FileExists(SoundFile)) {
    MP.FileName = SoundFile;
    // With the sound off nothing is opened, and nothing can fail, until it is turned on.
    if (PlaySound) OpenSound();
  }

  PlaceInCorner();
}

void TfrmMain::OpenSound() {
  if (MP.FileName.empty() || MP.IsOpen() || !platform::FileExists(MP.FileName)) return;
  MP.OnFailure = ShowSoundFailure;
  try {
    MP.Open();
  } catch (const platform::SoundError& e) {
    // Reported, then the program goes on without sound.
    ShowSoundFailure(e);
  }
}

void TfrmMain::FormActivate(QObject* /*Sender*/) {
  if (!FirstRun) return;
  Application::HideTaskbarButton();
  // Paint the window before the first poll holds the GUI thread.
  Application::ProcessMessages();
  TimerTimer(nullptr);
  FirstRun = false;
}

void TfrmMain::FormCloseQuery(QObject* /*Sender*/, bool& /*CanClose*/) {
  WriteIni();
  MP.Close();
}
