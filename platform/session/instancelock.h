#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// The process holding a lock, as the system's lock table tells it.
struct LockHolder {
  long pid = -1;  // -1: not found (`problem` says why)
  long uid = -1;  // its real user; -1 when it cannot be read
  std::string problem;
};

// An exclusive lock on a file (flock), held from Take until the object is destroyed or the
// process ends, however it ends: a killed holder leaves the file behind, never the lock. Only
// this user's processes can hold it: the file is made readable and writable by this user alone
// (an older one is made so), and a file that is not a regular file of this user with one name
// (a symbolic or hard link, another user's file, a device) is neither locked nor written. The
// holder writes "PID UID" into the file for whoever reads it; who holds it is told by the
// system's lock table (/proc/locks), which also knows a holder that has not written yet.
class FileLock {
 public:
  enum class State {
    Held,         // this process holds it
    Busy,         // another process does
    Unavailable,  // there is none to be had (a read-only folder, or Problem() says why)
  };

  // Creates the file when it is missing.
  static FileLock Take(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  State Status() const { return state_; }
  // While Unavailable: why the file is not used ("it is a hard link", "it belongs to user
  // 65534"); empty when no lock file can be made or opened at all (a read-only folder).
  const std::string& Problem() const { return problem_; }
  // While Busy: the process that holds the lock.
  LockHolder Holder() const;

 private:
  FileLock() = default;
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string problem_;
};

// A name of 16 hex digits for `key` (FNV-1a), the same in every build.
std::string StableName(std::string_view key);

// Path for a local socket named `name` that only this user can reach: in $XDG_RUNTIME_DIR,
// else in /tmp/ombrivo-UID/ (made for this user alone). When neither can be had, the path is
// empty and `problem` says why.
struct PrivatePath {
  std::string path;
  std::string problem;
};
PrivatePath PrivateSocketPath(const std::string& name);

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
  // Why it is not listening (an errno value; EADDRINUSE: something else is at the path).
  int Error() const { return error_; }

 private:
  void Close();
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Connects to the local socket at `path` and sends `message`. True when a program listening
// there took the connection: the message then waits for it to be read, however busy it is.
bool SendToLocalSocket(const std::string& path, std::string_view message);

}  // namespace platform
