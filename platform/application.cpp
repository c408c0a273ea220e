#include "platform/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/form.h"
#include "platform/session/shutdownsignals.h"
#include "platform/timer.h"
#include "platform/translation/translations.h"
#include "platform/x11/x11hints.h"

namespace platform {
namespace {

// How long Run waits for the main form to be on screen before its first activation; a window
// manager that never maps it (or is slow to) does not hold monitoring up for longer.
constexpr int kExposeWaitMs = 1000;

// Handles events until `form` is on screen or `ms` have passed.
void WaitUntilExposed(QWidget* form, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;  // so that the wait below returns to look again
  wake.start(10);
  while (form->windowHandle() != nullptr && !form->windowHandle()->isExposed() &&
         clock.elapsed() < ms && !Application::Terminated()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// One ProcessMessages under way, with the work its events left to RunSoon.
struct Pump {
  int loopLevel;  // of the event loop it runs in: a box opened inside it has loops of its own
  std::deque<std::pair<QPointer<QObject>, std::function<void()>>> work;
};

struct State {
  QString title;
  MessageBoxHook hook;
  std::vector<QPointer<Form>> forms;
  bool terminated = false;
  // Our modal boxes that are open, innermost last.
  std::vector<QPointer<QMessageBox>> boxes;
  bool taskbarHidden = false;
  bool mainFormInTaskbar = false;
  QObject* showWatcher = nullptr;
  QPointer<QMessageBox> boxBesideTray;
  QObject* inputBlocker = nullptr;
  bool startUpOver = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> afterStartUp;
  std::vector<Pump*> pumps;  // innermost last
};

State& S() {
  static State s;
  return s;
}

// Whether a shown window is to be kept out of the task bar now.
bool KeptOutOfTaskbar(const QWidget* w) {
  return S().taskbarHidden && !(S().mainFormInTaskbar && w == Application::MainForm());
}

// Keeps every window shown after HideTaskbarButton out of the task bar. The show event comes
// before the window is mapped, and the window manager only takes the request for a mapped
// window, so the request is sent once the event loop runs again.
class ShowWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow()) {
        QPointer<QWidget> guard(w);
        QTimer::singleShot(0, this, [guard] {
          if (guard && guard->isVisible() && KeptOutOfTaskbar(guard)) KeepOutOfTaskbar(guard);
        });
      }
    }
    return false;
  }
};

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

// Keeps input away from the program's forms while a box beside the tray is open, as a modal box
// would, without blocking the tray icon's window and menu the way Qt's modality does.
class InputBlocker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    for (const auto& f : S().forms)
      if (f && window == f.data()) return true;
    return false;
  }
};

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// Qt ends the program with exit() when the connection to the display breaks: an X server that
// goes away under it (a session ended by stopping its server) is no reason to lose what the
// close query saves. It runs then, once, as for a close; no box is shown any more.
void CloseQueryAtExit() {
  State& s = S();
  if (s.terminated || s.forms.empty()) return;
  s.terminated = true;
  if (Form* f = Application::MainForm()) f->CloseQuery();
}

}  // namespace

void Application::SetTitle(const QString& title) {
  // Only a title of our own: Qt's application display name would be appended to every
  // window's title on X11 ("Error — Ombrivo").
  S().title = title;
  // The application's name is what a StatusNotifierItem host shows as the item's title (in
  // lists of hidden items, say), and the window class; it would be the file's name otherwise.
  QCoreApplication::setApplicationName(title);
}

QString Application::Title() {
  return S().title;
}

void Application::ProcessMessages() {
  Pump pump{QThread::currentThread()->loopLevel(), {}};
  S().pumps.push_back(&pump);
  const bool popupBefore = QApplication::activePopupWidget() != nullptr;
  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
  auto runWork = [&pump] {
    while (!pump.work.empty()) {
      auto [context, work] = std::move(pump.work.front());
      pump.work.pop_front();
      if (context) Guard(work);
    }
  };
  for (;;) {
    QCoreApplication::processEvents(flags);
    runWork();
    // What those handlers posted in turn (Qt triggers the action of a menu that a D-Bus host
    // draws through a queued call) is handled here too.
    QCoreApplication::sendPostedEvents();
    runWork();
    // A menu opened here holds the pump until it closes; its command has then run above.
    if (popupBefore || QApplication::activePopupWidget() == nullptr || Terminated()) break;
    flags |= QEventLoop::WaitForMoreEvents;
  }
  S().pumps.pop_back();
}

void Application::RunSoon(QObject* context, std::function<void()> work) {
  const auto& pumps = S().pumps;
  if (!pumps.empty() && pumps.back()->loopLevel == QThread::currentThread()->loopLevel()) {
    pumps.back()->work.emplace_back(context, std::move(work));
    return;
  }
  QMetaObject::invokeMethod(
      context, [work = std::move(work)] { Guard(work); }, Qt::QueuedConnection);
}

void Application::SetMessageBoxHook(MessageBoxHook hook) {
  S().hook = std::move(hook);
}

void Application::MessageBox(const QString& text, const QString& caption, MessageIcon icon) {
  // Once the program is ending nobody is asked anything.
  if (Terminated()) return;
  if (S().hook) {
    S().hook(MessageBoxRequest{text, caption, icon});
    return;
  }
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  S().boxes.emplace_back(&box);
  box.exec();
  std::erase_if(S().boxes, [&box](const QPointer<QMessageBox>& b) { return b == &box; });
}

