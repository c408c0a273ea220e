#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// What the click rules decide to run.
enum class TrayAction { None, Click, DoubleClick };

// Turns what a tray host reports about the left button into single and double clicks. A single
// click is held back until the double-click time has passed without a second press; a double
// click drops the held click and runs at once. Times are milliseconds of one steady clock, and
// each report is given the time it happened, which for input that waited in the queue (the
// program was busy) is earlier than the time it is handled: the rules compare the times of the
// presses, never when they were seen.
//
// Hosts differ in what they report: an XEmbed tray reports the press (Trigger), the release and
// the second press of a double click; a StatusNotifierItem host reports one Activate per click,
// which stands for a press and its release at the same moment, and never a double click of its
// own, so two presses within the double-click time make one. GNOME Shell's AppIndicator
// extension is the exception: it opens its menu on a single click and sends one Activate for a
// double click, so there an Activate is the double click itself (and a second one within the
// double-click time the same double click reported again, as the extension sometimes does).
class TrayClickRules {
 public:
  // What a StatusNotifierItem host's Activate stands for.
  enum class ActivateMeans { Click, DoubleClick };

  explicit TrayClickRules(std::int64_t doubleClickMs) : interval_(doubleClickMs) {}

  void SetActivateMeans(ActivateMeans means) { activateMeans_ = means; }
  ActivateMeans ActivateMeaning() const { return activateMeans_; }

  // A press that comes after the held click's time has run out decides that click (Click) when
  // Expire has not yet been called for it: both waited in the queue.
  TrayAction Press(std::int64_t at);
  TrayAction Release(std::int64_t at);
  // The host's own double click (the second press).
  TrayAction DoubleClick(std::int64_t at);
  // A StatusNotifierItem host's Activate: a press and its release at `at`, or a double click
  // where the host sends one for a double click. Returns what runs at once; a single click is
  // decided later, by Expire or the next report.
  TrayAction Activate(std::int64_t at);
  // To be called when Deadline() has come, once every report that waited has been given.
  TrayAction Expire(std::int64_t now);

  // When Expire is due next, if a click is waiting for its time to run out.
  std::optional<std::int64_t> Deadline() const;

  std::int64_t Interval() const { return interval_; }

 private:
  enum class State { Idle, Started, Ready };
  std::int64_t interval_;
  ActivateMeans activateMeans_ = ActivateMeans::Click;
  State state_ = State::Idle;
  std::int64_t pressedAt_ = 0;
  // A double click made of two presses; the host's own report of the same double click that may
  // follow it is not a second one.
  std::optional<std::int64_t> doubledAt_;
};

}  // namespace platform
