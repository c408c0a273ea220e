// Fuzz target for the settings-file text rules, IntFromText and the decoding of files made on
// Windows (UTF-16, code pages).
//
// Input layout: byte 0 picks the section name, byte 1 the key, bytes 2 and 3 the section and key
// of a second setting that must not change, byte 4 the length of the value (low 6 bits). A pick
// with the high bit set takes a name from a short list (so that the names meet the sections and
// keys of the text often), else its low 4 bits give the length of a name taken from the input.
// The names and the value follow in that order; the rest is the text of the file, which is also
// decoded as UTF-16 in both byte orders and in a code page picked by the value's length.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/errors.h"
#include "platform/files/initext.h"
#include "platform/files/intfromtext.h"
#include "platform/files/textencoding.h"

namespace inifuzz {

namespace ini = platform::ini;

[[noreturn]] inline void Failed(const char* what) {
  std::fprintf(stderr, "ini_fuzz: invariant broken: %s\n", what);
  std::abort();
}

#define INI_FUZZ_CHECK(condition)                    \
  do {                                               \
    if (!(condition)) ::inifuzz::Failed(#condition); \
  } while (false)

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view Take(std::size_t n) {
    const std::string_view part = rest_.substr(0, n);
    rest_.remove_prefix(part.size());
    return part;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

std::string_view Name(std::uint8_t pick, Input& input) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "Options", "Server", "Timeout", "Sound", "a", "A", " a ", ""};
  if (pick & 0x80) return kNames[pick & 7];
  return input.Take(pick & 15);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool OneLine(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// What Replace must accept: everything that can be written as one section or key line.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  if (!OneLine(section) || !OneLine(key) || !OneLine(value)) return false;
  section = Trim(section);
  key = Trim(key);
  return !section.empty() && section.find(']') == std::string_view::npos && !key.empty() &&
         key.front() != '[' && key.front() != ';' && key.find('=') == std::string_view::npos;
}

// IntFromText by other means: std::from_chars on the digits after the sign and marker.
std::optional<std::int32_t> ReferenceInt(std::string_view t) {
  const std::size_t first = t.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  t.remove_prefix(first);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.starts_with("0x") || t.starts_with("0X")) {
    base = 16;
    t.remove_prefix(2);
  } else if (!t.empty() && (t.front() == '$' || t.front() == 'x' || t.front() == 'X')) {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (base == 16) {
    if (v > 0xFFFFFFFFu) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(negative ? 0u - v : v);
    return static_cast<std::int32_t>(bits);
  }
  if (v > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v)
                                            : static_cast<std::int64_t>(v));
}

void CheckInt(std::string_view text) {
  const std::optional<std::int32_t> expected = ReferenceInt(text);
  const std::int32_t a = IntFromText(text, 7);
  const std::int32_t b = IntFromText(text, -7);
  if (expected) {
    INI_FUZZ_CHECK(a == *expected && b == *expected);
  } else {
    INI_FUZZ_CHECK(a == 7 && b == -7);
  }
}

// UTF-16 comes back byte for byte (an odd last byte aside), and what is shown is UTF-8; a code
// page gives UTF-8, also from what it gives when written back.
void CheckDecoding(std::string_view text, std::size_t pick) {
  namespace tx = platform::text;
  for (const bool big : {false, true}) {
    const std::string utf8 = tx::Utf16ToUtf8(text, big);
    const std::optional<std::string> back = tx::Utf8ToUtf16(utf8, big);
    INI_FUZZ_CHECK(back.has_value() && *back == text.substr(0, text.size() / 2 * 2));
    INI_FUZZ_CHECK(tx::IsValidUtf8(tx::ReplaceLoneSurrogates(utf8)));
  }
  static constexpr std::array<int, 14> kCodePages = {874,  932,  936,  949,  950,  1250, 1251,
                                                     1252, 1253, 1254, 1255, 1256, 1257, 1258};
  const int codePage = kCodePages[pick % kCodePages.size()];
  const std::string decoded = tx::DecodeCodePage(text.substr(0, 256), codePage);
  INI_FUZZ_CHECK(tx::IsValidUtf8(decoded));
  if (const std::optional<std::string> encoded = tx::EncodeCodePage(decoded, codePage))
    INI_FUZZ_CHECK(tx::IsValidUtf8(tx::DecodeCodePage(*encoded, codePage)));
  if (tx::Detect(text) == tx::Encoding::Utf8) INI_FUZZ_CHECK(tx::IsValidUtf8(text));
}

void CheckOne(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t sectionPick = input.Byte();
  const std::uint8_t keyPick = input.Byte();
  const std::uint8_t otherSectionPick = input.Byte();
  const std::uint8_t otherKeyPick = input.Byte();
  const std::size_t valueLength = input.Byte() & 63;
  const std::string_view section = Name(sectionPick, input);
  const std::string_view key = Name(keyPick, input);
  const std::string_view otherSection = Name(otherSectionPick, input);
  const std::string_view otherKey = Name(otherKeyPick, input);
  const std::string_view value = input.Take(valueLength);
  const std::string_view text = input.Rest();

  CheckInt(value);
  CheckInt(text.substr(0, 48));
  CheckDecoding(text, valueLength);

  const std::optional<std::string> before = ini::Lookup(text, section, key);
  if (before) {
    INI_FUZZ_CHECK(before->find_first_of("\r\n") == std::string::npos);
    INI_FUZZ_CHECK(before->size() <= text.size());
    CheckInt(*before);
  }

  std::string out;
  try {
    out = ini::Replace(text, section, key, value);
  } catch (const platform::Error&) {
    INI_FUZZ_CHECK(!Writable(section, key, value));
    return;
  }
  INI_FUZZ_CHECK(Writable(section, key, value));

  // It reads back as written.
  const std::optional<std::string> after = ini::Lookup(out, section, key);
  INI_FUZZ_CHECK(after.has_value() && *after == value);

  // Other settings read as before.
  if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
    INI_FUZZ_CHECK(ini::Lookup(out, otherSection, otherKey) ==
                   ini::Lookup(text, otherSection, otherKey));
  }

  // Writing the same again changes nothing.
  INI_FUZZ_CHECK(ini::Replace(out, section, key, value) == out);

  // Bytes are only inserted, or one line's content replaced: what differs in the old text lies
  // within a single line.
  const std::size_t shorter = std::min(text.size(), out.size());
  std::size_t prefix = 0;
  while (prefix < shorter && text[prefix] == out[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         text[text.size() - 1 - suffix] == out[out.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view removed = text.substr(prefix, text.size() - prefix - suffix);
  INI_FUZZ_CHECK(removed.find_first_of("\r\n") == std::string_view::npos);
}

}  // namespace inifuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  inifuzz::CheckOne(data, size);
  return 0;
}
