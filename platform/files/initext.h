#pragma once

// The profile-string rules on the text of a settings file, without any file access. Kept apart
// from IniFile so they can be tested and fuzzed on plain buffers.
//
// Reading: lines end with LF, CR LF or a lone CR; a UTF-8 byte-order mark at the start is
// skipped. A line whose first non-blank character is ';' is a comment. A section line starts
// (after blanks) with '['; its name runs to the first ']' (or the end of the line) and is
// trimmed. A key line is any other line holding '='; the key is the text before the first '='
// and the value the text after it, both with blanks (space, tab) trimmed. Section and key names
// match regardless of ASCII letter case. Only the first section of a name is searched, and in
// it the first line of the key wins. Keys before any section belong to none. A value wrapped
// in matching quotes ("..." or '...') is given without them.
//
// Writing replaces the first matching key line of the first matching section in place, adds
// the key at the end of its section, or appends the section at the end of the text. Every
// other byte is kept, and new lines take the line-end style of the text (LF when it has none).

#include <optional>
#include <string>
#include <string_view>

namespace platform::ini {

// The value of `key` in `section`, unquoted but not shortened; nullopt when the section or the
// key is missing.
std::optional<std::string> Lookup(std::string_view text, std::string_view section,
                                  std::string_view key);

// `text` with `key` in `section` set to `value`. Values that would not read back as given
// (leading or trailing blanks, or wrapped in matching quotes) are written inside double quotes.
// Throws platform::Error for a section, key or value that cannot be written as one line
// (line breaks or NUL in any of them, a key with '=' or starting with '[' or ';', an empty
// key, a section name with ']').
std::string Replace(std::string_view text, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace platform::ini
