#pragma once

#include <cstdint>

// After a successful connection to an endpoint this many refused connections to the same
// endpoint still count as online. Each endpoint's counter (RefuseCount, RefuseCount2) starts at
// this value, so no refusal counts before that endpoint's first connection.
inline constexpr std::int32_t RefuseGraceLimit = 2;
