/*
 * Tells which encoding the bytes of a settings file are in and converts them to UTF-8 and back.
 * UTF-16 is converted by hand, so that lone surrogates survive the round trip, while 8-bit and
 * double-byte code pages go through iconv in Convert. Decoding from a code page puts a replacement
 * character where it cannot convert, but encoding gives up at the first such place, so text is not
 * silently changed on its way to disk. The conversions neither add nor strip a byte-order mark;
 * that is left to the caller.
 */
#include "platform/files/textencoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace platform::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Plain char may be signed, and a byte such as 0xC3 would then be negative and fail the range
// comparisons.
unsigned char At(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none. With `surrogates`,
// the three-byte forms of U+D800 to U+DFFF count as well.
std::size_t SequenceAt(std::string_view s, std::size_t i, bool surrogates) {
  const unsigned char c = At(s, i);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after ED, and
    // numbers above U+10FFFF after F4.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED && !surrogates) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // This must come before the reads below, which would otherwise run past the end on a sequence
  // cut short.
  if (i + length > s.size()) return 0;
  if (At(s, i + 1) < low || At(s, i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!IsContinuation(At(s, i + k))) return 0;
  return length;
}

// Expects a length that SequenceAt returned for the same place, and checks nothing itself. For E2
// 82 AC the mask 0x7F >> 3 leaves 2 of the lead byte, the next byte makes it 0x82, and the last
// gives 0x20AC.
std::uint32_t DecodeSequence(std::string_view s, std::size_t i, std::size_t length) {
  const unsigned char c = At(s, i);
  if (length == 1) return c;
  std::uint32_t value = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (At(s, i + k) & 0x3F);
  return value;
}

// Surrogates are not refused: 0xD800 comes out as ED A0 80, the form that SequenceAt accepts when
// `surrogates` is set.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUnit(std::string& out, std::uint32_t unit, bool bigEndian) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out += bigEndian ? hi : lo;
  out += bigEndian ? lo : hi;
}

std::string IconvName(int codePage) {
  return "CP" + std::to_string(codePage);
}

// Runs `bytes` through iconv from `from` to `to`. A sequence it cannot convert is handed to
// `onBad` (which may append a replacement and returns false to give up), then skipped by one
// byte. nullopt when the conversion is not known or `onBad` gave up.
template <class OnBad>
std::optional<std::string> Convert(std::string_view bytes, const std::string& from,
                                   const std::string& to, OnBad onBad) {
  // iconv_open takes the target encoding first and the source second.
  const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  std::size_t used = 0;
  // One call of iconv that may fill the output: grows it and calls again. With `in` null, the
  // converter gives out what it holds back (a character waiting for a combining mark).
  const auto run = [&](char** in, std::size_t* inLeft) {
    for (;;) {
      // The pointer is worked out anew on each round, since the resize below may move the buffer.
      char* outPtr = out.data() + used;
      std::size_t outLeft = out.size() - used;
      const std::size_t done = ::iconv(cd, in, inLeft, &outPtr, &outLeft);
      // Taken before the error check, because a failing call may already have converted part of
      // the input, and that output must be kept.
      used = out.size() - outLeft;
      if (done != static_cast<std::size_t>(-1)) return 0;
      if (errno != E2BIG) return errno;
      out.resize(out.size() * 2);
    }
  };
  char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
  std::size_t inLeft = bytes.size();
  bool ok = true;
  while (ok && inLeft > 0) {
    const int err = run(&in, &inLeft);
    if (err == 0) break;
    // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input; any other
    // error ends the conversion.
    if (err != EILSEQ && err != EINVAL) {
      ok = false;
      break;
    }
    // Output still held back belongs before the replacement, so it is flushed first. The call also
    // puts the converter back in its initial state.
    run(nullptr, nullptr);
    // The spare room is cut off so that `onBad` appends right after the converted text; it is
    // added again below for the input that is left.
    out.resize(used);
    ok = onBad(out);
    used = out.size();
    out.resize(used + inLeft * 2 + 16);
    ++in;
    --inLeft;
  }
  if (ok) run(nullptr, nullptr);
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = SequenceAt(bytes, i, false);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The marks are tested first because FF and FE never occur in valid UTF-8, so UTF-16 would
// otherwise be taken for code page text. An empty file counts as UTF-8.
Encoding Detect(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Encoding::Utf16Le;
  if (bytes.starts_with("\xFE\xFF")) return Encoding::Utf16Be;
  return IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::CodePage;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t k) -> std::uint32_t {
    const std::uint32_t first = At(bytes, 2 * k), second = At(bytes, 2 * k + 1);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  // One and a half times the input is enough: a two-byte unit gives at most three bytes, and a
  // four-byte pair gives four.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the next unit is not a
    // low surrogate it is not consumed, and the loop handles it on its own.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t next = unit(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    AppendUtf8(out, u);  // a lone surrogate too, as its three bytes
  }
  return out;
}

std::optional<std::string> Utf8ToUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = SequenceAt(utf8, i, true);
    if (length == 0) return std::nullopt;
    const std::uint32_t cp = DecodeSequence(utf8, i, length);
    i += length;
    if (cp < 0x10000) {
      AppendUnit(out, cp, bigEndian);
    } else {
      // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
      AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
    }
  }
  return out;
}

