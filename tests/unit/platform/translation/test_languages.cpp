// The language asked for, as gettext programs read it from the environment, and the first of
// those that has a translation.

#include <QTest>

#include <set>
#include <string>

#include "platform/translation/languages.h"

using platform::LocaleEnvironment;

// Each row of the data table gives one environment and two expected results. The test turns the
// environment into an ordered list of languages, compares that list, then passes the same list on
// to the choice, which looks names up in a fixed set. The macro lets the struct travel through a
// QTest column and QFETCH.
Q_DECLARE_METATYPE(LocaleEnvironment)

class LanguagesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void chosen_data() {
    QTest::addColumn<LocaleEnvironment>("env");  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    QTest::addColumn<QString>("requested");      // RequestedLanguages, joined by ':'
    QTest::addColumn<QString>("chosen");         // among cs de es fr it pl pt_BR ru tr uk
    QTest::newRow("nothing set") << LocaleEnvironment{} << ""
                                 << "";
    QTest::newRow("LANG") << LocaleEnvironment{"", "", "", "ru_RU.UTF-8"} << "ru_RU:ru"
                          << "ru";
    QTest::newRow("LANGUAGE's list first")
        << LocaleEnvironment{"de:ru", "", "", "ru_RU.UTF-8"} << "de:ru"
        << "de";
    // "xx", "nl_NL" and the added "nl" are not in the set, so the fourth name wins. LANG's "ru" is
    // not appended, although it has a translation.
    QTest::newRow("LANGUAGE: the first with a translation")
        << LocaleEnvironment{"xx:nl_NL:uk", "", "", "ru_RU.UTF-8"} << "xx:nl_NL:nl:uk"
        << "uk";
    QTest::newRow("LANGUAGE: empty entries")
        << LocaleEnvironment{"::fr:", "", "", "de_DE.UTF-8"} << "fr"
        << "fr";
    QTest::newRow("LC_ALL=C over LANG") << LocaleEnvironment{"", "C", "", "ru_RU.UTF-8"} << ""
                                        << "";
    QTest::newRow("C ignores LANGUAGE") << LocaleEnvironment{"de", "C", "", ""} << ""
                                        << "";
    QTest::newRow("POSIX ignores LANGUAGE") << LocaleEnvironment{"de", "", "", "POSIX"} << ""
                                            << "";
    // Unlike plain C or POSIX, this locale leaves LANGUAGE in force, but it adds no language of
    // its own, as the next row shows.
    QTest::newRow("C.UTF-8 reads LANGUAGE") << LocaleEnvironment{"de", "", "", "C.UTF-8"} << "de"
                                            << "de";
    QTest::newRow("C.UTF-8 alone") << LocaleEnvironment{"", "", "", "C.UTF-8"} << ""
                                   << "";
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << LocaleEnvironment{"", "tr_TR.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"} << "tr_TR:tr"
        << "tr";
    QTest::newRow("LC_MESSAGES over LANG")
        << LocaleEnvironment{"", "", "fr_FR.UTF-8", "de_DE.UTF-8"} << "fr_FR:fr"
        << "fr";
    QTest::newRow("no translation") << LocaleEnvironment{"", "", "", "xx_XX.UTF-8"} << "xx_XX:xx"
                                    << "";
    QTest::newRow("Brazilian Portuguese")
        << LocaleEnvironment{"", "", "", "pt_BR.UTF-8"} << "pt_BR:pt"
        << "pt_BR";
    // The country is dropped but never swapped: "pt" does not match "pt_BR".
    QTest::newRow("Portuguese of Portugal: none")
        << LocaleEnvironment{"", "", "", "pt_PT.UTF-8"} << "pt_PT:pt"
        << "";
    QTest::newRow("another country: the language")
        << LocaleEnvironment{"", "", "", "de_AT.ISO-8859-1"} << "de_AT:de"
        << "de";
    // The codeset goes, and names with the modifier come before those without it.
    QTest::newRow("modifier") << LocaleEnvironment{"", "", "", "uk_UA.UTF-8@euro"}
                              << "uk_UA@euro:uk@euro:uk_UA:uk"
                              << "uk";
    // "en_GB" is asked for as plain "en". It is not in the set, yet it ends the search before
    // "de": the empty result means untranslated text.
    QTest::newRow("English first")
        << LocaleEnvironment{"en_GB:de", "", "", "de_DE.UTF-8"} << "en:de"
        << "";
  }
  void chosen() {
    QFETCH(LocaleEnvironment, env);
    QFETCH(QString, requested);
    QFETCH(QString, chosen);
    const std::vector<std::string> asked = platform::RequestedLanguages(env);
    QStringList joined;
    for (const std::string& l : asked) joined << QString::fromStdString(l);
    // A mismatch returns here, so the choice is only checked for a correct list.
    QCOMPARE(joined.join(':'), requested);
    // Keep in step with the "chosen" column: adding "pt", say, would change the row for Portugal.
    const std::set<std::string> shipped = {"cs", "de",    "es", "fr", "it",
                                           "pl", "pt_BR", "ru", "tr", "uk"};
    const std::string got =
        platform::ChooseLanguage(asked, [&](const std::string& l) { return shipped.count(l) > 0; });
    QCOMPARE(QString::fromStdString(got), chosen);
  }

};

QTEST_APPLESS_MAIN(LanguagesTest)
#include "test_languages.moc"
