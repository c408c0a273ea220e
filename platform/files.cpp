/*
 * Answers two questions about files straight from the system, keeping no state between calls.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutablePath() {
  char* real = ::realpath("/proc/self/exe", nullptr);
  if (real == nullptr) return {};
  std::string path(real);
  // realpath allocated this buffer with malloc, so free must release it.
  std::free(real);
  return path;
}

}  // namespace platform
