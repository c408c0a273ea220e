#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace platform {

// Repeating GUI-thread timer with a 32-bit unsigned interval in milliseconds (up to about 49.7
// days). Setting a different interval restarts the count from that moment; setting the one it
// has changes nothing; 0 stops it. Ticks that fall due while the program is busy are not
// queued up: one tick comes when it is free again.
class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(std::uint32_t intervalMs, QObject* parent = nullptr);

  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t ms);

  // Milliseconds until the next tick, or -1 when the timer does not run.
  std::int64_t RemainingMs() const;

  std::function<void(QObject* sender)> OnTimer;

  // While one of these lives no timer ticks: a tick that falls due meanwhile is dropped, as
  // one that finds the program busy, and the count goes on from it.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

  ~Timer() override;

 private:
  void Restart();
  void Arm();
  void Fire();

  QTimer qt_;
  QDeadlineTimer due_;
  std::uint32_t interval_;
};

}  // namespace platform
