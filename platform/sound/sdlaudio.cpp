#include "platform/sound/sdlaudio.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/sound/pulseoutput.h"
#include "platform/sound/runtimelibrary.h"

namespace platform {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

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
  decltype(&SDL_CreateThread) CreateThread = nullptr;
  decltype(&SDL_WaitThread) WaitThread = nullptr;

  SdlApi() {
    RuntimeLibrary lib(kSdlLibrary);
    // What the loader says (a file name and "No such file or directory") does not tell a user
    // what to do.
    if (!lib.Opened()) {
      loadError = kSdlMissing;
      return;
    }
    lib.Bind(SetHint, "SDL_SetHint");
    lib.Bind(GetError, "SDL_GetError");
    lib.Bind(ClearError, "SDL_ClearError");
    lib.Bind(InitSubSystem, "SDL_InitSubSystem");
    lib.Bind(QuitSubSystem, "SDL_QuitSubSystem");
    lib.Bind(RWFromFile, "SDL_RWFromFile");
    lib.Bind(LoadWAV_RW, "SDL_LoadWAV_RW");
    lib.Bind(FreeWAV, "SDL_FreeWAV");
    lib.Bind(OpenAudioDevice, "SDL_OpenAudioDevice");
    lib.Bind(CloseAudioDevice, "SDL_CloseAudioDevice");
    lib.Bind(QueueAudio, "SDL_QueueAudio");
    lib.Bind(GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
    lib.Bind(PauseAudioDevice, "SDL_PauseAudioDevice");
    lib.Bind(CreateThread, "SDL_CreateThread");
    lib.Bind(WaitThread, "SDL_WaitThread");
    loadError = lib.Error();
  }
};

const SdlApi& Sdl() {
  return LoadedOnce<SdlApi>();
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

// The samples SDL_LoadWAV gives, as PulseAudio names them; false for those it has no name for.
bool PcmOf(const SDL_AudioSpec& audio, PcmFormat& pcm) {
  switch (audio.format) {
    case AUDIO_U8:
      pcm.sample = PcmFormat::Sample::U8;
      break;
    case AUDIO_S16LSB:
      pcm.sample = PcmFormat::Sample::S16LE;
      break;
    case AUDIO_S16MSB:
      pcm.sample = PcmFormat::Sample::S16BE;
      break;
    case AUDIO_S32LSB:
      pcm.sample = PcmFormat::Sample::S32LE;
      break;
    case AUDIO_S32MSB:
      pcm.sample = PcmFormat::Sample::S32BE;
      break;
    case AUDIO_F32LSB:
      pcm.sample = PcmFormat::Sample::F32LE;
      break;
    case AUDIO_F32MSB:
      pcm.sample = PcmFormat::Sample::F32BE;
      break;
    default:
      return false;
  }
  pcm.channels = audio.channels;
  pcm.rate = audio.freq;
  return true;
}

// Whether the sound goes to a PulseAudio server of our own making rather than through SDL's
// audio: when SDL would try PulseAudio first (SDL_AUDIODRIVER unset, or naming it first).
// SDL's own PulseAudio driver follows the server's devices with a thread that loses memory at
// every change of a device's state, and a device changes state whenever a sound starts or
// stops, ours or any other program's.
bool PulseFirst() {
  const char* drivers = std::getenv("SDL_AUDIODRIVER");
  if (drivers == nullptr || *drivers == '\0') return true;
  std::string first(drivers);
  first = first.substr(0, first.find(','));
  for (char& c : first) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return first == "pulseaudio" || first == "pulse";
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sound ready to play: the file read, and either a PulseAudio connection that showed it can
// play it, or SDL's audio started and a device of SDL's shown to open.
struct Prepared {
  std::string error;         // not empty: nothing is held
  bool deviceError = false;  // the error is the sound system's, not the file's
  bool initialised = false;  // SDL's audio is started
  std::unique_ptr<PulseOutput> pulse;
  SDL_AudioSpec format{};
  Uint8* data = nullptr;
  Uint32 length = 0;

  void Release() noexcept {
    pulse.reset();  // before the data it plays
    if (data != nullptr) Sdl().FreeWAV(data);
    data = nullptr;
    if (initialised) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
  }
  void Fail(std::string why, bool device) {
    Release();
    error = std::move(why);
    deviceError = device;
  }
};

Prepared Prepare(const std::string& file) {
  Prepared p;
  if (!Sdl().loadError.empty()) {
    p.Fail(Sdl().loadError, true);
    return p;
  }
  // SDL must leave SIGINT and SIGTERM to the program.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().ClearError();
  // The sound system is asked first, so that a machine without one says so whatever the file.
  auto startSdl = [&p] {
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    p.initialised = true;
    return true;
  };
  if (PulseFirst()) {
    std::string why;
    p.pulse = PulseOutput::Connect(BaseName(file), why);
  }
  // Without a PulseAudio server: SDL's drivers, in SDL's order.
  if (!p.pulse && !startSdl()) {
    p.Fail(TakeSdlError(), true);
    return p;
  }
  // SDL reads the file.
  if (Sdl().LoadWAV_RW(Sdl().RWFromFile(file.c_str(), "rb"), 1, &p.format, &p.data, &p.length) ==
      nullptr) {
    p.Fail(TakeSdlError(), false);
    return p;
  }
  if (p.pulse) {
    PcmFormat pcm;
    if (PcmOf(p.format, pcm) && p.pulse->SetSound(pcm, p.data, p.length)) return p;
    // Samples PulseAudio takes in no form: SDL converts them for its device.
    p.pulse.reset();
    if (!startSdl()) {
      p.Fail(TakeSdlError(), true);
      return p;
    }
  }
  // A buffer of about a millisecond: this device only shows that one can be opened, and
  // closing it waits for two periods of its buffer.
  SDL_AudioSpec probe = p.format;
  probe.samples = BufferFrames(probe.freq, 1000);
  const SDL_AudioDeviceID device = Sdl().OpenAudioDevice(nullptr, 0, &probe, nullptr, 0);
  if (device == 0) {
    p.Fail(TakeSdlError(), true);
    return p;
  }
  Sdl().CloseAudioDevice(device);
  return p;
}

// SDL keeps data for each thread that calls it (its error text) and frees it only when a
// thread it started itself ends: Prepare runs on such a thread, and the calling thread waits.
Prepared PrepareOnSdlThread(const std::string& file) {
  if (!Sdl().loadError.empty()) return Prepare(file);
  struct Work {
    const std::string& file;
    Prepared result;
  } work{file, {}};
  SDL_Thread* thread = Sdl().CreateThread(
      [](void* data) {
        auto* w = static_cast<Work*>(data);
        w->result = Prepare(w->file);
        return 0;
      },
      "prepare sound", &work);
  if (thread == nullptr) {
    work.result.Fail(TakeSdlError(), false);
    return std::move(work.result);
  }
  Sdl().WaitThread(thread, nullptr);
  return std::move(work.result);
}

// The sound file whose preparation is done beside the program (see
// PrepareSdlSoundAfterStartUp).
std::string& DeferredFile() {
  static std::string file;
  return file;
}

// How many reports of a failed preparation are due or open (GUI thread only).
int& FailureReports() {
  static int count = 0;
  return count;
}

// A preparation running in a thread of its own. The sound system may take any time (a sound
// server that accepts and never answers holds SDL's start for half a minute), so nobody ever
// waits for it: the player takes the result when the thread has posted it, and a player that
// is closed first leaves the thread to release what it prepared.
struct Preparation {
  std::mutex mutex;
  bool done = false;       // result holds the outcome
  bool abandoned = false;  // the player is closed: the thread releases the result itself
  Prepared result;
};

// The sound is loaded when the player opens, and the sound system is shown to play it then
// too, so that a missing or unusable one is reported at start-up. Nothing is kept playing
// between sounds: through PulseAudio each sound is a stream of its own, and a device of SDL's
// is held only while a sound plays (an open SDL device keeps a stream on the sound server
// running, with silence, for as long as it is open).
class SdlBackend final : public SoundBackend {
 public:
  ~SdlBackend() override { Close(); }

  void Open(const std::string& file, const SoundFailureReport& report) override {
    Close();
    report_ = report;
    if (!file.empty() && file == DeferredFile()) {
      // Loading SDL and starting its audio takes a good part of the program's start-up, and
      // nothing plays before the first poll has run; the work is done beside the program
      // once that is over, and a failure is reported then.
      pending_ = file;
      Application::AfterStartUp(&context_, [this] { StartPreparing(); });
      return;
    }
    Prepared p = Prepare(file);
    if (!p.error.empty()) throw SoundError(p.error, p.deviceError);
    sound_ = std::move(p);
  }

  bool IsOpen() const override { return !failed_; }
  bool DeviceFailed() const override { return failed_ && deviceFailed_; }
  bool ShowingFailure() const override { return failed_ && FailureReports() > 0; }

  void Play() override {
    if (failed_) throw Error(kNoDeviceOpen);
    if (!pending_.empty() || preparation_) {
      // Played when it is ready; the caller goes on at once.
      playDue_ = true;
      StartPreparing();
      return;
    }
    if (sound_.pulse) {
      sound_.pulse->Play();
      return;
    }
    if (sound_.data == nullptr || (device_ == 0 && !OpenDevice())) return;
    if (Sdl().GetQueuedAudioSize(device_) == 0)
      Sdl().QueueAudio(device_, sound_.data, sound_.length);
    Sdl().PauseAudioDevice(device_, 0);
    QTimer::singleShot(ClipMs() + kReleaseMarginMs, &context_, [this] {
      if (device_ != 0 && Sdl().GetQueuedAudioSize(device_) == 0) ReleaseDevice();
    });
  }

  void Close() noexcept override {
    pending_.clear();
    playDue_ = false;
    if (preparation_) {
      const std::lock_guard<std::mutex> lock(preparation_->mutex);
      preparation_->abandoned = true;
      if (preparation_->done) preparation_->result.Release();
    }
    preparation_.reset();
    ReleaseDevice();
    sound_.Release();
    sound_ = {};
  }

 private:
  // Time the device keeps playing what has left the queue, and more.
  static constexpr int kReleaseMarginMs = 250;

  void StartPreparing() {
    if (pending_.empty() || preparation_) return;
    auto preparation = std::make_shared<Preparation>();
    try {
      std::thread([preparation, file = pending_, context = &context_, this] {
        Prepared p = PrepareOnSdlThread(file);
        const std::lock_guard<std::mutex> lock(preparation->mutex);
        if (preparation->abandoned) {
          p.Release();
          return;
        }
        preparation->result = std::move(p);
        preparation->done = true;
        // Posted while the player cannot close (closing takes the lock), so the context still
        // exists; if it is destroyed before the call runs, the call is dropped, and `this`
        // is never used after the player is gone.
        QMetaObject::invokeMethod(
            context, [this] { TakeResult(); }, Qt::QueuedConnection);
      }).detach();
    } catch (const std::exception& e) {  // no thread could be started: no sound
      pending_.clear();
      Fail(e.what(), false);
      return;
    }
    pending_.clear();
    preparation_ = std::move(preparation);
  }

  // On the GUI thread, once the preparation is done.
  void TakeResult() {
    if (!preparation_) return;
    Prepared result;
    {
      const std::lock_guard<std::mutex> lock(preparation_->mutex);
      if (!preparation_->done) return;
      result = std::move(preparation_->result);
      preparation_->result = {};
    }
    preparation_.reset();
    if (!result.error.empty()) {
      Fail(result.error, result.deviceError);
      return;
    }
    sound_ = std::move(result);
    if (std::exchange(playDue_, false)) Application::Guard([this] { Play(); });
  }

  // The preparation failed: the player is not open, and the failure is reported from the
  // event loop. The report does not hold the player, which may be closed and gone while its
  // box is open; until that box is closed a sound that falls due is not reported.
  void Fail(const std::string& why, bool device) {
    failed_ = true;
    deviceFailed_ = device;
    playDue_ = false;
    ++FailureReports();
    QTimer::singleShot(0, qApp, [error = SoundError(why, device), report = report_] {
      if (report)
        report(error);
      else
        Application::ShowException(error);
      --FailureReports();
    });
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

  QObject context_;      // pending timers and calls end with the backend
  Prepared sound_;       // data == nullptr: nothing to play
  std::string pending_;  // a file to prepare beside the program, not started yet
  std::shared_ptr<Preparation> preparation_;  // under way, or done and not taken yet
  SoundFailureReport report_;                 // how a failure found by the preparation is shown
  bool playDue_ = false;                      // a Play came while preparing
  bool failed_ = false;                       // the preparation failed: the player is not open
  bool deviceFailed_ = false;                 // ... for want of a sound system
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

void PrepareSdlSoundAfterStartUp(const std::string& file) {
  DeferredFile() = file;
}

}  // namespace platform
