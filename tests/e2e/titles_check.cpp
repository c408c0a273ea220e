// Shows the options dialog and an "About" box as the program does, prints their X11 window
// ids ("options 0x..", "about 0x..") for the desktop test to read their titles, and ends on
// SIGTERM or after 20 seconds.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::Application::SetTitle(QStringLiteral("Ombrivo"));
  platform::Application::CreateForm(frmOptions);  // the main form here, so SIGTERM ends it
  frmOptions->show();
  QTimer::singleShot(20000, [] { platform::Application::Terminate(); });
  QTimer::singleShot(200, [] {
    QWidget* box = QApplication::activeModalWidget();
    std::printf("options 0x%llx\nabout 0x%llx\n",
                static_cast<unsigned long long>(frmOptions->winId()),
                box != nullptr ? static_cast<unsigned long long>(box->winId()) : 0ull);
    std::fflush(stdout);
  });
  platform::Application::MessageBox(QStringLiteral("Ombrivo"), QStringLiteral("About"),
                                    platform::MessageIcon::Information);
  return 0;
}
