#pragma once

#include <optional>
#include <string>

// Folder of `executable` with its trailing separator ("/opt/ombrivo/ombrivo" gives
// "/opt/ombrivo/"); empty when the path has no separator.
std::string AppPathOf(const std::string& executable);

// Tests may point the settings folder of this build's layout (app/settingsfolder.h) elsewhere,
// for FindPlaces (empty: the real one again).
void SetAppPathForTesting(std::string path);
std::optional<std::string> AppPathForTesting();
