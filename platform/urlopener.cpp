#include "platform/urlopener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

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
  // The bytes as read, as the only argument; found on PATH like any command.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), argument->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  // Reaped whenever it ends (an opener may stay as long as the browser it started).
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace platform
