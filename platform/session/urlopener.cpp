#include "platform/session/urlopener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += Lower(c);
  return lower;
}

// The scheme an absolute address begins with, lower-cased: a letter, then letters, digits,
// "+", "-" or ".", up to the first ":". Empty when the address has none.
std::string SchemeOf(const std::string& address) {
  if (address.empty() || !IsAsciiLetter(address[0])) return {};
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return LowerCase(std::string_view(address).substr(0, i));
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// `text` with its %XX escapes decoded, lower-cased.
std::string Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return LowerCase(out);
}

// True when a mailto: address names a header that mail programs take for a file to attach
// ("mailto:x@example.org?attach=/home/me/.ssh/id_rsa").
bool AsksForAnAttachment(std::string_view address) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view headers = address.substr(query + 1);
  while (!headers.empty()) {
    const std::size_t end = headers.find('&');
    const std::string_view header = headers.substr(0, end);
    const std::string name = Decoded(header.substr(0, header.find('=')));
    if (name == "attach" || name == "attachment") return true;
    if (end == std::string_view::npos) break;
    headers.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

OpenerRequest OpenerArgument(const std::string& address) {
  OpenerRequest request;
  // A scheme begins with a letter, so a leading "-" has none already; the opener would take
  // one for an option, so it is refused first, whatever the scheme rules become.
  const std::string scheme = SchemeOf(address);
  if (address.empty()) {
    request.refusal = "it is empty";
  } else if (address[0] == '-') {
    request.refusal = "it begins with \"-\"";
  } else if (scheme.empty()) {
    request.refusal = "it has no scheme (such as https:)";
  } else if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    request.refusal = "only http:, https: and mailto: links are opened";
  } else if (address.size() == scheme.size() + 1) {
    request.refusal = "it has nothing after its scheme";
  } else if (scheme == "mailto" && AsksForAnAttachment(address)) {
    request.refusal = "it asks for a file to be attached";
  }
  if (!request.refusal.empty()) return request;
  std::string argument;
  argument.reserve(address.size());
  for (const char c : address) {
    if (c == ' ')
      argument += "%20";
    else
      argument += c;
  }
  request.argument = std::move(argument);
  return request;
}

std::string OpenAddress(const std::string& address) {
  OpenerRequest request = OpenerArgument(address);
  if (!request.argument) return request.refusal;
  // setsid -f starts xdg-open in a process of its own (found on PATH like any command, the
  // bytes as read as its only argument) and ends at once: the opener, which may stay as long
  // as the browser it started, is no child of ours, and nothing here waits for it.
  std::string setsid = "setsid";
  std::string fork = "-f";
  std::string program = "xdg-open";
  char* argv[] = {setsid.data(), fork.data(), program.data(), request.argument->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, setsid.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace platform
