#pragma once

#include <QWidget>

#include <functional>

namespace platform {

// A top-level window whose life-cycle events run program handlers through Application::Guard.
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

  std::function<void()> OnCreate;                    // once, right after creation
  std::function<void()> OnActivate;                  // each time the window becomes the active one
  std::function<void(bool& canClose)> OnCloseQuery;  // before it closes; false refuses

  // Runs OnCloseQuery; true when the window may close.
  bool CloseQuery();

  // Whether the window has been activated at least once.
  bool WasActivated() const { return wasActivated_; }

  // Delivers an activation the window manager has not sent (yet): the first one comes from
  // Application::Run as part of showing the main form.
  void ActivateNow();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool wasActivated_ = false;
  bool closed_ = false;  // the main form's close has been accepted
};

}  // namespace platform
