#include "platform/formplacement.h"

#include <algorithm>

namespace platform {

QPoint ScreenCenterPosition(const QRect& screen, QSize outer) {
  // Integer division by 2 of a non-negative value rounds down.
  const int dx = std::max(0, screen.width() - outer.width()) / 2;
  const int dy = std::max(0, screen.height() - outer.height()) / 2;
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

}  // namespace platform
