/*
 * Opens, plays and closes a sound through a backend made anew for each Open, and remembers a sound
 * system failure so that later plays stay silent instead of throwing.
 */
#include "platform/sound/mediaplayer.h"

#include "platform/application.h"
#include "platform/sound/sdlaudio.h"

namespace platform {
namespace {

SoundBackendFactory& Factory() {
  static SoundBackendFactory factory;
  return factory;
}

}  // namespace

void MediaPlayer::SetBackendFactory(SoundBackendFactory factory) {
  Factory() = std::move(factory);
}

void MediaPlayer::Open() {
  Close();
  // Cleared after Close, which may set it from the old backend's DeviceFailed.
  noSoundSystem_ = false;
  std::unique_ptr<SoundBackend> backend = Factory() ? Factory()() : MakeSdlBackend();
  SoundFailureReport report = OnFailure;
  if (!report) report = [](const SoundError& e) { Application::ShowException(e); };
  try {
    backend->Open(FileName, report);
  } catch (const SoundError& e) {
    noSoundSystem_ = e.Device();
    throw;
  }
  // Kept only once the backend's Open has returned, so after a throw IsOpen is false.
  backend_ = std::move(backend);
}

void MediaPlayer::Play() {
  if (!IsOpen()) {
    if (NoSoundSystem()) return;
    if (backend_ != nullptr && backend_->ShowingFailure()) return;
    throw Error(kNoDeviceOpen);
  }
  backend_->Play();
}

void MediaPlayer::Close() noexcept {
  if (!backend_) return;
  // What the last Open found stays known: a player closed for want of a sound system stays
  // silent.
  noSoundSystem_ = backend_->DeviceFailed() || noSoundSystem_;
  backend_->Close();
  backend_.reset();
}

}  // namespace platform
