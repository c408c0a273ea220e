// The translations in translations/ as the program has them compiled in: every language
// complete and its arguments kept; the status words and default names within their column at
// 1x and 2x, the options dialog's and the tray menu's captions shown in full, each in every
// language; and the language the real program chooses from its environment.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <vector>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "monitor/notification.h"
#include "monitor/pollstatus.h"
#include "platform/translation/translations.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"

namespace {

// The languages the program ships, as translations/ombrivo_<language>.ts names them.
const QStringList kLanguages = {"cs", "de", "es", "fr", "it", "pl", "pt_BR", "ru", "tr", "uk"};

// The status window's columns: the names from x = 24 and the statuses from x = 72 to the
// window's right edge at 120.
constexpr int kColumn = 48;

struct Message {
  QString context, source, comment, translation, type, translatorComment;
};

// The messages of one .ts file; `error` says what could not be read.
std::vector<Message> ReadTs(const QString& path, QString& language, QString& error) {
  std::vector<Message> messages;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return messages;
  }
  QXmlStreamReader xml(&file);
  QString context;
  Message m;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == u"TS") {
      language = xml.attributes().value("language").toString();
    } else if (name == u"name") {
      context = xml.readElementText();
    } else if (name == u"message") {
      m = Message{context, {}, {}, {}, {}, {}};
    } else if (name == u"source") {
      m.source = xml.readElementText();
    } else if (name == u"comment") {
      m.comment = xml.readElementText();
    } else if (name == u"translatorcomment") {
      m.translatorComment = xml.readElementText();
    } else if (name == u"translation") {
      m.type = xml.attributes().value("type").toString();
      m.translation = xml.readElementText();
      messages.push_back(m);
    }
  }
  if (xml.hasError()) error = xml.errorString();
  return messages;
}

QString TsPath(const QString& language) {
  return QStringLiteral(OMBRIVO_SOURCE_DIR "/translations/ombrivo_") + language +
         QStringLiteral(".ts");
}

// The %1-style arguments of a text, sorted.
QStringList Arguments(const QString& text) {
  QStringList found;
  static const QRegularExpression arg(QStringLiteral("%\\d"));
  for (auto it = arg.globalMatch(text); it.hasNext();) found << it.next().captured();
  found.sort();
  return found;
}

// The environment that asks for `language` as a desktop session gives it.
platform::LocaleEnvironment AskFor(const QString& language) {
  return {{}, {}, {}, (language + QStringLiteral(".UTF-8")).toStdString()};
}

