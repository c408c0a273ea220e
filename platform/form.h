#pragma once

#include <QMargins>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

// A top-level window whose life-cycle events run program handlers through Application::Guard.
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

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

  // Runs OnCloseQuery; true when the window may close.
  bool CloseQuery();

  // Whether the window has been activated at least once.
  bool WasActivated() const { return wasActivated_; }

  // Delivers the activation the window manager did not give (see Application::Run).
  void ActivateNow();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void PlaceForShow();

  bool wasActivated_ = false;
  bool closed_ = false;             // the main form's close has been accepted
  std::optional<QPoint> hiddenAt_;  // frame's top-left corner when last hidden
  QMargins frame_;                  // the window manager's frame, as seen when last hidden
};

}  // namespace platform
