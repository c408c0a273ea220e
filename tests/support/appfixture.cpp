/*
 * Sets the process-wide application state, globals and program path for one test and puts them
 * back at the end. The constructor installs hooks that lead message boxes and sound calls into
 * records the test can read. As these hooks are shared by the whole process, a second fixture
 * alive at the same time would take them over.
 */
#include "support/appfixture.h"

#include <QFile>
#include <QGuiApplication>

#include <fstream>
#include <sstream>

#include "app/apppath.h"
#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/errors.h"
#include "platform/tray/trayhost.h"

namespace testsupport {
namespace {

class FakeSound final : public platform::SoundBackend {
 public:
  explicit FakeSound(std::shared_ptr<SoundLog> log) : log_(std::move(log)) {}
  void Open(const std::string& file, const platform::SoundFailureReport& /*report*/) override {
    // Throws before logging, so a failed open leaves no entry in calls.
    if (!log_->openError.empty())
      throw platform::SoundError(log_->openError, log_->openErrorOfDevice);
    log_->calls.push_back("open " + file);
  }
  void Play() override { log_->calls.push_back("play"); }
  void Close() noexcept override { log_->calls.push_back("close"); }

 private:
  std::shared_ptr<SoundLog> log_;
};

}  // namespace

int SoundLog::Plays() const {
  int n = 0;
  for (const auto& c : calls) n += c == "play";
  return n;
}

// dir_ is declared before folder_, so its path exists when folder_ is built from it.
ProgramFixture::ProgramFixture(const std::string& folder)
    : folder_(folder.empty() ? dir_.path().toStdString() + "/" : folder) {
  platform::Application::ResetForTesting();
  ResetGlobalsToLoadValues();
  SetAppPathForTesting(folder_);
  platform::Application::SetMessageBoxHook([this](const platform::MessageBoxRequest& box) {
    // Recorded first, so whileBoxOpen finds the current box in boxes.back().
    boxes.push_back(box);
    if (whileBoxOpen) whileBoxOpen();
  });
  // The factory shares ownership of the log instead of capturing this, so a backend can outlive
  // the fixture.
  auto log = sound;
  platform::MediaPlayer::SetBackendFactory([log] { return std::make_unique<FakeSound>(log); });
}

ProgramFixture::~ProgramFixture() {
  platform::Application::ResetForTesting();
  ResetGlobalsToLoadValues();
  // The hook holds this fixture's address and must not outlive it.
  platform::Application::SetMessageBoxHook({});
  platform::MediaPlayer::SetBackendFactory({});
  SetAppPathForTesting({});
}

std::string ProgramFixture::Path(const std::string& name) const {
  return folder_ + name;
}

void ProgramFixture::Write(const std::string& name, const std::string& content) const {
  std::ofstream(Path(name), std::ios::binary) << content;
}

std::string ProgramFixture::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream out;
  // An empty or missing file sets failbit on out, yet str() still returns an empty string.
  out << in.rdbuf();
  return out.str();
}

void ProgramFixture::WriteServerIni(int port1, int port2, const std::string& extra) const {
  // extra follows Port2, so its lines belong to [Server] until it opens another section.
  Write("server.ini", "[Server]\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=" + std::to_string(port1) +
                          "\nPort2=" + std::to_string(port2) + "\n" + extra);
}

void ProgramFixture::Start() {
  FindPlaces();
  platform::Application::CreateForm(frmMain);
  // Without a display there is no tray: one stands in, as on the desktops the tests are about.
  // On a real display the real one counts.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
    frmMain->cicon.TrayWatch().SetAvailableForTesting(true);
  platform::Application::CreateForm(frmOptions);
}

}  // namespace testsupport
