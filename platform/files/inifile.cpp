#include "platform/files/inifile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/errors.h"
#include "platform/files/initext.h"
#include "platform/files/intfromtext.h"
#include "platform/files/textencoding.h"
#include "platform/uniquefd.h"

namespace platform {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The text of a settings file, read with the limits every access uses: only a regular file of
// at most MaxFileSize bytes is read, and nothing is ever waited for (O_NONBLOCK for a FIFO that
// turns up between the checks).
struct FileText {
  enum class Status { Ok, Missing, Refused };
  Status status = Status::Missing;
  std::string text;
  std::string problem;  // why it was refused
  struct stat info {};
};

FileText Refused(std::string problem) {
  FileText result;
  result.status = FileText::Status::Refused;
  result.problem = std::move(problem);
  return result;
}

FileText ReadFileText(const std::string& path) {
  FileText result;
  // A device is never opened: opening some of them has side effects.
  if (::stat(path.c_str(), &result.info) != 0) {
    if (errno == ENOENT) return result;
    return Refused(std::strerror(errno));
  }
  if (!S_ISREG(result.info.st_mode)) return Refused("it is not a regular file");

  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return result;
    return Refused(std::strerror(errno));
  }
  if (::fstat(fd.Get(), &result.info) != 0) return Refused(std::strerror(errno));
  if (!S_ISREG(result.info.st_mode)) return Refused("it is not a regular file");
  const auto tooLarge = [] { return Refused("it is larger than 64 MiB"); };
  if (static_cast<std::uintmax_t>(result.info.st_size) > IniFile::MaxFileSize) return tooLarge();

  // One byte more than the recorded size, so that a file that does not change is read in one
  // call and the next returns 0. A file that grows meanwhile is read on, up to the limit.
  std::string& text = result.text;
  text.resize(static_cast<std::size_t>(result.info.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      if (text.size() > IniFile::MaxFileSize) return tooLarge();
      text.resize(std::min(text.size() * 2, IniFile::MaxFileSize + 1));
    }
    const ssize_t got = ::read(fd.Get(), text.data() + have, text.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Refused(std::strerror(errno));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    if (have > IniFile::MaxFileSize) return tooLarge();
  }
  text.resize(have);
  result.status = FileText::Status::Ok;
  return result;
}

bool IsContinuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence `lead` starts, 0 when it cannot start one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// `value` cut to `limit` bytes; when the cut would split a well-formed UTF-8 sequence, the
// whole sequence goes.
std::string CutValue(std::string value, std::size_t limit) {
  if (value.size() <= limit) return value;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  std::size_t cut = limit;
  if (IsContinuationByte(at(limit))) {
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
      const std::size_t start = limit - back;
      if (IsContinuationByte(at(start))) continue;
      const std::size_t length = SequenceLength(at(start));
      bool wellFormed = length > back && start + length <= value.size();
      for (std::size_t i = start + 1; wellFormed && i < start + length; ++i) {
        wellFormed = IsContinuationByte(at(i));
      }
      if (wellFormed) cut = start;
      break;
    }
  }
  value.resize(cut);
  return value;
}

// The text of a settings file as the profile rules read it, whatever encoding the file is in:
// UTF-8 as it is; 8-bit text in a code page as it is too, its values decoded when they are
// read; UTF-16 as UTF-8, with every code unit kept (see text::Utf16ToUtf8). Every code page here
// keeps ASCII, and no byte of a double-byte character is a line end, "=", ";" or a quote. In 932,
// 936 and 950, "[" (0x5B) and "]" (0x5D) are valid second bytes, but a second byte never starts
// a line, so it cannot open a section; a "]" among them ends a section name early: that name is
// cut short, and with its lead byte (0x81 or above) kept it never equals an ASCII section name.
struct DecodedText {
  text::Encoding encoding = text::Encoding::Utf8;
  int codePage = 0;
  std::string text;
  std::string oddByte;  // UTF-16: a last byte without its partner, kept at the end
};

bool IsUtf16(text::Encoding e) {
  return e == text::Encoding::Utf16Le || e == text::Encoding::Utf16Be;
}

DecodedText Decode(const std::string& bytes) {
  DecodedText d;
  d.encoding = text::Detect(bytes);
  if (IsUtf16(d.encoding)) {
    const std::string_view units = std::string_view(bytes).substr(2);
    d.text = text::Utf16ToUtf8(units, d.encoding == text::Encoding::Utf16Be);
    if (units.size() % 2 != 0) d.oddByte = units.substr(units.size() - 1);
  } else {
    if (d.encoding == text::Encoding::CodePage)
      d.codePage = text::WindowsCodePage(text::UserLocale());
    d.text = bytes;
  }
  return d;
}

// A value of the text as UTF-8.
std::string ValueOf(const DecodedText& d, std::string value) {
  if (d.encoding == text::Encoding::CodePage) return text::DecodeCodePage(value, d.codePage);
  if (IsUtf16(d.encoding)) return text::ReplaceLoneSurrogates(std::move(value));
  return value;
}