void Application::MessageBoxBesideTray(const QString& text, const QString& caption,
                                       MessageIcon icon) {
  State& s = S();
  if (s.boxBesideTray) {
    s.boxBesideTray->raise();
    s.boxBesideTray->activateWindow();
    return;
  }
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* box = new QMessageBox(ToQt(icon), caption, shown, QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  s.boxBesideTray = box;
  if (s.inputBlocker == nullptr) {
    s.inputBlocker = new InputBlocker(qApp);
    qApp->installEventFilter(s.inputBlocker);
  }
  QObject::connect(box, &QDialog::finished, [] {
    S().boxBesideTray = nullptr;
    delete S().inputBlocker;
    S().inputBlocker = nullptr;
  });
  box->show();
  box->raise();
  box->activateWindow();
}

QWidget* Application::BoxBesideTray() {
  return S().boxBesideTray.data();
}

QString Application::ErrorBoxText(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
  return text;
}

QString Application::ErrorText(const std::exception& error) {
  // A message of ours in the user's language; any other (the sound system's) as it is.
  const QString translated = Translation("Errors", error.what());
  return ErrorBoxText(translated.isNull() ? error.what() : translated.toStdString());
}

void Application::ShowException(const std::exception& error) {
  MessageBox(ErrorText(error), Title(), MessageIcon::Error);
}

void Application::ShowExceptionNoThrow(const std::exception& e) noexcept {
  try {
    ShowException(e);
  } catch (...) {
  }
}

void Application::Register(Form* form) {
  State& s = S();
  if (s.forms.empty()) {
    // The program ends when its main form closes, not when its last window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // The signals by which the system asks a program to end save the options as a close
    // does, from the start on (a box shown while the main form is created included). The
    // close query runs once, however many of them come.
    InstallShutdownHandlers([] {
      if (Terminated()) return;
      if (Form* f = MainForm()) f->close();
      Terminate();
    });
    static const bool atExit = std::atexit(CloseQueryAtExit) == 0;
    static_cast<void>(atExit);
  }
  s.forms.emplace_back(form);
  Guard([form] {
    if (form->OnCreate) form->OnCreate();
  });
}

Form* Application::MainForm() {
  State& s = S();
  return s.forms.empty() ? nullptr : s.forms.front().data();
}

void Application::AfterStartUp(QObject* context, std::function<void()> work) {
  State& s = S();
  if (!s.startUpOver) {
    s.afterStartUp.emplace_back(context, std::move(work));
    return;
  }
  QTimer::singleShot(0, context, [work = std::move(work)] {
    if (!Terminated()) work();
  });
}

void Application::StartUpOver() {
  State& s = S();
  s.startUpOver = true;
  auto waiting = std::move(s.afterStartUp);
  s.afterStartUp.clear();
  for (auto& [context, work] : waiting)
    if (context) AfterStartUp(context, std::move(work));
}

void Application::SessionEnding() {
  if (Form* f = MainForm()) f->CloseQuery();
}

void Application::Terminate() {
  State& s = S();
  s.terminated = true;
  // Every box of ours that is open ends as if OK were pressed, so that the code that showed
  // it goes on to its end: before the main loop runs (a start-up box) nothing else would end
  // the box's own loop.
  for (auto it = s.boxes.rbegin(); it != s.boxes.rend(); ++it)
    if (*it) (*it)->done(QMessageBox::Ok);
  QCoreApplication::quit();
}

bool Application::Terminated() {
  return S().terminated;
}

int Application::Run() {
  Form* main = MainForm();
  if (main == nullptr) return 0;
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, main, [] { SessionEnding(); });
  int code = 0;
  if (!Terminated()) {
    // The first activation is part of showing the main form: it runs once the form is on
    // screen, and no timer ticks until it is over, so its poll is the first one; a tick that
    // falls due meanwhile is dropped, as one at a pump of a running poll would be. The
    // activation the window manager sends later is a later one.
    {
      Timer::Hold noTicks;
      main->show();
      main->raise();
      main->activateWindow();
      WaitUntilExposed(main, kExposeWaitMs);
      if (!Terminated()) main->ActivateNow();
    }
    StartUpOver();
    // A signal handled at one of the activation's pumps has ended the program already.
    if (!Terminated()) code = QCoreApplication::exec();
  }
  // Windows go in the order they were created; the main form's components (tray icon, sound
  // device, timer) with it.
  delete S().boxBesideTray.data();
  delete S().inputBlocker;
  S().inputBlocker = nullptr;
  for (auto& f : S().forms) delete f.data();
  S().forms.clear();
  return code;
}

void Application::HideTaskbarButton() {
  State& s = S();
  if (!s.taskbarHidden) {
    s.taskbarHidden = true;
    s.showWatcher = new ShowWatcher(qApp);
    qApp->installEventFilter(s.showWatcher);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && KeptOutOfTaskbar(w)) KeepOutOfTaskbar(w);
}

void Application::KeepMainFormInTaskbar(bool keep) {
  State& s = S();
  if (s.mainFormInTaskbar == keep) return;
  s.mainFormInTaskbar = keep;
  Form* main = MainForm();
  if (!s.taskbarHidden || main == nullptr || !main->isVisible()) return;
  if (keep) {
    ShowInTaskbar(main);
  } else {
    KeepOutOfTaskbar(main);
  }
}

bool Application::TaskbarButtonHidden() {
  return S().taskbarHidden;
}

void Application::ResetForTesting() {
  State& s = S();
  delete s.boxBesideTray.data();
  delete s.inputBlocker;
  s.inputBlocker = nullptr;
  for (auto& f : s.forms) delete f.data();
  s.forms.clear();
  s.terminated = false;
  s.taskbarHidden = false;
  s.mainFormInTaskbar = false;
  s.startUpOver = false;
  s.afterStartUp.clear();
  delete s.showWatcher;
  s.showWatcher = nullptr;
}

}  // namespace platform
