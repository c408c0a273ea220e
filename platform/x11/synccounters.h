#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The id of the system counter called `name` in the reply of the X SYNC extension's
// ListSystemCounters request, `size` bytes as received, in this machine's byte order (X answers
// in the client's). 0 when the reply lists none of that name, or is cut short before it.
//
// The reply is a 32-byte header (its length in 4-byte units from byte 4, the number of counters
// from byte 8) and then one record per counter: the COUNTER id (4 bytes), its resolution (INT64,
// 8 bytes), the name's length (CARD16, 2 bytes) and the name, padded to a multiple of 4.
// libxcb 1.15's own walk counts a record with an n-byte name as 16 + n + pad(n) bytes where it
// has 14 + n + pad(n + 2): 4 bytes too many after a name of 4k+1 or 4k+2 characters
// ("DEVICEIDLETIME 12"), from where it reads garbage and past the reply. This reads the records
// by the protocol, and never past the reply's length or `size`.
std::uint32_t SystemCounterId(const std::uint8_t* reply, std::size_t size, std::string_view name);

}  // namespace platform
