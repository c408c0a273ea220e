#include "config/frmoptions.h"

#include "app/frmmain.h"
#include "app/globals.h"

TfrmOptions::TfrmOptions(QWidget* parent) : platform::Form(parent) {
  setWindowFlags(Qt::Tool);
  setWindowTitle(QStringLiteral("Options"));
  resize(193, 138);
}

void TfrmMain::Ooptions1Click(QObject* /*Sender*/) {
  frmOptions->show();
  frmOptions->raise();
  frmOptions->activateWindow();
}
