#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

#include "platform/errors.h"

class QObject;
class QWidget;

namespace platform {

class Form;

enum class MessageIcon { None, Information, Exclamation, Error };

struct MessageBoxRequest {
  QString text;
  QString caption;
  MessageIcon icon = MessageIcon::None;
};

// Called instead of showing a modal box; the call stands for the user pressing OK. Lets tests
// run without anyone to close boxes.
using MessageBoxHook = std::function<void(const MessageBoxRequest&)>;

// The application object: title, message pump, modal boxes, error handling, forms and the main
// loop. Everything here runs on the GUI thread.
class Application {
 public:
  static void SetTitle(const QString& title);
  static QString Title();

  // Handles every event already queued (input, painting, timers, posted calls), and what
  // their handlers left to RunSoon, then returns. A popup menu opened meanwhile is used up to
  // its close before it returns, as a menu holds the program on other desktops.
  static void ProcessMessages();

  // Runs `work` (through Guard) as soon as the event being handled now has been answered: the
  // input's own handler or the caller of a D-Bus method has its answer first. Asked from an
  // event that ProcessMessages handles, it runs before that pump returns, inside it; asked
  // anywhere else, from the event loop. Nothing runs once `context` is gone.
  static void RunSoon(QObject* context, std::function<void()> work);

  // Modal box with one OK button; the program's windows take no input until it is closed.
  // Once the program is ending (Terminate) no box is shown, and the open ones are closed.
  static void MessageBox(const QString& text, const QString& caption, MessageIcon icon);
  static void SetMessageBoxHook(MessageBoxHook hook);

  // A box with one OK button that keeps the tray icon, its menu and the timers going: the call
  // returns at once, and until OK the program's forms take no mouse or key input. While one is
  // open, a second call brings it to the front instead of opening another. Lines may be
  // separated by CR LF.
  static void MessageBoxBesideTray(const QString& text, const QString& caption, MessageIcon icon);
  // The box MessageBoxBesideTray shows, while it is open.
  static QWidget* BoxBesideTray();

  // The standard error box: caption = title, stop icon, OK; text = the message (translated when
  // it is one of the texts marked in the context "Errors") with a full stop appended when it
  // does not end in one already (see ErrorBoxText).
  static void ShowException(const std::exception& error);
  // The text ShowException shows for `error`.
  static QString ErrorText(const std::exception& error);
  static QString ErrorBoxText(const std::string& message);

  // Runs an event handler; an exception leaving it is shown in the standard error box and the
  // program goes on. Qt never sees an exception.
  template <class F>
  static void Guard(F&& handler) noexcept {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowExceptionNoThrow(e);
    } catch (...) {
      //: The standard error box's text for a failure that says nothing of itself.
      ShowExceptionNoThrow(Error(QT_TRANSLATE_NOOP("Errors", "Unknown error")));
    }
  }

  // Creates a form: `ref` is assigned before the form's OnCreate runs. The first form created
  // becomes the main form, whose closing ends the main loop.
  template <class T>
  static void CreateForm(T*& ref) {
    T* form = new T();
    ref = form;
    Register(form);
  }
  static Form* MainForm();

  // Shows the main form and activates it (its first activation runs there, once the form is
  // on screen; timer ticks due until it is over are dropped), then runs the event loop until the
  // main form is closed or the program is asked to end (SIGTERM, SIGHUP, SIGINT). Returns the exit
  // code.
  static int Run();

  // Runs `work` from the event loop once start-up is over: after the main form's first
  // activation (Run calls StartUpOver then), or soon when that has happened already. Nothing
  // runs once `context` is gone or the program is ending.
  static void AfterStartUp(QObject* context, std::function<void()> work);
  static void StartUpOver();

  // The desktop session is ending (log-out, shut-down): the main form's close query runs, as
  // for a close, but the window stays, since the session manager may still cancel. If the
  // session does end, the session manager then ends the program.
  static void SessionEnding();

  // Ends the main loop at the next chance; also before Run has started it. Closes every open
  // box of ours, as if OK were pressed.
  static void Terminate();
  static bool Terminated();

  // Removes the program's task-bar entries for the rest of the run: every window of the
  // program that is shown from now on is kept out of the task bar as well.
  static void HideTaskbarButton();
  static bool TaskbarButtonHidden();
  // While `keep` is true the main form keeps its task-bar entry, also after HideTaskbarButton
  // (nothing else stands in for it: no tray shows the program's icon); the program's other
  // windows stay out of the task bar. Takes effect at once on a shown main form.
  static void KeepMainFormInTaskbar(bool keep);

  // Forgets the main form and the hidden task-bar state; for tests that create forms anew.
  static void ResetForTesting();

 private:
  static void Register(Form* form);
  static void ShowExceptionNoThrow(const std::exception& e) noexcept;
};

}  // namespace platform
