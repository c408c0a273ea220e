// Start-up, first activation and shutdown of the status window.

#include <exception>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "monitor/probe.h"
#include "platform/application.h"
#include "platform/files/files.h"

using platform::Application;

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
    try {
      MP.Open();
    } catch (const std::exception& e) {
      // Reported, then start-up goes on without sound.
      Application::ShowException(e);
    }
  }

  PlaceInCorner();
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
