#include "config/frmoptions.h"

TfrmOptions::TfrmOptions(QWidget* parent) : platform::Form(parent) {
  setWindowFlags(Qt::Tool);
  setWindowTitle(QStringLiteral("Options"));
  resize(193, 138);
}
