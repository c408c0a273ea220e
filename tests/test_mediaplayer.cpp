// The sound player on SDL's dummy and disk audio drivers.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <fstream>

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/mediaplayer.h"
#include "platform/sdlaudio.h"

namespace {

// A mono 8-bit WAV of `ms` milliseconds of a square wave at 8000 samples per second.
void WriteWav(const std::string& path, int ms) {
  const std::uint32_t samples = 8 * static_cast<std::uint32_t>(ms);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  out << "data";
  u32(samples);
  for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>((i / 8) % 2 ? 200 : 56));
}

QString ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::Error& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

class MediaPlayerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { qputenv("SDL_AUDIODRIVER", "dummy"); }

  void playWithoutOpenDevice() {
    platform::MediaPlayer mp;
    mp.Close();  // nothing open: nothing happens
    QCOMPARE(ErrorOf([&] { mp.Play(); }), "No MCI device open");
  }

  void openFailuresCarryTheSoundSystemsText_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::newRow("not a wave file") << QByteArray("hello, this is text");
    QTest::newRow("truncated header") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16);
    QTest::newRow("missing file") << QByteArray();
  }
  void openFailuresCarryTheSoundSystemsText() {
    QFETCH(QByteArray, content);
    const std::string path = dir_.filePath("bad.wav").toStdString();
    std::remove(path.c_str());
    if (!content.isEmpty()) std::ofstream(path, std::ios::binary) << content.toStdString();
    platform::MediaPlayer mp;
    mp.FileName = path;
    const QString error = ErrorOf([&] { mp.Open(); });
    QVERIFY(!error.isEmpty());
    QVERIFY(!mp.IsOpen());
    QCOMPARE(ErrorOf([&] { mp.Play(); }), "No MCI device open");
  }

  void noAudioDriver() {
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    WriteWav(dir_.filePath("a.wav").toStdString(), 100);
    platform::MediaPlayer mp;
    mp.FileName = dir_.filePath("a.wav").toStdString();
    QVERIFY(!ErrorOf([&] { mp.Open(); }).isEmpty());
    QVERIFY(!mp.IsOpen());
  }

  // The program's own sound is prepared once start-up is over. Opening returns at once; a
  // failure is then shown in the standard error box with the text an immediate open throws,
  // or, when a sound is due first, thrown by that Play. Either way the player is closed after
  // it, and a sound that worked plays.
  void preparationAfterStartUpReportsTheSame_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("playFirst");  // a Play comes before start-up is over
    for (const bool playFirst : {false, true}) {
      const char* when = playFirst ? "play first" : "after start-up";
      QTest::addRow("playable, %s", when) << QByteArray("wav") << QByteArray("dummy") << playFirst;
      QTest::addRow("not a wave file, %s", when)
          << QByteArray("hello, this is text") << QByteArray("dummy") << playFirst;
      QTest::addRow("missing file, %s", when) << QByteArray() << QByteArray("dummy") << playFirst;
      QTest::addRow("no audio driver, %s", when)
          << QByteArray("wav") << QByteArray("no-such-driver") << playFirst;
    }
  }
  void preparationAfterStartUpReportsTheSame() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, driver);
    QFETCH(bool, playFirst);
    const std::string path = dir_.filePath("c.wav").toStdString();
    std::remove(path.c_str());
    if (content == "wav")
      WriteWav(path, 50);
    else if (!content.isEmpty())
      std::ofstream(path, std::ios::binary) << content.toStdString();
    qputenv("SDL_AUDIODRIVER", driver);
    const QString here = [&] {
      platform::MediaPlayer mp;
      mp.FileName = path;
      return ErrorOf([&] { mp.Open(); });
    }();
    QCOMPARE(here.isEmpty(), content == "wav" && driver == "dummy");

    platform::Application::ResetForTesting();
    QStringList boxes;
    platform::Application::SetMessageBoxHook(
        [&](const platform::MessageBoxRequest& box) { boxes << box.text; });
    platform::PrepareSdlSoundAfterStartUp(path);
    platform::MediaPlayer mp;
    mp.FileName = path;
    QCOMPARE(ErrorOf([&] { mp.Open(); }), QString());
    QVERIFY(mp.IsOpen());
    if (playFirst) {
      QCOMPARE(ErrorOf([&] { mp.Play(); }), here);
      platform::Application::StartUpOver();
    } else {
      platform::Application::StartUpOver();
      if (!here.isEmpty())
        QTRY_COMPARE(boxes, QStringList{platform::Application::ErrorBoxText(here.toStdString())});
    }
    QTest::qWait(100);  // nothing more is reported
    QCOMPARE(boxes.size(), playFirst || here.isEmpty() ? 0 : 1);
    QCOMPARE(mp.IsOpen(), here.isEmpty());
    QCOMPARE(ErrorOf([&] { mp.Play(); }),
             here.isEmpty() ? QString() : QString("No MCI device open"));
    mp.Close();
    platform::Application::SetMessageBoxHook({});
    platform::Application::ResetForTesting();
  }

  void playReturnsAtOnceAndPlaysTheWholeClip() {
    const QString sink = dir_.filePath("played.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", sink.toLocal8Bit());
    qputenv("SDL_DISKAUDIODELAY", "0");
    WriteWav(dir_.filePath("b.wav").toStdString(), 300);
    platform::MediaPlayer mp;
    mp.FileName = dir_.filePath("b.wav").toStdString();
    mp.Open();
    QVERIFY(mp.IsOpen());
    QElapsedTimer clock;
    clock.start();
    mp.Play();
    QVERIFY(clock.elapsed() < 100);
    // 300 ms at 8000 one-byte samples a second; the device may convert to a wider format.
    QTRY_VERIFY(QFileInfo(sink).size() >= 2400);
    mp.Play();  // a clip that has ended starts again
    mp.Close();
    QVERIFY(!mp.IsOpen());
  }

 private:
  QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(MediaPlayerTest)
#include "test_mediaplayer.moc"
