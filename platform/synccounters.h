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
// libxcb 1.15's own walk takes each record for 2 bytes longer than it is, and so loses its way
// after any name of 4n+1 or 4n+2 characters ("DEVICEIDLETIME 12"); this reads the records by
// the protocol, and never past the reply's length or `size`.
std::uint32_t SystemCounterId(const std::uint8_t* reply, std::size_t size, std::string_view name);

}  // namespace platform
