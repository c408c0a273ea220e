#include "platform/sdlaudio.h"

#include <SDL.h>

#include <string>

#include "platform/errors.h"

namespace platform {
namespace {

[[noreturn]] void ThrowSdlError() {
  const char* text = SDL_GetError();
  std::string message = (text != nullptr && *text != '\0') ? text : kUnknownErrorCode;
  SDL_ClearError();
  throw Error(message);
}

class SdlBackend final : public SoundBackend {
 public:
  ~SdlBackend() override { Close(); }

  void Open(const std::string& file) override {
    // SDL must leave SIGINT and SIGTERM to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) ThrowSdlError();
    initialised_ = true;
    SDL_AudioSpec format{};
    if (SDL_LoadWAV(file.c_str(), &format, &data_, &length_) == nullptr) {
      Close();
      ThrowSdlError();
    }
    // SDL converts the file's format to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    if (device_ == 0) {
      const std::string why = SDL_GetError();
      Close();
      SDL_SetError("%s", why.c_str());
      ThrowSdlError();
    }
  }

  void Play() override {
    if (device_ == 0) return;
    if (SDL_GetQueuedAudioSize(device_) == 0) SDL_QueueAudio(device_, data_, length_);
    SDL_PauseAudioDevice(device_, 0);
  }

  void Close() noexcept override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (data_ != nullptr) SDL_FreeWAV(data_);
    data_ = nullptr;
    length_ = 0;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
  }

 private:
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  Uint8* data_ = nullptr;
  Uint32 length_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

}  // namespace platform
