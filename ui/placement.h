#pragma once

#include <QPoint>
#include <QSize>

// Gap between the status window and the right and bottom edges of the work area at start.
inline constexpr int CornerMargin = 10;

// Top-left corner of a window of `window` size in the lower right corner of a work area of
// `workArea` size. Both coordinates count from the screen's origin, with the work area's width
// and height only (its offsets are not added); nothing is clamped.
inline QPoint CornerPosition(QSize workArea, QSize window) {
  return {workArea.width() - window.width() - CornerMargin,
          workArea.height() - window.height() - CornerMargin};
}
