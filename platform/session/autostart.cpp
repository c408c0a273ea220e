/*
 * Locates, reads and writes desktop entry files for autostart. Text helpers escape values on the
 * way out and undo that on the way in, while the file functions replace or remove whole files.
 * Reading reports failure as an empty optional; writing and removing throw FileError, whose error
 * number 0 stands for a folder that is read-only by its mode.
 */
#include "platform/session/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files/folders.h"

namespace platform {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool Absolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can be passed to
// stat() as it is.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// `err`: the system's error number, or 0 for a folder that is read-only by its mode.
[[noreturn]] void Fail(bool writing, const std::string& path, int err) {
  throw FileError(writing, path, err);
}

// The folder of `path` may be written: it is there and its mode allows it (access() alone would
// let root write into a folder made read-only).
void CheckFolderWritable(bool writing, const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) Fail(writing, path, errno);
  if (!S_ISDIR(info.st_mode)) Fail(writing, path, ENOTDIR);
  if ((info.st_mode & kWriteBits) == 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
    Fail(writing, path, 0);
}

}  // namespace

FileError::FileError(bool writing, const std::string& path, int error)
    : Error(std::string(writing ? "cannot write " : "cannot remove ") + path + ": " +
            (error == 0 ? "its folder is read-only" : std::strerror(error))),
      writing_(writing),
      path_(path),
      error_(error) {}

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A lone backslash at the very end has nothing to escape and is kept.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:  // "\\", and an escape the rules do not know, kept as its character
        out += value[i];
        break;
    }
  }
  return out;
}

}  // namespace

std::string AutostartFolder(const std::string& configHome, const std::string& home) {
  // A relative configHome is ignored like an empty one: with home "/home/u" the result is
  // "/home/u/.config/autostart/".
  const std::string config =
      Absolute(configHome) ? WithSlash(configHome) : WithSlash(home) + ".config/";
  return config + "autostart/";
}

std::string DesktopString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char c = text[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a leading space needs the escape, since blanks after "=" are trimmed on reading;
        // inner spaces stay readable.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Escapes in two layers, quoting first and string escaping second, so a backslash added by the
// quoting is itself doubled: /a$b becomes "/a\\$b" with the quotes included. A percent sign is
// doubled, and such a path is run through env: /a%b becomes /usr/bin/env "/a%%b".
std::string DesktopExecProgram(std::string_view path) {
  std::string quoted = path.find('%') == std::string_view::npos ? "\"" : "/usr/bin/env \"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return DesktopString(quoted);
}

// Returns the first match inside the [Desktop Entry] group; the same key in another group is
// passed over. Keys are compared whole, so "Name[de]" does not answer for "Name". A key with
// nothing after "=" yields an empty string, not nullopt.
std::optional<std::string> DesktopEntryValue(std::string_view text, std::string_view key) {
  bool inGroup = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inGroup || eq == std::string_view::npos || Trimmed(line.substr(0, eq)) != key) continue;
    return Unescaped(Trimmed(line.substr(eq + 1)));
  }
  return std::nullopt;
}

// An absent key compares unequal to either string, so an entry with neither key counts as enabled.
// The comparison is exact: "True" does not hide an entry.
bool AutostartEnabled(std::string_view text) {
  return DesktopEntryValue(text, "Hidden") != "true" &&
         DesktopEntryValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat check then turns
  // down whatever is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[4096];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// Writes a temporary file beside the target and renames it over the old one, so a reader sees
// either the old text or the new, never half of it. A failure leaves the old file in place.
void WriteTextFile(const std::string& path, const std::string& text) {
  constexpr bool what = true;
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) {
    // Saved first, because the stat() below may overwrite errno.
    const int err = errno;
    struct stat info {};
    const bool file = ::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    Fail(what, path, file ? ENOTDIR : err);
  }
  CheckFolderWritable(what, path);
  // The same folder means the same file system, which rename() requires. For "/d/x.desktop" the
  // pattern is "/d/.x.desktop.XXXXXX"; without a slash, npos + 1 wraps to 0 and the whole path is
  // the name.
  const std::string pattern = folder + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Fail(what, path, errno);
  const std::string temp(name.data());
  int err = 0;
  for (std::size_t done = 0; err == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is counted as EIO; otherwise the loop would
    // never end.
    if (n <= 0) err = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // mkostemp creates the file readable by its owner alone.
  if (err == 0 && ::fchmod(fd, 0644) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // empty file.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // Closes on failure too, but keeps the earlier error, which tells the real cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    Fail(what, path, err);
  }
}

void RemoveFile(const std::string& path) {
  struct stat info {};
  // lstat() looks at a link itself, so a dangling symbolic link still counts as present and is
  // removed.
  if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
  CheckFolderWritable(false, path);
  // A file that vanished since the lstat() is as good as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail(false, path, errno);
}

}  // namespace platform
