#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace platform {

// Pictures of one size shared by the tray icon and the menu, addressed by index.
class ImageList {
 public:
  void Add(const QPixmap& picture) { pictures_.push_back(picture); }
  int Count() const { return static_cast<int>(pictures_.size()); }

  // An index past the last picture gives the last one, a negative index the first.
  QIcon Icon(int index) const {
    if (pictures_.empty()) return {};
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    return QIcon(pictures_[static_cast<std::size_t>(index)]);
  }

 private:
  std::vector<QPixmap> pictures_;
};

}  // namespace platform
