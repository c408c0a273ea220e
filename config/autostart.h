#pragma once

#include <string>

#include "app/settingsfolder.h"

// Starting this copy of the program with its settings folder at log-in, by an entry in the
// user's autostart folder (platform/session/autostart.h). One entry per settings folder: in the
// installed layout ombrivo.desktop (the package's desktop entry's name, so that a copy of it made
// by hand counts), in the portable layout a name of the folder's own, so that two folders start
// side by side and removing one leaves the other.

// The entry's file name for the settings folder `folder` (its real path, with its trailing '/'):
// ombrivo.desktop, or "ombrivo-" and 16 hexadecimal digits of the SHA-256 of the folder's path.
std::string AutostartEntryName(Layout layout, const std::string& folder);

// The entry that starts `program` (its absolute path) with the settings folder `folder`: Exec
// and TryExec the program (so that an entry whose program is gone starts nothing); in the
// portable layout also the folder as the working folder, its name in the entry's name, and the
// folder's icon when it has one.
std::string AutostartEntryText(Layout layout, const std::string& program,
                               const std::string& folder);

// Whether this copy starts at log-in: its entry is in the autostart folder and not switched
// off; in the portable layout also an ombrivo.desktop that starts this very program (as the
// portable folder's install-autostart wrote it).
bool StartsAtLogIn();

// Writes this copy's entry into the autostart folder, or removes it (and, portable, such an
// ombrivo.desktop). Throws platform::Error, saying what could not be done and why.
void SetStartAtLogIn(bool on);
