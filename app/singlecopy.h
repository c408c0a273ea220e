#pragma once

#include <memory>
#include <string>

#include "platform/session/instancelock.h"

namespace platform {
class LocalServer;
}

// One running copy of the program per settings folder. The first copy holds a lock in the
// folder and answers on a local socket named after the folder; a later start with the same
// folder asks it to show its status window and ends. Copies of other folders, and of other
// users, run side by side. Where the lock cannot be had or used (a read-only folder, a lock
// file that is a link or another user's, another user's process holding an older one), the
// socket alone tells; what is wrong is told in one line on standard error.
class SingleCopy {
 public:
  // Takes the folder's lock and, when it is this copy's, listens on the socket at once, before
  // the application object exists. Held elsewhere, it asks the copy holding it to show its
  // window (waiting a little for a copy that is just starting).
  explicit SingleCopy(const std::string& folder);
  ~SingleCopy();

  // True when the running copy has been asked: this start ends with exit status 0.
  bool HandedOver() const { return handedOver_; }
  // True when a copy holds the lock but cannot be asked (it has been told on standard error):
  // this start ends with a status that is not 0.
  bool Unanswered() const { return unanswered_; }

  // Reads the later starts' requests from now on, those made meanwhile first; needs the
  // application object.
  void AnswerLaterStarts();

 private:
  platform::FileLock lock_;
  platform::LocalListener listener_;
  bool handedOver_ = false;
  bool unanswered_ = false;
  std::unique_ptr<platform::LocalServer> server_;
};
