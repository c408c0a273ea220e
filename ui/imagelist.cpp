#include "ui/imagelist.h"

#include <QPixmap>
#include <QString>

platform::ImageList LoadImageList() {
  Q_INIT_RESOURCE(resources);  // the pictures live in a static library
  platform::ImageList list;
  for (const char* name : {":/images/offline.xpm", ":/images/online.xpm"})
    list.Add(QPixmap(QString::fromLatin1(name)));
  return list;
}
