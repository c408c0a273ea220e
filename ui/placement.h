#pragma once

#include <QPoint>
#include <QSize>

// Gap between the status window and the right and bottom edges of the work area at start.
inline constexpr int CornerMargin = 10;

// Top-left corner of a window of `window` size in the lower right corner of a work area of
// `workArea` size on a monitor whose top-left corner is `origin`. Both coordinates count from
// the monitor's origin, with the work area's width and height only (its offsets within the
// monitor are not added); nothing is clamped.
inline QPoint CornerPosition(QPoint origin, QSize workArea, QSize window) {
  return origin + QPoint(workArea.width() - window.width() - CornerMargin,
                         workArea.height() - window.height() - CornerMargin);
}
