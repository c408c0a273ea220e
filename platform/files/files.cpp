/*
 * Checks and finds files by asking the file system afresh on each call. FindFile tries the exact
 * name first and scans the folder only when that misses, comparing names byte by byte with ASCII
 * case folded.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// Bytes outside A to Z, such as those of UTF-8 letters, pass unchanged whatever the locale.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutablePath() {
  char* real = ::realpath("/proc/self/exe", nullptr);
  if (real == nullptr) return {};
  std::string path(real);
  std::free(real);
  return path;
}

std::string FindFile(const std::string& folder, const std::string& name) {
  // An empty folder keeps an empty prefix, so the name stays relative to the current directory
  // instead of the root.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string exact = prefix + name;
  struct stat st {};
  if (name.empty() || ::lstat(exact.c_str(), &st) == 0) return exact;

  DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return exact;
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    // Only files count: a folder "Server.ini" is no settings file.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found = entry->d_name;
    ++matches;
  }
  ::closedir(dir);
  // With "A.INI" and "a.Ini" both present for "a.ini", matches is 2, and the exact path is
  // returned rather than whichever readdir gave last.
  return matches == 1 ? prefix + found : exact;
}

}  // namespace platform
