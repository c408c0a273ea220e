#pragma once

#include <cstdint>

// After a successful connection this many refused connections still count as online.
// RefuseCount starts at this value, so no refusal counts before the first connection.
inline constexpr std::int32_t RefuseGraceLimit = 2;
