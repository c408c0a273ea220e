#pragma once

#include <string>

namespace platform {

// True only for an existing regular file (a symbolic link to one counts); false for a folder,
// a device, a socket or nothing.
bool FileExists(const std::string& path);

// Real path of the running executable, or empty when the system cannot tell.
std::string ExecutablePath();

}  // namespace platform
