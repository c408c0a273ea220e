#include "platform/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>

#include "platform/application.h"

namespace platform {

Form::Form(QWidget* parent) : QWidget(parent) {
  // Mouse input of the children passes here first, so the hit-test answer and the
  // double-click routing hold for the whole window.
  if (qApp != nullptr) qApp->installEventFilter(this);
}

Form::~Form() = default;

void Form::SetDblClickHandler(QWidget* control, std::function<void()> handler) {
  dblClickHandlers_.insert(control, std::move(handler));
}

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

bool Form::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      break;
    default:
      return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* receiver = static_cast<QWidget*>(watched);
  if (receiver != this && !isAncestorOf(receiver)) return false;
  return RouteMouse(receiver, e);
}

HitArea Form::HitTest(QPoint clientPos) {
  const HitArea answer = rect().contains(clientPos) ? HitArea::Client : HitArea::Nowhere;
  return OnHitTest ? OnHitTest(answer) : answer;
}

// Returns true when the event is used up here and the content does not see it.
bool Form::RouteMouse(QWidget* receiver, QEvent* e) {
  auto* me = static_cast<QMouseEvent*>(e);
  const QPoint clientPos = receiver->mapTo(this, me->position().toPoint());
  const QPoint cursor = me->globalPosition().toPoint();

  switch (e->type()) {
    case QEvent::MouseMove:
      if (drag_ == Drag::ByProgram && (me->buttons() & Qt::LeftButton)) {
        move(dragStartPos_ + (cursor - dragStartCursor_));
        return true;
      }
      return drag_ != Drag::None;

    case QEvent::MouseButtonRelease:
      if (drag_ != Drag::None && me->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        return true;
      }
      return drag_ != Drag::None || HitTest(clientPos) == HitArea::Caption;

    case QEvent::MouseButtonPress:
      if (HitTest(clientPos) != HitArea::Caption) return false;
      if (me->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        QWindow* w = windowHandle();
        // The window manager takes the drag over, up to the release.
        if (w == nullptr || !w->startSystemMove()) {
          // No window manager to do it: follow the mouse until the button is released.
          drag_ = Drag::ByProgram;
          dragStartCursor_ = cursor;
          dragStartPos_ = pos();
        }
      }
      return true;

    case QEvent::MouseButtonDblClick:
      // A title bar without a maximise box does nothing on a double click.
      if (HitTest(clientPos) == HitArea::Caption) return true;
      if (!OnDblClick) return false;
      RouteDblClick(clientPos);
      return true;

    default:
      return false;
  }
}

void Form::RouteDblClick(QPoint clientPos) {
  QWidget* target = childAt(clientPos);
  Application::Guard([&] {
    if (target == nullptr) {
      OnDblClick();
      return;
    }
    // The front-most control under the cursor takes it; one without a handler ignores it.
    const auto it = dblClickHandlers_.constFind(target);
    if (it != dblClickHandlers_.constEnd() && *it) (*it)();
  });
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
