#include "platform/sdlaudio.h"

#include <QObject>
#include <QTimer>

#include <SDL.h>

#include <cstdint>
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

// The sound is loaded when the player opens, and the device is opened then too, so that a
// missing or unusable device is reported at once. The device is then held only while a sound
// plays: an open SDL device keeps a stream on the sound server running (with silence) for as
// long as it is open.
class SdlBackend final : public SoundBackend {
 public:
  ~SdlBackend() override { Close(); }

  void Open(const std::string& file) override {
    // SDL must leave SIGINT and SIGTERM to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) ThrowSdlError();
    initialised_ = true;
    if (SDL_LoadWAV(file.c_str(), &format_, &data_, &length_) == nullptr) {
      Close();
      ThrowSdlError();
    }
    // A buffer of about a millisecond: this device only shows that one can be opened, and
    // closing it then waits for two periods of its buffer.
    if (!OpenDevice(BufferFrames(format_.freq, 1000))) {
      const std::string why = SDL_GetError();
      Close();
      SDL_SetError("%s", why.c_str());
      ThrowSdlError();
    }
    ReleaseDevice();
  }

  void Play() override {
    if (data_ == nullptr || (device_ == 0 && !OpenDevice(BufferFrames(format_.freq, 100)))) return;
    if (SDL_GetQueuedAudioSize(device_) == 0) SDL_QueueAudio(device_, data_, length_);
    SDL_PauseAudioDevice(device_, 0);
    QTimer::singleShot(ClipMs() + kReleaseMarginMs, &context_, [this] {
      if (device_ != 0 && SDL_GetQueuedAudioSize(device_) == 0) ReleaseDevice();
    });
  }

  void Close() noexcept override {
    ReleaseDevice();
    if (data_ != nullptr) SDL_FreeWAV(data_);
    data_ = nullptr;
    length_ = 0;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
  }

 private:
  // Time the device keeps playing what has left the queue, and more.
  static constexpr int kReleaseMarginMs = 250;

  // SDL's audio thread works in whole buffer periods: a sound starts up to one period after
  // Play, and closing the device waits for two periods. SDL_LoadWAV asks for 4096 frames
  // (370 ms at 11025 Hz). Returns the smallest power of two of at least 1/perSecond s.
  static Uint16 BufferFrames(int freq, int perSecond) {
    Uint16 frames = 8;
    while (frames < 4096 && frames * perSecond < freq) frames = static_cast<Uint16>(frames * 2);
    return frames;
  }

  // Playing takes buffers of 10 to 20 ms: short, and still smooth on a busy machine.
  bool OpenDevice(Uint16 frames) {
    // SDL converts the file's format to whatever the device takes.
    format_.samples = frames;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &format_, nullptr, 0);
    return device_ != 0;
  }

  void ReleaseDevice() noexcept {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  int ClipMs() const {
    const int frameBytes = SDL_AUDIO_BITSIZE(format_.format) / 8 * format_.channels;
    if (frameBytes <= 0 || format_.freq <= 0) return 0;
    return static_cast<int>(std::uint64_t{length_} * 1000 / static_cast<unsigned>(frameBytes) /
                            static_cast<unsigned>(format_.freq));
  }

  QObject context_;  // a pending release ends with the backend
  bool initialised_ = false;
  SDL_AudioSpec format_{};
  SDL_AudioDeviceID device_ = 0;
  Uint8* data_ = nullptr;
  Uint32 length_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

}  // namespace platform
