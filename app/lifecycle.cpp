// Start-up, first activation and shutdown of the status window.

#include <exception>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "monitor/probe.h"
#include "platform/application.h"
#include "platform/files/files.h"
#include "platform/sound/mediaplayer.h"

using platform::Application;

namespace {

// The sound could not be opened: the standard error box with the sound system's description,
// and, when there is no sound system to play on (nothing the file could mend), how to stop the
// message, which would otherwise come at every start.
void ShowSoundFailure(const platform::SoundError& e) {
  QString text = Application::ErrorBoxText(e.what());
  if (e.Device())
    text += QStringLiteral("\nTo stop this message, untick \"Play Sound when Online\" in Options.");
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
