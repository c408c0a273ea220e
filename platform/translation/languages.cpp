/*
 * Works out which translation to use from the locale variables. The variables are read once into a
 * struct, so the later steps depend only on their arguments. The struct becomes a list of
 * candidate names without duplicates, and the first one the caller's check accepts is chosen.
 */
#include "platform/translation/languages.h"

#include <cstdlib>

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "ll_CC.codeset@modifier" without its codeset; then the same without its country.
void AddEntry(const std::string& entry, std::vector<std::string>& out) {
  const std::size_t at = entry.find('@');
  const std::string modifier = at == std::string::npos ? "" : entry.substr(at);
  std::string name = entry.substr(0, at);
  name = name.substr(0, name.find('.'));
  // An empty entry, as in "de::ru" or after a trailing colon, adds nothing.
  if (name.empty() || name == "C" || name == "POSIX") return;
  const std::string language = name.substr(0, name.find('_'));
  if (language == "en") {
    out.push_back(language);
    return;
  }
  // Most specific first, as gettext looks for its catalogues.
  for (const std::string& candidate : {name + modifier, language + modifier, name, language}) {
    // "sr_RS.UTF-8@latin" gives "sr_RS@latin", "sr@latin", "sr_RS", "sr". For plain "de" all four
    // candidates are equal, so one is kept; names from earlier entries keep their better place.
    bool known = false;
    for (const std::string& have : out) known = known || have == candidate;
    if (!known) out.push_back(candidate);
  }
}

}  // namespace

LocaleEnvironment LocaleEnvironment::FromProcess() {
  return {Env("LANGUAGE"), Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG")};
}

std::vector<std::string> RequestedLanguages(const LocaleEnvironment& env) {
  std::string messages = !env.lcAll.empty()        ? env.lcAll
                         : !env.lcMessages.empty() ? env.lcMessages
                                                   : env.lang;
  // The C library's own locale: LANGUAGE is not read (C.UTF-8 is another locale, and it is).
  if (messages.empty() || messages == "C" || messages == "POSIX") return {};
  std::vector<std::string> requested;
  if (env.language.empty()) {
    AddEntry(messages, requested);
    return requested;
  }
  std::size_t start = 0;
  while (start <= env.language.size()) {
    const std::size_t colon = env.language.find(':', start);
    const std::size_t end = colon == std::string::npos ? env.language.size() : colon;
    AddEntry(env.language.substr(start, end - start), requested);
    // Steps past the colon. At the last entry this makes start size() + 1, which ends the loop.
    start = end + 1;
  }
  return requested;
}

std::string ChooseLanguage(const std::vector<std::string>& requested,
                           const std::function<bool(const std::string&)>& available) {
  for (const std::string& language : requested) {
    // English needs no file, so it ends the search: with "en:de" German is not tried even when it
    // is available.
    if (language == "en") return {};
    if (available(language)) return language;
  }
  return {};
}

}  // namespace platform
