#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>

namespace platform {

// What plays the sound: SDL's audio normally, a recording fake in tests.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // Prepares `file` for playing and returns when the device is open, or at once when the work
  // is put off until start-up is over (see IsOpen); throws platform::Error with the sound
  // system's description of the failure.
  virtual void Open(const std::string& file) = 0;
  // Starts the sound from its beginning if it has ended (or never played); a sound still
  // playing goes on. Returns at once, also while the sound is still being prepared (it plays
  // when it is ready).
  virtual void Play() = 0;
  // Returns at once, whatever the sound system is doing.
  virtual void Close() noexcept = 0;
  // False once a preparation finished after Open has failed: the player is then not open.
  virtual bool IsOpen() const { return true; }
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

  // Opens the device for FileName, closing an open one first. Throws platform::Error with the
  // sound system's description, or "Unknown error code" when it gives none.
  void Open();
  // Throws platform::Error("No MCI device open") when not open, unless the box reporting why
  // is still to come or open (a second box would stack on it); errors while playing are not
  // reported.
  void Play();
  // Nothing when not open.
  void Close() noexcept;
  bool IsOpen() const { return backend_ != nullptr && backend_->IsOpen(); }

  // Replaces the backend for players opened from now on; an empty factory restores SDL.
  static void SetBackendFactory(SoundBackendFactory factory);

 private:
  std::unique_ptr<SoundBackend> backend_;
};

// Shown in the standard error box, which translates them.
//: The sound cannot be played: the sound device is not open.
inline constexpr const char* kNoDeviceOpen = QT_TRANSLATE_NOOP("Errors", "No MCI device open");
//: The sound system failed and gave no reason.
inline constexpr const char* kUnknownErrorCode = QT_TRANSLATE_NOOP("Errors", "Unknown error code");

}  // namespace platform