mode_t CurrentUmask() {
  // /proc tells without changing it; umask() itself can only be read by setting it.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

[[noreturn]] void Fail(const std::string& fileName, const std::string& problem) {
  throw Error("Cannot save the settings file \"" + fileName + "\": " + problem + ".");
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t done = ::write(fd, data.data(), data.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {  // not seen for files, but it would loop for ever
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// The temporary file beside the target; removed unless it was renamed over the target. It is
// locked (flock) from its creation until it has been renamed or removed, so that a later write
// can tell it from one that a killed process left behind.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& pattern) {
    for (int tries = 0; tries < 8; ++tries) {
      std::string name = pattern;
      UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
      if (fd.Get() < 0) return;
      int locked;
      do locked = ::flock(fd.Get(), LOCK_EX);
      while (locked != 0 && errno == EINTR);
      // A write that cleans up may have taken the file between its creation and the lock, and
      // removed it: one that has lost its name is given up for another. Where no lock can be
      // had (ENOLCK), no other write can lock it either, and it stays.
      struct stat info {};
      if (locked == 0 && ::fstat(fd.Get(), &info) == 0 && info.st_nlink == 0) continue;
      // The lock stays with the second descriptor while the first is closed before the rename.
      lock_ = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0);
      if (lock_ < 0) {
        const int err = errno;
        ::unlink(name.c_str());
        errno = err;
        return;
      }
      fd_ = fd.Release();
      path_ = std::move(name);
      return;
    }
    errno = EEXIST;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!renamed_ && created()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
    if (lock_ >= 0) ::close(lock_);
  }

  bool created() const { return lock_ >= 0; }
  int fd() const { return fd_; }
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  int RenameTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    return 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
  int lock_ = -1;
  bool renamed_ = false;
};

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write replaces: the name itself, or for a symbolic link the file it points to
// (through any chain of links), so that the link stays. A link to nothing names the file
// the write creates.
std::string WriteTarget(const std::string& fileName) {
  std::string path = fileName;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (hops == 40) Fail(fileName, std::strerror(ELOOP));
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
      Fail(fileName, "the link cannot be followed (" +
                         std::string(length < 0 ? std::strerror(errno) : "it changed") + ")");
    }
    std::string next(buffer.data(), static_cast<std::size_t>(length));
    if (next.empty()) Fail(fileName, "the link is empty");
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
}

