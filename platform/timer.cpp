#include "platform/timer.h"

#include <algorithm>
#include <climits>

#include "platform/application.h"

namespace platform {
namespace {

int g_holds = 0;

}  // namespace

Timer::Hold::Hold() {
  ++g_holds;
}

Timer::Hold::~Hold() {
  --g_holds;
}

Timer::~Timer() = default;

Timer::Timer(std::uint32_t intervalMs, QObject* parent) : QObject(parent), interval_(intervalMs) {
  qt_.setSingleShot(true);
  qt_.setTimerType(Qt::PreciseTimer);
  connect(&qt_, &QTimer::timeout, this, [this] { Fire(); });
  Restart();
}

void Timer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Restart();
}

std::int64_t Timer::RemainingMs() const {
  if (!qt_.isActive()) return -1;
  return due_.remainingTime();
}

void Timer::Restart() {
  qt_.stop();
  if (interval_ == 0) return;
  due_ = QDeadlineTimer(std::int64_t{interval_}, Qt::PreciseTimer);
  Arm();
}

// QTimer takes an int, so intervals beyond INT_MAX ms are waited out in steps.
void Timer::Arm() {
  const std::int64_t left = std::max<std::int64_t>(0, due_.remainingTime());
  qt_.start(static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
}

void Timer::Fire() {
  if (interval_ == 0) return;
  if (!due_.hasExpired()) {
    Arm();
    return;
  }
  // The next tick is one interval after the one that was due; if that has passed as well (the
  // program was busy), one interval from now.
  QDeadlineTimer next = due_ + std::int64_t{interval_};
  if (next.hasExpired()) next = QDeadlineTimer(std::int64_t{interval_}, Qt::PreciseTimer);
  due_ = next;
  Arm();
  if (g_holds > 0) return;
  Application::Guard([this] {
    if (OnTimer) OnTimer(this);
  });
}

}  // namespace platform
