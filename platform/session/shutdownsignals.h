#pragma once

#include <functional>

namespace platform {

// Turns SIGTERM, SIGHUP and SIGINT into a call of `onEnd` from the event loop (never from the
// signal handler itself). Installing again replaces the callback.
void InstallShutdownHandlers(std::function<void()> onEnd);

}  // namespace platform
