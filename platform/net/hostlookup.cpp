#include "platform/net/hostlookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/net/socketerrors.h"

namespace platform {
namespace {

bool EqualsIgnoringAsciiCase(const std::string& text, const char* lowerWord) {
  std::size_t i = 0;
  for (; lowerWord[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
  return i == text.size();
}

// Exactly four parts joined by '.', each one or more decimal digits with a value up to 255.
bool ParseDottedQuad(const std::string& text, std::uint32_t& hostOrder) {
  std::uint32_t result = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      if (value > 255) return false;
      ++digits;
      ++pos;
    }
    if (digits == 0) return false;
    result = (result << 8) | value;
  }
  if (pos != text.size()) return false;
  hostOrder = result;
  return true;
}

LookupResult GetAddrInfoLookup(const std::string& name) {
  LookupResult result;
  if (name.find('\0') != std::string::npos) {  // getaddrinfo would see only the first part
    result.wsaError = wsa::HostNotFound;
    return result;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  errno = 0;
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    result.wsaError = WsaFromGai(rc, errno);
    return result;
  }
  result.wsaError = wsa::NoData;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
        entry->ai_addrlen >= sizeof(sockaddr_in)) {
      result.address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      result.wsaError = 0;
      break;
    }
  }
  freeaddrinfo(list);
  return result;
}

std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

SystemLookup& InstalledLookup() {
  static SystemLookup lookup;
  return lookup;
}

}  // namespace

bool ParseLiteralHost(const std::string& host, in_addr& out) {
  std::uint32_t hostOrder = 0;
  if (EqualsIgnoringAsciiCase(host, "localhost")) {
    hostOrder = INADDR_LOOPBACK;
  } else if (!ParseDottedQuad(host, hostOrder)) {
    return false;
  }
  out.s_addr = htonl(hostOrder);
  return true;
}

LookupResult LookupHost(const std::string& host) {
  LookupResult result;
  if (ParseLiteralHost(host, result.address)) return result;
  SystemLookup lookup;
  {
    std::lock_guard lock(LookupMutex());
    lookup = InstalledLookup();
  }
  return lookup ? lookup(host) : GetAddrInfoLookup(host);
}

void SetSystemLookup(SystemLookup lookup) {
  std::lock_guard lock(LookupMutex());
  InstalledLookup() = std::move(lookup);
}

}  // namespace platform
