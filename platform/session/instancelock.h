#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// An exclusive lock on a file (flock), held from Take until the object is destroyed or the
// process ends, however it ends: a killed holder leaves the file behind, never the lock. The
// holder writes "PID UID" into the file, so that the next one can tell whose copy holds it.
class FileLock {
 public:
  enum class State {
    Held,         // this process holds it
    Busy,         // another process does
    Unavailable,  // the file can neither be created nor opened (a read-only folder)
  };

  // Creates the file when it is missing (readable by all, as the folder's other files).
  static FileLock Take(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  State Status() const { return state_; }
  // While Busy: the user and process ids the holder wrote into the file; -1 when they cannot
  // be read.
  long HolderUid() const;
  long HolderPid() const;

 private:
  FileLock() = default;
  int fd_ = -1;
  State state_ = State::Unavailable;
};

// A name of 16 hex digits for `key` (FNV-1a), the same in every build.
std::string StableName(std::string_view key);

// Path for a local socket named `name` that only this user can reach: in $XDG_RUNTIME_DIR,
// else in /tmp/ombrivo-UID/ (made for this user alone). Empty when neither can be had.
std::string PrivateSocketPath(const std::string& name);

// A Unix socket bound at a path and listening, in plain POSIX, so that it can be made before
// anything else: the connections of clients wait in its backlog until they are accepted.
class LocalListener {
 public:
  // Listens at `path`. A socket already there is replaced only when nobody listens on it (a
  // connection to it is refused: its program has ended); anything else there is left alone,
  // and the listener is then not Ok.
  static LocalListener Listen(const std::string& path);

  LocalListener() = default;
  LocalListener(LocalListener&& other) noexcept;
  LocalListener& operator=(LocalListener&& other) noexcept;
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;
  // Closes the socket and removes its file, when the file at the path is still the one made
  // here.
  ~LocalListener();

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  void Close();
  int fd_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Connects to the local socket at `path` and sends `message`. True when a program listening
// there took the connection: the message then waits for it to be read, however busy it is.
bool SendToLocalSocket(const std::string& path, std::string_view message);

}  // namespace platform
