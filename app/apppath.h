#pragma once

#include <optional>
#include <string>

// Folder of `executable` with its trailing separator ("/opt/ombrivo/ombrivo" gives
// "/opt/ombrivo/"); empty when the path has no separator.
std::string AppPathOf(const std::string& executable);

// The settings folder of this build's layout (app/settingsfolder.h): beside the running
// executable, or the user's config folder. Tests may point it elsewhere (empty: the real one
// again).
std::string CurrentAppPath();
void SetAppPathForTesting(std::string path);
std::optional<std::string> AppPathForTesting();
