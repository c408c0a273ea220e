/*
 * Checks the ini text functions Lookup and Replace, which work on raw bytes rather than decoded
 * text. Tables of rows pin down how a line is parsed and which bytes an edit may touch. A round
 * trip then ties the two together: what Replace writes, Lookup must return unchanged, while other
 * keys read as they did before. QByteArray carries the data on the test side because it can hold
 * NUL bytes, and small helpers convert at the border to string_view and from std::string. The fuzz
 * target is compiled into this program, so saved inputs run through its checks as well.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/files/initext.h"

namespace ini = platform::ini;

namespace {

// Literal bytes, NUL included.
template <std::size_t N>
QByteArray Bytes(const char (&s)[N]) {
  // N counts the terminating NUL that the language appends to a literal, so one is taken off,
  // while NULs written inside the literal stay. A plain const char* would be cut at the first NUL:
  // Bytes("k\0") holds two bytes, QByteArray("k\0") holds one.
  return QByteArray(s, N - 1);
}

std::string_view View(const QByteArray& b) {
  // The view borrows the bytes of b, so b must outlive it. A temporary made in a call's argument
  // list lives until the full expression ends, which covers the calls in these tests.
  return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
}

QByteArray FromStd(const std::string& s) {
  // The size is passed explicitly so that NUL bytes in the result reach the comparison instead of
  // ending the text early.
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray Replaced(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                    const QByteArray& value) {
  return FromStd(ini::Replace(View(text), View(section), View(key), View(value)));
}

// A settings file as people leave them: byte-order mark, CR LF, comments, sections this
// program does not know, odd spacing, a NUL byte and no line end at the end.
const QByteArray kFixture = Bytes(
    "\xEF\xBB\xBF; Ombrivo settings\r\n"
    "\r\n"
    "[Server]\r\n"
    "  Host =  example.org \r\n"
    "Port=8080\r\n"
    "\r\n"
    "[Plugins]\r\n"
    "weird line\r\n"
    "\0binary=\0\r\n"
    "\r\n"
    "[Options]\r\n"
    "Timeout = 1000   \r\n"
    ";Sound=0\r\n"
    "Transparent=0\r\n"
    "\r\n"
    "\r\n"
    "[Trailer]\r\n"
    "x=1");

}  // namespace

// Qt Test runs a slot named X_data before X, then calls X once per row of the table. Values are
// bound to columns by position and type, so the << order has to follow the addColumn calls, and
// QFETCH has to use the column's name and type.
class TestIniText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lookup_data();
  void lookup();
  void replace_data();
  void replace();
  void replaceKeepsEveryOtherByte();
  void newTextOfTheFourOptions();
  void rejectsWhatCannotBeOneLine_data();
  void rejectsWhatCannotBeOneLine();
  void roundTrip_data();
  void roundTrip();
  void fuzzRegressions();
};

void TestIniText::lookup_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<bool>("found");
  QTest::addColumn<QByteArray>("value");
  const auto row = [](const char* name, QByteArray text, QByteArray section, QByteArray key,
                      std::optional<QByteArray> value) {
    // An absent key is stored as found = false with an empty value. The separate column keeps it
    // apart from a key that is present but empty, as in "k=".
    QTest::newRow(name) << text << section << key << value.has_value() << value.value_or("");
  };
  const std::nullopt_t none = std::nullopt;

  row("letter case of names", "[OpTiOnS]\nSoUnD=1\n", "options", "SOUND", "1");
  // The second bytes, 0x84 and 0xA4, differ by 0x20, just as ASCII upper and lower case do.
  // Folding must stop at ASCII, so these two names stay different.
  row("letter case is ASCII only", "[\xC3\x84]\nk=1\n", "\xC3\xA4", "k", none);
  row("blanks around names, = and value", " \t[ \tOptions\t ] \n \t Sound \t= \t 1 \t\n", "Options",
      "Sound", "1");
  row("caller's names trimmed", "[A]\nk=1\n", " A ", "k\t", "1");
  row("blanks inside kept", "[My Section]\nk=a  b\n", "my section", "k", "a  b");
  row("double quotes removed", "[A]\nk=\"  x  \"\n", "A", "k", "  x  ");
  row("single quotes removed", "[A]\nk='x'\n", "A", "k", "x");
  row("quotes inside blanks removed", "[A]\nk=  \"x\"  \n", "A", "k", "x");
  // One outer pair goes and the inner pair stays. Replace relies on this when it wraps a value
  // that already has quotes of its own.
  row("one layer of quotes removed", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\"");
  row("empty quotes", "[A]\nk=\"\"\n", "A", "k", "");
  row("mismatched quotes kept", "[A]\nk=\"x'\n", "A", "k", "\"x'");
  row("lone quote kept", "[A]\nk=\"\n", "A", "k", "\"");
  row("empty value is found", "[A]\nk=\nj=2\n", "A", "k", "");
  row("value with =", "[A]\nk=a=b\n", "A", "k", "a=b");
  row("semicolon in value kept", "[A]\nk=1 ; note\n", "A", "k", "1 ; note");
  row("comment skipped", "[A]\n;k=1\nk=2\n", "A", "k", "2");
  row("indented comment", "[A]\n \t; k=1\n", "A", "k", none);
  row("line without = ignored", "[A]\njunk line\nk=1\n", "A", "k", "1");
  row("first key wins", "[A]\nk=1\nK=2\n", "A", "k", "1");
  // Once the first [A] has been searched, a later section of the same name is not consulted, even
  // though it holds the key.
  row("first section only", "[A]\nx=1\n[B]\n[a]\nk=2\n", "A", "k", none);
  row("key of the next section", "[A]\n[B]\nk=1\n", "A", "k", none);
  row("keys before any section", "k=1\n[A]\nj=2\n", "A", "k", none);
  row("CR LF", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", "1");
  row("lone CR", "[A]\rk=1\rj=2", "A", "k", "1");
  // CR LF counts as one line end and a lone CR as another, so the blank lines in between neither
  // end the section nor hide k.
  row("mixed line ends", "[A]\nx=0\r\n\r\rk=1\rj=2\n", "A", "k", "1");
  row("no line end at the end", "[A]\nk=1", "A", "k", "1");
  row("byte-order mark skipped", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1");
  // Away from the start, the three mark bytes are ordinary content. The line then begins with
  // something other than [, so it opens no section and k belongs to none.
  row("byte-order mark only at the start", "\n\xEF\xBB\xBF[A]\nk=1\n", "A", "k", none);
  // A NUL is neither a blank nor a line end. The first line therefore is no header, the value runs
  // on past its NUL to the line feed, and the last line does not open a section B.
  row("NUL bytes", Bytes("\0[A]\n\0\0\n[A]\nk=1\0x\n\0[B]\n"), "A", "k", Bytes("1\0x"));
  row("section without ]", "[A\nk=1\n", "A", "k", "1");
  row("text after ]", "[A] old ]\nk=1\n", "A", "k", "1");
  row("missing section", "[A]\nk=1\n", "B", "k", none);
  row("missing key", "[A]\nk=1\n", "A", "j", none);
  row("empty text", "", "A", "k", none);
  // Without this rule the line "=1" would answer a lookup of the empty name with "1".
  row("empty key never matches", "[A]\n=1\n", "A", "", none);
}

void TestIniText::lookup() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, section);
  QFETCH(QByteArray, key);
  QFETCH(bool, found);
  QFETCH(QByteArray, value);
  const std::optional<std::string> got = ini::Lookup(View(text), View(section), View(key));
  // A failed QCOMPARE returns from the test function, so the value below is compared only when
  // presence is already as expected.
  QCOMPARE(got.has_value(), found);
  if (got) QCOMPARE(FromStd(*got), value);
}

void TestIniText::replace_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<QByteArray>("expected");
  const auto row = [](const char* name, QByteArray text, QByteArray section, QByteArray key,
                      QByteArray value, QByteArray expected) {
    QTest::newRow(name) << text << section << key << value << expected;
  };

  // In place: the whole line becomes Key=Value in the caller's spelling, its line end stays.
  row("in place, CR LF kept", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", "9", "[A]\r\nk=9\r\nj=2\r\n");
  row("in place, odd spacing", "[a]\n  KEY \t=  old  \nx=1\n", "A", "Key", "new",
      "[a]\nKey=new\nx=1\n");
  // An edited last line stays without a line end, unlike an added one, which gets its own.
  row("in place, last line", "[A]\nk=1", "A", "k", "2", "[A]\nk=2");
  // Lookup reads the first duplicate, so changing that one is enough for the new value to be seen;
  // the second line is left as it was.
  row("in place, first duplicate", "[A]\nk=1\nk=2\n", "A", "k", "v", "[A]\nk=v\nk=2\n");
  row("in place, empty value", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n");

  // A new key goes right after the last non-blank line of the first section of the name.
  row("added, blank lines stay", "[A]\nx=1\n\n\n[B]\ny=2\n", "A", "k", "v",
      "[A]\nx=1\nk=v\n\n\n[B]\ny=2\n");
  row("added after a comment", "[A]\nx=1\n; note\n\n[B]\n", "A", "k", "v",
      "[A]\nx=1\n; note\nk=v\n\n[B]\n");
  // The old last line has no line end, so one has to be put in before the new key; otherwise the
  // result would be "x=1k=v".
  row("added to the last line", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n");
  row("added below a lone header", "[A]", "A", "k", "v", "[A]\nk=v\n");
  // The final line of two spaces counts as blank. The key goes above it, and the text still ends
  // in those spaces without a line end.
  row("added before trailing blanks", "[A]\nx=1\n  ", "A", "k", "v", "[A]\nx=1\nk=v\n  ");
  row("added to the first section", "[A]\nx=1\n[B]\n[a]\nk=1\n", "A", "k", "v",
      "[A]\nx=1\nk=v\n[B]\n[a]\nk=1\n");
  row("comment is not the key", "[A]\n;k=1\n", "A", "k", "v", "[A]\n;k=1\nk=v\n");
  row("section matched in any case", "[OPTIONS]\nsound=0\n", "Options", "Sound", "1",
      "[OPTIONS]\nSound=1\n");

  // A new section goes at the end.
  row("empty text", "", "Options", "Timeout", "3000", "[Options]\nTimeout=3000\n");
  row("appended after a line end", "[B]\ny=2\n", "A", "k", "v", "[B]\ny=2\n[A]\nk=v\n");
  row("appended to the last line", "[B]\ny=2", "A", "k", "v", "[B]\ny=2\n[A]\nk=v\n");
  // A key above the first header belongs to no section, so it is not edited; a new section is
  // appended instead.
  row("keys before any section", "k=1\n", "A", "k", "v", "k=1\n[A]\nk=v\n");
  row("names trimmed", "", " A\t", " k ", "v", "[A]\nk=v\n");

  // New lines take the style of the first line end.
  row("CR LF style", "[B]\r\ny=2\r\n", "A", "k", "v", "[B]\r\ny=2\r\n[A]\r\nk=v\r\n");
  row("lone CR style", "[B]\ry=2", "A", "k", "v", "[B]\ry=2\r[A]\rk=v\r");
  // The two styles are mixed on purpose: existing lines keep their LF, while the added line takes
  // CR LF from the comment line at the top.
  row("first line end decides", "; c\r\n[A]\nx=1\n", "A", "k", "v", "; c\r\n[A]\nx=1\nk=v\r\n");
  row("byte-order mark and NUL kept", Bytes("\xEF\xBB\xBF[A]\nk=1\n\0junk\n"), "A", "k", "2",
      Bytes("\xEF\xBB\xBF[A]\nk=2\n\0junk\n"));

  // Values that would not read back as given are quoted.
  row("leading blank quoted", "[A]\n", "A", "k", " v", "[A]\nk=\" v\"\n");
  row("trailing tab quoted", "[A]\n", "A", "k", "v\t", "[A]\nk=\"v\t\"\n");
  // Written bare, "q" would lose its quotes on reading. With one more pair around it, Lookup
  // strips the outer layer and gives back the three characters.
  row("double-quoted value quoted", "[A]\n", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n");
  row("single-quoted value quoted", "[A]\n", "A", "k", "'q'", "[A]\nk=\"'q'\"\n");
  // A quote at one end only is not a pair, so Lookup removes nothing and wrapping is not needed.
  // The same holds for the single character in the next row.
  row("half quoted as it is", "[A]\n", "A", "k", "\"q", "[A]\nk=\"q\n");
  row("lone quote as it is", "[A]\n", "A", "k", "'", "[A]\nk='\n");
  row("inner quotes as they are", "[A]\n", "A", "k", "a \"b\" c", "[A]\nk=a \"b\" c\n");
}

void TestIniText::replace() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, section);
  QFETCH(QByteArray, key);
  QFETCH(QByteArray, value);
  QFETCH(QByteArray, expected);
  QCOMPARE(Replaced(text, section, key, value), expected);
}

void TestIniText::replaceKeepsEveryOtherByte() {
  QByteArray text = kFixture;
  // Four edits in a row, each on the result of the one before, cover replacing, adding to a
  // section and appending a section. The spaces around Host, the junk lines and the NULs must come
  // through all of them.
  text = Replaced(text, "Options", "Timeout", "3000");
  // ";Sound=0" is a comment and not the key, so a new line is added below Transparent, the last
  // non-blank line of [Options]. The lower-case name finds the section without changing its
  // header.
  text = Replaced(text, "options", "Sound", "1");
  text = Replaced(text, "Server", "Port", "9090");
  // The fixture ends in "x=1" with no line end, so the new section first completes that line with
  // CR LF, the style of the text's first line end.
  text = Replaced(text, "New", "Key", "v");
  QCOMPARE(text, Bytes("\xEF\xBB\xBF; Ombrivo settings\r\n"
                       "\r\n"
                       "[Server]\r\n"
                       "  Host =  example.org \r\n"
                       "Port=9090\r\n"
                       "\r\n"
                       "[Plugins]\r\n"
                       "weird line\r\n"
                       "\0binary=\0\r\n"
                       "\r\n"
                       "[Options]\r\n"
                       "Timeout=3000\r\n"
                       ";Sound=0\r\n"
                       "Transparent=0\r\n"
                       "Sound=1\r\n"
                       "\r\n"
                       "\r\n"
                       "[Trailer]\r\n"
                       "x=1\r\n"
                       "[New]\r\n"
                       "Key=v\r\n"));
}

void TestIniText::newTextOfTheFourOptions() {
  std::string text;
  // The first call creates the section from nothing; the next three add below its last line, so
  // the keys end up in call order. With no line end to copy, LF is used.
  text = ini::Replace(text, "Options", "Timeout", "3000");
  text = ini::Replace(text, "Options", "Refresh", "30");
  text = ini::Replace(text, "Options", "Transparent", "1");
  text = ini::Replace(text, "Options", "Sound", "1");
  QCOMPARE(FromStd(text),
           QByteArray("[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\n"));
}

void TestIniText::rejectsWhatCannotBeOneLine_data() {
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QByteArray>("value");
  // Each row spoils one argument and keeps the other two valid, so an exception can be put down to
  // that argument.
  const auto row = [](const char* name, QByteArray section, QByteArray key, QByteArray value) {
    QTest::newRow(name) << section << key << value;
  };
  row("key with =", "A", "a=b", "v");
  // Written out, this key would start its line with [ and be read back as a section header.
  row("key starting with [", "A", "[k", "v");
  // The check has to look past leading blanks: names are trimmed before writing, and ";k=v" would
  // then be a comment.
  row("key starting with ; after blanks", "A", " ;k", "v");
  row("empty key", "A", "", "v");
  row("blank key", "A", " \t", "v");
  row("key with LF", "A", "k\nx", "v");
  row("key with CR", "A", "k\r", "v");
  row("key with NUL", "A", Bytes("k\0"), "v");
  row("section with ]", "A]B", "k", "v");
  row("empty section", "", "k", "v");
  row("blank section", "  ", "k", "v");
  row("section with LF", "A\n", "k", "v");
  row("section with NUL", Bytes("A\0"), "k", "v");
  // If it were let through, the rest of the value would become a line of its own and open a
  // section [B].
  row("value with LF", "A", "k", "1\n[B]");
  row("value with CR", "A", "k", "1\r");
  row("value with NUL", "A", "k", Bytes("1\0"));
}

void TestIniText::rejectsWhatCannotBeOneLine() {
  QFETCH(QByteArray, section);
  QFETCH(QByteArray, key);
  QFETCH(QByteArray, value);
  // The text already has section A with key k, so rows with a bad value take the path that edits a
  // line in place. The macro checks the exception's type, not its message.
  QVERIFY_THROWS_EXCEPTION(platform::Error, Replaced("[A]\nk=1\n", section, key, value));
}

void TestIniText::roundTrip_data() {
  QTest::addColumn<QByteArray>("value");
  const QList<QByteArray> values = {"",
                                    "plain",
                                    " lead",
                                    "trail ",
                                    "\tboth\t",
                                    "   ",
                                    "\"q\"",
                                    "'q'",
                                    "\"",
                                    "'",
                                    "\"\"",
                                    "''",
                                    "\"'",
                                    "\" x \"",
                                    "a=b",
                                    "=",
                                    ";x",
                                    "[x]",
                                    "a\tb",
                                    "\"half",
                                    "'\"mixed\"'",
                                    "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
                                    "\xFF\xFE\x80 binary",
                                    QByteArray(3000, 'z')};
  for (const QByteArray& value : values) {
    // A row name must be a C string, and these values hold blanks, quotes and non-ASCII bytes.
    // Percent-encoding makes them printable, and the cut to 12 bytes keeps the 3000-byte value
    // from flooding the log.
    QTest::newRow(value.left(12).toPercentEncoding().constData()) << value;
  }
}

void TestIniText::roundTrip() {
  QFETCH(QByteArray, value);
  // Texts where the key is new, present, duplicated, or in a second section of the name.
  const QList<QByteArray> texts = {"", kFixture, "[Options]\r\nTimeout=1\r\nTimeout=2\r\n",
                                   "[x]\rTimeout=5\r[Options]",
                                   "[Options]\nSound=0\n[options]\nTimeout=4\n"};
  const std::vector<std::pair<QByteArray, QByteArray>> others = {{"Options", "Sound"},
                                                                 {"Server", "Host"},
                                                                 {"Server", "Port"},
                                                                 {"Trailer", "x"},
                                                                 {"x", "Timeout"}};
  for (const QByteArray& text : texts) {
    const QByteArray out = Replaced(text, "Options", "Timeout", value);
    // Reading with lower-case names checks at the same time that the written spelling does not
    // matter.
    const std::optional<std::string> got = ini::Lookup(View(out), "options", "timeout");
    QVERIFY2(got.has_value(), text.constData());
    QCOMPARE(FromStd(*got), value);
    // Most of these pairs are missing from some texts. Optionals are compared, so a key that was
    // absent must still be absent after the edit, and a present one must keep its value.
    for (const auto& [section, key] : others) {
      QCOMPARE(ini::Lookup(View(out), View(section), View(key)),
               ini::Lookup(View(text), View(section), View(key)));
    }
  }
}

#ifndef OMBRIVO_FUZZ_REGRESSIONS
// A definition given by the build takes precedence. It has to be a string literal, since
// QStringLiteral below works on literals alone.
#define OMBRIVO_FUZZ_REGRESSIONS ""
#endif

// The fuzz target's own checks (they abort on a broken invariant), run on every input it once
// failed on.
#include "fuzz/ini_fuzz.cpp"

void TestIniText::fuzzRegressions() {
  const QDir folder(QStringLiteral(OMBRIVO_FUZZ_REGRESSIONS));
  // Hidden is included so that files whose names start with a dot are run too. The list holds bare
  // names, hence filePath below.
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
  // With no inputs the test is reported as skipped, so an empty folder does not look like a pass.
  if (names.isEmpty()) QSKIP("no inputs in tests/fuzz/regressions");
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
    const QByteArray input = file.readAll();
    // Logged before the call because a broken invariant aborts the whole process; the last name
    // printed is then the input that did it.
    qInfo("%s: %lld bytes", qPrintable(name), static_cast<long long>(input.size()));
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                           static_cast<std::size_t>(input.size()));
  }
}

// No application object is created, as nothing here needs an event loop. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestIniText)
#include "test_initext.moc"
