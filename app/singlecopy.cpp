#include "app/singlecopy.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/frmmain.h"
#include "app/globals.h"
#include "app/settingsfolder.h"
#include "platform/application.h"
#include "platform/folders.h"
#include "platform/localserver.h"

using platform::FileLock;

namespace {

constexpr const char* kLockFile = ".ombrivo.lock";
constexpr const char* kShowRequest = "show\n";
// How long a later start waits for a copy that holds the lock but does not answer yet (it has
// just started, or it is stuck).
constexpr auto kAnswerWait = std::chrono::seconds(10);

// The installed layout's settings folder is made here, at its first use.
FileLock TakeLock(const std::string& folder) {
  if (BuildLayout() == Layout::Installed) platform::MakeFolders(folder);
  return FileLock::Take(folder + kLockFile);
}

}  // namespace

SingleCopy::SingleCopy(const std::string& folder) : lock_(TakeLock(folder)) {
  const std::string real = platform::RealFolder(folder);
  socket_ =
      platform::PrivateSocketPath("ombrivo-" + platform::StableName(real.empty() ? folder : real));
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (lock_.Status() != FileLock::State::Held) {
    if (platform::SendToLocalSocket(socket_, kShowRequest)) {
      handedOver_ = true;
      return;
    }
    // No lock to be had (a read-only folder), or another user's copy: nobody to wait for.
    if (lock_.Status() == FileLock::State::Unavailable) return;
    const long holder = lock_.HolderUid();
    if (holder >= 0 && holder != static_cast<long>(::getuid())) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr,
                   "ombrivo: another copy holds %s%s but does not answer; starting anyway\n",
                   folder.c_str(), kLockFile);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock_ = TakeLock(folder);
  }
}

SingleCopy::~SingleCopy() = default;

void SingleCopy::AnswerLaterStarts() {
  server_ = std::make_unique<platform::LocalServer>();
  server_->OnMessage = [](const QByteArray& message) {
    // Until the first activation the window is being shown anyway.
    if (message != "show" || frmMain == nullptr || FirstRun) return;
    platform::Application::Guard([] { frmMain->N1Click(nullptr); });
  };
  if (!server_->Listen(socket_))
    std::fprintf(stderr, "ombrivo: later starts cannot reach this copy (no local socket)\n");
}
