#pragma once

#include "platform/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The options dialog: a tool window, hidden until the tray menu's "Options" shows it. It edits
// the values in force (time-out, poll interval, transparency, sound, notification) and whether
// the program starts at log-in; OK applies them at once. Enter is OK (on a button, that button),
// Escape is Cancel; the tab order runs from top to bottom, and the first control has the focus
// when the dialog opens.
class TfrmOptions : public platform::Form {
  Q_OBJECT

 public:
  explicit TfrmOptions(QWidget* parent = nullptr);

  // Limits of what OK accepts, and what it takes for a text that is no number.
  static constexpr int MinTimeout = 15, MaxTimeout = 5000, TimeoutFallback = 1000;  // ms
  static constexpr int MinRefresh = 5, MaxRefresh = 600, RefreshFallback = 30;      // s

  QCheckBox* cb;
  QLabel* Label1;
  QLineEdit* tedit;
  QLabel* Label2;
  QLineEdit* redit;
  QPushButton* Button1;
  QPushButton* Button2;
  QCheckBox* pscb;
  QCheckBox* nscb;  // notify when online
  QCheckBox* ascb;  // start at log-in

  void Button2Click(QObject* Sender);
  void FormShow(QObject* Sender);
  void Button1Click(QObject* Sender);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
