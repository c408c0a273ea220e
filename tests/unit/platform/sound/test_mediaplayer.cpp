// The sound player on SDL's dummy and disk audio drivers.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/sound/mediaplayer.h"
#include "platform/sound/sdlaudio.h"

namespace {

// The argument that makes the test program the child of threadThatCannotStartIsReported.
constexpr char kThreadChild[] = "--thread-that-cannot-start";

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

// Whether Open's failure is the sound system's (SoundError::Device); false when it succeeds.
bool DeviceFailure(platform::MediaPlayer& mp) {
  try {
    mp.Open();
  } catch (const platform::SoundError& e) {
    return e.Device();
  }
  return false;
}

}  // namespace

class MediaPlayerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    qputenv("SDL_AUDIODRIVER", "dummy");
    // No sound server of this machine's is reached.
    qputenv("PULSE_SERVER", QByteArray("unix:") + dir_.filePath("no-server").toLocal8Bit());
  }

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
    QVERIFY(!DeviceFailure(mp));  // the file's
    QVERIFY(!mp.IsOpen());
    QCOMPARE(ErrorOf([&] { mp.Play(); }), "No MCI device open");
  }

  // No sound system to play on: a failure of the device, whatever the file, after which the
  // player stays silent (the failure was reported once) instead of failing at every sound due.
  void noSoundSystem_data() {
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("wave");
    for (const bool wave : {true, false}) {
      const char* file = wave ? "a wave file" : "not a wave file";
      QTest::addRow("no such driver, %s", file) << QByteArray("no-such-driver") << wave;
      QTest::addRow("no PulseAudio server, %s", file) << QByteArray("pulseaudio") << wave;
    }
  }
  void noSoundSystem() {
    QFETCH(QByteArray, driver);
    QFETCH(bool, wave);
    qputenv("SDL_AUDIODRIVER", driver);
    if (wave)
      WriteWav(dir_.filePath("a.wav").toStdString(), 100);
    else
      std::ofstream(dir_.filePath("a.wav").toStdString(), std::ios::binary) << "hello";
    platform::MediaPlayer mp;
    mp.FileName = dir_.filePath("a.wav").toStdString();
    QVERIFY(!ErrorOf([&] { mp.Open(); }).isEmpty());
    QVERIFY(DeviceFailure(mp));
    QVERIFY(!mp.IsOpen());
    QVERIFY(mp.NoSoundSystem());
    QCOMPARE(ErrorOf([&] { mp.Play(); }), QString());
    mp.Close();
    QCOMPARE(ErrorOf([&] { mp.Play(); }), QString());
  }

  // The program's own sound is prepared once start-up is over, or at a Play that comes first.
  // Opening and playing return at once; a failure is then reported once, with the text and
  // kind an immediate open throws, and while its box is open a sound due is not reported
  // again. The player is closed after a failure; after a failure of the file a sound due says
  // so, after one of the sound system it stays silent. A sound that worked plays, also through
  // the next of SDL's drivers when there is no PulseAudio server.
  void preparationAfterStartUpReportsTheSame_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("playFirst");  // a Play comes before start-up is over
    for (const bool playFirst : {false, true}) {
      const char* when = playFirst ? "play first" : "after start-up";
      QTest::addRow("playable, %s", when) << QByteArray("wav") << QByteArray("disk") << playFirst;
      QTest::addRow("no PulseAudio server, next driver, %s", when)
          << QByteArray("wav") << QByteArray("pulseaudio,disk") << playFirst;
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
    const QString sink = dir_.filePath("c.raw");
    std::remove(path.c_str());
    QFile::remove(sink);
    if (content == "wav")
      WriteWav(path, 50);
    else if (!content.isEmpty())
      std::ofstream(path, std::ios::binary) << content.toStdString();
    qputenv("SDL_AUDIODRIVER", driver);
    qputenv("SDL_DISKAUDIOFILE", sink.toLocal8Bit());
    qputenv("SDL_DISKAUDIODELAY", "0");
    bool deviceHere = false;
    const QString here = [&] {
      platform::MediaPlayer mp;
      mp.FileName = path;
      deviceHere = DeviceFailure(mp);
      return ErrorOf([&] { mp.Open(); });
    }();
    QCOMPARE(here.isEmpty(), content == "wav" && driver.endsWith("disk"));
    QCOMPARE(deviceHere, driver == "no-such-driver");
    QFile::remove(sink);

    platform::Application::ResetForTesting();
    platform::PrepareSdlSoundAfterStartUp(path);
    const auto forget = qScopeGuard([] { platform::PrepareSdlSoundAfterStartUp({}); });
    platform::MediaPlayer mp;
    QStringList boxes;
    QStringList duringBox;  // what a sound due while the box is open reports
    QList<bool> reportedDevice;
    mp.OnFailure = [&](const platform::SoundError& e) {
      reportedDevice << e.Device();
      platform::Application::ShowException(e);
    };
    platform::Application::SetMessageBoxHook([&](const platform::MessageBoxRequest& box) {
      boxes << box.text;
      duringBox << ErrorOf([&] { mp.Play(); });
    });
    mp.FileName = path;
    QCOMPARE(ErrorOf([&] { mp.Open(); }), QString());
    QVERIFY(mp.IsOpen());
    if (playFirst) QCOMPARE(ErrorOf([&] { mp.Play(); }), QString());
    platform::Application::StartUpOver();
    if (here.isEmpty()) {
      QTRY_VERIFY(QFileInfo(sink).size() > 0 || !playFirst);
    } else {
      QTRY_COMPARE(boxes, QStringList{platform::Application::ErrorBoxText(here.toStdString())});
      QCOMPARE(duringBox, QStringList{QString()});
      QCOMPARE(reportedDevice, QList<bool>{deviceHere});
    }
    QTest::qWait(100);  // nothing more is reported
    QCOMPARE(boxes.size(), here.isEmpty() ? 0 : 1);
    QCOMPARE(mp.IsOpen(), here.isEmpty());
    QCOMPARE(mp.NoSoundSystem(), deviceHere);
    QCOMPARE(ErrorOf([&] { mp.Play(); }),
             here.isEmpty() || deviceHere ? QString() : QString("No MCI device open"));
    mp.Close();
    platform::Application::SetMessageBoxHook({});
    platform::Application::ResetForTesting();
  }

  void playReturnsAtOnceAndPlaysTheWholeClip() {
    const QString sink = dir_.filePath("played.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", sink.toLocal8Bit());
    // The disk device takes a buffer every 20 ms, about in real time: a Play that waited for
    // the clip to end would take its two seconds.
    qputenv("SDL_DISKAUDIODELAY", "20");
    WriteWav(dir_.filePath("b.wav").toStdString(), 2000);
    platform::MediaPlayer mp;
    mp.FileName = dir_.filePath("b.wav").toStdString();
    mp.Open();
    QVERIFY(mp.IsOpen());
    QElapsedTimer clock;
    clock.start();
    mp.Play();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // 2 s at 8000 one-byte samples a second; the device may convert to a wider format.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(sink).size() >= 16000, 20000);
    mp.Play();  // a clip that has ended starts again
    mp.Close();
    QVERIFY(!mp.IsOpen());
  }

  // No thread can be started for the preparation (here: this user may start no more
  // processes): reported in the standard error box like any other failure, the player closed.
  // In a process of its own, started afresh: the limit would hold this one too.
  void threadThatCannotStartIsReported() {
    const std::string path = dir_.filePath("e.wav").toStdString();
    WriteWav(path, 50);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kThreadChild), QString::fromStdString(path)});
    QVERIFY(child.waitForStarted(5000));
    const bool ended = child.waitForFinished(20000);
    if (!ended) child.kill();  // the one this test started
    QVERIFY2(ended, "the child did not end within 20 s");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }

  // A sound server that accepts and never answers holds SDL's start for half a minute: playing
  // and closing return at once all the same. Last, since the preparation's thread is still
  // waiting in SDL when the test ends.
  void hungSoundServerHoldsNobody() {
    const std::string socketPath = dir_.filePath("pulse").toStdString();
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    const auto closeServer = qScopeGuard([server] { ::close(server); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    QVERIFY(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(server, 8) == 0);  // connections wait in the queue, never accepted
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    qputenv("PULSE_SERVER", QByteArray("unix:") + socketPath.c_str());
    const std::string path = dir_.filePath("d.wav").toStdString();
    WriteWav(path, 50);

    platform::Application::ResetForTesting();
    QStringList boxes;
    platform::Application::SetMessageBoxHook(
        [&](const platform::MessageBoxRequest& box) { boxes << box.text; });
    platform::PrepareSdlSoundAfterStartUp(path);
    auto mp = std::make_unique<platform::MediaPlayer>();
    mp->FileName = path;
    mp->Open();
    platform::Application::StartUpOver();
    QTest::qWait(500);  // the preparation is under way, waiting for the server
    QVERIFY(boxes.isEmpty());
    QElapsedTimer clock;
    clock.start();
    // Waiting for SDL would take the half minute.
    QCOMPARE(ErrorOf([&] { mp->Play(); }), QString());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    QVERIFY(mp->IsOpen());
    clock.restart();
    mp.reset();  // closes the player
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    QTest::qWait(100);
    QVERIFY(boxes.isEmpty());
    platform::Application::SetMessageBoxHook({});
    platform::Application::ResetForTesting();
  }

 private:
  QTemporaryDir dir_;
};

namespace {

// threadThatCannotStartIsReported's child: a player whose preparation's thread cannot start.
// Exits 0 when the failure was reported as it should be, 1 when not, 3 when the limit could not
// be set.
[[noreturn]] void ThreadThatCannotStart(const std::string& path) {
  QStringList boxes;
  platform::Application::SetMessageBoxHook(
      [&](const platform::MessageBoxRequest& box) { boxes << box.text; });
  platform::PrepareSdlSoundAfterStartUp(path);
  platform::MediaPlayer mp;
  mp.FileName = path;
  mp.Open();
  // Root may start any number; an ordinary user is held by the limit.
  constexpr uid_t kUser = 65534;  // nobody
  if (::geteuid() == 0 && (::setgid(kUser) != 0 || ::setuid(kUser) != 0)) ::_exit(3);
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(3);
  const QString due = ErrorOf([&] { mp.Play(); });  // starts the preparation
  for (int i = 0; i < 20 && boxes.isEmpty(); ++i) QCoreApplication::processEvents();
  const bool reported = due.isEmpty() && boxes.size() == 1 && !boxes[0].isEmpty();
  // _exit: the player is not closed on the way out, as the test's own process would not be.
  ::_exit(reported && !mp.IsOpen() && ErrorOf([&] { mp.Play(); }) == "No MCI device open" ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], kThreadChild) == 0) ThreadThatCannotStart(argv[2]);
  MediaPlayerTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_mediaplayer.moc"
