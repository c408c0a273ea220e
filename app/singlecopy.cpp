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
#include "platform/translation/translations.h"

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

// The line said when a copy holds the lock and cannot be asked to show its window: it does not
// answer on its socket, or there is no socket to ask it on. Each case is a sentence of its own
// for the translators; the reasons come from the system and stay as they are.
std::string RunningCopyLine(const std::string& folder, const platform::LockHolder& holder,
                            const platform::PrivatePath& socket) {
  const QString shownFolder = QString::fromStdString(folder);
  const QString pid = QString::number(holder.pid);
  const QString whoProblem = QString::fromStdString(holder.problem);
  const QString socketProblem = QString::fromStdString(socket.problem);
  QString line;
  if (!socket.path.empty()) {
    line = holder.pid > 0
               //: Standard error, when a copy of the program already runs and does not answer;
               //: %1 is its settings folder, %2 its process id.
               ? platform::Translate("CommandLine",
                                     "ombrivo: a copy with the settings folder %1 is already "
                                     "running (PID %2) but does not answer; no second copy is "
                                     "started")
                     .arg(shownFolder, pid)
               //: The same when its process cannot be told; %2 says why (not translated).
               : platform::Translate("CommandLine",
                                     "ombrivo: a copy with the settings folder %1 is already "
                                     "running (which process, cannot be told: %2) but does not "
                                     "answer; no second copy is started")
                     .arg(shownFolder, whoProblem);
  } else {
    line = holder.pid > 0
               //: Standard error, when a copy of the program already runs and there is no
               //: socket to ask it on; %1 is its settings folder, %2 its process id, %3 why
               //: there is no socket (not translated).
               ? platform::Translate("CommandLine",
                                     "ombrivo: a copy with the settings folder %1 is already "
                                     "running (PID %2); it cannot be asked: %3; no second copy "
                                     "is started")
                     .arg(shownFolder, pid, socketProblem)
               //: The same when its process cannot be told either; %2 and %3 say why (not
               //: translated).
               : platform::Translate("CommandLine",
                                     "ombrivo: a copy with the settings folder %1 is already "
                                     "running (which process, cannot be told: %2); it cannot be "
                                     "asked: %3; no second copy is started")
                     .arg(shownFolder, whoProblem, socketProblem);
  }
  return line.toStdString();
}

}  // namespace

SingleCopy::SingleCopy(const std::string& folder) : lock_(TakeLock(folder)) {
  const std::string real = platform::RealFolder(folder);
  const platform::PrivatePath socket =
      platform::PrivateSocketPath("ombrivo-" + platform::StableName(real.empty() ? folder : real));
  const std::string lockFile = folder + kLockFile;
  if (!lock_.Problem().empty()) {
    //: Standard error, when the lock file is not safe to use; %1 is the file, %2 why (not
    //: translated).
    const QString line =
        platform::Translate("CommandLine", "ombrivo: the lock file %1 is not used: %2")
            .arg(QString::fromStdString(lockFile), QString::fromStdString(lock_.Problem()));
    std::fprintf(stderr, "%s\n", line.toStdString().c_str());
  }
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
        //: Standard error, when another user's process holds the lock file; %1 is the file, %2
        //: the process id, %3 the user id.
        const QString line =
            platform::Translate("CommandLine",
                                "ombrivo: the lock file %1 is held by process %2 of user %3, not "
                                "by a copy of this user's; it is left to it")
                .arg(QString::fromStdString(lockFile), QString::number(holder->pid),
                     QString::number(holder->uid));
        std::fprintf(stderr, "%s\n", line.toStdString().c_str());
        break;
      }
    }
    // A copy that holds the lock listens from its first moments: one that does not answer
    // within the wait never will (it is stuck, or has no socket to listen on).
    if (socket.path.empty() || std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "%s\n", RunningCopyLine(folder, lock_.Holder(), socket).c_str());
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
    //: Standard error, when later starts of the program cannot hand over to it; %1 says why
    //: (not translated).
    std::fprintf(
        stderr, "%s\n",
        platform::Translate("CommandLine", "ombrivo: later starts cannot reach this copy: %1")
            .arg(QString::fromStdString(socket.problem))
            .toStdString()
            .c_str());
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
  //: Standard error, when later starts of the program cannot hand over to it; %1 is the path of
  //: its socket, %2 why it cannot listen there.
  const QString line =
      platform::Translate("CommandLine",
                          "ombrivo: later starts cannot reach this copy: no local socket at %1: %2")
          .arg(QString::fromStdString(socket.path),
               error == EADDRINUSE
                   //: Why there is no local socket: another file or socket is at its path.
                   ? platform::Translate("CommandLine", "something else is there")
                   : QString::fromLocal8Bit(std::strerror(error)));
  std::fprintf(stderr, "%s\n", line.toStdString().c_str());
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
