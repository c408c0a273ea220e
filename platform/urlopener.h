#pragma once

#include <string>

namespace platform {

// Asks the desktop to open an address with its default action (a web page in the default
// browser). The address goes to the desktop's opener as one argument, never through a shell.
// An empty address, or one that is not an absolute URL, opens nothing. Failures are not
// reported.
void OpenAddress(const std::string& address);

}  // namespace platform
