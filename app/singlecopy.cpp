#include "app/singlecopy.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "platform/application.h"
#include "platform/files/folders.h"
#include "platform/session/localserver.h"

using platform::FileLock;

namespace {

constexpr const char* kLockFile = ".ombrivo.lock";
constexpr const char* kShowRequest = "show\n";
// How long a later start waits for a copy that holds the lock but does not answer yet: it has
// just taken the lock and is about to listen, or it is stuck.
constexpr auto kAnswerWait = std::chrono::seconds(10);

// The installed layout's settings folder is made here, at its first use.
FileLock TakeLock(const std::string& folder) {
  if (BuildLayout() == Layout::Installed) platform::MakeFolders(folder);
  return FileLock::Take(folder + kLockFile);
}

}  // namespace

SingleCopy::SingleCopy(const std::string& folder) : lock_(TakeLock(folder)) {
  const std::string real = platform::RealFolder(folder);
  const platform::PrivatePath socket =
      platform::PrivateSocketPath("ombrivo-" + platform::StableName(real.empty() ? folder : real));
  const std::string lockFile = folder + kLockFile;
  if (!lock_.Problem().empty())
    std::fprintf(stderr, "ombrivo: the lock file %s is not used: %s\n", lockFile.c_str(),
                 lock_.Problem().c_str());
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  std::optional<platform::LockHolder> holder;  // as first seen
  while (lock_.Status() == FileLock::State::Busy) {
    if (platform::SendToLocalSocket(socket.path, kShowRequest)) {
      handedOver_ = true;
      return;
    }
    // Only this user's processes can take the lock from now on; another's holds it through a
    // descriptor opened before (the file was readable by all). It is left to it: this copy
    // runs, and later starts find it by its socket. A holder that cannot be told is taken for
    // a copy of this user's that is starting.
    if (!holder) {
      holder = lock_.Holder();
      if (holder->uid >= 0 && holder->uid != static_cast<long>(::getuid())) {
        std::fprintf(stderr,
                     "ombrivo: the lock file %s is held by process %ld of user %ld, not by a "
                     "copy of this user's; it is left to it\n",
                     lockFile.c_str(), holder->pid, holder->uid);
        break;
      }
    }
    // A copy that holds the lock listens from its first moments: one that does not answer
    // within the wait never will (it is stuck, or has no socket to listen on).
    if (socket.path.empty() || std::chrono::steady_clock::now() >= deadline) {
      const platform::LockHolder now = lock_.Holder();
      const std::string which = now.pid > 0
                                    ? " (PID " + std::to_string(now.pid) + ")"
                                    : " (which process, cannot be told: " + now.problem + ")";
      const std::string why =
          socket.path.empty() ? "; it cannot be asked: " + socket.problem : " but does not answer";
      std::fprintf(stderr,
                   "ombrivo: a copy with the settings folder %s is already running%s%s; no "
                   "second copy is started\n",
                   folder.c_str(), which.c_str(), why.c_str());
      unanswered_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock_ = TakeLock(folder);
  }
  // The lock is ours, or none is to be had (a read-only folder, a lock file that is not used):
  // later starts are answered from here on, their connections waiting until the event loop
  // reads them. Without the lock, the socket alone tells whether a copy runs.
  const bool held = lock_.Status() == FileLock::State::Held;
  if (!held && platform::SendToLocalSocket(socket.path, kShowRequest)) {
    handedOver_ = true;
    return;
  }
  if (socket.path.empty()) {
    std::fprintf(stderr, "ombrivo: later starts cannot reach this copy: %s\n",
                 socket.problem.c_str());
    return;
  }
  listener_ = platform::LocalListener::Listen(socket.path);
  if (listener_.Ok()) return;
  // Another copy without the lock has just begun to listen there.
  if (!held && platform::SendToLocalSocket(socket.path, kShowRequest)) {
    handedOver_ = true;
    return;
  }
  const int error = listener_.Error();
  std::fprintf(stderr, "ombrivo: later starts cannot reach this copy: no local socket at %s: %s\n",
               socket.path.c_str(),
               error == EADDRINUSE ? "something else is there" : std::strerror(error));
}

SingleCopy::~SingleCopy() = default;

void SingleCopy::AnswerLaterStarts() {
  if (!listener_.Ok()) return;
  server_ = std::make_unique<platform::LocalServer>();
  server_->OnMessage = [](const QByteArray& message) {
    // Until the first activation the window is being shown anyway.
    if (message != "show" || frmMain == nullptr || FirstRun) return;
    platform::Application::Guard([] { frmMain->N1Click(nullptr); });
  };
  server_->Listen(std::move(listener_));
}
