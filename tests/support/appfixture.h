#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/sound/mediaplayer.h"

namespace testsupport {

// What the fake sound device was asked to do, in order: "open <file>", "play", "close".
struct SoundLog {
  std::vector<std::string> calls;
  std::string openError;           // when not empty, Open fails with this message
  bool openErrorOfDevice = false;  // ... as a failure of the sound system, not of the file
  int Plays() const;
};

// The program as it would start from a fresh folder: a temporary folder stands for the
// executable's, message boxes are recorded instead of shown, and the sound device is a fake.
// Globals and forms are put back to their load-time state on both ends.
class ProgramFixture {
 public:
  // The program's folder is a temporary one, or `folder` (with its trailing '/') when given.
  explicit ProgramFixture(const std::string& folder = {});
  ~ProgramFixture();
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  std::string Path(const std::string& name) const;  // inside the folder
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;  // empty when missing

  // A server.ini pointing both endpoints at 127.0.0.1 and the given ports.
  void WriteServerIni(int port1, int port2, const std::string& extra = {}) const;

  // Creates the status window and the options dialog as the program entry does.
  void Start();

  std::vector<platform::MessageBoxRequest> boxes;
  std::shared_ptr<SoundLog> sound = std::make_shared<SoundLog>();
  // Runs inside every message box, standing for what happens while it is open.
  std::function<void()> whileBoxOpen;

 private:
  QTemporaryDir dir_;
  std::string folder_;  // with its trailing '/'
};

}  // namespace testsupport
