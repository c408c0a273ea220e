// What the status window looks like, and where it is placed.

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include "app/frmmain.h"
#include "platform/x11/x11hints.h"
#include "ui/dragstrip.h"
#include "ui/imagelist.h"
#include "ui/placement.h"

namespace {

// A text is as wide as it needs and 13 pixels high.
void FitText(QLabel* label) {
  label->adjustSize();
  label->setFixedHeight(13);
}

QLabel* MakeText(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  // Names come from server.ini and are shown as written, never as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setForegroundRole(QPalette::WindowText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->move(left, top);
  FitText(label);
  return label;
}

// The background picture; on screens of device pixel ratio 2 or more its double-size drawing,
// so that its lines stay one device pixel sharp. Both cover 120 by 46 pixels of the window.
QPixmap Background(qreal devicePixelRatio) {
  if (devicePixelRatio >= 2) {
    QPixmap large = ReadPicture(QStringLiteral(":/images/background@2x.xpm"));
    large.setDevicePixelRatio(2);
    return large;
  }
  return ReadPicture(QStringLiteral(":/images/background.xpm"));
}

}  // namespace

void TfrmMain::CreateWindowContent() {
  setWindowTitle(QStringLiteral("Ombrivo"));
  SetAccessibleRole(QAccessible::Window);  // a frame to screen readers
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // DejaVu Sans (fonts-dejavu-core) stands in for MS Sans Serif: at 11 pixels its line is 13
  // pixels high, so every text fits its row.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);

  Image1 = new QLabel(this);
  Image1->setPixmap(Background(devicePixelRatioF()));
  Image1->move(0, 0);
  Image1->adjustSize();
  Label1 = MakeText(this, QStringLiteral("Name1:"), 24, 8);
  Label2 = MakeText(this, QStringLiteral("Name2:"), 24, 24);
  l_s1 = MakeText(this, QStringLiteral("???"), 72, 8);
  l_s2 = MakeText(this, QStringLiteral("???"), 72, 24);
  SetAlphaBlend(true);
  FitToContent();
  UpdateSpokenStatus(l_s1->text(), l_s2->text());
}

void TfrmMain::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  platform::SetWindowOpacity(this, on ? AlphaBlendValue / 255.0 : 1.0);
}

void TfrmMain::SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  FitText(label);
  FitToContent();
}

QString SpokenStatus(const QString& name1, const QString& status1, const QString& name2,
                     const QString& status2) {
  return name1 + u' ' + status1 + QStringLiteral(", ") + name2 + u' ' + status2;
}

void TfrmMain::UpdateSpokenStatus(const QString& status1, const QString& status2) {
  spoken1_ = status1;
  spoken2_ = status2;
  UpdateSpokenStatus();
}

void TfrmMain::UpdateSpokenStatus() {
  const QString spoken = SpokenStatus(Label1->text(), spoken1_, Label2->text(), spoken2_);
  if (spoken == accessibleName()) return;
  // Each change of the name is sent to screen readers, which announce it.
  setAccessibleName(spoken);
  setAccessibleDescription(spoken);
}

// The window is as large as the rectangle its content covers.
void TfrmMain::FitToContent() {
  QRect covered;
  for (QWidget* child :
       {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
        static_cast<QWidget*>(l_s1), static_cast<QWidget*>(l_s2)})
    covered |= child->geometry();
  setFixedSize(covered.right() + 1, covered.bottom() + 1);
}

void TfrmMain::PlaceInCorner() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The primary monitor's work area, on whichever side of the others it is.
  move(CornerPosition(screen->geometry().topLeft(), platform::WorkAreaSize(screen), size()));
}

platform::HitArea TfrmMain::WMNCHitTest(platform::HitArea defaultAnswer) {
  // Where the cursor is now, not where the event says it was.
  return DragStripHitTest(defaultAnswer, mapFromGlobal(QCursor::pos()));
}

void TfrmMain::FormDblClick(QObject* /*Sender*/) {
  cicon.HideMainForm();
}

void TfrmMain::Image1DblClick(QObject* /*Sender*/) {
  cicon.HideMainForm();
}

bool TfrmMain::FormContextPopup(QObject* /*Sender*/, QPoint MousePos) {
  if (cicon.TrayAvailable()) return false;
  PopupMenu->popup(MousePos);
  return true;
}
