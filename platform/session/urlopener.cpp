#include "platform/session/urlopener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An absolute address begins with its scheme: a letter, then letters, digits, "+", "-" or ".",
// then ":" and something after it.
bool HasScheme(const std::string& address) {
  if (address.empty() || !IsAsciiLetter(address[0])) return false;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return i + 1 < address.size();
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

}  // namespace

std::optional<std::string> OpenerArgument(const std::string& address) {
  // A scheme begins with a letter, so HasScheme already refuses a leading "-"; the opener
  // would take one for an option, so it is refused here as well, whatever HasScheme becomes.
  if (address.empty() || address[0] == '-' || !HasScheme(address)) return std::nullopt;
  std::string argument;
  argument.reserve(address.size());
  for (const char c : address) {
    if (c == ' ')
      argument += "%20";
    else
      argument += c;
  }
  return argument;
}

void OpenAddress(const std::string& address) {
  std::optional<std::string> argument = OpenerArgument(address);
  if (!argument) return;
  // setsid -f starts xdg-open in a process of its own (found on PATH like any command, the
  // bytes as read as its only argument) and ends at once: the opener, which may stay as long
  // as the browser it started, is no child of ours, and nothing here waits for it.
  std::string setsid = "setsid";
  std::string fork = "-f";
  std::string program = "xdg-open";
  char* argv[] = {setsid.data(), fork.data(), program.data(), argument->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, setsid.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
