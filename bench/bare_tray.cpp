// The yardstick for the program's start-up, idle cost and memory: a bare Qt Widgets program
// with a frameless window of the status window's size showing a line of text (so fonts are
// loaded, as for any window with text), and a tray icon. It writes "painted" to
// standard output at its first paint and runs until it is ended.

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <unistd.h>

namespace {

class Panel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::black);
    if (painted_) return;
    painted_ = true;
    static const char kLine[] = "painted\n";
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QPixmap picture(16, 16);
  picture.fill(Qt::darkGreen);
  QSystemTrayIcon tray{QIcon(picture)};
  tray.setToolTip(QStringLiteral("bare"));
  tray.show();
  Panel panel;
  panel.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel.setWindowTitle(QStringLiteral("bare"));
  panel.resize(120, 46);
  QLabel text(QStringLiteral("Online"), &panel);
  text.move(8, 8);
  panel.show();
  return app.exec();
}
