// Reading server.ini and options.ini at start-up and writing options.ini at shutdown.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>

#include "app/frmmain.h"
#include "app/globals.h"
#include "support/appfixture.h"
#include "support/envscope.h"

using testsupport::ProgramFixture;

class SettingsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { fx_ = std::make_unique<ProgramFixture>(); }
  void cleanup() { fx_.reset(); }

  // Each row: what options.ini holds, what is in force after start-up, and what shutdown
  // writes back.
  void options_data() {
    QTest::addColumn<QString>("file");  // "-": no options.ini
    QTest::addColumn<int>("timeout");
    QTest::addColumn<uint>("interval");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("written");
    const QString defaults =
        "[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("no file") << "-" << 3000 << 30000u << true << true << true << defaults;
    QTest::newRow("empty values give defaults")
        << "[Options]\nTimeout=\nRefresh=\nTransparent=\nSound=\nNotify=\n"
        << 3000 << 30000u << true << true << true << defaults;
    QTest::newRow("words are no booleans")
        << "[options]\ntransparent=false\nSOUND=no\nnotify=off\n"
        << 3000 << 30000u << true << true << true
        << "[options]\nTransparent=1\nSound=1\nNotify=1\nTimeout=3000\nRefresh=30\n";
    QTest::newRow("any number but 0 is on")
        << "[Options]\nTransparent=2\nSound=-1\nNotify=7\n"
        << 3000 << 30000u << true << true << true
        << "[Options]\nTransparent=1\nSound=1\nNotify=1\nTimeout=3000\nRefresh=30\n";
    QTest::newRow("transparency off, sound on")
        << "[Options]\nTransparent=0\nSound=1\n"
        << 3000 << 30000u << false << true << true
        << "[Options]\nTransparent=0\nSound=1\nTimeout=3000\nRefresh=30\nNotify=1\n";
    QTest::newRow("0 is off")
        << "[Options]\nTransparent=0\nSound=0\nNotify=0\n"
        << 3000 << 30000u << false << false << false
        << "[Options]\nTransparent=0\nSound=0\nNotify=0\nTimeout=3000\nRefresh=30\n";
    QTest::newRow("notification off alone")
        << "[Options]\nNotify=0\n"
        << 3000 << 30000u << true << true << false
        << "[Options]\nNotify=0\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\n";
    QTest::newRow("hex and a blank after =")
        << "[Options]\nRefresh=0x1E\nTimeout= 45\n"
        << 45 << 30000u << true << true << true
        << "[Options]\nRefresh=30\nTimeout=45\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("refresh 0 stops the timer")
        << "[Options]\nRefresh=0\n"
        << 3000 << 0u << true << true << true
        << "[Options]\nRefresh=0\nTimeout=3000\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("negative refresh stops the timer")
        << "[Options]\nRefresh=-5\n"
        << 3000 << 0u << true << true << true
        << "[Options]\nRefresh=0\nTimeout=3000\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("refresh beyond the timer's range")
        << "[Options]\nRefresh=5000000\n"
        << 3000 << 4294967000u << true << true << true
        << "[Options]\nRefresh=4294967\nTimeout=3000\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("time-outs kept as read")
        << "[Options]\nTimeout=-5\n"
        << -5 << 30000u << true << true << true
        << "[Options]\nTimeout=-5\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n";
    QTest::newRow("zero and large time-outs")
        << "; mine\n[Options]\nTimeout=0\n\n[Other]\nTimeout=7\n"
        << 0 << 30000u << true << true << true
        << "; mine\n[Options]\nTimeout=0\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n\n"
           "[Other]\nTimeout=7\n";
  }
  void options() {
    QFETCH(QString, file);
    QFETCH(int, timeout);
    QFETCH(uint, interval);
    QFETCH(bool, transparent);
    QFETCH(bool, sound);
    QFETCH(bool, notify);
    QFETCH(QString, written);
    fx_->WriteServerIni(1, 2);
    if (file != "-") fx_->Write("options.ini", file.toStdString());
    fx_->Start();
    QCOMPARE(Timeout, timeout);
    QCOMPARE(frmMain->Timer.Interval(), interval);
    QCOMPARE(frmMain->Timer.RemainingMs() >= 0, interval != 0);
    QCOMPARE(frmMain->AlphaBlend(), transparent);
    QCOMPARE(frmMain->windowOpacity() < 1.0, transparent);
    QCOMPARE(PlaySound, sound);
    QCOMPARE(NotifyOnline, notify);
    QVERIFY(fx_->boxes.empty());

    frmMain->WriteIni();
    QCOMPARE(QString::fromStdString(fx_->Read("options.ini")), written);
  }

  void readOnlyOptionsFileIsLeftAlone() {
    fx_->WriteServerIni(1, 2);
    const std::string old = "[Options]\nTimeout=100\n";
    fx_->Write("options.ini", old);
    ::chmod(fx_->Path("options.ini").c_str(), 0444);
    fx_->Start();
    Timeout = 200;
    frmMain->WriteIni();
    QCOMPARE(fx_->Read("options.ini"), old);
    QVERIFY(fx_->boxes.empty());
  }

  void serverValues() {
    const std::string longLink = "http://x/" + std::string(3000, 'a');
    fx_->Write("server.ini",
               "[server]\ntitle=\nIP1 = example.test \nPort1=abc\nPort2=0x1F90\nName1=\n"
               "Name2=\"World\"\nLink1=" +
                   longLink + "\nLName2=Sign up\n");
    fx_->Start();
    QCOMPARE(Server.Title, "");
    QCOMPARE(frmMain->iServer->text(), "");
    QCOMPARE(Server.IP1, "example.test");
    QCOMPARE(Server.IP2, "127.0.0.1");
    QCOMPARE(Server.Port1, 2106);
    QCOMPARE(Server.Port2, 8080);
    QCOMPARE(frmMain->Label1->text(), ":");
    QCOMPARE(frmMain->Label2->text(), "World:");
    QCOMPARE(Server.Link1, longLink.substr(0, 2047));
    QCOMPARE(Server.Link2, "http://127.0.0.1");
    QCOMPARE(frmMain->iLink1->text(), "Link #1");
    QCOMPARE(frmMain->iLink2->text(), "Sign up");
    QVERIFY(fx_->boxes.empty());
  }

  // The box comes once, with every default already in force, and nothing is created.
  void missingServerIni_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("no file") << false;
    QTest::newRow("a folder of that name") << true;
  }
  void missingServerIni() {
    QFETCH(bool, folder);
    if (folder) QVERIFY(QDir().mkdir(QString::fromStdString(fx_->Path("server.ini"))));
    QStringList inForce;
    fx_->whileBoxOpen = [&] {
      inForce << QString::fromStdString(Server.Title + "|" + Server.IP1 + "|" + Server.IP2 + "|" +
                                        std::to_string(Server.Port1) + "|" +
                                        std::to_string(Server.Port2) + "|" + Server.Link1)
              << frmMain->Label1->text() + frmMain->Label2->text() + frmMain->iServer->text() +
                     frmMain->iLink1->text() + frmMain->iLink2->text();
    };
    fx_->Start();
    QCOMPARE(fx_->boxes.size(), size_t{1});
    QCOMPARE(fx_->boxes[0].text, "File Error (Server.ini)");
    QCOMPARE(fx_->boxes[0].caption, "Error");
    QVERIFY(fx_->boxes[0].icon == platform::MessageIcon::Error);
    QCOMPARE(inForce, QStringList({"localhost|127.0.0.1|127.0.0.1|2106|7777|http://127.0.0.1",
                                   "Login:Game:localhostLink #1Link #2"}));
    QCOMPARE(QFileInfo(QString::fromStdString(fx_->Path("server.ini"))).isDir(), folder);
    QCOMPARE(QFileInfo::exists(QString::fromStdString(fx_->Path("server.ini"))), folder);
  }

  // A folder copied from Windows: the names in other letter cases, server.ini in the Russian
  // code page, options.ini saved as "Unicode" (UTF-16 LE); written back by its own name, in
  // UTF-16, its comment kept.
  void filesMadeOnWindows() {
    EnvScope locale("LC_ALL", "ru_RU.UTF-8");
    fx_->Write("SERVER.INI",
               "[Server]\r\nTitle=\xD1\xE5\xF0\xE2\xE5\xF0\r\nName1=\xCB\xEE\xE3\xE8\xED\r\n"
               "Port1=2107\r\n");
    const auto utf16 = [](const QString& text) {
      QByteArray out("\xFF\xFE");
      for (const QChar c : text)
        out += QByteArray::fromRawData(reinterpret_cast<const char*>(&c), 2);
      return out.toStdString();
    };
    fx_->Write("Options.ini", utf16("; Мои настройки\r\n[Options]\r\nTimeout=250\r\nSound=0\r\n"));
    fx_->Start();
    locale.Restore();
    QVERIFY(fx_->boxes.empty());
    QCOMPARE(Server.Title, "Сервер");
    QCOMPARE(frmMain->iServer->text(), "Сервер");
    QCOMPARE(frmMain->Label1->text(), "Логин:");
    QCOMPARE(Server.Port1, 2107);
    QCOMPARE(Timeout, 250);
    QVERIFY(!PlaySound);

    frmMain->WriteIni();
    QCOMPARE(fx_->Read("Options.ini"),
             utf16("; Мои настройки\r\n[Options]\r\nTimeout=250\r\nSound=0\r\nRefresh=30\r\n"
                   "Transparent=1\r\nNotify=1\r\n"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(fx_->Path("options.ini"))));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(fx_->Path("server.ini"))));
  }

  void serverIniWithoutSectionGivesDefaultsQuietly() {
    fx_->Write("server.ini", "; nothing here\nTitle=ignored\n");
    fx_->Start();
    QCOMPARE(Server.Title, "localhost");
    QVERIFY(fx_->boxes.empty());
  }

 private:
  std::unique_ptr<ProgramFixture> fx_;
};

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
