/*
 * Computes window positions and work areas from rectangles alone, without asking the window
 * system. ShowPosition falls back on ScreenCenterPosition when there is no remembered place or it
 * touches no screen.
 */
#include "platform/x11/formplacement.h"

#include <algorithm>

namespace platform {

QPoint ScreenCenterPosition(const QRect& screen, QSize outer) {
  // Integer division by 2 of a non-negative value rounds down.
  const int dx = std::max(0, screen.width() - outer.width()) / 2;
  const int dy = std::max(0, screen.height() - outer.height()) / 2;
  // An 800x600 window on a 1920x1080 screen at (1920, 0) lands at (2480, 240).
  return screen.topLeft() + QPoint(dx, dy);
}

QPoint ShowPosition(std::optional<QPoint> last, QSize outer, const QRect& primary,
                    const std::vector<QRect>& screens) {
  if (last) {
    const QRect there(*last, outer);
    for (const QRect& s : screens)
      if (s.intersects(there)) return *last;
  }
  return ScreenCenterPosition(primary, outer);
}

QRect WorkAreaWithin(const QRect& monitor, const std::vector<QRect>& workAreas) {
  QRect best;
  qint64 bestArea = 0;
  for (const QRect& area : workAreas) {
    const QRect common = monitor.intersected(area);
    const qint64 size = qint64{common.width()} * common.height();
    // The strict comparison keeps the first of several equal overlaps.
    if (!common.isEmpty() && size > bestArea) {
      best = common;
      bestArea = size;
    }
  }
  return bestArea > 0 ? best : monitor;
}

}  // namespace platform
