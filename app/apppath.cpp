/*
 * Splits a path as text, without touching the disk, and keeps one optional override folder for the
 * whole process, which FindPlaces prefers to the build's layout.
 */
#include "app/apppath.h"

#include <optional>

namespace {
std::optional<std::string>& Override() {
  static std::optional<std::string> path;
  return path;
}
}  // namespace

std::string AppPathOf(const std::string& executable) {
  const auto cut = executable.find_last_of('/');
  return cut == std::string::npos ? std::string() : executable.substr(0, cut + 1);
}

void SetAppPathForTesting(std::string path) {
  if (path.empty())
    Override().reset();
  else
    Override() = std::move(path);
}

std::optional<std::string> AppPathForTesting() {
  return Override();
}
