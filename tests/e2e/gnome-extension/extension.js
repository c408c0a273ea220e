// For the desktop tests only. Turns on the shell's unsafe mode, in which org.gnome.Shell.Eval
// answers, so that a test can ask where the AppIndicator buttons of the top bar are; and closes
// the overview that a new session opens with, so that the top bar takes clicks.
const Main = imports.ui.main;

class Extension {
  enable() {
    global.context.unsafe_mode = true;
    Main.overview.hide();
  }

  disable() {
    global.context.unsafe_mode = false;
  }
}

function init() {
  return new Extension();
}
