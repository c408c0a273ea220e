// Texts from the settings files as the window and the tray show them: literally, never as
// markup, and the tooltip cut where the notification area cuts it.

#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>

#include "app/frmmain.h"
#include "app/globals.h"
#include "platform/imagelist.h"
#include "platform/tray/trayicon.h"
#include "support/appfixture.h"

using platform::TrayIcon;

namespace {

// What a QLabel in Qt's automatic text mode (Qt's own tooltip is one) shows for `text`.
QString Rendered(const QString& text) {
  QTextDocument doc;
  if (Qt::mightBeRichText(text))
    doc.setHtml(text);
  else
    doc.setPlainText(text);
  return doc.toPlainText();
}

void AddMarkupRows() {
  QTest::addColumn<QString>("name");
  QTest::newRow("bold tag") << "<b>Auth</b>";
  QTest::newRow("line break tag") << "Login<br>EU";
  QTest::newRow("entities") << "Game &lt;x&gt;";
  QTest::newRow("ampersand") << "R&D <i>";
  QTest::newRow("blanks kept") << "a  b";
  QTest::newRow("plain") << "Login";
}

}  // namespace

class ShownTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void statusTextsShowNamesLiterally_data() { AddMarkupRows(); }
  void statusTextsShowNamesLiterally() {
    QFETCH(QString, name);
    testsupport::ProgramFixture fx;
    fx.WriteServerIni(1, 1, "Name1=" + name.toStdString() + "\nName2=" + name.toStdString() + "\n");
    fx.Start();
    for (QLabel* label : {frmMain->Label1, frmMain->Label2}) {
      QCOMPARE(label->text(), name + ":");
      // As wide as the characters themselves, on one line: "<b>Auth</b>:" is about 84 pixels,
      // a bold "Auth:" about 34.
      const QRect literal = label->fontMetrics().boundingRect(QRect(), Qt::AlignLeft, name + ":");
      QCOMPARE(label->width(), literal.width());
      QCOMPARE(label->sizeHint().height(), literal.height());
    }

    // And the tooltip Qt is given after a poll (both endpoints refuse: offline).
    frmMain->TimerTimer(nullptr);
    const QString hint = name + ": Offline\n" + name + ": Offline";
    const QString given = frmMain->cicon.Native()->toolTip();
    if (frmMain->cicon.HostKind() == TrayIcon::Host::XEmbed)
      QCOMPARE(Rendered(given).replace(QChar::Nbsp, u' '), hint);
    else
      QCOMPARE(given, hint.toHtmlEscaped());
  }

  void tooltipShowsTextLiterally_data() {
    AddMarkupRows();
    QTest::newRow("two lines") << "<b>Auth</b>: Online\nGame &amp;: Offline";
  }
  void tooltipShowsTextLiterally() {
    QFETCH(QString, name);
    const QString xembed = TrayIcon::LiteralTooltip(name, TrayIcon::Host::XEmbed);
    QCOMPARE(Rendered(xembed).replace(QChar::Nbsp, u' '), name);
    // The plain ones go as they are, so they look as before.
    if (!Qt::mightBeRichText(name)) QCOMPARE(xembed, name);

    // Read as markup by the hosts; the markup they take is a subset of HTML's.
    const QString sni = TrayIcon::LiteralTooltip(name, TrayIcon::Host::StatusNotifier);
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<div style=\"white-space:pre\">") + sni + "</div>");
    QCOMPARE(doc.toPlainText(), name);
  }

  void tooltipIsCutWhereTheTrayCutsIt_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shown");
    const QString n125(125, u'N'), n126(126, u'N'), n127(127, u'N');
    QTest::newRow("short") << "a: Online\r\nb: Offline"
                           << "a: Online\nb: Offline";
    QTest::newRow("line break fits") << n125 + "\r\nb" << n125 + "\n";
    QTest::newRow("cut between CR and LF") << n126 + "\r\nb" << n126;
    QTest::newRow("cut after the line") << n127 + "\r\nb" << n127;
    QTest::newRow("surrogate pair at the cut")
        << n126 + QString::fromUtf8("\xF0\x9F\x98\x80") << n126;
  }
  void tooltipIsCutWhereTheTrayCutsIt() {
    QFETCH(QString, hint);
    QFETCH(QString, shown);
    platform::ImageList images;
    TrayIcon tray(images);
    tray.SetHint(hint);
    QCOMPARE(tray.ShownHint(), shown);
    QVERIFY(!tray.ShownHint().contains(u'\r'));
    QVERIFY(tray.ShownHint().size() <= TrayIcon::MaxHintLength);
  }

  // A poll's tooltip with a 117-character name, endpoint 1 offline: the cut falls right after
  // the CR of the line break.
  void pollTooltipWithLongNameEndsWithoutCR() {
    testsupport::ProgramFixture fx;
    const std::string name(117, 'N');
    fx.WriteServerIni(1, 1, "Name1=" + name + "\n");
    fx.Start();
    frmMain->TimerTimer(nullptr);
    QCOMPARE(frmMain->cicon.Hint().left(127), QString::fromStdString(name + ": Offline\r"));
    QCOMPARE(frmMain->cicon.ShownHint(), QString::fromStdString(name + ": Offline"));
  }
};

QTEST_MAIN(ShownTextTest)
#include "test_showntext.moc"
