#pragma once

#include <memory>

#include "platform/mediaplayer.h"

namespace platform {

// Plays a WAV file through SDL's audio (any driver SDL_AUDIODRIVER picks).
std::unique_ptr<SoundBackend> MakeSdlBackend();

}  // namespace platform