// mkostemp's names: the pattern's six X become letters and digits.
bool IsOurTemporaryName(std::string_view name, std::string_view base) {
  constexpr std::size_t kRandom = 6;
  if (name.size() != base.size() + 2 + kRandom || name[0] != '.') return false;
  if (name.substr(1, base.size()) != base || name[base.size() + 1] != '.') return false;
  const std::string_view random = name.substr(base.size() + 2);
  return std::all_of(random.begin(), random.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Removes the temporary files of writes that never finished (their process was killed), of any
// age. One whose write is under way (in another process) is locked by its writer and stays.
void RemoveStaleTemporaryFiles(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsOurTemporaryName(entry->d_name, base)) continue;
    struct stat named {};
    if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
      continue;
    const UniqueFd fd(::openat(::dirfd(dir), entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(fd.Get(), &opened) != 0)
      continue;
    // Still the file of that name: not replaced between the look and the lock.
    if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// The file's new bytes with each key of `values` set in `section`, in that order: in the file's
// own encoding, every other byte kept.
std::string NewText(const std::string& fileName, const std::string& old, std::string_view section,
                    std::span<const IniFile::Value> values) {
  const DecodedText d = Decode(old);
  std::string replaced = d.text;
  if (d.encoding == text::Encoding::CodePage) {
    const auto encode = [&](std::string_view utf8) {
      std::optional<std::string> bytes = text::EncodeCodePage(utf8, d.codePage);
      if (!bytes) {
        Fail(fileName, "\"" + std::string(utf8) + "\" cannot be written in its code page " +
                           std::to_string(d.codePage));
      }
      return std::move(*bytes);
    };
    for (const IniFile::Value& v : values)
      replaced = ini::Replace(replaced, encode(section), encode(v.key), encode(v.value));
    return replaced;
  }
  for (const IniFile::Value& v : values) replaced = ini::Replace(replaced, section, v.key, v.value);
  if (!IsUtf16(d.encoding)) return replaced;
  const bool bigEndian = d.encoding == text::Encoding::Utf16Be;
  std::optional<std::string> units = text::Utf8ToUtf16(replaced, bigEndian);
  if (!units) Fail(fileName, "the new value is no UTF-8 text");
  return (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + *units + d.oddByte;
}

// Writes `text` over the file's old bytes, then cuts off what is left of them, then syncs.
// The room for a longer text is taken first (beyond the file's end, its size unchanged), so that
// a full disk or a size limit refuses the write before anything has changed. A crash at each
// step leaves:
// - while the room is taken: the old text, its size unchanged;
// - during the write: the new text's first part over the old text;
// - between the write and the truncate: the new text followed by the old text's last bytes when
//   the new text is shorter, which the reader takes for further lines; the next write of a key
//   keeps them, nothing else is lost;
// - after the truncate: the new text, on disk once the sync is done.
void RewriteInPlace(const std::string& fileName, const std::string& target, std::string_view text) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) Fail(fileName, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) Fail(fileName, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) Fail(fileName, "it is not a regular file");
  const auto size = static_cast<off_t>(text.size());
  if (size > info.st_size && ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      errno != EOPNOTSUPP) {
    Fail(fileName, std::strerror(errno));
  }
  if (!WriteAll(fd.Get(), text)) Fail(fileName, std::strerror(errno));
  if (::ftruncate(fd.Get(), size) != 0) Fail(fileName, std::strerror(errno));
  if (::fsync(fd.Get()) != 0) Fail(fileName, std::strerror(errno));
}

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const FileText file = ReadFileText(fileName_);
  std::optional<std::string> value;
  if (file.status == FileText::Status::Ok) {
    const DecodedText decoded = Decode(file.text);
    value = ini::Lookup(decoded.text, section, key);
    if (value) value = ValueOf(decoded, std::move(*value));
  }
  return CutValue(value ? std::move(*value) : std::string(def), MaxValueLength);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  return IntFromText(ReadString(section, key, ""), def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::ReadProblem() const {
  const FileText file = ReadFileText(fileName_);
  switch (file.status) {
    case FileText::Status::Ok:
      return {};
    case FileText::Status::Missing:
      return std::strerror(ENOENT);
    case FileText::Status::Refused:
      return file.problem;
  }
  return {};
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const Value one{key, value};
  WriteValues(section, std::span(&one, 1));
}

void IniFile::WriteValues(std::string_view section, std::span<const Value> values) {
  if (fileName_.empty()) Fail(fileName_, "no file name");
  const std::string target = WriteTarget(fileName_);
  const std::size_t slash = target.rfind('/');
  const std::string folder = FolderOf(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) Fail(fileName_, "it is not a file name");

  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) Fail(fileName_, std::strerror(errno));
  if (!S_ISDIR(folderInfo.st_mode)) Fail(fileName_, std::strerror(ENOTDIR));
  // The mode is checked as well as access(), which grants root everything.
  const bool folderWritable =
      (folderInfo.st_mode & kWriteBits) != 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;

  const FileText old = ReadFileText(target);
  if (old.status == FileText::Status::Refused) Fail(fileName_, old.problem);
  const bool exists = old.status == FileText::Status::Ok;
  if (!exists && !folderWritable) Fail(fileName_, "its folder is read-only");
  if (exists && ((old.info.st_mode & kWriteBits) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    Fail(fileName_, "the file is read-only");
  }

  const std::string text = NewText(fileName_, old.text, section, values);
  if (text.size() > MaxFileSize) Fail(fileName_, "it would be larger than 64 MiB");
  if (folderWritable) RemoveStaleTemporaryFiles(folder, base);

  // Where a new file cannot take the old one's place, the old one is rewritten: in a folder
  // this user may not write, for a file with other names (hard links) that would keep the old
  // text, and for a file mounted over its name (a bind mount), which a rename cannot replace.
  if (exists &&
      (!folderWritable || old.info.st_nlink > 1 || old.info.st_dev != folderInfo.st_dev)) {
    RewriteInPlace(fileName_, target, text);
    return;
  }

  const mode_t mode = exists ? (old.info.st_mode & 07777) : (0666 & ~CurrentUmask());
  TemporaryFile temp(folder + "/." + base + ".XXXXXX");
  if (!temp.created()) Fail(fileName_, std::strerror(errno));
  if (!WriteAll(temp.fd(), text)) Fail(fileName_, std::strerror(errno));
  if (exists && ::fchown(temp.fd(), old.info.st_uid, old.info.st_gid) != 0) {
    // Only root may give a file away; the new file then belongs to this user. Its group can
    // still be the old one when this user is a member of that group.
    [[maybe_unused]] const int kept = ::fchown(temp.fd(), static_cast<uid_t>(-1), old.info.st_gid);
  }
  if (::fchmod(temp.fd(), mode) != 0) Fail(fileName_, std::strerror(errno));
  if (::fsync(temp.fd()) != 0) Fail(fileName_, std::strerror(errno));
  if (const int err = temp.Close(); err != 0) Fail(fileName_, std::strerror(err));
  if (const int err = temp.RenameTo(target); err != 0) {
    // A mount point that the checks above did not tell (one from the same file system: EBUSY),
    // or a folder whose sticky bit keeps this user from replacing another's file (EPERM).
    const bool renameImpossible = err == EBUSY || err == EXDEV || err == EPERM || err == EACCES;
    if (!exists || !renameImpossible) Fail(fileName_, std::strerror(err));
    RewriteInPlace(fileName_, target, text);
    return;
  }
  SyncFolder(folder);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace platform
