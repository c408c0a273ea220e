#include "platform/timer.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/application.h"

namespace platform {
namespace {

int g_holds = 0;

std::vector<Timer*>& LiveTimers() {
  static std::vector<Timer*> timers;
  return timers;
}

}  // namespace

Timer::Hold::Hold() {
  ++g_holds;
}

Timer::Hold::~Hold() {
  if (--g_holds == 0) Released();
}

void Timer::Released() {
  for (Timer* timer : LiveTimers()) {
    if (!timer->missed_) continue;
    timer->missed_ = false;
    QTimer::singleShot(0, timer, [timer] { timer->Fire(); });
  }
}

Timer::~Timer() {
  std::erase(LiveTimers(), this);
}

Timer::Timer(std::uint32_t intervalMs, QObject* parent) : QObject(parent), interval_(intervalMs) {
  LiveTimers().push_back(this);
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
  missed_ = false;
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
  if (g_holds > 0) {
    missed_ = true;
    return;
  }
  // The next tick is one interval after the one that was due; if that has passed as well (the
  // program was busy), one interval from now.
  QDeadlineTimer next = due_ + std::int64_t{interval_};
  if (next.hasExpired()) next = QDeadlineTimer(std::int64_t{interval_}, Qt::PreciseTimer);
  due_ = next;
  Arm();
  Application::Guard([this] {
    if (OnTimer) OnTimer(this);
  });
}

}  // namespace platform
