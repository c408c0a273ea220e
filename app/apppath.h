#pragma once

#include <string>

// Folder of `executable` with its trailing separator ("/opt/ombrivo/ombrivo" gives
// "/opt/ombrivo/"); empty when the path has no separator.
std::string AppPathOf(const std::string& executable);

// AppPathOf the running executable. Tests may point it elsewhere (empty: the real one again).
std::string CurrentAppPath();
void SetAppPathForTesting(std::string path);
