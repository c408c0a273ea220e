#include "platform/session/instancelock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/uniquefd.h"

namespace platform {

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string UserText(uid_t uid) {
  return "user " + std::to_string(static_cast<long>(uid));
}

// Why the file `st` describes may not be a lock of this user's; empty when it may.
std::string NotOurs(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_uid != ::geteuid()) return "it belongs to " + UserText(st.st_uid);
  if (st.st_nlink != 1) return "it is a hard link (" + std::to_string(st.st_nlink) + " names)";
  return {};
}

}  // namespace

FileLock FileLock::Take(const std::string& path) {
  FileLock lock;
  // Something that is not a lock file of ours is not even opened (a device, a FIFO).
  struct stat there {};
  const bool exists = ::lstat(path.c_str(), &there) == 0;
  if (exists && !(lock.problem_ = NotOurs(there)).empty()) return lock;
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
  // A read-only file of ours, or one on a read-only file system: a lock needs no write access.
  if (fd < 0 && exists && (errno == EACCES || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    writable = false;
  }
  if (fd < 0) {
    // A read-only folder that has none: later starts are told by the socket alone.
    if (errno == ELOOP) lock.problem_ = "it is a symbolic link";
    return lock;
  }
  UniqueFd owned(fd);
  // What was opened, which may have been put there since the look above.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return lock;
  if (!(lock.problem_ = NotOurs(st)).empty()) return lock;
  // Made by an older copy readable by all: from now on nobody else can open it.
  if ((st.st_mode & 07777) != 0600) static_cast<void>(::fchmod(fd, 0600));
  int taken;
  do taken = ::flock(fd, LOCK_EX | LOCK_NB);
  while (taken != 0 && errno == EINTR);
  lock.fd_ = owned.Release();
  if (taken != 0) {
    lock.state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    return lock;
  }
  lock.state_ = State::Held;
  if (!writable) return lock;
  char who[48];
  const int n = std::snprintf(who, sizeof who, "%ld %ld\n", static_cast<long>(::getpid()),
                              static_cast<long>(::getuid()));
  const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, who, n, 0) == n;
  static_cast<void>(written);
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), problem_(std::move(other.problem_)) {
  other.fd_ = -1;
  other.state_ = State::Unavailable;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    state_ = other.state_;
    problem_ = std::move(other.problem_);
    other.fd_ = -1;
    other.state_ = State::Unavailable;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The real user of process `pid`; -1 when it cannot be read (it has ended).
long UserOf(long pid) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
  if (status == nullptr) return -1;
  char line[256];
  long uid = -1;
  while (uid < 0 && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Uid: %ld", &uid) != 1) uid = -1;
  }
  std::fclose(status);
  return uid;
}

// The process named in a line of the lock table when it is a flock lock held on the file `st`
// ("1: FLOCK  ADVISORY  WRITE 4711 fe:00:10954118 0 EOF", the device's numbers in hexadecimal;
// a waiting process has "->" after the number and does not match); -1 otherwise.
long FlockHolderIn(const char* line, const struct stat& st) {
  char kind[16] = {};
  long pid = 0;
  unsigned devMajor = 0, devMinor = 0;
  unsigned long long inode = 0;
  if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &devMajor, &devMinor,
                  &inode) != 5 ||
      std::strcmp(kind, "FLOCK") != 0 || inode != st.st_ino || devMajor != major(st.st_dev) ||
      devMinor != minor(st.st_dev))
    return -1;
  return pid;
}

bool IsNumber(const char* name) {
  if (*name == 0) return false;
  for (; *name != 0; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// Whether process `pid` has the lock on `st` through one of its open files, each of which
// lists the locks it holds ("lock:\t" and a line of the lock table); nullopt when its files
// cannot be looked at (another user's process, or one that has ended).
std::optional<bool> HoldsLock(const std::string& pid, const struct stat& st) {
  const std::string folder = "/proc/" + pid + "/fdinfo/";
  DIR* files = ::opendir(folder.c_str());
  if (files == nullptr) return std::nullopt;
  bool holds = false;
  while (const dirent* file = ::readdir(files)) {
    if (holds) break;
    if (!IsNumber(file->d_name)) continue;
    std::FILE* info = std::fopen((folder + file->d_name).c_str(), "re");
    if (info == nullptr) continue;
    char line[256];
    while (!holds && std::fgets(line, sizeof line, info) != nullptr)
      holds = std::strncmp(line, "lock:", 5) == 0 && FlockHolderIn(line + 5, st) >= 0;
    std::fclose(info);
  }
  ::closedir(files);
  return holds;
}

// The process that has the lock on `st`, searched for among every process this user may look
// at (its own; root: all): -1 when none of them has.
long SearchHolder(const struct stat& st) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  long found = -1;
  while (const dirent* process = ::readdir(proc)) {
    if (IsNumber(process->d_name) && HoldsLock(process->d_name, st).value_or(false)) {
      found = std::atol(process->d_name);
      break;
    }
  }
  ::closedir(proc);
  return found;
}

}  // namespace

