#pragma once

#include <QtGlobal>

#include <memory>
#include <string>

#include "platform/sound/mediaplayer.h"

namespace platform {

// Plays a WAV file: SDL reads it, and it is played on a PulseAudio server through a connection
// of its own (see PulseOutput) where SDL would try PulseAudio first, else through SDL's audio
// (any driver SDL_AUDIODRIVER picks). SDL is loaded when the first sound is prepared, not with
// the program.
std::unique_ptr<SoundBackend> MakeSdlBackend();

// The program's own sound: the SDL backend's Open for `file` returns at once, and the work
// (loading SDL, reading the file, showing that the sound system can play it) is done in a
// thread, after start-up (Application::StartUpOver) for the first Open, or at the first Play if
// that comes first. Nothing waits for that thread: a Play meanwhile returns at once and the
// sound plays when it is ready, and Close returns at once. A failure is handed to the Open's
// report with the same text as Open would have thrown, and the player is no longer open.
void PrepareSdlSoundAfterStartUp(const std::string& file);

//: The sound cannot be played: the SDL library is not installed (or cannot be loaded). The
//: library's and the Debian package's names stay as they are.
inline constexpr const char* kSdlMissing = QT_TRANSLATE_NOOP(
    "Errors",
    "No sound: SDL 2 (libSDL2-2.0.so.0) cannot be loaded; install the package libsdl2-2.0-0");

}  // namespace platform
