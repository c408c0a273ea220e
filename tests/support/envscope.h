#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// Sets an environment variable for the length of a scope and then gives it back the value it
// had (or unsets it when it had none), however the scope is left.
class EnvScope {
 public:
  EnvScope(const char* name, const QByteArray& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, value);
  }
  ~EnvScope() { Restore(); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

  // Gives the old value back now.
  void Restore() {
    if (name_ == nullptr) return;
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
    name_ = nullptr;
  }

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};
