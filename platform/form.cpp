#include "platform/form.h"

#include <QCloseEvent>

#include "platform/application.h"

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

bool Form::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    const bool handled = QWidget::event(e);
    ActivateNow();
    return handled;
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
