#include "ui/imagelist.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QString>

// At file scope: the macro declares the resource library's function in the current namespace.
static void InitResources() {
  Q_INIT_RESOURCE(resources);  // the pictures live in a static library
}

namespace {

// Adds the picture ":/images/<name>.xpm" to `icon`, and on a screen of device pixel ratio
// above 1 its double-size drawing "<name>@2x.xpm" as well, as QIcon::addFile would.
void AddPicture(QIcon& icon, const QString& name, bool hasDoubleSize) {
  icon.addPixmap(ReadPicture(QStringLiteral(":/images/%1.xpm").arg(name)));
  if (hasDoubleSize && qApp->devicePixelRatio() > 1) {
    QPixmap large = ReadPicture(QStringLiteral(":/images/%1@2x.xpm").arg(name));
    large.setDevicePixelRatio(2);
    icon.addPixmap(large);
  }
}

}  // namespace

QPixmap ReadPicture(const QString& path) {
  InitResources();
  // The format is named, so that the reader does not load every image plugin there is to ask
  // each of them about the data.
  QImageReader reader(path, QByteArrayLiteral("xpm"));
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

platform::ImageList LoadImageList() {
  platform::ImageList list;
  // In the order of their indices.
  for (const char* name :
       {"offline", "online", "show", "refresh", "about", "quit", "hide", "options", "links"}) {
    QIcon picture;
    AddPicture(picture, QLatin1String(name), true);
    list.Add(picture);
  }
  return list;
}

QIcon LoadMainIcon() {
  QIcon icon;
  AddPicture(icon, QStringLiteral("mainicon16"), false);
  AddPicture(icon, QStringLiteral("mainicon32"), true);
  return icon;
}
