/*
 * Keeps the one loaded translation of the process and answers text lookups from it. Loading
 * replaces what was there, picks a language by which .qm files exist, and hands the translators to
 * Qt if the application object exists; otherwise Install has to be called once it does. Lookups
 * here ask the program's translator directly, so they work before that.
 */
#include "platform/translation/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {
namespace {

struct Loaded {
  QString language;
  std::unique_ptr<QTranslator> program;
  std::unique_ptr<QTranslator> qt;  // Qt's own texts, when its translation is installed
  bool installed = false;
};

Loaded& L() {
  static Loaded loaded;
  return loaded;
}

}  // namespace

void Translations::Load(const QString& folder, const QString& name, const LocaleEnvironment& env) {
  Unload();
  const auto file = [&](const std::string& language) {
    return folder + u'/' + name + u'_' + QString::fromStdString(language) + QStringLiteral(".qm");
  };
  const std::string language =
      ChooseLanguage(RequestedLanguages(env),
                     [&](const std::string& candidate) { return QFile::exists(file(candidate)); });
  if (language.empty()) return;
  auto program = std::make_unique<QTranslator>();
  // Unload has already run, so a file that cannot be read leaves no translation and the source
  // texts are shown.
  if (!program->load(file(language))) return;
  Loaded& l = L();
  l.language = QString::fromStdString(language);
  l.program = std::move(program);
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(QStringLiteral("qtbase_") + l.language,
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    l.qt = std::move(qt);
  if (QCoreApplication::instance() != nullptr) Install();
}

QString Translations::Language() {
  return L().language;
}

void Translations::Install() {
  Loaded& l = L();
  if (l.installed || l.program == nullptr) return;
  l.installed = true;
  if (l.qt) QCoreApplication::installTranslator(l.qt.get());
  // Qt asks the translator installed last first, so the program's texts take precedence over Qt's
  // own.
  QCoreApplication::installTranslator(l.program.get());
}

void Translations::Unload() {
  Loaded& l = L();
  if (l.installed && QCoreApplication::instance() != nullptr) {
    QCoreApplication::removeTranslator(l.program.get());
    if (l.qt) QCoreApplication::removeTranslator(l.qt.get());
  }
  // Destroys the translators, after Qt has let go of them, and clears the installed flag so that
  // the next Install takes effect.
  l = Loaded{};
}

QString Translation(const char* context, const char* source, const char* disambiguation) {
  const Loaded& l = L();
  if (l.program == nullptr) return {};
  const QString text = l.program->translate(context, source, disambiguation);
  // An empty result is turned into a null string, which is what Translate tests for before it
  // falls back to the source text.
  return text.isEmpty() ? QString() : text;
}

QString Translate(const char* context, const char* source, const char* disambiguation) {
  const QString text = Translation(context, source, disambiguation);
  return text.isNull() ? QString::fromUtf8(source) : text;
}

std::string TranslateUtf8(const char* context, const char* source, const char* disambiguation) {
  return Translate(context, source, disambiguation).toStdString();
}

}  // namespace platform
