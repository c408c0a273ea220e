#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The environment variables a language is chosen by; empty when unset.
struct LocaleEnvironment {
  std::string language;    // LANGUAGE: a list of languages, "de:ru"
  std::string lcAll;       // LC_ALL
  std::string lcMessages;  // LC_MESSAGES
  std::string lang;        // LANG

  static LocaleEnvironment FromProcess();
};

// The languages the user asks for, best first, as gettext programs take them: the list in
// LANGUAGE, else the locale of messages (the first of LC_ALL, LC_MESSAGES, LANG that is set).
// Each entry is given with its country, then without it ("pt_BR.UTF-8" gives "pt_BR", "pt").
// The C and POSIX locales ask for the program's own texts: then LANGUAGE is not read, and the
// list is empty. An entry for English ("en", "en_GB") gives "en".
std::vector<std::string> RequestedLanguages(const LocaleEnvironment& env);

// The first of the requested languages that `available` says there is a translation for, or
// empty for the program's own (English) texts: when none is, or English comes first.
std::string ChooseLanguage(const std::vector<std::string>& requested,
                           const std::function<bool(const std::string&)>& available);

}  // namespace platform
