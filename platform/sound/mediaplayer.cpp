#include "platform/sound/mediaplayer.h"

#include "platform/errors.h"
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
  std::unique_ptr<SoundBackend> backend = Factory() ? Factory()() : MakeSdlBackend();
  backend->Open(FileName);
  backend_ = std::move(backend);
}

void MediaPlayer::Play() {
  if (!IsOpen()) {
    if (backend_ != nullptr && backend_->ShowingFailure()) return;
    throw Error(kNoDeviceOpen);
  }
  backend_->Play();
}

void MediaPlayer::Close() noexcept {
  if (!backend_) return;
  backend_->Close();
  backend_.reset();
}

}  // namespace platform
