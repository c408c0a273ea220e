#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every failure the platform layer reports is one of these; its message is the text shown to
// the user by the standard error box.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform
