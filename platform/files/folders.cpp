/*
 * Creates chains of folders and resolves folder paths, with IsFolder having the last word in both.
 */
#include "platform/files/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

namespace {
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Starting at 1 skips a leading '/': for "/a/b" the loop makes "/a" and the mkdir after it makes
  // "/a/b".
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // A plain file of that name also gives EEXIST, so the type is checked here.
  return IsFolder(path);
}

std::string RealFolder(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string folder(real);
  std::free(real);
  if (!IsFolder(folder)) return {};
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace platform
