#pragma once

#include <QAccessible>
#include <QHash>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

// Which part of a window lies at a point, as a window without a frame answers it: every point
// inside is client area. A window that answers Caption for a point is dragged from there as by
// a title bar, and its content gets no mouse presses or double clicks there.
enum class HitArea { Nowhere = 0, Client = 1, Caption = 2 };

// A top-level window whose life-cycle events run program handlers through Application::Guard.
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  std::function<void()> OnCreate;                    // once, right after creation
  std::function<void()> OnActivate;                  // each time the window becomes the active one
  std::function<void(bool& canClose)> OnCloseQuery;  // before it closes; false refuses
  std::function<void()> OnShow;  // each time it goes from hidden to shown, before it is drawn

  // Where the form comes up when ShowForm makes it visible.
  enum class Placement {
    AsSet,         // wherever it was moved to (or where the window manager puts it)
    ScreenCenter,  // centred on the primary screen the first time; later where it was hidden
  };
  Placement Position = Placement::AsSet;

  // Makes the form visible and brings it to the front. OnShow runs only when it was hidden;
  // a visible form is only brought to the front (and opened again if it was iconified).
  void ShowForm();

  // Asked on every mouse press, release, move and double click over the window or its
  // children, with the default answer computed first; what it answers decides where the
  // input goes. Unset, every point is client area.
  std::function<HitArea(HitArea defaultAnswer)> OnHitTest;

  // A double click on the window's own surface (where no child control lies). While it is
  // set, a double click goes to the front-most visible child control under the cursor and
  // runs that control's handler (SetDblClickHandler), or nothing when it has none; it never
  // passes on to the window.
  std::function<void()> OnDblClick;
  void SetDblClickHandler(QWidget* control, std::function<void()> handler);

  // A context menu asked for anywhere on the window (the right button, the menu key), with the
  // cursor's place on the screen; true when it has been shown. Unset, or false: nothing happens.
  std::function<bool(QPoint globalPos)> OnContextPopup;

  // What the window is to screen readers (over AT-SPI): a plain window (the default) or, say,
  // QAccessible::Dialog. Set it before the window is first shown.
  void SetAccessibleRole(QAccessible::Role role);
  QAccessible::Role AccessibleRole() const { return accessibleRole_; }

  // Runs OnCloseQuery; true when the window may close.
  bool CloseQuery();

  // Whether the window has been activated at least once.
  bool WasActivated() const { return wasActivated_; }

  // Delivers an activation the window manager has not sent (yet): the first one comes from
  // Application::Run as part of showing the main form.
  void ActivateNow();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  HitArea HitTest(QPoint clientPos);
  bool RouteMouse(QWidget* receiver, QEvent* e);
  void RouteDblClick(QPoint clientPos);
  void PlaceForShow();

  bool wasActivated_ = false;
  bool activating_ = false;  // OnActivate is running
  QHash<QWidget*, std::function<void()>> dblClickHandlers_;
  QAccessible::Role accessibleRole_ = QAccessible::NoRole;

  // The drag that follows a left-button press in a Caption area when no window manager
  // moves the window.
  enum class Drag { None, ByProgram };
  Drag drag_ = Drag::None;
  QPoint dragStartCursor_;
  QPoint dragStartPos_;
  bool closed_ = false;             // the main form's close has been accepted
  std::optional<QPoint> hiddenAt_;  // frame's top-left corner when last hidden
  QMargins frame_;                  // the window manager's frame, as seen when last hidden
};

}  // namespace platform
