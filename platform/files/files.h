#pragma once

#include <string>

namespace platform {

// True only for an existing regular file (a symbolic link to one counts); false for a folder,
// a device, a socket or nothing.
bool FileExists(const std::string& path);

// Real path of the running executable, or empty when the system cannot tell.
std::string ExecutablePath();

// The path of the file `name` (a bare file name) in `folder` (with or without its trailing
// '/'), found as Windows finds it, ignoring the case of ASCII letters: the exact name when
// anything of that name is there (a dangling link included); otherwise the one regular file
// (or link to one) of the folder whose name matches ignoring case ("SERVER.INI", "Online.wav").
// When none or several match, or the folder cannot be read, the exact name as well.
std::string FindFile(const std::string& folder, const std::string& name);

}  // namespace platform
