// The tray icon's pictures, its menu and the menu's commands: links, About, Show and Hide,
// Refresh, Quit.

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"
#include "platform/tray/dbusmenu.h"
#include "platform/tray/trayhost.h"
#include "support/appfixture.h"
#include "support/loopbackserver.h"
#include "ui/imagelist.h"
#include "ui/traymenu.h"

using platform::Application;
using testsupport::LoopbackServer;

namespace {

// Long enough for a started opener to have written its call (and the loopback server's thread
// to have taken a connection), on a loaded machine.
constexpr int kSpawnMs = 300;

// Stands in for the desktop's URL opener: an xdg-open first on PATH that records each call.
class Opener {
 public:
  Opener() : path_(qgetenv("PATH")) {
    QFile script(dir_.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >>\"$0.log\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.path().toUtf8() + ":" + path_);
  }
  ~Opener() { qputenv("PATH", path_); }

  // One entry per call: its argument, or "N arguments:" and them when there were not one.
  QStringList Opened() const {
    QFile log(dir_.filePath("xdg-open.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
    QStringList calls;
    while (lines.size() > 1) {
      const int n = lines.takeFirst().toInt();
      const QStringList args = lines.mid(0, n);
      lines = lines.mid(n);
      calls << (n == 1 ? args[0] : QString::number(n) + " arguments:" + args.join('|'));
    }
    return calls;
  }

 private:
  QTemporaryDir dir_;
  QByteArray path_;
};

// What this process writes to standard error while it lives (fd 2 goes to a file meanwhile).
class StandardError {
 public:
  StandardError() : saved_(::dup(STDERR_FILENO)) {
    QVERIFY(file_.open());
    std::fflush(stderr);
    ::dup2(file_.handle(), STDERR_FILENO);
  }
  ~StandardError() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QString Text() {
    std::fflush(stderr);
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
  }

 private:
  QTemporaryFile file_;
  int saved_;
};

QList<QMessageBox*> Boxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) boxes << box;
  return boxes;
}

// One line per menu entry: "caption | picture index" ("-" for a separator, "> " for an entry
// of the submenu).
QStringList Tree(const QMenu* menu, const platform::ImageList& images, const QString& indent = {}) {
  QStringList lines;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      lines << indent + "-";
      continue;
    }
    int picture = -1;
    for (int i = 0; i < images.Count(); ++i)
      if (a->icon().cacheKey() == images.Icon(i).cacheKey()) picture = i;
    QString line = indent + a->text() + " | " + QString::number(picture);
    if (!a->isEnabled()) line += " disabled";
    if (!a->shortcut().isEmpty()) line += " shortcut";
    lines << line;
    if (a->menu() != nullptr) lines += Tree(a->menu(), images, indent + "> ");
  }
  return lines;
}

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fx_ = std::make_unique<testsupport::ProgramFixture>();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Accepting);
    opener_ = std::make_unique<Opener>();
  }
  void cleanup() {
    fx_.reset();
    server_.reset();
    opener_.reset();
  }

  // Which StatusNotifierItem host it is: the watcher's process name when it can be read, else
  // the desktop's name.
  void gnomeShellHost_data() {
    QTest::addColumn<QString>("process");  // "-": cannot be read
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("gnome");
    QTest::newRow("GNOME Shell") << "gnome-shell"
                                 << "GNOME" << true;
    QTest::newRow("GNOME Shell, whatever the desktop says") << "gnome-shell"
                                                            << "" << true;
    QTest::newRow("Plasma's kded5 in a GNOME session") << "kded5"
                                                       << "GNOME" << false;
    QTest::newRow("xfce4-panel") << "xfce4-panel"
                                 << "XFCE" << false;
    QTest::newRow("unreadable, GNOME") << "-"
                                       << "GNOME" << true;
    QTest::newRow("unreadable, Ubuntu's GNOME") << "-"
                                                << "ubuntu:GNOME" << true;
    QTest::newRow("unreadable, KDE") << "-"
                                     << "KDE" << false;
    QTest::newRow("unreadable, no desktop named") << "-"
                                                  << "" << false;
    QTest::newRow("unreadable, GNOME only as part of a name") << "-"
                                                              << "GNOME-Flashback-ish" << false;
  }
  void gnomeShellHost() {
    QFETCH(QString, process);
    QFETCH(QString, desktop);
    QFETCH(bool, gnome);
    const std::optional<QString> name =
        process == "-" ? std::nullopt : std::optional<QString>(process);
    QCOMPARE(platform::IsGnomeShellHost(name, desktop), gnome);
  }

  void processName() {
    QCOMPARE(platform::ProcessName(static_cast<quint32>(QCoreApplication::applicationPid())),
             std::optional<QString>(QStringLiteral("test_tray")));
    QVERIFY(!platform::ProcessName(0));
  }

  // A StatusNotifierItem host shows items while the watcher says so; once hosts have been seen
  // to take their names on the bus, only while one of them is still there.
  void hostPresent_data() {
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("present");
    QTest::newRow("GNOME: the watcher alone") << true << false << false << true;
    QTest::newRow("Plasma with its shell") << true << true << true << true;
    QTest::newRow("Plasma, its shell gone, kded5 still says yes") << true << false << true << false;
    QTest::newRow("no host registered") << false << false << false << false;
    QTest::newRow("no host registered, a name left") << false << true << true << false;
  }
  void hostPresent() {
    QFETCH(bool, registered);
    QFETCH(bool, named);
    QFETCH(bool, seen);
    QFETCH(bool, present);
    QCOMPARE(platform::HostPresent(registered, named, seen), present);
  }

  void hostNames() {
    QVERIFY(platform::IsHostName("org.kde.StatusNotifierHost-4242"));
    QVERIFY(platform::IsHostName("org.freedesktop.StatusNotifierHost-17"));
    QVERIFY(!platform::IsHostName("org.kde.StatusNotifierWatcher"));
    QVERIFY(!platform::IsHostName("org.kde.StatusNotifierItem-17-1"));
    QVERIFY(!platform::IsHostName(":1.42"));
  }

  void pictures() {
    fx_->Start();
    const platform::ImageList& images = frmMain->ImageList;
    QCOMPARE(images.Count(), 9);
    const QStringList names = {"offline", "online", "show",    "refresh", "about",
                               "quit",    "hide",   "options", "links"};
    const QList<QSize> drawn = {QSize(16, 16), QSize(22, 22), QSize(24, 24),
                                QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    const QIcon main = QApplication::windowIcon();
    for (int i = 0; i <= images.Count(); ++i) {
      const QIcon icon = i < images.Count() ? images.Icon(i) : main;
      const QString name = i < images.Count() ? names[i] : "mainicon";
      QCOMPARE(icon.availableSizes(), drawn);
      for (const QSize& size : drawn) {
        // Each size is its own drawing, given as it is: opaque or fully transparent pixels.
        const QString file = QString(":/images/%1-%2.xpm").arg(name).arg(size.width());
        const QImage img = QPixmap(file).toImage();
        QCOMPARE(img.size(), size);
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(img.format()), img);
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
          for (int x = 0; x < img.width(); ++x) {
            const int alpha = qAlpha(img.pixel(x, y));
            QVERIFY2(alpha == 0 || alpha == 255, qPrintable(file));
            opaque += alpha == 255;
          }
        QVERIFY2(opaque > img.width() * img.height() / 8 && opaque < img.width() * img.height(),
                 qPrintable(file));
      }
      // Between two drawn sizes: the larger one scaled down; above all: the largest; at 200 %:
      // the drawing of twice the size.
      QCOMPARE(icon.pixmap(20).size(), QSize(20, 20));
      QCOMPARE(icon.pixmap(128).size(), QSize(64, 64));
      const QPixmap hidpi = icon.pixmap(QSize(16, 16), 2.0);
      QCOMPARE(hidpi.size(), QSize(32, 32));
      QCOMPARE(hidpi.devicePixelRatio(), 2.0);
      QImage hidpiImage = hidpi.toImage().convertToFormat(QImage::Format_ARGB32);
      hidpiImage.setDevicePixelRatio(1);
      QCOMPARE(hidpiImage, QPixmap(QString(":/images/%1-32.xpm").arg(name))
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32));
    }
    // Past the end: the last picture.
    QVERIFY(images.Icon(9).cacheKey() == images.Icon(8).cacheKey());
    QVERIFY(images.Icon(1000).cacheKey() == images.Icon(8).cacheKey());
  }

  void trayAtStart() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    QSystemTrayIcon* tray = frmMain->cicon.Native();
    QVERIFY(tray->isVisible());
    QCOMPARE(tray->toolTip(), "???");
    QCOMPARE(tray->icon().cacheKey(), frmMain->ImageList.Icon(kImgOffline).cacheKey());
    QCOMPARE(tray->contextMenu(), frmMain->PopupMenu);
  }

  void menuTree() {
    fx_->WriteServerIni(server_->Port(), server_->Port(),
                        "Title=R&D <b>one</b>\nLName1=Forum & more\nLName2=\n");
    fx_->Start();
    const QStringList expected = {
        "R&&D <b>one</b> | 1",
        "-",
        "Show | 2",
        "Hide | 6",
        "-",
        "Refresh | 3",
        "Links | 8",
        "> Forum && more | 8",
        ">  | 8",
        "> -",
        "> Devo rur Uzozade | 8",
        "-",
        "Options | 7",
        "About | 4",
        "-",
        "Quit | 5",
    };
    QCOMPARE(Tree(frmMain->PopupMenu, frmMain->ImageList), expected);
    QCOMPARE(frmMain->PopupMenu->defaultAction(), nullptr);
    QCOMPARE(frmMain->Links1->defaultAction(), nullptr);
  }

  // What GNOME Shell's AppIndicator extension shows of a label: it takes out the first "_"
  // that comes before another character.
  static QString ShownByGnomeShell(QString label) {
    const qsizetype at = label.indexOf(QRegularExpression(QStringLiteral("_[^_]")));
    if (at >= 0) label.remove(at, 1);
    return label;
  }

  // A caption as QMenu gets it (every "&" a character) and as DBusMenu hosts get it (every "_"
  // doubled, "&" as it is, no access key), GNOME Shell's extension showing it as written; and
  // Qt's own access keys in DBusMenu's notation.
  void captions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("qmenu");
    QTest::addColumn<QString>("dbusmenu");
    QTest::newRow("plain") << "Forum"
                           << "Forum"
                           << "Forum";
    QTest::newRow("ampersands") << "R&D && Co_1"
                                << "R&&D &&&& Co_1"
                                << "R&D && Co__1";
    QTest::newRow("underscore first") << "A_B & C"
                                      << "A_B && C"
                                      << "A__B & C";
    QTest::newRow("ampersand last") << "Tom &"
                                    << "Tom &&"
                                    << "Tom &";
    QTest::newRow("underscores") << "__init__"
                                 << "__init__"
                                 << "____init____";
    QTest::newRow("underscores alone") << "__"
                                       << "__"
                                       << "____";
    QTest::newRow("two places") << "A_B __init__"
                                << "A_B __init__"
                                << "A__B ____init____";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void captions() {
    QFETCH(QString, text);
    QFETCH(QString, qmenu);
    QFETCH(QString, dbusmenu);
    QCOMPARE(MenuCaption(text), qmenu);
    QCOMPARE(platform::DBusMenuLabel(MenuCaption(text)), dbusmenu);
    QCOMPARE(ShownByGnomeShell(platform::GnomeShellMenuLabel(MenuCaption(text))), text);
  }
  void accessKeysInDBusMenu() {
    QCOMPARE(platform::DBusMenuLabel("&Quit"), "_Quit");
    QCOMPARE(platform::DBusMenuLabel("Save &as_x"), "Save _as__x");
    QCOMPARE(platform::DBusMenuLabel("&_a"), "___a");  // the access key is the "_"
    QCOMPARE(platform::DBusMenuLabel("end&"), "end&");
    QCOMPARE(ShownByGnomeShell(platform::GnomeShellMenuLabel("&_a_b")), "_a_b");
  }

  void defaultCaptions() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    QCOMPARE(frmMain->iServer->text(), "localhost");
    QCOMPARE(frmMain->iLink1->text(), "Link #1");
    QCOMPARE(frmMain->iLink2->text(), "Link #2");
  }

  // A web page or a mail address goes to the desktop's opener as read, as its one argument,
  // after the menu has closed; only a blank becomes "%20". Any other link opens nothing and
  // says why in one line on standard error.
  void links_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("why");  // the end of the line on standard error
    const auto as_is = [](const char* link) {
      QTest::newRow(link) << QString::fromUtf8(link) << QStringList{QString::fromUtf8(link)}
                          << QString();
    };
    as_is("https://forum.example.test/index.php?t=1&u=%20x#top");
    as_is("http://127.0.0.1:8080/");
    as_is("http://Forum.Example.TEST/%7Euser/");        // not lower-cased, not decoded
    as_is("http://x.test/a\"b|c{d}^e`f<g>h\\i");        // not escaped
    as_is("http://x.test/%zz%4");                       // a bad escape stays
    as_is("http://x.test/;touch${IFS}x;$(id)`id`&&y");  // no shell sees it
    as_is("http://x.test/\xc3\xa9t\xc3\xa9");           // UTF-8 as it is
    as_is("HTTPS://x.test/");                           // a scheme in any letter case
    as_is("mailto:someone@example.test");
    as_is("mailto:someone@example.test?subject=Attach%20this&body=attach");
    QTest::newRow("blanks") << "http://x.test/a b  c" << QStringList{"http://x.test/a%20b%20%20c"}
                            << QString();
    const QString notAWebPage = "only http:, https: and mailto: links are opened";
    for (const char* local :
         {"file:///home/me/Downloads/server.desktop", "FILE:/etc/passwd", "smb://host/share",
          "javascript:alert(1)", "ftp://x.test/", "x-unknown:thing", "data:text/html,<b>x</b>"})
      QTest::newRow(local) << QString::fromUtf8(local) << QStringList{} << notAWebPage;
    const QString noScheme = "it has no scheme (such as https:)";
    const QString dash = "it begins with \"-\"";
    const QString attach = "it asks for a file to be attached";
    const QList<std::pair<const char*, QString>> refused = {
        {"", "it is empty"},
        {"www.example.test", noScheme},
        {"-http://x.test/", dash},
        {"--help", dash},
        {"http:", "it has nothing after its scheme"},
        {"1http://x.test/", noScheme},
        {"/etc/passwd", noScheme},
        {"://x.test/", noScheme},
        {"ht tp://x.test/", noScheme},
        {"mailto:a@x.test?attach=/home/me/.ssh/id_rsa", attach},
        {"mailto:?subject=x&Attachment=~/.gnupg", attach},
        {"mailto:a@x.test?%61ttach=file:///etc/shadow", attach},
    };
    for (const auto& [link, why] : refused)
      QTest::newRow(link[0] == 0 ? "empty" : link)
          << QString::fromUtf8(link) << QStringList{} << why;
  }
  void links() {
    QFETCH(QString, link);
    QFETCH(QStringList, opened);
    QFETCH(QString, why);
    fx_->WriteServerIni(server_->Port(), server_->Port(),
                        "Link1=" + link.toStdString() + "\nLink2=http://two.test/r\n");
    fx_->Start();
    StandardError err;
    frmMain->iLink1->trigger();
    if (opened.isEmpty()) {
      QTest::qWait(kSpawnMs);
      QCOMPARE(opener_->Opened(), opened);
      QCOMPARE(err.Text(), "ombrivo: the link \"" + link + "\" is not opened: " + why + "\n");
    } else {
      // Not from inside the menu: no event is handled while sleeping, so only an opener that
      // the trigger itself started could have written.
      QTest::qSleep(kSpawnMs);
      QVERIFY(opener_->Opened().isEmpty());
      QTRY_COMPARE(opener_->Opened(), opened);
      QCOMPARE(err.Text(), QString());
    }
    frmMain->iLink2->trigger();
    QTRY_COMPARE(opener_->Opened(), opened + QStringList{"http://two.test/r"});
  }

  // A refused link's control characters are shown as escapes, not sent to the terminal.
  void refusedLinkIsShownPrintable() {
    fx_->WriteServerIni(server_->Port(), server_->Port(),
                        "Link1=file:///x\x1b]0;title\x07\x7f\tz\n");
    fx_->Start();
    StandardError err;
    frmMain->iLink1->trigger();
    QTRY_COMPARE(err.Text(),
                 QStringLiteral("ombrivo: the link \"file:///x\\x1B]0;title\\x07\\x7F\\x09z\" "
                                "is not opened: only http:, https: and mailto: links "
                                "are opened\n"));
    QTest::qWait(kSpawnMs);
    QVERIFY(opener_->Opened().isEmpty());
  }

  void downloadPage() {
    fx_->Start();
    frmMain->iDownload->trigger();
    QTRY_COMPARE(opener_->Opened(),
                 QStringList{"http://" OMBRIVO_DOWNLOAD_HOST "/download/index.php?p=lineage/"});
    QCOMPARE(DownloadPage("h.test"), "http://h.test/download/index.php?p=lineage/");
  }

  void serverTitleDoesNothing() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    frmMain->show();
    QTRY_COMPARE(server_->Accepted(), 2);  // the first poll
    frmMain->iServer->trigger();
    QTest::qWait(kSpawnMs);
    QVERIFY(frmMain->isVisible());
    QVERIFY(Boxes().isEmpty());
    QVERIFY(opener_->Opened().isEmpty());
    QCOMPARE(server_->Accepted(), 2);
  }

  // The real box, not the test hook: it must leave the tray and the timer going.
  void aboutBox() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    frmMain->N2->trigger();
    QTRY_COMPARE(Boxes().size(), 1);
    QMessageBox* box = Boxes().front();
    QCOMPARE(box->windowTitle(), "About");
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    const QStringList lines = box->text().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], "Lineage Server Status");
    QCOMPARE(AboutText().split("\r\n"), lines);
    QVERIFY(fx_->boxes.empty());

    // A second About brings the open box forward instead of stacking another.
    frmMain->N2->trigger();
    QTest::qWait(50);
    QCOMPARE(Boxes().size(), 1);

    // Timed polls go on while it is open.
    frmMain->Timer.SetInterval(50);
    QVERIFY(server_->WaitAccepted(4, std::chrono::seconds(0)) ||
            QTest::qWaitFor([&] { return server_->Accepted() >= 4; }, 5000));
    QCOMPARE(frmMain->cicon.Hint(), "Login: Online\r\nGame: Online");
    QCOMPARE(frmMain->cicon.IconIndex(), kImgOnline);

    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(Boxes().isEmpty());
    frmMain->N2->trigger();
    QTRY_COMPARE(Boxes().size(), 1);  // a new one once the first is closed
  }

  void aboutBoxKeepsInputFromTheForms() {
    fx_->Start();
    frmMain->show();
    int keys = 0;
    struct Counter : QObject {
      int* n;
      explicit Counter(int* c) : n(c) {}
      bool eventFilter(QObject*, QEvent* e) override {
        *n += e->type() == QEvent::KeyPress;
        return false;
      }
    } counter(&keys);
    frmOptions->installEventFilter(&counter);
    QTest::keyClick(frmOptions, Qt::Key_A);
    QCOMPARE(keys, 1);
    frmMain->N2->trigger();
    QTRY_COMPARE(Boxes().size(), 1);
    QTest::keyClick(frmOptions, Qt::Key_A);
    QCOMPARE(keys, 1);
    Boxes().front()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(Boxes().isEmpty());
    QTest::keyClick(frmOptions, Qt::Key_A);
    QCOMPARE(keys, 2);
  }

  void showAndHide() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    frmMain->show();
    const QPoint where = frmMain->pos();
    frmMain->Hide1->trigger();
    QTRY_VERIFY(!frmMain->isVisible());
    QVERIFY(frmMain->cicon.Native()->isVisible());
    frmMain->Hide1->trigger();  // hidden already: nothing changes
    QTest::qWait(20);
    QVERIFY(!frmMain->isVisible());
    frmMain->N1->trigger();
    QTRY_VERIFY(frmMain->isVisible());
    QCOMPARE(frmMain->pos(), where);
    // Polls go on while hidden.
    frmMain->Hide1->trigger();
    QTRY_VERIFY(!frmMain->isVisible());
    frmMain->N4->trigger();
    QTRY_COMPARE(server_->Accepted(), 2);
    QCOMPARE(frmMain->l_s1->text(), "Online");
    frmMain->ciconClick(&frmMain->cicon);
    QVERIFY(frmMain->isVisible());
  }

  void minimiseToTray() {
    fx_->Start();
    frmMain->show();
    frmMain->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!frmMain->isVisible());
    QVERIFY(frmMain->cicon.Native()->isVisible());
    frmMain->cicon.ShowMainForm();
    QVERIFY(frmMain->isVisible());
    QVERIFY(!frmMain->isMinimized());
  }

  // "Refresh" and the icon's double click poll at once and leave the timer's schedule alone;
  // asked for during a running poll they add nothing.
  void refresh() {
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Start();
    frmMain->Timer.SetInterval(60000);
    QTest::qWait(100);
    const std::int64_t before = frmMain->Timer.RemainingMs();
    frmMain->N4->trigger();
    QTRY_COMPARE(server_->Accepted(), 2);
    frmMain->ciconDblClick(&frmMain->cicon);
    QTRY_COMPARE(server_->Accepted(), 4);
    QVERIFY(frmMain->Timer.RemainingMs() <= before);
    QVERIFY(frmMain->Timer.RemainingMs() > before - 5000);

    // Both asked for at a pump of a running poll.
    QTimer::singleShot(0, [] {
      frmMain->N4->trigger();
      frmMain->cicon.OnDblClick();
    });
    frmMain->TimerTimer(nullptr);
    QTRY_COMPARE(server_->Accepted(), 6);
    QTest::qWait(kSpawnMs);
    QCOMPARE(server_->Accepted(), 6);
  }

  // Quit ends the program with status 0 after one close query, whatever else is going on.
  void quit_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("window shown") << "shown";
    QTest::newRow("window hidden") << "hidden";
    QTest::newRow("About box open") << "about";
    QTest::newRow("at a pump of a running poll") << "poll";
    QTest::newRow("followed by SIGTERM") << "signal";
  }
  void quit() {
    QFETCH(QString, when);
    fx_->WriteServerIni(server_->Port(), server_->Port());
    fx_->Write("options.ini", "[Options]\nRefresh=0\n");
    fx_->Start();
    int queries = 0;
    frmMain->OnCloseQuery = [&queries](bool& canClose) {
      ++queries;
      frmMain->FormCloseQuery(frmMain, canClose);
    };
    QTimer::singleShot(600, [when] {
      if (when == "hidden") frmMain->Hide1->trigger();
      if (when == "about") frmMain->N2->trigger();
      if (when == "poll") {
        frmMain->N3->trigger();  // runs at the poll's first pump
        frmMain->TimerTimer(nullptr);
        return;
      }
      QTimer::singleShot(50, [when] {
        frmMain->N3->trigger();
        if (when == "signal") std::raise(SIGTERM);
      });
    });
    QCOMPARE(Application::Run(), 0);
    QCOMPARE(queries, 1);
    QCOMPARE(fx_->Read("options.ini"),
             "[Options]\nRefresh=0\nTimeout=3000\nTransparent=1\nSound=1\nNotify=1\n");
    QVERIFY(Boxes().isEmpty());
  }

 private:
  std::unique_ptr<testsupport::ProgramFixture> fx_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<Opener> opener_;
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
