#pragma once

#include <cstdint>
#include <string_view>

// Text to 32-bit signed integer, as used for every number in the settings files and the options
// dialog. Accepted: optional leading spaces, one optional sign, then either decimal digits (a
// leading 0 is still decimal) or a hex marker ($, x, X, 0x, 0X) and hex digits, and nothing
// after. Decimal must fit in -2147483648..2147483647; hex may be any value of up to 32 bits
// (leading zeros do not count) and is read as two's complement, so 0xFFFFFFFF is -1. A sign
// negates the value. Anything else, the empty text included, gives `fallback`.
std::int32_t IntFromText(std::string_view text, std::int32_t fallback) noexcept;
