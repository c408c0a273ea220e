#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace platform {

// A shared library opened when first needed, rather than linked, and its functions looked up by
// name. The library stays loaded to the end of the process.
class RuntimeLibrary {
 public:
  explicit RuntimeLibrary(const char* soname)
      : name_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ = why != nullptr ? why : name_ + " cannot be loaded";
    }
  }

  // Sets `function` to the library's function `symbol`; the first one missing is the error.
  template <class Function>
  void Bind(Function& function, const char* symbol) {
    if (handle_ == nullptr) return;
    function = reinterpret_cast<std::remove_reference_t<Function>>(::dlsym(handle_, symbol));
    if (function == nullptr && error_.empty()) error_ = name_ + " lacks " + symbol;
  }

  bool Opened() const { return handle_ != nullptr; }
  // Empty once the library is open and every function bound was found.
  const std::string& Error() const { return error_; }

 private:
  std::string name_;
  void* handle_;
  std::string error_;
};

// The one `Api` (a struct of a RuntimeLibrary's functions) of the process: made by whichever
// thread asks first, kept to the very end of the process.
template <class Api>
const Api& LoadedOnce() {
  static const Api* const api = new Api;
  return *api;
}

}  // namespace platform
