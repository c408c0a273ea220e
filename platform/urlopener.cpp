#include "platform/urlopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void OpenAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (address.empty() || !url.isValid() || url.isRelative()) return;
  QDesktopServices::openUrl(url);
}

}  // namespace platform
