#pragma once

#include <optional>
#include <string>

namespace platform {

// What the desktop's opener is given for a link, or why it is given nothing.
struct OpenerRequest {
  // The opener's one argument: the address as it is, with each blank written as "%20" (the
  // opener would take it for the end of the address).
  std::optional<std::string> argument;
  // Why there is none: the address is empty, has no scheme ("www.example.com"), begins with
  // "-" (the opener would read it as an option), is not a web page or a mail address (only
  // http:, https: and mailto: are opened: file:, smb:, javascript: and the rest would open or
  // run something local), or is a mail address that asks for an attachment.
  std::string refusal;
};
OpenerRequest OpenerArgument(const std::string& address);

// Asks the desktop to open an address with its default action (a web page in the default
// browser): xdg-open gets OpenerArgument(address) as its one argument, never through a shell.
// The opener runs in a session of its own (started by util-linux's setsid -f) and is no child of
// this process: no thread or child is left behind. Nothing is started for an address that is
// refused; the refusal is returned (empty when the opener was started). Failures of the opener
// are not reported.
std::string OpenAddress(const std::string& address);

}  // namespace platform
