#pragma once

#include <QPoint>

#include "platform/form.h"

// Width of the strip along the status window's left edge by which the window is dragged; it
// covers client columns 0 to 14 over the full height.
inline constexpr int DragStripWidth = 15;

// The status window's answer to a hit test: the default answer stands, except that client
// area left of DragStripWidth (negative columns included; the row does not matter) becomes
// title bar. `cursor` is the mouse position in client coordinates.
inline platform::HitArea DragStripHitTest(platform::HitArea defaultAnswer, QPoint cursor) {
  if (defaultAnswer == platform::HitArea::Client && cursor.x() < DragStripWidth)
    return platform::HitArea::Caption;
  return defaultAnswer;
}