LockHolder FileLock::Holder() const {
  LockHolder holder;
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    holder.problem = "the lock file is not open";
    return holder;
  }
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) {
    holder.problem = std::string("/proc/locks cannot be read: ") + std::strerror(errno);
    return holder;
  }
  char line[256];
  long taker = -1;
  while (taker < 0 && std::fgets(line, sizeof line, locks) != nullptr)
    taker = FlockHolderIn(line, st);
  std::fclose(locks);
  if (taker < 0) {
    holder.problem =
        "the system's lock table shows no process here holding it (one in another "
        "PID namespace?)";
    return holder;
  }
  if (taker == 0) {
    holder.problem = "its process is not visible from here (another PID namespace)";
    return holder;
  }
  // The table names the process that took the lock; one it started may hold it now (its
  // descriptor inherited), when the first has ended or its number is another process's now.
  holder.uid = UserOf(taker);
  if (holder.uid >= 0 && HoldsLock(std::to_string(taker), st).value_or(true)) {
    holder.pid = taker;
    return holder;
  }
  holder.pid = SearchHolder(st);
  if (holder.pid >= 0) holder.uid = UserOf(holder.pid);
  if (holder.pid < 0 || holder.uid < 0) {
    holder.pid = -1;
    holder.problem = "process " + std::to_string(taker) +
                     " that took it has ended, and the one that holds it now is not one this "
                     "user may look at";
  }
  return holder;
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

// Why `path` is not a folder of this user alone (owned by this user, closed to everyone else);
// empty when it is.
std::string NotPrivate(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != ::getuid()) return "it belongs to " + UserText(st.st_uid);
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("other users may use it (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

PrivatePath PrivateSocketPath(const std::string& name) {
  PrivatePath result;
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string why;
  if (runtime == nullptr || runtime[0] == 0) {
    why = "XDG_RUNTIME_DIR is not set";
  } else if (runtime[0] != '/') {
    why = std::string("XDG_RUNTIME_DIR (") + runtime + ") is not an absolute path";
  } else if (const std::string problem = NotPrivate(runtime); !problem.empty()) {
    why = std::string("XDG_RUNTIME_DIR (") + runtime + ") is not usable: " + problem;
  } else {
    folder = runtime;
  }
  if (folder.empty()) {
    folder = "/tmp/ombrivo-" + std::to_string(::getuid());
    std::string problem;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) problem = std::strerror(errno);
    if (problem.empty()) problem = NotPrivate(folder);
    if (!problem.empty()) {
      result.problem = why + ", and " + folder + " is not usable: " + problem;
      return result;
    }
  }
  if (folder.back() != '/') folder += '/';
  std::string path = folder + name;
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    result.problem = "its path " + path + " is too long for a local socket";
    return result;
  }
  result.path = std::move(path);
  return result;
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

// Room for the later starts that come while the event loop has not yet run (a slow start).
constexpr int kBacklog = 64;

// Binds a socket at `path` and listens on it, replacing only a socket that its program left
// behind; sets `fd`. Returns 0, or the errno value of the failure (EADDRINUSE: something else
// is there).
int ListenAt(const std::string& path, const sockaddr_un& address, int& fd) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.Get() < 0) return errno;
  const auto bind = [&] {
    return ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  };
  if (!bind()) {
    if (errno != EADDRINUSE) return errno;
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISSOCK(old.st_mode) || !Abandoned(address))
      return EADDRINUSE;
    if (::unlink(path.c_str()) != 0 || !bind()) return errno;
  }
  if (::listen(socket.Get(), kBacklog) != 0) {
    // Nobody is to find a socket that refuses them.
    const int err = errno;
    ::unlink(path.c_str());
    return err;
  }
  fd = socket.Release();
  return 0;
}

}  // namespace

LocalListener LocalListener::Listen(const std::string& path) {
  LocalListener listener;
  sockaddr_un address{};
  if (!AddressOf(path, address)) {
    listener.error_ = ENAMETOOLONG;
    return listener;
  }
  listener.error_ = ListenAt(path, address, listener.fd_);
  if (listener.error_ != 0) return listener;
  // Remembered, so that only this socket's file is removed at the end.
  struct stat made {};
  if (::lstat(path.c_str(), &made) == 0) {
    listener.dev_ = made.st_dev;
    listener.ino_ = made.st_ino;
  }
  listener.path_ = path;
  return listener;
}

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      path_(std::move(other.path_)),
      dev_(other.dev_),
      ino_(other.ino_) {
  other.fd_ = -1;
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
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
