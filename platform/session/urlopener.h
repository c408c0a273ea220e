#pragma once

#include <optional>
#include <string>

namespace platform {

// The text the desktop's opener is given for `address`: the address as it is, with each blank
// written as "%20" (the opener would take it for the end of the address); nothing for an
// empty address, one without a scheme ("www.example.com"), or one that begins with "-" (the
// opener would read it as an option).
std::optional<std::string> OpenerArgument(const std::string& address);

// Asks the desktop to open an address with its default action (a web page in the default
// browser): xdg-open gets OpenerArgument(address) as its one argument, never through a shell.
// The opener runs in a session of its own (started by util-linux's setsid -f) and is no child of
// this process: no thread or child is left behind. Nothing is started when there is no
// argument. Failures are not reported.
void OpenAddress(const std::string& address);

}  // namespace platform
