#pragma once

#include <memory>
#include <string>

#include "platform/mediaplayer.h"

namespace platform {

// Plays a WAV file through SDL's audio (any driver SDL_AUDIODRIVER picks). SDL is loaded when
// the first sound is prepared, not with the program.
std::unique_ptr<SoundBackend> MakeSdlBackend();

// Starts preparing `file` on a thread of its own: loading SDL, starting its audio, reading the
// file and opening the device once, which takes a while. The SDL backend's Open for the same
// file then waits for that work and reports its outcome, exactly as if it had done it itself.
void PrepareSdlSoundInBackground(const std::string& file);

}  // namespace platform
