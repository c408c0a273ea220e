/*
 * Runs IntFromText over one table of texts and compares each result with a number or with the
 * fallback. Rejected input shows up only as the fallback value, so one column of expected numbers
 * covers both outcomes. The rows fix the accepted grammar: leading spaces, one optional sign, an
 * optional hex marker, then digits up to the very end.
 */
#include <QTest>

#include <climits>
#include <string_view>

#include "platform/files/intfromtext.h"

namespace {

// No row of the table reads as this number, so a wrong fallback cannot pass by accident.
constexpr int kFallback = 12345;

}  // namespace

class TestIntFromText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reads_data();
  void reads();
};

void TestIntFromText::reads_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("expected");
  // Rows that expect fb are texts the parser must refuse.
  const int fb = kFallback;
  const auto row = [](const char* name, QByteArray text, int expected) {
    QTest::newRow(name) << text << expected;
  };

  // Decimal, and every hex marker.
  row("decimal", "30", 30);
  row("0x", "0x1E", 30);
  row("0X lower digits", "0X1e", 30);
  row("dollar", "$1E", 30);
  row("x", "x1E", 30);
  row("X", "X1e", 30);
  row("zero", "0", 0);
  row("leading zero is not octal", "010", 10);
  row("many leading zeros", "000000000000000000001", 1);

  // Sign rules.
  row("minus hex", "-$10", -16);
  row("plus hex", "+x1E", 30);
  row("plus decimal", "+7", 7);
  row("minus zero", "-0", 0);
  row("sign then blank", "- 5", fb);
  row("two signs", "--5", fb);
  row("plus minus", "+-5", fb);
  row("sign after marker", "0x-1", fb);
  row("sign alone minus", "-", fb);
  row("sign alone plus", "+", fb);

  // Blanks: spaces before are skipped, nothing else.
  row("spaces before", " 45", 45);
  row("spaces before sign", "   -45", -45);
  row("space after", "45 ", fb);
  row("spaces around", " 45 ", fb);
  row("tab before", "\t45", fb);
  row("tab after", "45\t", fb);
  row("empty", "", fb);
  row("blanks only", "   ", fb);

  // Markers without digits, and malformed numbers.
  row("0x alone", "0x", fb);
  row("dollar alone", "$", fb);
  row("x alone", "x", fb);
  row("minus dollar alone", "-$", fb);
  row("space after marker", "x 1", fb);
  row("two markers", "$$1", fb);
  // The marker has to follow the sign or the spaces directly; a further leading zero makes the
  // text a decimal number with a stray x.
  row("0x after 0", "00x1E", fb);
  row("0x twice", "0x0x1", fb);
  row("hex digits without marker", "1E", fb);
  row("trailing letter", "12a", fb);
  row("bad hex digit", "0x1G", fb);
  row("fraction", "1.5", fb);
  row("exponent", "1e3", fb);
  // The length of 2 keeps the NUL in the text, so it counts as a trailing character.
  row("trailing NUL", QByteArray("1\0", 2), fb);
  // The literal is split because "\01" would be a single octal escape rather than a NUL followed
  // by the digit 1.
  row("NUL before",
      QByteArray("\0"
                 "1",
                 2),
      fb);
  row("high byte", "\xB9", fb);

  // Decimal range, and one past each end.
  row("max", "2147483647", INT_MAX);
  row("max plus", "+2147483647", INT_MAX);
  row("max + 1", "2147483648", fb);
  // The magnitude 2147483648 does not fit in an int, so reading the digits as a positive int and
  // negating afterwards would fail here.
  row("min", "-2147483648", INT_MIN);
  row("min - 1", "-2147483649", fb);
  row("min with leading zeros", "-000000000000000000002147483648", INT_MIN);
  row("far too long", "99999999999999999999999999", fb);

  // Hex: any 32-bit pattern, read as two's complement; leading zeros do not count.
  row("hex max", "0x7FFFFFFF", INT_MAX);
  row("hex sign bit", "0x80000000", INT_MIN);
  row("hex all ones", "0xFFFFFFFF", -1);
  row("hex all ones lower", "$ffffffff", -1);
  row("hex leading zeros", "0x00000000FF", 255);
  row("hex 32 bits after zeros", "x0000000080000000", INT_MIN);
  row("hex 33 bits", "0x100000000", fb);
  row("hex 33 bits after zeros", "$000100000000", fb);
  // The pattern reads as INT_MIN, and negating it in 32 bits gives the same pattern again. In the
  // next row 0xFFFFFFFF reads as -1, so the minus sign turns it into 1.
  row("minus hex sign bit", "-0x80000000", INT_MIN);
  row("minus hex all ones", "-0xFFFFFFFF", 1);
  row("minus hex max", "-0x7FFFFFFF", -INT_MAX);
}

void TestIntFromText::reads() {
  QFETCH(QByteArray, text);
  QFETCH(int, expected);
  // The view is built with the size, so embedded NULs reach the parser.
  QCOMPARE(IntFromText(std::string_view(text.constData(), text.size()), kFallback), expected);
}

QTEST_APPLESS_MAIN(TestIntFromText)
#include "test_intfromtext.moc"
