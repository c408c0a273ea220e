#pragma once

#include <memory>
#include <string>

#include "platform/sound/mediaplayer.h"

namespace platform {

// Plays a WAV file through SDL's audio (any driver SDL_AUDIODRIVER picks). SDL is loaded when
// the first sound is prepared, not with the program.
std::unique_ptr<SoundBackend> MakeSdlBackend();

// The program's own sound: the SDL backend's Open for `file` returns at once, and the work
// (loading SDL, starting its audio, reading the file, opening the device once) is done in a
// thread when start-up is over (Application::StartUpOver), or at the first Play if that comes
// first. Nothing waits for that thread: a Play meanwhile returns at once and the sound plays
// when it is ready, and Close returns at once. A failure is shown in the standard error box
// with the same text as Open would have thrown, and the player is no longer open. Only the
// first Open of `file` is put off this way.
void PrepareSdlSoundAfterStartUp(const std::string& file);

}  // namespace platform
