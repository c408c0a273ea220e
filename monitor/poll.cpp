// One poll of both endpoints, and everything that follows from its results.

#include <QLabel>
#include <QPalette>

#include "app/frmmain.h"
#include "app/globals.h"
#include "monitor/notification.h"
#include "monitor/pollstatus.h"
#include "platform/application.h"
#include "platform/files/files.h"
#include "ui/imagelist.h"

namespace {

void Show(TfrmMain& form, QLabel* label, EndpointStatus status) {
  const StatusLook look = LookOf(status);
  form.SetCaption(label, look.text);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, look.colour);
  label->setPalette(palette);
}

EndpointStatus Result(bool online) {
  return online ? EndpointStatus::Online : EndpointStatus::Offline;
}

// Whether the program plays its own chime for a change of endpoint 1 to online: the notification
// then asks the desktop for no sound of its own.
bool OwnChimePlays(const platform::MediaPlayer& player) {
  return PlaySound && platform::FileExists(SoundFile) && player.IsOpen();
}

// Clears Busy on every way out of the poll, a failure to play the sound included.
struct BusyScope {
  BusyScope() { Busy = true; }
  ~BusyScope() { Busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

void TfrmMain::TimerTimer(QObject* /*Sender*/) {
  // A poll asked for while one runs (from one of its pumps) is dropped, not remembered.
  if (Busy) return;
  BusyScope busy;

  Show(*this, l_s1, EndpointStatus::Looking);
  platform::Application::ProcessMessages();
  const bool s1 = Check(Server.IP1, Server.Port1, RefuseCount);
  Show(*this, l_s1, Result(s1));
  QString hint = HintLine(Server.Name1, s1);

  Show(*this, l_s2, EndpointStatus::Looking);
  platform::Application::ProcessMessages();
  const bool s2 = Check(Server.IP2, Server.Port2, RefuseCount2);
  Show(*this, l_s2, Result(s2));
  hint += QStringLiteral("\r\n") + HintLine(Server.Name2, s2);

  cicon.SetHint(hint);
  UpdateSpokenStatus(LookOf(Result(s1)).text, LookOf(Result(s2)).text);

  // The tray picture is the only memory of endpoint 1's state.
  const int picture = s1 ? kImgOnline : kImgOffline;
  if (picture != cicon.IconIndex()) {
    cicon.SetIconIndex(picture);
    cicon.Refresh();
    if (picture == kImgOnline && !FirstRun) {
      // Sent first: a sound that fails to play ends the poll.
      if (NotifyOnline)
        Notifier.Send(OnlineNotification(Server, s2, OwnChimePlays(MP), BuildLayout()));
      if (PlaySound && platform::FileExists(SoundFile)) MP.Play();
    }
  }
}
