#pragma once

#include <netinet/in.h>

#include <functional>
#include <string>

namespace platform {

struct LookupResult {
  in_addr address{};
  int wsaError = 0;  // 0 on success
};

// Host to IPv4 address: "LOCALHOST" in any letter case is 127.0.0.1, four decimal numbers from
// 0 to 255 joined by '.' are taken as they stand, anything else (the empty text too) goes to
// the system's lookup, whose first IPv4 answer is used.
LookupResult LookupHost(const std::string& host);

// True when `host` needs no lookup (LOCALHOST or a dotted quad); `out` receives the address.
bool ParseLiteralHost(const std::string& host, in_addr& out);

// The system lookup used by LookupHost for names. Tests replace it so that no query leaves the
// machine; pass an empty function to restore getaddrinfo().
using SystemLookup = std::function<LookupResult(const std::string& name)>;
void SetSystemLookup(SystemLookup lookup);

}  // namespace platform
