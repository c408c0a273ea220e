#pragma once

#include <string>

namespace platform {

// Creates `path` and every missing folder above it, new ones readable by this user only (the
// settings folder of the freedesktop.org rules). True when `path` is a folder afterwards.
bool MakeFolders(const std::string& path);

// The real path of an existing folder, with a trailing '/'; empty when it cannot be had.
std::string RealFolder(const std::string& path);

}  // namespace platform
