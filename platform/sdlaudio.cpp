#include "platform/sdlaudio.h"

#include <QObject>
#include <QTimer>

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors.h"

namespace platform {
namespace {

// SDL's functions, looked up when first needed: loading SDL and the libraries it brings
// (sound servers, codecs, Wayland) costs the start-up of a program without sound.
struct SdlApi {
  std::string loadError;  // empty once every function is found
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_ClearError) ClearError = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_RWFromFile) RWFromFile = nullptr;
  decltype(&SDL_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&SDL_FreeWAV) FreeWAV = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_QueueAudio) QueueAudio = nullptr;
  decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;

  SdlApi() {
    void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      loadError = why != nullptr ? why : kUnknownErrorCode;
      return;
    }
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(lib, name));
      if (function == nullptr && loadError.empty()) loadError = std::string("SDL lacks ") + name;
    };
    bind(SetHint, "SDL_SetHint");
    bind(GetError, "SDL_GetError");
    bind(ClearError, "SDL_ClearError");
    bind(InitSubSystem, "SDL_InitSubSystem");
    bind(QuitSubSystem, "SDL_QuitSubSystem");
    bind(RWFromFile, "SDL_RWFromFile");
    bind(LoadWAV_RW, "SDL_LoadWAV_RW");
    bind(FreeWAV, "SDL_FreeWAV");
    bind(OpenAudioDevice, "SDL_OpenAudioDevice");
    bind(CloseAudioDevice, "SDL_CloseAudioDevice");
    bind(QueueAudio, "SDL_QueueAudio");
    bind(GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
    bind(PauseAudioDevice, "SDL_PauseAudioDevice");
  }
};

const SdlApi& Sdl() {
  // Loaded once, by whichever thread comes first; kept to the very end of the process.
  static const SdlApi* const api = new SdlApi;
  return *api;
}

// SDL's text for the last failure on this thread (SDL keeps one per thread).
std::string TakeSdlError() {
  const char* text = Sdl().GetError();
  std::string message = (text != nullptr && *text != '\0') ? text : kUnknownErrorCode;
  Sdl().ClearError();
  return message;
}

// SDL's audio thread works in whole buffer periods: a sound starts up to one period after
// Play, and closing the device waits for two periods. SDL_LoadWAV asks for 4096 frames
// (370 ms at 11025 Hz). Returns the smallest power of two of at least 1/perSecond s.
Uint16 BufferFrames(int freq, int perSecond) {
  Uint16 frames = 8;
  while (frames < 4096 && frames * perSecond < freq) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// A sound ready to play: SDL's audio started, the file read, the device shown to open.
struct Prepared {
  std::string error;         // not empty: nothing is held
  bool initialised = false;  // SDL's audio is started
  SDL_AudioSpec format{};
  Uint8* data = nullptr;
  Uint32 length = 0;

  void Release() noexcept {
    if (data != nullptr) Sdl().FreeWAV(data);
    data = nullptr;
    if (initialised) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
  }
};

Prepared Prepare(const std::string& file) {
  Prepared p;
  if (!Sdl().loadError.empty()) {
    p.error = Sdl().loadError;
    return p;
  }
  // SDL must leave SIGINT and SIGTERM to the program.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().ClearError();
  if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    p.error = TakeSdlError();
    return p;
  }
  p.initialised = true;
  std::string failure;
  if (Sdl().LoadWAV_RW(Sdl().RWFromFile(file.c_str(), "rb"), 1, &p.format, &p.data, &p.length) ==
      nullptr) {
    failure = TakeSdlError();
  } else {
    // A buffer of about a millisecond: this device only shows that one can be opened, and
    // closing it waits for two periods of its buffer.
    SDL_AudioSpec probe = p.format;
    probe.samples = BufferFrames(probe.freq, 1000);
    const SDL_AudioDeviceID device = Sdl().OpenAudioDevice(nullptr, 0, &probe, nullptr, 0);
    if (device == 0)
      failure = TakeSdlError();
    else
      Sdl().CloseAudioDevice(device);
  }
  if (!failure.empty()) {
    p.Release();
    p.error = std::move(failure);
  }
  return p;
}

// A trial of one sound in a child process: there, SDL is loaded and started, the file read
// and the device opened once, without slowing this process's start-up (loading SDL and the
// libraries it brings holds the dynamic loader, which Qt needs for its plugins meanwhile).
// The child reports SDL's text on failure, nothing on success.
struct Trial {
  std::string file;
  pid_t pid = -1;
  int fd = -1;

  // A trial never taken (its file went away before the program opened it) is reaped here.
  ~Trial() { Finish(); }