std::string ReplaceLoneSurrogates(std::string utf8) {
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    // After ED, a second byte from A0 up occurs only in surrogates. The replacement is three bytes
    // long as well, so the length stays the same and the index remains valid.
    if (At(utf8, i) == 0xED && At(utf8, i + 1) >= 0xA0 && IsContinuation(At(utf8, i + 2))) {
      utf8.replace(i, 3, kReplacement);
      i += 2;
    }
  }
  return utf8;
}

int WindowsCodePage(std::string_view locale) {
  // find_first_of gives npos when there is no separator, and min turns that into the whole length.
  // "zh_TW.UTF-8" splits into "zh" and "TW", which leads to 950, while a bare "zh" gives 936.
  const std::size_t langEnd = std::min(locale.find_first_of("_.@"), locale.size());
  const std::string_view language = locale.substr(0, langEnd);
  std::string_view territory;
  if (langEnd < locale.size() && locale[langEnd] == '_') {
    territory = locale.substr(langEnd + 1);
    territory = territory.substr(0, std::min(territory.find_first_of(".@"), territory.size()));
  }
  const std::size_t at = locale.find('@');
  const std::string_view modifier = at == std::string_view::npos ? "" : locale.substr(at + 1);
  const auto in = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (language == n) return true;
    return false;
  };
  // These languages are written in more than one script, so the modifier after '@' decides.
  if (language == "sr") return modifier == "latin" ? 1250 : 1251;
  if (language == "uz" || language == "az") return modifier == "cyrillic" ? 1251 : 1254;
  if (in({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn"})) return 1251;
  if (in({"pl", "cs", "sk", "hu", "hr", "sl", "ro", "sq", "bs"})) return 1250;
  if (in({"el"})) return 1253;
  if (in({"tr"})) return 1254;
  if (in({"he", "iw"})) return 1255;
  if (in({"ar", "fa", "ur"})) return 1256;
  if (in({"lt", "lv", "et"})) return 1257;
  if (in({"vi"})) return 1258;
  if (in({"th"})) return 874;
  if (in({"ja"})) return 932;
  if (in({"ko"})) return 949;
  if (in({"zh"})) return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
  return 1252;
}

std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string DecodeCodePage(std::string_view bytes, int codePage) {
  // Every code page here keeps ASCII as it is.
  if (IsAscii(bytes)) return std::string(bytes);
  std::optional<std::string> out =
      Convert(bytes, IconvName(codePage), "UTF-8", [](std::string& done) {
        // Returning true makes Convert carry on after the bad byte, so damaged text still yields
        // everything readable around it.
        done += kReplacement;
        return true;
      });
  if (out) return std::move(*out);
  // No converter for that code page: ASCII is the same in all of them.
  std::string ascii;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80)
      ascii += c;
    else
      ascii += kReplacement;
  }
  return ascii;
}

// Pure ASCII succeeds even where iconv has no converter for the code page. Otherwise a missing
// converter, invalid UTF-8 and a character that iconv cannot convert all give nullopt.
std::optional<std::string> EncodeCodePage(std::string_view utf8, int codePage) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(utf8, "UTF-8", IconvName(codePage), [](std::string&) { return false; });
}

}  // namespace platform::text
