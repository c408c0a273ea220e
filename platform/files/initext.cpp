/*
 * Finds one key in the text of a settings file, or builds a new text with that key set. Both
 * operations walk the lines with LineReader and classify each one with Parse, so the key line that
 * Lookup reads is the one that Replace overwrites. Line offsets count from the very first byte of
 * the caller's text, byte-order mark included, which lets Replace copy the untouched parts over
 * byte for byte. Nothing is kept between calls.
 */
#include "platform/files/initext.h"

#include <cstddef>

#include "platform/errors.h"

namespace platform::ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes outside A to Z pass through unchanged, so non-ASCII letters in names must match byte for
// byte, whatever the C locale is.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The length test keeps a lone quote character from counting as both the opening and the closing
// one.
bool IsQuoted(std::string_view v) {
  return v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'');
}

// One line of the text: [begin, end) is its content, [end, next) its line end (empty only for
// a last line without one).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  }

  // For "a\r\nb" the first call gives begin 0, end 1, next 3, the second gives 3, 4, 4, and the
  // third returns false. A line end at the very end of the text starts no further empty line.
  bool Next(Line& line) {
    if (pos_ >= text_.size()) return false;
    line.begin = pos_;
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    line.end = end;
    std::size_t next = end;
    if (next < text_.size()) {
      next += (text_[next] == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n') ? 2 : 1;
    }
    line.next = pos_ = next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, still quoted
};

// The order of the tests decides: "[a=b]" is a section and ";a=b" a comment, though both hold '='.
Parsed Parse(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return {Kind::Blank, {}, {}};
  if (line.front() == ';') return {Kind::Comment, {}, {}};
  if (line.front() == '[') {
    std::string_view name = line.substr(1);
    // Without a ']' find gives npos, and substr then keeps the rest of the line.
    name = name.substr(0, name.find(']'));
    return {Kind::Section, Trim(name), {}};
  }
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {Kind::Other, {}, {}};
  return {Kind::Key, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string_view LineEndStyle(std::string_view text) {
  const std::size_t pos = text.find_first_of("\r\n");
  if (pos == std::string_view::npos || text[pos] == '\n') return "\n";
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? "\r\n" : "\r";
}

bool FitsOnOneLine(std::string_view s) {
  // The length is spelled out because the NUL in the literal would otherwise end the set early.
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

[[noreturn]] void Reject(std::string_view what, std::string_view name) {
  throw Error("Cannot write the setting: " + std::string(what) + " \"" + std::string(name) +
              "\" cannot be stored in a settings file.");
}

}  // namespace

std::optional<std::string> Lookup(std::string_view text, std::string_view section,
                                  std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  // Parse can produce empty names, from "[]" or "=x"; returning here keeps them from matching.
  if (section.empty() || key.empty()) return std::nullopt;

  LineReader reader(text);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    const Parsed p = Parse(text.substr(line.begin, line.end - line.begin));
    if (p.kind == Kind::Section) {
      if (inSection) break;  // only the first section of the name counts
      inSection = SameName(p.name, section);
    } else if (inSection && p.kind == Kind::Key && SameName(p.name, key)) {
      std::string_view value = p.value;
      if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::string Replace(std::string_view text, std::string_view section, std::string_view key,
                    std::string_view value) {
  if (!FitsOnOneLine(section)) Reject("the section name", section);
  if (!FitsOnOneLine(key)) Reject("the key name", key);
  if (!FitsOnOneLine(value)) Reject("the value", value);
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || section.find(']') != std::string_view::npos) {
    Reject("the section name", section);
  }
  // Written out, such a key would be read back as a section or a comment, or be split at its own
  // '='.
  if (key.empty() || key.front() == '[' || key.front() == ';' ||
      key.find('=') != std::string_view::npos) {
    Reject("the key name", key);
  }

  std::string keyLine(key);
  keyLine += '=';
  // A value that already has quotes, such as "a", is stored as ""a""; Lookup strips just the outer
  // pair and so returns it with its own quotes intact.
  const bool quote =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
  if (quote) keyLine += '"';
  keyLine += value;
  if (quote) keyLine += '"';

  const std::string_view eol = LineEndStyle(text);
  std::string out;

  LineReader reader(text);
  Line line;
  bool inSection = false;
  std::size_t insertAt = 0;  // just after the section's last non-blank line
  bool insertEol = false;    // that line is the text's last and has no line end
  while (reader.Next(line)) {
    const Parsed p = Parse(text.substr(line.begin, line.end - line.begin));
    if (p.kind == Kind::Section) {
      // inSection stays true on this exit, so the key is added to the first section of the name.
      if (inSection) break;
      inSection = SameName(p.name, section);
    } else if (!inSection) {
      continue;
    } else if (p.kind == Kind::Key && SameName(p.name, key)) {
      out.reserve(text.size() + keyLine.size());
      // Copying on from line.end keeps the line's own ending, even in a text of mixed styles.
      out.append(text.substr(0, line.begin)).append(keyLine).append(text.substr(line.end));
      return out;
    }
    // The section header counts too, so an empty section gets its key directly below the header.
    // Blank lines do not move the mark: adding y=2 to "[a]\nx=1\n\n[b]" inserts at offset 8, above
    // the blank line that separates the sections.
    if (inSection && p.kind != Kind::Blank) {
      insertAt = line.next;
      insertEol = line.next == line.end;
    }
  }

  if (inSection) {
    out.reserve(text.size() + keyLine.size() + 2 * eol.size());
    out.append(text.substr(0, insertAt));
    if (insertEol) out.append(eol);
    out.append(keyLine).append(eol).append(text.substr(insertAt));
    return out;
  }

  out.reserve(text.size() + section.size() + keyLine.size() + 3 * eol.size() + 2);
  out.append(text);
  // Without this the new header would be glued to an unterminated last line and not be read as a
  // section.
  if (!text.empty() && !IsLineEnd(text.back())) out.append(eol);
  out.append("[").append(section).append("]").append(eol).append(keyLine).append(eol);
  return out;
}

}  // namespace platform::ini
