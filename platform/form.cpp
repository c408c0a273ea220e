#include "platform/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <vector>

#include "platform/application.h"
#include "platform/formplacement.h"
#include "platform/x11hints.h"

namespace platform {

Form::Form(QWidget* parent) : QWidget(parent) {}

bool Form::CloseQuery() {
  bool canClose = true;
  bool failed = true;
  Application::Guard([&] {
    if (OnCloseQuery) OnCloseQuery(canClose);
    failed = false;
  });
  // A handler that failed has not said yes.
  return canClose && !failed;
}

void Form::ActivateNow() {
  wasActivated_ = true;
  Application::Guard([this] {
    if (OnActivate) OnActivate();
  });
}

void Form::ShowForm() {
  if (!isVisible()) {
    if (Position == Placement::ScreenCenter) PlaceForShow();
    show();
  } else if (isMinimized()) {
    // Iconified by the window manager: open it again where it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  raise();
  activateWindow();
}

void Form::PlaceForShow() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return;
  // The first time, the frame is not there yet: ask the window manager what it will be.
  QMargins frame = frame_;
  if (!hiddenAt_) frame = RequestFrameExtents(this).value_or(QMargins());
  std::vector<QRect> screens;
  for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->geometry());
  const QPoint at = ShowPosition(hiddenAt_, size().grownBy(frame), primary->geometry(), screens);
  // Placed by the client area, which the window manager keeps where it is asked to.
  setGeometry(QRect(at + QPoint(frame.left(), frame.top()), size()));
}

bool Form::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate: {
      const bool handled = QWidget::event(e);
      ActivateNow();
      return handled;
    }
    case QEvent::Show:
      // A spontaneous show is the window system restoring the window, not a show by the
      // program.
      if (!e->spontaneous() && OnShow) Application::Guard([this] { OnShow(); });
      break;
    case QEvent::Hide:
      if (!e->spontaneous()) {
        hiddenAt_ = frameGeometry().topLeft();
        const QRect g = geometry(), f = frameGeometry();
        frame_ = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                          f.bottom() - g.bottom());
      }
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void Form::closeEvent(QCloseEvent* e) {
  // The main form's close query runs once: a second close (an end signal after Quit, say)
  // only closes.
  if (closed_) {
    e->accept();
    return;
  }
  if (!CloseQuery()) {
    e->ignore();
    return;
  }
  e->accept();
  if (Application::MainForm() == this) {
    closed_ = true;
    Application::Terminate();
  }
}

}  // namespace platform
