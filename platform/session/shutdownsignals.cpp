/*
 * Carries a signal into the Qt event loop through a non-blocking pipe: the handler writes one
 * byte, and a notifier on the read end empties the pipe and runs the stored callback.
 */
#include "platform/session/shutdownsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/application.h"

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_onEnd;

extern "C" void OnSignal(int signo) {
  // The handler can interrupt code that has yet to look at errno, which the write may change.
  const int saved = errno;
  const char byte = static_cast<char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void InstallShutdownHandlers(std::function<void()> onEnd) {
  g_onEnd = std::move(onEnd);
  if (g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;

  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    Application::Guard([] {
      if (g_onEnd) g_onEnd();
    });
  });

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Last, since OnSignal needs the pipe's write end.
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signo, &sa, nullptr);
}

}  // namespace platform
