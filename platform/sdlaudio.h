#pragma once

#include <memory>
#include <string>

#include "platform/mediaplayer.h"

namespace platform {

// Plays a WAV file through SDL's audio (any driver SDL_AUDIODRIVER picks). SDL is loaded when
// the first sound is prepared, not with the program.
std::unique_ptr<SoundBackend> MakeSdlBackend();

// Tries `file` in a child process: loading SDL, starting its audio, reading the file and
// opening the device once, which takes a while. The SDL backend's Open for the same file then
// reports that outcome exactly as if it had done the work itself, and loads SDL into this
// process a little later. Call it before any thread is started.
void PrepareSdlSoundInBackground(const std::string& file);

}  // namespace platform
