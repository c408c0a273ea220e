// The options dialog and the tray menu's command that shows it.

#include "config/frmoptions.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

#include "app/frmmain.h"
#include "app/globals.h"
#include "config/autostart.h"
#include "platform/application.h"
#include "platform/files/intfromtext.h"

namespace {

constexpr int kClientWidth = 193, kClientHeight = 186;
constexpr int kMargin = 8;  // between the controls and the right and bottom edges
// The second column's designed left, and the least gap before it (what the English labels
// leave at the window's font).
constexpr int kSecondColumn = 104, kColumnGap = 6;

// Places a control at its designed rectangle, made wider or taller where its caption needs
// more at the font in use, so that no text is cut.
void Place(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, std::max(width, control->sizeHint().width()),
                       std::max(height, control->fontMetrics().height()));
}

// An edit field keeps its designed width (the text scrolls), and is at least as high as a
// line of text needs.
void PlaceField(QLineEdit* field, int left, int top, int width, int height) {
  field->setGeometry(left, top, width, std::max(height, field->minimumSizeHint().height()));
}

template <class T>
void ConnectClick(QPushButton* button, T* target, void (T::*handler)(QObject*)) {
  QObject::connect(button, &QPushButton::clicked, target, [button, target, handler] {
    platform::Application::Guard([&] { (target->*handler)(button); });
  });
}

}  // namespace

TfrmOptions::TfrmOptions(QWidget* parent) : platform::Form(parent) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  //: The options dialog's title (the tray menu's Options opens it).
  setWindowTitle(tr("Options"));
  // The status window's font, substitute included (the dialog is created after it).
  if (frmMain != nullptr) setFont(frmMain->font());
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  Position = Placement::ScreenCenter;

  //: Check box: the status window is drawn partly transparent.
  cb = new QCheckBox(tr("Transparent Status Window"), this);
  //: Label of the field for the time limit of each connection attempt, in milliseconds.
  Label1 = new QLabel(tr("Timeout (msec):"), this);
  tedit = new QLineEdit(this);
  //: Label of the field for the time between two polls, in seconds.
  Label2 = new QLabel(tr("Refresh (sec):"), this);
  redit = new QLineEdit(this);
  //: Button: applies the values and closes the dialog.
  Button1 = new QPushButton(tr("OK"), this);
  //: Button: closes the dialog without applying anything.
  Button2 = new QPushButton(tr("Cancel"), this);
  //: Check box: a chime sounds when the login server comes online.
  pscb = new QCheckBox(tr("Play Sound when Online"), this);
  //: Check box: the desktop shows a notification when the login server comes online.
  nscb = new QCheckBox(tr("Notify when Online"), this);
  //: Check box: the program is started when the user logs in to the desktop (an autostart
  //: entry for this settings folder).
  ascb = new QCheckBox(tr("Start at Log-in"), this);

  Place(cb, 8, 8, 161, 17);
  Place(pscb, 8, 32, 169, 17);
  Place(nscb, 8, 56, 169, 17);
  Place(ascb, 8, 80, 169, 17);
  Place(Label1, 8, 104, 75, 13);
  PlaceField(tedit, 8, 120, 81, 21);
  Place(Button1, 8, 152, 81, 25);
  // The second column stands at its designed place, or further right where a caption of the
  // first needs more room (a translation).
  const int second =
      std::max(kSecondColumn, std::max({Label1->geometry().right(), tedit->geometry().right(),
                                        Button1->geometry().right()}) +
                                  1 + kColumnGap);
  Place(Label2, second, 104, 66, 13);
  PlaceField(redit, second, 120, 81, 21);
  Place(Button2, second, 152, 81, 25);

  // The fields take any text of any length; OK makes sense of it.
  for (QLineEdit* edit : {tedit, redit}) edit->setMaxLength(std::numeric_limits<int>::max());
  // A focused button is pressed by Enter as well as by the space bar; elsewhere Enter is OK,
  // the default button (keyPressEvent).
  for (QPushButton* button : {Button1, Button2}) button->setAutoDefault(true);
  Button1->setDefault(true);

  // For screen readers: a dialog, whose fields are named by their labels (the check boxes
  // and buttons by their captions).
  SetAccessibleRole(QAccessible::Dialog);
  Label1->setBuddy(tedit);
  Label2->setBuddy(redit);

  // From top to bottom, and left to right in a row.
  setTabOrder(cb, pscb);
  setTabOrder(pscb, nscb);
  setTabOrder(nscb, ascb);
  setTabOrder(ascb, tedit);
  setTabOrder(tedit, redit);
  setTabOrder(redit, Button1);
  setTabOrder(Button1, Button2);

  QRect used;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    used |= child->geometry();
  setFixedSize(std::max(kClientWidth, used.right() + 1 + kMargin),
               std::max(kClientHeight, used.bottom() + 1 + kMargin));

  ConnectClick(Button1, this, &TfrmOptions::Button1Click);
  ConnectClick(Button2, this, &TfrmOptions::Button2Click);
  OnShow = [this] { FormShow(this); };
}

void TfrmOptions::FormShow(QObject* /*Sender*/) {
  tedit->setText(QString::number(Timeout));
  redit->setText(QString::number(frmMain->Timer.Interval() / 1000u));
  cb->setChecked(frmMain->AlphaBlend());
  pscb->setChecked(PlaySound);
  nscb->setChecked(NotifyOnline);
  // Not kept in options.ini: what the autostart folder holds now.
  ascb->setChecked(StartsAtLogIn());
  // The first control has the focus, with its mark shown as after a Tab.
  setAttribute(Qt::WA_KeyboardFocusChange);
  cb->setFocus(Qt::TabFocusReason);
}

void TfrmOptions::Button1Click(QObject* /*Sender*/) {
  // First, since it can fail: then its box says why, nothing else is applied, and the dialog
  // stays open.
  if (ascb->isChecked() != StartsAtLogIn()) SetStartAtLogIn(ascb->isChecked());

  std::int32_t t = IntFromText(tedit->text().toStdString(), TimeoutFallback);
  if (t < MinTimeout) t = MinTimeout;
  if (t > MaxTimeout) t = MaxTimeout;
  Timeout = t;

  std::int32_t r = IntFromText(redit->text().toStdString(), RefreshFallback);
  if (r < MinRefresh) r = MinRefresh;
  if (r > MaxRefresh) r = MaxRefresh;
  // A different interval restarts the count; the same one leaves the timer alone.
  frmMain->Timer.SetInterval(static_cast<std::uint32_t>(r) * 1000u);

  frmMain->SetAlphaBlend(cb->isChecked());
  const bool turnedOn = !PlaySound && pscb->isChecked();
  PlaySound = pscb->isChecked();
  NotifyOnline = nscb->isChecked();
  close();
  // Opened now if it was not at start-up; a failure is shown once the dialog is closed.
  if (turnedOn) frmMain->OpenSound();
}

void TfrmOptions::Button2Click(QObject* /*Sender*/) {
  close();
}

void TfrmOptions::keyPressEvent(QKeyEvent* event) {
  // What the focused control left: a focused button takes Enter itself.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Button1->click();
        return;
      case Qt::Key_Escape:
        Button2->click();
        return;
      default:
        break;
    }
  }
  platform::Form::keyPressEvent(event);
}

void TfrmMain::Ooptions1Click(QObject* /*Sender*/) {
  frmOptions->ShowForm();
}
