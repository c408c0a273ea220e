#include "app/singlecopy.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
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

}  // namespace

SingleCopy::SingleCopy(const std::string& folder) : lock_(TakeLock(folder)) {
  const std::string real = platform::RealFolder(folder);
  const std::string socket =
      platform::PrivateSocketPath("ombrivo-" + platform::StableName(real.empty() ? folder : real));
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (lock_.Status() == FileLock::State::Busy) {
    if (platform::SendToLocalSocket(socket, kShowRequest)) {
      handedOver_ = true;
      return;
    }
    // Another user's copy: it answers on a socket of its own, this one runs beside it.
    const long holder = lock_.HolderUid();
    if (holder >= 0 && holder != static_cast<long>(::getuid())) break;
    // A copy that holds the lock listens from its first moments: one that does not answer
    // within the wait never will (it is stuck, or has no socket to listen on).
    if (socket.empty() || std::chrono::steady_clock::now() >= deadline) {
      const long pid = lock_.HolderPid();
      const QString shownFolder = QString::fromStdString(folder);
      QString line;
      if (pid > 0) {
        //: Standard error, when a copy of the program already runs and does not answer; %1 is
        //: its settings folder, %2 its process id.
        line = platform::Translate("CommandLine",
                                   "ombrivo: a copy with the settings folder %1 is already running "
                                   "(PID %2) but does not answer; no second copy is started")
                   .arg(shownFolder, QString::number(pid));
      } else {
        //: The same when its process id is not known; %1 is its settings folder.
        line = platform::Translate("CommandLine",
                                   "ombrivo: a copy with the settings folder %1 is already running "
                                   "but does not answer; no second copy is started")
                   .arg(shownFolder);
      }
      std::fprintf(stderr, "%s\n", line.toStdString().c_str());
      unanswered_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock_ = TakeLock(folder);
  }
  // The lock is ours, or none is to be had (a read-only folder, another user's copy): later starts
  // are answered from here on, their connections waiting until the event loop reads them.
  if (lock_.Status() == FileLock::State::Unavailable &&
      platform::SendToLocalSocket(socket, kShowRequest)) {
    handedOver_ = true;
    return;
  }
  listener_ = platform::LocalListener::Listen(socket);
  if (!listener_.Ok())
    std::fprintf(
        stderr, "%s\n",
        //: Standard error, when later starts of the program cannot hand over to it.
        platform::TranslateUtf8("CommandLine",
                                "ombrivo: later starts cannot reach this copy (no local socket)")
            .c_str());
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
