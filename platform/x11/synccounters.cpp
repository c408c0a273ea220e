/*
 * Walks the packed counter records by hand, checking each step against the bytes left. Numbers are
 * copied out with memcpy, so the buffer needs no particular alignment.
 */
#include "platform/x11/synccounters.h"

#include <cstring>

namespace platform {
namespace {

template <typename T>
T Read(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

constexpr std::size_t kHeader = 32;
constexpr std::size_t kRecordFixed = 14;  // counter 4, resolution 8, name length 2

}  // namespace

std::uint32_t SystemCounterId(const std::uint8_t* reply, std::size_t size, std::string_view name) {
  if (reply == nullptr || size < kHeader) return 0;
  const std::uint64_t declared =
      kHeader + 4 * static_cast<std::uint64_t>(Read<std::uint32_t>(reply + 4));
  const std::size_t end = declared < size ? static_cast<std::size_t>(declared) : size;
  std::uint32_t left = Read<std::uint32_t>(reply + 8);
  // Here `end` is at least 32 and `at` never passes it, so the unsigned subtraction cannot wrap.
  for (std::size_t at = kHeader; left > 0 && end - at >= kRecordFixed; --left) {
    const std::size_t length = Read<std::uint16_t>(reply + at + 12);
    if (end - at - kRecordFixed < length) return 0;
    if (length == name.size() && std::memcmp(reply + at + kRecordFixed, name.data(), length) == 0)
      return Read<std::uint32_t>(reply + at);
    // Rounds up to a multiple of 4: a 10-byte name gives 27, then 24.
    const std::size_t record = (kRecordFixed + length + 3) & ~std::size_t{3};
    if (end - at < record) return 0;
    at += record;
  }
  return 0;
}

}  // namespace platform
