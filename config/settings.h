#pragma once

#include <cstdint>
#include <string>

#include "app/globals.h"

// Poll-timer interval in ms for a Refresh of `seconds`. The timer holds up to 2^32-1 ms, so
// Refresh is limited to 0..MaxRefreshSeconds: a negative Refresh stops the timer like 0, a
// larger one is the longest interval the timer holds. Both read back the same way once
// written back (as 0 and MaxRefreshSeconds).
inline constexpr std::int32_t MaxRefreshSeconds = 4294967;  // 4294967000 ms, about 49.7 days
std::uint32_t IntervalFromRefresh(std::int32_t seconds);

// The keys of the two settings files, and their defaults.
namespace settings {
inline constexpr const char* kOptionsFile = "options.ini";
inline constexpr const char* kServerFile = "server.ini";
inline constexpr const char* kSoundFile = "online.wav";
inline constexpr std::int32_t kDefaultTimeout = 3000;
inline constexpr std::int32_t kDefaultRefresh = 30;
}  // namespace settings

// The preferences of options.ini as read (defaults for what is missing or malformed).
struct OptionsFile {
  std::int32_t Timeout = settings::kDefaultTimeout;
  std::int32_t Refresh = settings::kDefaultRefresh;
  bool Transparent = true;
  bool Sound = true;
  bool Notify = true;
};
OptionsFile ReadOptionsFile(const std::string& path);

// What server.ini says: the server, and the captions of the two links.
struct ServerFile {
  TServerInfo Server;
  std::string LName1;
  std::string LName2;
};
ServerFile ReadServerFile(const std::string& path);
