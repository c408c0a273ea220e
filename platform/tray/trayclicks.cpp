#include "platform/tray/trayclicks.h"

namespace platform {

TrayAction TrayClickRules::Press(std::int64_t at) {
  const bool withinInterval = at - pressedAt_ < interval_;
  if (state_ != State::Idle && withinInterval) {
    state_ = State::Idle;
    doubledAt_ = at;
    return TrayAction::DoubleClick;
  }
  // A first press, or one after a press whose release never came in time; a click that was
  // waiting is a single click, its time having run out before this press.
  const bool clickWaiting = state_ == State::Ready;
  state_ = State::Started;
  pressedAt_ = at;
  return clickWaiting ? TrayAction::Click : TrayAction::None;
}

TrayAction TrayClickRules::Release(std::int64_t at) {
  if (state_ != State::Started) return TrayAction::None;
  if (at - pressedAt_ >= interval_) {
    // Held longer than the double-click time: no double click can follow any more.
    state_ = State::Idle;
    return TrayAction::Click;
  }
  state_ = State::Ready;
  return TrayAction::None;
}

TrayAction TrayClickRules::DoubleClick(std::int64_t at) {
  if (doubledAt_ && at - *doubledAt_ < interval_) {
    doubledAt_.reset();
    return TrayAction::None;
  }
  state_ = State::Idle;
  return TrayAction::DoubleClick;
}

TrayAction TrayClickRules::Activate(std::int64_t at) {
  if (activateMeans_ == ActivateMeans::DoubleClick) {
    // As the second press of a double click: a click still held back is dropped.
    state_ = State::Idle;
    // The extension now and then reports one double click twice, about 90 ms apart.
    if (doubledAt_ && at - *doubledAt_ < interval_) return TrayAction::None;
    doubledAt_ = at;
    return TrayAction::DoubleClick;
  }
  const TrayAction pressed = Press(at);
  const TrayAction released = Release(at);
  return pressed != TrayAction::None ? pressed : released;
}

TrayAction TrayClickRules::Expire(std::int64_t now) {
  if (state_ != State::Ready || now - pressedAt_ < interval_) return TrayAction::None;
  state_ = State::Idle;
  return TrayAction::Click;
}

std::optional<std::int64_t> TrayClickRules::Deadline() const {
  if (state_ != State::Ready) return std::nullopt;
  return pressedAt_ + interval_;
}

}  // namespace platform