int Width(const QFont& font, int pixelSize, const QString& text) {
  QFont sized = font;
  sized.setPixelSize(pixelSize);
  return QFontMetrics(sized).horizontalAdvance(text);
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    fx_.reset();
    platform::Translations::Unload();
  }

  // translations/ holds exactly the shipped languages, and each is compiled into the program.
  void everyLanguageShipped() {
    QStringList files =
        QDir(QStringLiteral(OMBRIVO_SOURCE_DIR "/translations")).entryList({"*.ts"}, QDir::Files);
    QStringList compiled = QDir(QStringLiteral(":/i18n")).entryList({"*.qm"}, QDir::Files);
    QStringList want, wantQm;
    for (const QString& l : kLanguages) {
      want << "ombrivo_" + l + ".ts";
      wantQm << "ombrivo_" + l + ".qm";
    }
    files.sort();
    compiled.sort();
    QCOMPARE(files, want);
    QCOMPARE(compiled, wantQm);
  }

  // The desktop entry and the AppStream data speak every shipped language too.
  void desktopEntryAndMetainfo() {
    const auto read = [](const char* name) {
      QFile f(QStringLiteral(OMBRIVO_SOURCE_DIR "/resources/") + name);
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString entry = read("ombrivo.desktop"), metainfo = read("ombrivo.metainfo.xml");
    QStringList missing;
    for (const QString& l : kLanguages) {
      for (const char* key : {"GenericName", "Comment", "Keywords"})
        if (!entry.contains(u'\n' + QLatin1String(key) + u'[' + l + "]="))
          missing << "ombrivo.desktop: " + QLatin1String(key) + u'[' + l + u']';
      for (const char* tag : {"summary", "p", "li"})
        if (const QString open = u'<' + QLatin1String(tag) + " xml:lang=\"" + l + "\">";
            !metainfo.contains(open))
          missing << "ombrivo.metainfo.xml: " + open;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
  }

  // Every entry of every .ts is finished and translated, keeps its arguments, its line ends and
  // its length of line; a menu caption has no access key; a translation left as the English
  // text says why (a translator comment) unless the text has no words; and the compiled .qm
  // gives the same text.
  void everyEntryTranslated_data() {
    QTest::addColumn<QString>("language");
    for (const QString& l : kLanguages) QTest::newRow(qPrintable(l)) << l;
  }
  void everyEntryTranslated() {
    QFETCH(QString, language);
    const QString path = TsPath(language);
    QString declared, error;
    const std::vector<Message> messages = ReadTs(path, declared, error);
    QVERIFY2(error.isEmpty(), qPrintable(path + ": " + error));
    QCOMPARE(declared, language);
    QVERIFY2(messages.size() >= 40, qPrintable(path + ": too few entries"));
    QTranslator compiled;
    QVERIFY(compiled.load(":/i18n/ombrivo_" + language + ".qm"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList problems;
    for (const Message& m : messages) {
      const QString where =
          QStringLiteral("%1: \"%2\" (%3%4)")
              .arg(QFileInfo(path).fileName(), m.source.left(60), m.context,
                   m.comment.isEmpty() ? QString() : QStringLiteral(", ") + m.comment);
      if (!m.type.isEmpty()) {
        problems << where + ": the entry is " + m.type +
                        " (translate it, or run the update_translations target)";
        continue;
      }
      if (m.translation.isEmpty()) {
        problems << where + ": no translation";
        continue;
      }
      if (Arguments(m.translation) != Arguments(m.source))
        problems << where + ": the arguments " + Arguments(m.source).join(' ') + " became " +
                        Arguments(m.translation).join(' ');
      if (m.source.endsWith('\n') != m.translation.endsWith('\n'))
        problems << where + ": the line end at the end is not kept";
      if (m.source.contains('\n')) {
        for (const QString& line : m.translation.split('\n'))
          if (line.size() > 90) problems << where + ": a line longer than 90: " + line;
      }
      if (m.context == u"TfrmMain" && m.translation.contains('&'))
        problems << where + ": a menu caption with '&' (it would show as written)";
      if (m.translation == m.source && m.source.contains(word) && m.translatorComment.isEmpty())
        problems << where +
                        ": left as in English (translate it, or say why in a translator "
                        "comment)";
      const QByteArray context = m.context.toUtf8(), source = m.source.toUtf8(),
                       comment = m.comment.toUtf8();
      const QString qm = compiled.translate(context.constData(), source.constData(),
                                            m.comment.isEmpty() ? nullptr : comment.constData());
      if (qm != m.translation) problems << where + ": the compiled .qm gives \"" + qm + "\"";
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  // In every language the status words and the default names, with their colon, fit the
  // status window's 48-pixel columns in the window's font, at 1x and on a desktop scaled to
  // 200 % (the font at twice its pixel size in 96 device pixels); the window stays 120 wide.
  void statusColumnsFit_data() { everyEntryTranslated_data(); }
  void statusColumnsFit() {
    QFETCH(QString, language);
    platform::Translations::Load(":/i18n", "ombrivo", AskFor(language));
    QCOMPARE(platform::Translations::Language(), language);
    testsupport::LoopbackServer up(testsupport::LoopbackServer::Mode::Accepting);
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    fx_->WriteServerIni(up.Port(), up.Port());  // no names: the default ones
    fx_->Start();
    const QFont font = frmMain->l_s1->font();
    QStringList problems;
    const auto fits = [&](const QString& what, const QString& text) {
      const int w1 = Width(font, 11, text), w2 = Width(font, 22, text);
      if (w1 > kColumn || w2 > 2 * kColumn)
        problems << QStringLiteral(
                        "ombrivo_%1.ts: %2 \"%3\" is %4 pixels wide (%5 at 2x); its "
                        "column has %6 (%7): shorten it")
                        .arg(language, what, text)
                        .arg(w1)
                        .arg(w2)
                        .arg(kColumn)
                        .arg(2 * kColumn);
    };
    for (const EndpointStatus s :
         {EndpointStatus::Looking, EndpointStatus::Online, EndpointStatus::Offline}) {
      const QString text = LookOf(s).text;
      fits("the status", text);
      frmMain->SetCaption(frmMain->l_s1, text);
      if (frmMain->width() != 120) problems << "\"" + text + "\" widens the status window";
    }
    QVERIFY(frmMain->Label2->text() != "Game:");  // the default names, translated
    fits("the default name", frmMain->Label1->text());
    fits("the default name", frmMain->Label2->text());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  // In every language each caption of the options dialog shows in full, the controls keep
  // apart and within the dialog, which grows as it needs to; and the tray menu is as wide as its
  // widest caption needs.
  void captionsShownInFull_data() { everyEntryTranslated_data(); }
  void captionsShownInFull() {
    QFETCH(QString, language);
    platform::Translations::Load(":/i18n", "ombrivo", AskFor(language));
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    fx_->WriteServerIni(1, 1);
    fx_->Start();
    TfrmOptions* f = frmOptions;
    QVERIFY(f->windowTitle() != "Options");
    const std::vector<QWidget*> controls = {f->cb,     f->pscb,  f->nscb,  f->ascb,    f->Label1,
                                            f->Label2, f->tedit, f->redit, f->Button1, f->Button2};
    QStringList problems;
    for (QWidget* c : controls) {
      const QString caption = c->property("text").toString();
      const QRect g = c->geometry();
      if (c != f->tedit && c != f->redit && g.width() < c->sizeHint().width())
        problems << "\"" + caption + "\" is cut";
      if (!QRect(QPoint(), f->size()).contains(g)) problems << "\"" + caption + "\" is outside";
      for (QWidget* other : controls)
        if (other != c && g.intersects(other->geometry()))
          problems << "\"" + caption + "\" overlaps \"" + other->property("text").toString() + "\"";
    }
    const QFontMetrics menuFont(frmMain->PopupMenu->font());
    for (QMenu* menu : {frmMain->PopupMenu, frmMain->Links1}) {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (menu->actionGeometry(a).width() < menuFont.horizontalAdvance(a->text()))
          problems << "the menu's \"" + a->text() + "\" is cut";
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable("ombrivo_" + language + ".ts: " + problems.join("; ")));
  }

  // The desktop notification speaks the user's language: its title and button are translated,
  // the server's and the endpoints' names from server.ini kept as they are.
  void notificationTranslated_data() { everyEntryTranslated_data(); }
  void notificationTranslated() {
    QFETCH(QString, language);
    platform::Translations::Load(":/i18n", "ombrivo", AskFor(language));
    TServerInfo server;
    server.Title = "Sky Realm";
    server.Name1 = "Gate";
    server.Name2 = "World";
    const platform::Notification n = OnlineNotification(server, false, true, Layout::Portable);
    const QString shown = language + ": " + n.summary + " / " + n.body + " / " + n.actionLabel;
    QVERIFY2(n.summary.startsWith("Sky Realm") && n.summary.contains("Gate") &&
                 !n.summary.contains("is online"),
             qPrintable(shown));
    QCOMPARE(n.body.split('\n'),
             QStringList({platform::Translate("Status", "%1: Online").arg("Gate"),
                          platform::Translate("Status", "%1: Offline").arg("World")}));
    QVERIFY2(n.actionLabel != "Show" && !n.actionLabel.isEmpty(), qPrintable(shown));
    QCOMPARE(n.appName, "Ombrivo");
  }

  // With no sound system, the start-up box's line that says how to stop it names the check box
  // and the menu command in the words the dialog and the menu show, in every language.
  void noSoundSystemBoxNamesTheCaptions_data() { everyEntryTranslated_data(); }
  void noSoundSystemBoxNamesTheCaptions() {
    QFETCH(QString, language);
    platform::Translations::Load(":/i18n", "ombrivo", AskFor(language));
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    fx_->WriteServerIni(1, 1);
    fx_->Write("online.wav", "RIFF");
    fx_->sound->openError = "Could not setup connection to PulseAudio";
    fx_->sound->openErrorOfDevice = true;
    fx_->Start();
    QCOMPARE(fx_->boxes.size(), size_t{1});
    const QStringList lines = fx_->boxes[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "Could not setup connection to PulseAudio.");  // the sound system's own
    QVERIFY2(lines[1].contains(frmOptions->pscb->text()) &&
                 lines[1].contains(frmMain->Ooptions1->text()) && !lines[1].startsWith("To stop"),
             qPrintable(language + ": " + lines[1]));
  }

  // Qt's own texts (a message box's standard buttons) come in the same language from Qt's
  // translations folder (Debian's qt6-translations-l10n), and stay English with no translation
  // of the program's own.
  void qtTextsTranslated_data() { everyEntryTranslated_data(); }
  void qtTextsTranslated() {
    QFETCH(QString, language);
    const QString qtFile =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + language + ".qm";
    if (!QFile::exists(qtFile)) {
      if (qgetenv("CI") == "true") QFAIL(qPrintable(qtFile + " is missing"));
      QSKIP(qPrintable(qtFile + " is not installed (qt6-translations-l10n)"));
    }
    QTranslator qt;
    QVERIFY(qt.load(qtFile));
    platform::Translations::Load(":/i18n", "ombrivo", AskFor(language));
    QMessageBox box(QMessageBox::Warning, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), qt.translate("QPlatformTheme", "Cancel"));
    QVERIFY(box.button(QMessageBox::Cancel)->text() != "Cancel");
    platform::Translations::Load(":/i18n", "ombrivo", AskFor("nl_NL"));  // Qt has Dutch, we not
    QMessageBox english(QMessageBox::Warning, "", "", QMessageBox::Cancel);
    QCOMPARE(english.button(QMessageBox::Cancel)->text(), "Cancel");
  }

  // The real program chooses its language as gettext programs do, as its --help shows: the
  // list in LANGUAGE first, then LC_ALL, LC_MESSAGES, LANG; C and languages without a
  // translation give the English text.
  void realProgramChoosesLanguage_data() {
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("language");  // empty: English
    QTest::newRow("LANGUAGE first") << QStringList{"LANGUAGE=de:ru", "LANG=ru_RU.UTF-8"} << "de";
    QTest::newRow("LC_ALL=C over LANG") << QStringList{"LC_ALL=C", "LANG=ru_RU.UTF-8"} << QString();
    QTest::newRow("C ignores LANGUAGE") << QStringList{"LANGUAGE=de", "LC_ALL=C"} << QString();
    QTest::newRow("no translation") << QStringList{"LANG=xx_XX.UTF-8"} << QString();
    QTest::newRow("Brazilian") << QStringList{"LANG=pt_BR.UTF-8"} << "pt_BR";
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LC_MESSAGES=uk_UA.UTF-8", "LANG=ru_RU.UTF-8"} << "uk";
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << QString();
  }
  void realProgramChoosesLanguage() {
    QFETCH(QStringList, env);
    QFETCH(QString, language);
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) e.remove(name);
    for (const QString& v : env) e.insert(v.section('=', 0, 0), v.section('=', 1));
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(OMBRIVO_PROGRAM), {"--help"});
    QVERIFY(program.waitForFinished(10000));
    const QString shown = QString::fromUtf8(program.readAllStandardOutput());
    static const char* usage =
        "Usage: ombrivo [--check | -V, --version | -h, --help]\n"
        "Watches one game server's login and game endpoints from the desktop's tray.\n"
        "\n";
    QString want = QString::fromUtf8(usage);
    if (!language.isEmpty()) {
      QTranslator t;
      QVERIFY(t.load(":/i18n/ombrivo_" + language + ".qm"));
      want = t.translate("CommandLine", usage);
    }
    QVERIFY2(shown.startsWith(want), qPrintable(shown.left(200)));
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
};

QTEST_MAIN(TranslationsTest)
#include "test_translations.moc"
