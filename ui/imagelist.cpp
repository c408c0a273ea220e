#include "ui/imagelist.h"

#include <QString>

static void InitResources() {
  Q_INIT_RESOURCE(resources);  // the pictures live in a static library
}

platform::ImageList LoadImageList() {
  InitResources();
  platform::ImageList list;
  // In the order of their indices; QIcon finds each name@2x.xpm by itself.
  for (const char* name :
       {"offline", "online", "show", "refresh", "about", "quit", "hide", "options", "links"})
    list.Add(QIcon(QStringLiteral(":/images/%1.xpm").arg(QLatin1String(name))));
  return list;
}

QIcon LoadMainIcon() {
  InitResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/images/mainicon16.xpm"));
  icon.addFile(QStringLiteral(":/images/mainicon32.xpm"));
  icon.addFile(QStringLiteral(":/images/mainicon32@2x.xpm"));
  return icon;
}
