#include "monitor/notification.h"

#include "monitor/pollstatus.h"
#include "platform/translation/translations.h"
#include "ui/imagelist.h"

platform::Notification OnlineNotification(const TServerInfo& server, bool online2, bool chimePlays,
                                          Layout layout) {
  platform::Notification n;
  n.appName = QStringLiteral("Ombrivo");
  if (layout == Layout::Installed)
    n.appIcon = QStringLiteral("ombrivo");
  else
    n.image = ReadPicture(QStringLiteral(":/images/mainicon-48.xpm")).toImage();
  const QString name1 = QString::fromStdString(server.Name1);
  n.summary =
      server.Title.empty()
          //: The desktop notification's title when the login server comes online and
          //: server.ini has no Title: %1 is the login server's name (Name1, "Login" by default).
          ? platform::Translate("Notification", "%1 is online").arg(name1)
          //: The desktop notification's title when the login server comes online: %1 is the
          //: server's Title, %2 the login server's name (Name1, "Login" by default).
          : platform::Translate("Notification", "%1: %2 is online")
                .arg(QString::fromStdString(server.Title), name1);
  n.body = HintLine(server.Name1, true) + u'\n' + HintLine(server.Name2, online2);
  n.desktopEntry = QStringLiteral("ombrivo");
  n.category = QStringLiteral("network.connected");
  n.suppressSound = chimePlays;
  //: The desktop notification's button (where the desktop draws one): shows the status window,
  //: as the tray menu's Show does.
  n.actionLabel = platform::Translate("Notification", "Show");
  return n;
}
