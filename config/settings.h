#pragma once

#include <cstdint>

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
inline constexpr std::int32_t kDefaultTimeout = 3000;
inline constexpr std::int32_t kDefaultRefresh = 30;
}  // namespace settings
