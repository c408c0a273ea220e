#include <QApplication>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/frmoptions.h"
#include "platform/application.h"
#include "platform/qtplatform.h"

int main(int argc, char** argv) {
  // Chosen on the command line, not in the environment, so that programs started from here
  // (the web browser) make their own choice.
  platform::QtArguments args(argc, argv, platform::SessionEnvironment::FromProcess());
  QApplication app(args.argc(), args.argv());
  platform::Application::CreateForm(frmMain);
  platform::Application::CreateForm(frmOptions);
  return platform::Application::Run();
}
