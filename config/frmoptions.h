#pragma once

#include "platform/form.h"

// The options dialog: a tool window, hidden until the tray menu asks for it.
class TfrmOptions : public platform::Form {
  Q_OBJECT

 public:
  explicit TfrmOptions(QWidget* parent = nullptr);
};
