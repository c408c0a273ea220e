#include "platform/session/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/uniquefd.h"

namespace platform {

FileLock FileLock::Take(const std::string& path) {
  FileLock lock;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Someone else's lock file, or a read-only folder that has one: a lock needs no write access.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return lock;
  lock.fd_ = fd;
  int taken;
  do taken = ::flock(fd, LOCK_EX | LOCK_NB);
  while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    lock.state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    return lock;
  }
  lock.state_ = State::Held;
  char who[48];
  const int n = std::snprintf(who, sizeof who, "%ld %ld\n", static_cast<long>(::getpid()),
                              static_cast<long>(::getuid()));
  // Read-only: the file keeps the last holder's line; HolderUid then tells the wrong user, and
  // the next start waits for an answer a little longer.
  const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, who, n, 0) == n;
  static_cast<void>(written);
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), state_(other.state_) {
  other.fd_ = -1;
  other.state_ = State::Unavailable;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    state_ = other.state_;
    other.fd_ = -1;
    other.state_ = State::Unavailable;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The "PID UID" line of a lock file; both -1 when it cannot be read.
std::pair<long, long> HolderOf(int fd) {
  if (fd < 0) return {-1, -1};
  char text[64] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  long pid = -1, uid = -1;
  if (n <= 0 || std::sscanf(text, "%ld %ld", &pid, &uid) != 2 || pid <= 0 || uid < 0)
    return {-1, -1};
  return {pid, uid};
}

}  // namespace

long FileLock::HolderUid() const {
  return HolderOf(fd_).second;
}

long FileLock::HolderPid() const {
  return HolderOf(fd_).first;
}

std::string StableName(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

namespace {

// A folder that is ours alone: owned by this user and closed to everyone else.
bool PrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

std::string PrivateSocketPath(const std::string& name) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && PrivateFolder(runtime)) {
    folder = runtime;
  } else {
    folder = "/tmp/ombrivo-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!PrivateFolder(folder)) return {};
  }
  if (folder.back() != '/') folder += '/';
  std::string path = folder + name;
  return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

namespace {

// The address of a socket at `path`; false when the path does not fit.
bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when the socket file at `path` has nobody listening behind it.
bool Abandoned(const sockaddr_un& address) {
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  return fd.Get() >= 0 &&
         ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
}

constexpr int kBacklog = 8;

}  // namespace

LocalListener LocalListener::Listen(const std::string& path) {
  LocalListener listener;
  sockaddr_un address{};
  if (!AddressOf(path, address)) return listener;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Get() < 0) return listener;
  const auto bind = [&] {
    return ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  };
  if (!bind()) {
    // Taken: replaced only when it is a socket that its program left behind.
    struct stat old {};
    if (errno != EADDRINUSE || ::lstat(path.c_str(), &old) != 0 || !S_ISSOCK(old.st_mode) ||
        !Abandoned(address) || ::unlink(path.c_str()) != 0 || !bind())
      return listener;
  }
  if (::listen(fd.Get(), kBacklog) != 0) {
    // Nobody is to find a socket that refuses them.
    ::unlink(path.c_str());
    return listener;
  }
  // Remembered, so that only this socket's file is removed at the end.
  struct stat made {};
  if (::lstat(path.c_str(), &made) == 0) {
    listener.dev_ = made.st_dev;
    listener.ino_ = made.st_ino;
  }
  listener.fd_ = fd.Release();
  listener.path_ = path;
  return listener;
}

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), dev_(other.dev_), ino_(other.ino_) {
  other.fd_ = -1;
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    dev_ = other.dev_;
    ino_ = other.ino_;
    other.fd_ = -1;
  }
  return *this;
}

LocalListener::~LocalListener() {
  Close();
}

void LocalListener::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  // A later copy may have put a socket of its own there meanwhile: that one stays.
  struct stat there {};
  if (::lstat(path_.c_str(), &there) == 0 && there.st_dev == dev_ && there.st_ino == ino_)
    ::unlink(path_.c_str());
}

bool SendToLocalSocket(const std::string& path, std::string_view message) {
  sockaddr_un address{};
  if (!AddressOf(path, address)) return false;
  // Non-blocking: a listener that is stuck with a full queue refuses at once instead of holding
  // the start up.
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Get() < 0) return false;
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  // A short message fits the socket's buffer at once: nothing waits for the listener.
  return ::send(fd.Get(), message.data(), message.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(message.size());
}

}  // namespace platform
