#include "platform/form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <vector>

#include "platform/application.h"
#include "platform/x11/formplacement.h"
#include "platform/x11/x11hints.h"

namespace platform {

namespace {

// Gives a form with a role of its own that role; every other object Qt's own interface.
QAccessibleInterface* FormAccessible(const QString& /*className*/, QObject* object) {
  auto* form = qobject_cast<Form*>(object);
  if (form == nullptr || form->AccessibleRole() == QAccessible::NoRole) return nullptr;
  return new QAccessibleWidget(form, form->AccessibleRole());
}

}  // namespace

void Form::SetAccessibleRole(QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(FormAccessible);
    return true;
  }();
  (void)installed;
  accessibleRole_ = role;
}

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
  // The window system's report of an activation can reach a pump of that activation's own
  // handler (the first activation is run by the program once the window is on screen, and the
  // window manager confirms it later): the window is active already, so it is no new one.
  if (activating_) return;
  activating_ = true;
  Application::Guard([this] {
    if (OnActivate) OnActivate();
  });
  activating_ = false;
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

bool Form::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::ContextMenu: {
      if (!OnContextPopup || !watched->isWidgetType()) return false;
      auto* receiver = static_cast<QWidget*>(watched);
      if (receiver != this && !isAncestorOf(receiver)) return false;
      bool shown = false;
      const QPoint at = static_cast<QContextMenuEvent*>(e)->globalPos();
      Application::Guard([&] { shown = OnContextPopup(at); });
      return shown;
    }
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
