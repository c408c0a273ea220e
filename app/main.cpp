#include <QApplication>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::Application::CreateForm(frmMain);
  platform::Application::CreateForm(frmOptions);
  return platform::Application::Run();
}
