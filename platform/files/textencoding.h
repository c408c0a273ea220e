#pragma once

// The character encodings a settings file made on Windows may come in, and their conversion
// to and from UTF-8, the program's own text. No Qt here: the settings reader uses it, and it is
// fuzzed with it.

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

enum class Encoding {
  Utf8,     // valid UTF-8, with or without its byte-order mark (plain ASCII is this too)
  Utf16Le,  // starts with the byte-order mark FF FE
  Utf16Be,  // starts with FE FF
  CodePage  // anything else: 8-bit text in the Windows "ANSI" code page of the user's language
};

// What `bytes` (a whole file) is, by its byte-order mark, else by whether it is valid UTF-8.
Encoding Detect(std::string_view bytes);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// UTF-16 code units (`bytes` without the byte-order mark; an odd last byte is ignored) to
// UTF-8. A surrogate without its partner becomes the three bytes UTF-8 would give its number
// (as in WTF-8), so that Utf8ToUtf16 gives back every byte.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// The reverse; nullopt when `utf8` holds a byte sequence that is neither UTF-8 nor a surrogate
// written as above.
std::optional<std::string> Utf8ToUtf16(std::string_view utf8, bool bigEndian);
// `utf8` with every lone surrogate (see Utf16ToUtf8) replaced by U+FFFD.
std::string ReplaceLoneSurrogates(std::string utf8);

// The Windows "ANSI" code page of a POSIX locale name such as "ru_RU.UTF-8", "sr_RS@latin" or
// "zh_TW", as Windows takes it from its system locale: 1251 for Cyrillic languages, 1250 for
// Central European ones, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 1258
// Vietnamese, 874 Thai, 932 Japanese, 936 Chinese simplified, 949 Korean, 950 Chinese
// traditional, 1252 for every other language and for "C", "POSIX" or nothing.
int WindowsCodePage(std::string_view locale);
// The locale that decides the character type, as the C library takes it: LC_ALL, else
// LC_CTYPE, else LANG (the first one set and not empty).
std::string UserLocale();

// 8-bit text in code page `codePage` to UTF-8; a byte (or double-byte pair) that stands for no
// character becomes U+FFFD.
std::string DecodeCodePage(std::string_view bytes, int codePage);
// UTF-8 to code page `codePage`; nullopt when a character has no place in it.
std::optional<std::string> EncodeCodePage(std::string_view utf8, int codePage);

}  // namespace platform::text
