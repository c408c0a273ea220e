#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A settings file read and written one key at a time with the rules of initext.h.
//
// Creating the object only records the name. Every read looks at the file as it is on disk: a
// missing or unreadable file, or anything that is not a regular file, reads as empty. Files
// made on Windows are read as Windows reads them: UTF-16 with its byte-order mark in either
// byte order, UTF-8 (valid UTF-8, with or without its mark), and any other text as 8-bit text
// in the Windows "ANSI" code page of the user's language (text::WindowsCodePage of
// text::UserLocale). Values are given as UTF-8, cut to their first MaxValueLength bytes (never
// in the middle of a UTF-8 sequence). Integers go through IntFromText with the default as
// fallback; booleans are integers whose fallback is 1 or 0, true when not 0.
//
// Every write reaches the disk before it returns and keeps every other byte of the file, in
// the file's own encoding (a new file is UTF-8). Where it can, a write replaces the file as a
// whole: the new text is written to a temporary file beside it, synced, given the old file's
// mode, and renamed over it, so a crash or a full disk leaves either the old or the new file,
// never a part. Where a rename cannot replace the file (a folder this process may not write, a
// file with more than one hard link, a file mounted over its name), the file is rewritten in
// place: the room for the new text is taken, the text written over the old, the rest cut off,
// and the file synced. A read-only file (no write bit set, or not writable by this process),
// a new file in a read-only folder and a value the file's code page cannot hold are refused
// and left as they are. Every refusal or failure throws platform::Error.
// A symbolic link is followed: the file it points to is replaced (or created, when the link
// points to nothing yet), the link stays. The new file keeps the old one's owner where this
// process may give it away (root) and its group where it may set that (root, or a member of
// the group). Temporary files of writes that never finished (".options.ini.XXXXXX" beside
// "options.ini", left by a process that was killed) are removed by the next write; one whose
// write is still under way in another process is locked by it and stays.
class IniFile {
 public:
  static constexpr std::size_t MaxValueLength = 2047;
  // Files larger than this are treated as unreadable (defaults) and unwritable.
  static constexpr std::size_t MaxFileSize = 64u << 20;

  explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // Why the reads find no text, as the file is now ("Permission denied", "it is not a regular
  // file", "it is larger than 64 MiB", "No such file or directory"); empty when it is read.
  std::string ReadProblem() const;

  struct Value {
    std::string_view key;
    std::string_view value;
  };

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Sets each key of `values` in `section`, in that order, in one write: the file then holds
  // its old text or the text with every one of them, never some of them. One that cannot be
  // written refuses them all.
  void WriteValues(std::string_view section, std::span<const Value> values);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string fileName_;
};

}  // namespace platform
