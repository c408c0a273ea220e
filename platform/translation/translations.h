#pragma once

#include <QString>

#include "platform/translation/languages.h"

namespace platform {

// The program's translation and Qt's own, for the language the environment asks for.
class Translations {
 public:
  // Chooses the language (ChooseLanguage over `env`) among the translations `folder` holds
  // (files `<name>_<language>.qm`, as in the program's resources) and loads it, with Qt's own
  // for the same language (qtbase_<language>.qm) from Qt's translations folder when it is
  // there. Without a translation nothing is loaded: the program's own texts stay.
  static void Load(const QString& folder, const QString& name, const LocaleEnvironment& env);
  // The language loaded ("de", "pt_BR"), or empty.
  static QString Language();
  // Hands what Load loaded to the application, once it exists: tr() and Qt's own dialogs
  // then use it too.
  static void Install();
  // Drops what Load loaded (tests load one language after another).
  static void Unload();
};

// `source` in the language loaded, or as it is: what tr() gives in the application, also
// before the application exists (the command line's answers). `context` and `disambiguation`
// are those of the text's entry in the translation.
QString Translate(const char* context, const char* source, const char* disambiguation = nullptr);
// The translation of `source` in the language loaded, or a null string when it has none.
QString Translation(const char* context, const char* source, const char* disambiguation = nullptr);
// The same as UTF-8, for text printed or kept in std::string.
std::string TranslateUtf8(const char* context, const char* source,
                          const char* disambiguation = nullptr);

}  // namespace platform
