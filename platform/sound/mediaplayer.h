#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>

#include "platform/errors.h"

namespace platform {

// A failure to open a sound, with the sound system's description of it. Device() tells a
// failure of the sound system itself (not installed, no sound server, no device to play on)
// from one of the file.
class SoundError : public Error {
 public:
  SoundError(const std::string& what, bool device) : Error(what), device_(device) {}
  bool Device() const { return device_; }

 private:
  bool device_;
};

// Shows a failure that an Open found after it had returned (from the event loop).
using SoundFailureReport = std::function<void(const SoundError&)>;

// What plays the sound: SDL's audio normally, a recording fake in tests.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // Prepares `file` for playing and returns when the device is open, or at once when the work
  // is put off (see IsOpen); throws SoundError with the sound system's description of the
  // failure. A failure found later is handed to `report`.
  virtual void Open(const std::string& file, const SoundFailureReport& report) = 0;
  // Starts the sound from its beginning if it has ended (or never played); a sound still
  // playing goes on. Returns at once, also while the sound is still being prepared (it plays
  // when it is ready).
  virtual void Play() = 0;
  // Returns at once, whatever the sound system is doing.
  virtual void Close() noexcept = 0;
  // False once a preparation finished after Open has failed: the player is then not open.
  virtual bool IsOpen() const { return true; }
  // True once that failure was the sound system's (SoundError::Device).
  virtual bool DeviceFailed() const { return false; }
  // True from the moment that failure is due to be shown until its box is closed.
  virtual bool ShowingFailure() const { return false; }
};

using SoundBackendFactory = std::function<std::unique_ptr<SoundBackend>()>;

// Plays one sound file.
class MediaPlayer {
 public:
  MediaPlayer() = default;
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;
  ~MediaPlayer() { Close(); }

  std::string FileName;
  // How a failure found after Open returned is shown; unset, in the standard error box with
  // the sound system's description.
  SoundFailureReport OnFailure;

  // Opens the device for FileName, closing an open one first. Throws SoundError with the sound
  // system's description, or "Unknown error code" when it gives none.
  void Open();
  // Throws platform::Error("No MCI device open") when not open, unless the last Open failed
  // for want of a sound system (that was reported once, and the player stays silent) or the
  // box reporting why is still to come or open (a second box would stack on it); errors while
  // playing are not reported.
  void Play();
  // Nothing when not open.
  void Close() noexcept;
  bool IsOpen() const { return backend_ != nullptr && backend_->IsOpen(); }
  // The last Open failed for want of a sound system (now, or in its preparation).
  bool NoSoundSystem() const {
    return noSoundSystem_ || (backend_ != nullptr && backend_->DeviceFailed());
  }

  // Replaces the backend for players opened from now on; an empty factory restores SDL.
  static void SetBackendFactory(SoundBackendFactory factory);

 private:
  std::unique_ptr<SoundBackend> backend_;
  bool noSoundSystem_ = false;  // the last Open threw a SoundError of the device
};

// Shown in the standard error box, which translates them.
//: The sound cannot be played: the sound device is not open.
inline constexpr const char* kNoDeviceOpen = QT_TRANSLATE_NOOP("Errors", "No MCI device open");
//: The sound system failed and gave no reason.
inline constexpr const char* kUnknownErrorCode = QT_TRANSLATE_NOOP("Errors", "Unknown error code");

}  // namespace platform
