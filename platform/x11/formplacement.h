#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace platform {

// Top-left corner of the frame of a window of `outer` size (frame included) centred on
// `screen`: half of what is left over on each axis, rounded down and at least 0, counted from
// the screen's own origin.
QPoint ScreenCenterPosition(const QRect& screen, QSize outer);

// Where a window that comes up centred on the screen is put when it is shown: centred on the
// primary screen the first time (`last` empty), at `last` (its frame's top-left corner when it
// was last hidden) every later time. When no part of the window at `last` would be on any of
// `screens` (the monitor it was left on is gone), it is centred on the primary screen again.
QPoint ShowPosition(std::optional<QPoint> last, QSize outer, const QRect& primary,
                    const std::vector<QRect>& screens);

// The work area of `monitor` (the desktop minus its panels), from the work areas a window
// manager publishes: `monitor` cut down to the one that overlaps it the most. `monitor`
// itself when none does.
QRect WorkAreaWithin(const QRect& monitor, const std::vector<QRect>& workAreas);

}  // namespace platform