  bool Finish(std::string* report = nullptr) {
    if (pid <= 0) return false;
    std::string text;
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;
    }
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    fd = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    if (report != nullptr) *report = std::move(text);
    return true;
  }
};

Trial& PendingTrial() {
  static Trial trial;
  return trial;
}

// The outcome of the trial of `file`: empty when it worked, SDL's text when not; nothing when
// there was no such trial or it did not finish (then the work is done here and now).
std::optional<std::string> TakeTrial(const std::string& file) {
  Trial& t = PendingTrial();
  const bool same = t.file == file;
  std::string report;
  if (!t.Finish(&report) || !same) return std::nullopt;
  return report;
}

// The sound is loaded when the player opens, and the device is opened then too, so that a
// missing or unusable device is reported at once. The device is then held only while a sound
// plays: an open SDL device keeps a stream on the sound server running (with silence) for as
// long as it is open.
class SdlBackend final : public SoundBackend {
 public:
  ~SdlBackend() override { Close(); }

  void Open(const std::string& file) override {
    Close();
    if (const auto trial = TakeTrial(file)) {
      if (!trial->empty()) throw Error(*trial);
      // It works; SDL is loaded into this process once start-up is over.
      pending_ = file;
      QTimer::singleShot(kLoadDelayMs, &context_, [this] { StartLoading(); });
      return;
    }
    Prepared p = Prepare(file);
    if (!p.error.empty()) throw Error(p.error);
    sound_ = p;
  }

  void Play() override {
    FinishLoading();
    if (sound_.data == nullptr || (device_ == 0 && !OpenDevice())) return;
    if (Sdl().GetQueuedAudioSize(device_) == 0)
      Sdl().QueueAudio(device_, sound_.data, sound_.length);
    Sdl().PauseAudioDevice(device_, 0);
    QTimer::singleShot(ClipMs() + kReleaseMarginMs, &context_, [this] {
      if (device_ != 0 && Sdl().GetQueuedAudioSize(device_) == 0) ReleaseDevice();
    });
  }

  void Close() noexcept override {
    if (!loader_.joinable()) pending_.clear();  // not loaded yet: nothing to load now
    FinishLoading();
    ReleaseDevice();
    sound_.Release();
    sound_ = {};
  }

 private:
  // Time the device keeps playing what has left the queue, and more.
  static constexpr int kReleaseMarginMs = 250;
  // After a trial, SDL is loaded this long after the player opened: the first poll has run by
  // then, and no sound can be due before (the first poll plays none).
  static constexpr int kLoadDelayMs = 300;

  void StartLoading() {
    if (pending_.empty() || loader_.joinable()) return;
    loader_ = std::thread([this, file = pending_] { loaded_ = Prepare(file); });
  }

  // A failure now (after the trial worked) means no sound: errors while playing are not
  // reported.
  void FinishLoading() noexcept {
    if (pending_.empty()) return;
    try {
      StartLoading();
    } catch (...) {  // no thread could be started
      pending_.clear();
      return;
    }
    loader_.join();
    if (loaded_.error.empty()) sound_ = loaded_;
    loaded_ = {};
    pending_.clear();
  }

  // Playing takes buffers of 10 to 20 ms: short, and still smooth on a busy machine.
  bool OpenDevice() {
    // SDL converts the file's format to whatever the device takes.
    SDL_AudioSpec format = sound_.format;
    format.samples = BufferFrames(format.freq, 100);
    device_ = Sdl().OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    return device_ != 0;
  }

  void ReleaseDevice() noexcept {
    if (device_ != 0) Sdl().CloseAudioDevice(device_);
    device_ = 0;
  }

  int ClipMs() const {
    const SDL_AudioSpec& f = sound_.format;
    const int frameBytes = SDL_AUDIO_BITSIZE(f.format) / 8 * f.channels;
    if (frameBytes <= 0 || f.freq <= 0) return 0;
    return static_cast<int>(std::uint64_t{sound_.length} * 1000 /
                            static_cast<unsigned>(frameBytes) / static_cast<unsigned>(f.freq));
  }

  QObject context_;      // a pending release or load ends with the backend
  Prepared sound_;       // data == nullptr: nothing to play
  std::string pending_;  // a file whose trial worked, not loaded here yet
  std::thread loader_;   // loads pending_ into loaded_
  Prepared loaded_;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

void PrepareSdlSoundInBackground(const std::string& file) {
  Trial& t = PendingTrial();
  if (t.pid > 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const Prepared p = Prepare(file);
    const char* text = p.error.data();
    std::size_t left = p.error.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], text, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      text += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);  // nothing of the parent's runs here: no exit handlers, no stream flushes
  }
  ::close(fds[1]);
  t.file = file;
  t.pid = pid;
  t.fd = fds[0];
}

}  // namespace platform
