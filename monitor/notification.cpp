#include "monitor/notification.h"

#include "monitor/pollstatus.h"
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
  const QString online = name1 + QStringLiteral(" is online");
  n.summary = server.Title.empty()
                  ? online
                  : QString::fromStdString(server.Title) + QStringLiteral(": ") + online;
  n.body = HintLine(server.Name1, true) + u'\n' + HintLine(server.Name2, online2);
  n.desktopEntry = QStringLiteral("ombrivo");
  n.category = QStringLiteral("network.connected");
  n.suppressSound = chimePlays;
  n.actionLabel = QStringLiteral("Show");
  return n;
}
