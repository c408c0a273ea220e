#pragma once

#include <QIcon>

#include <vector>

namespace platform {

// Pictures of one size shared by the tray icon and the menu, addressed by index.
class ImageList {
 public:
  // A picture with its larger versions for HiDPI screens, if any.
  void Add(const QIcon& picture) { pictures_.push_back(picture); }
  int Count() const { return static_cast<int>(pictures_.size()); }

  // An index past the last picture gives the last one, a negative index the first.
  QIcon Icon(int index) const {
    if (pictures_.empty()) return {};
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    return pictures_[static_cast<std::size_t>(index)];
  }

 private:
  std::vector<QIcon> pictures_;
};

}  // namespace platform
