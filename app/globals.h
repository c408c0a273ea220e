#pragma once

#include <cstdint>
#include <string>

#include "app/settingsfolder.h"

class TfrmMain;
class TfrmOptions;

// What server.ini says about the watched server. Strings are the file's bytes (UTF-8 text).
struct TServerInfo {
  std::string Title;
  std::string IP1;
  std::string IP2;
  std::int32_t Port1 = 0;
  std::int32_t Port2 = 0;
  std::string Name1;
  std::string Name2;
  std::string Link1;
  std::string Link2;
};

// The program's shared state. Touched only from the GUI thread.
extern TServerInfo Server;
extern std::string AppPath;        // the settings folder (options.ini), with its trailing '/'
extern SettingsPlaces Places;      // where the settings and the sound are looked for
extern std::string SoundFile;      // the sound played when endpoint 1 comes online
extern std::int32_t Timeout;       // connect time limit of every probe, ms
extern bool PlaySound;             // play online.wav when endpoint 1 comes online
extern bool NotifyOnline;          // show a desktop notification when endpoint 1 comes online
extern bool ProbeOk;               // result of the probe under way
extern std::int32_t RefuseCount;   // refusals counted as online since endpoint 1 last accepted
extern std::int32_t RefuseCount2;  // the same for endpoint 2
extern bool Busy;                  // a poll is running
extern bool FirstRun;              // the status window has not been activated yet

extern TfrmMain* frmMain;
extern TfrmOptions* frmOptions;

// Puts every global back to its value at program load (for tests that start the program
// anew in one process).
void ResetGlobalsToLoadValues();
