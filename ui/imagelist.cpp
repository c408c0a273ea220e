#include "ui/imagelist.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <memory>

// At file scope: the macro declares the resource library's function in the current namespace.
static void InitResources() {
  Q_INIT_RESOURCE(resources);  // the pictures live in a static library
}

namespace {

// The sizes every picture is drawn at (resources/tools/draw_pictures.py):
// ":/images/<name>-<size>.xpm".
constexpr std::array<int, 6> kDrawnSizes = {16, 22, 24, 32, 48, 64};

// A picture drawn at each of kDrawnSizes, each read only when it is first asked for: a tray
// asks for the size its panel draws, a menu for 16 pixels times the screen's scale, a
// StatusNotifierItem host is sent them all. A size between two drawn ones gets the next larger
// drawing, scaled down; a larger size than any gets the largest.
class DrawnPictureEngine : public QIconEngine {
 public:
  explicit DrawnPictureEngine(QString name)
      : name_(std::move(name)), cache_(std::make_shared<QHash<int, QPixmap>>()) {}

  QIconEngine* clone() const override { return new DrawnPictureEngine(*this); }
  QString key() const override { return QStringLiteral("DrawnPicture"); }

  QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    QList<QSize> sizes;
    for (int n : kDrawnSizes) sizes << QSize(n, n);
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int n = std::min({size.width(), size.height(), kDrawnSizes.back()});
    return QSize(n, n);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override {
    const int wanted = std::min(size.width(), size.height());
    if (wanted <= 0) return {};
    int drawn = kDrawnSizes.back();
    for (int n : kDrawnSizes) {
      if (n >= wanted) {
        drawn = n;
        break;
      }
    }
    QPixmap picture = Drawn(drawn);
    if (drawn > wanted)
      picture = picture.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mode == QIcon::Disabled && qobject_cast<QApplication*>(qApp) != nullptr) {
      QStyleOption option;
      option.palette = QApplication::palette();
      picture = QApplication::style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
    }
    return picture;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    const QSizeF shown = picture.deviceIndependentSize();
    painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                rect.y() + (rect.height() - shown.height()) / 2),
                        picture);
  }

 private:
  QPixmap Drawn(int n) {
    auto it = cache_->find(n);
    if (it == cache_->end())
      it = cache_->insert(n, ReadPicture(QStringLiteral(":/images/%1-%2.xpm").arg(name_).arg(n)));
    return *it;
  }

  QString name_;
  // Shared with the copies QIcon makes, so that each size is read once.
  std::shared_ptr<QHash<int, QPixmap>> cache_;
};

QIcon DrawnPicture(const QString& name) {
  return QIcon(new DrawnPictureEngine(name));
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
       {"offline", "online", "show", "refresh", "about", "quit", "hide", "options", "links"})
    list.Add(DrawnPicture(QLatin1String(name)));
  return list;
}

QIcon LoadMainIcon() {
  return DrawnPicture(QStringLiteral("mainicon"));
}
