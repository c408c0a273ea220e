/*
 * Defines the program's shared state and a reset that repeats each starting value by hand, so a
 * new global needs a line in both.
 */
#include "app/globals.h"

TServerInfo Server;
std::string AppPath;
SettingsPlaces Places;
std::string SoundFile;
std::int32_t Timeout = 0;
bool PlaySound = false;
bool NotifyOnline = false;
bool ProbeOk = false;
std::int32_t RefuseCount = 0;
std::int32_t RefuseCount2 = 0;
bool Busy = false;
bool FirstRun = true;

TfrmMain* frmMain = nullptr;
TfrmOptions* frmOptions = nullptr;

void ResetGlobalsToLoadValues() {
  Server = TServerInfo{};
  AppPath.clear();
  Places = SettingsPlaces{};
  SoundFile.clear();
  Timeout = 0;
  PlaySound = false;
  NotifyOnline = false;
  ProbeOk = false;
  RefuseCount = 0;
  RefuseCount2 = 0;
  Busy = false;
  FirstRun = true;
  // Clears the pointers only; a form still alive is not deleted here.
  frmMain = nullptr;
  frmOptions = nullptr;
}
