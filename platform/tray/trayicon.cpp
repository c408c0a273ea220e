#include "platform/tray/trayicon.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QWidget>

#include <QtMath>

#include <algorithm>
#include <cstring>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/imagelist.h"
#include "platform/tray/dbusmenu.h"
#include "platform/tray/dbusreading.h"
#include "platform/tray/trayhost.h"
#include "platform/x11/x11hints.h"

namespace platform {
namespace {

// The bus connection Qt 6.4 opened for its StatusNotifierItem when the icon was first shown: one
// of its own per tray icon, named "org.kde.StatusNotifierItem-PID-N" after the icon's number N in
// this process. A disconnected one is returned when there is none.
//
// Qt puts its tray icons on the session bus as StatusNotifierItems when a host for those was
// registered with the bus's StatusNotifierWatcher at the creation of its first tray icon, and
// embeds them into an XEmbed tray otherwise; it asks once per process. Whether it made the
// connection tells which way our icon went, without asking the watcher a second time.
QDBusConnection ItemConnection() {
  const QString pid = QString::number(QCoreApplication::applicationPid());
  QDBusConnection found(QStringLiteral("none"));
  // The icons of earlier tray icons have closed theirs; the last open one is ours.
  for (int n = 1; n <= 1000; ++n) {
    QDBusConnection c(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(n));
    if (c.isConnected()) found = c;
  }
  return found;
}

// The window Qt puts into an XEmbed tray. It reports the press as Trigger and nothing at the
// release, so the release is read from its events here.
bool IsTrayWindow(QObject* o) {
  return o->isWidgetType() && std::strcmp(o->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

// Qt makes its window for an XEmbed tray 22 x 22 in device-independent pixels, and no smaller:
// at a scale of 2 a tray whose icons are 22 pixels high gave it a slot 44 wide, the picture in
// one half of it. It is made the size the XEmbed trays expect in the screen's own pixels; the tray
// then sizes it, and the picture is drawn at whatever size it gets.
void FitTrayWindow(QWidget* window) {
  const int side = std::max(1, qRound(TrayIcon::XEmbedIconSize / window->devicePixelRatioF()));
  window->setMinimumSize(side, side);
  window->resize(side, side);
}

}  // namespace

QIcon PicturesUpTo(const QIcon& icon, int size) {
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(),
            [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
  QIcon fewer;
  for (const QSize& drawn : sizes) {
    fewer.addPixmap(icon.pixmap(drawn, 1.0));
    if (drawn.width() >= size && drawn.height() >= size) return fewer;
  }
  return icon;
}

TrayIcon::TrayIcon(const ImageList& icons, QObject* parent)
    : QObject(parent),
      icons_(icons),
      tray_(new QSystemTrayIcon(this)),
      clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
  clock_.start();
  expiry_.setSingleShot(true);
  expiry_.setTimerType(Qt::PreciseTimer);
  // Fired inside a pump, the expiry waits for the input the pump still has to hand over: a
  // second press may be among it.
  connect(&expiry_, &QTimer::timeout, this,
          [this] { Application::RunSoon(this, [this] { Expire(); }); });
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    switch (r) {
      case QSystemTrayIcon::Trigger:
        if (ownPressAt_) {
          Run(clicks_.Press(*ownPressAt_));
          ownPressAt_.reset();
        } else {
          // A StatusNotifierItem's Activate: it carries no time, and Qt's D-Bus connection
          // gives none for when the call came, so it counts as made when it is handled.
          Run(clicks_.Activate(Now()));
        }
        break;
      case QSystemTrayIcon::DoubleClick:
        Run(clicks_.DoubleClick(ownDoubleAt_.value_or(Now())));
        ownPressAt_.reset();
        ownDoubleAt_.reset();
        break;
      case QSystemTrayIcon::Context:
        // An XEmbed tray has opened the menu on the press already; a StatusNotifierItem host
        // that does not draw the menu itself asks for it here.
        if (menu_ != nullptr && !menu_->isVisible()) {
          menu_->popup(QCursor::pos());
          menu_->activateWindow();
        }
        break;
      default:  // middle button, unknown: nothing
        break;
    }
    ArmExpiry();
  });
  qApp->installEventFilter(this);
  tray_->setIcon(Shown());
  tray_->show();
  if (QDBusConnection item = ItemConnection(); item.isConnected()) {
    host_ = Host::StatusNotifier;
    // The item's calls are answered on this thread (Qt's item object, and the menu once it is
    // exported).
    reading_ = new DBusReading(item, this);
    reading_->Watch(item.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")));
  }
  trayHost_ = new TrayHost(
      host_ == Host::StatusNotifier ? TrayHost::Kind::StatusNotifier : TrayHost::Kind::XEmbed,
      this);
  trayHost_->OnChanged = [this] { TrayChanged(); };
  TrayChanged();
  Refresh();
}

bool TrayIcon::TrayAvailable() const {
  return trayHost_->Available();
}

void TrayIcon::TrayChanged() {
  // GNOME Shell's AppIndicator extension sends an Activate for a double click only, and reads
  // the menu's captions its own way.
  const bool gnomeShell = host_ == Host::StatusNotifier && trayHost_->GnomeShell();
  clicks_.SetActivateMeans(gnomeShell ? TrayClickRules::ActivateMeans::DoubleClick
                                      : TrayClickRules::ActivateMeans::Click);
  if (exporter_ != nullptr) exporter_->SetGnomeShellLabels(gnomeShell);
  Refresh();  // the picture for this host
  const bool available = trayHost_->Available();
  Application::KeepMainFormInTaskbar(!available);
  // Hidden to a tray that went, the form comes back iconified, in the task bar; iconified
  // while there was no tray, it goes to the tray that came.
  Form* form = Application::MainForm();
  if (form == nullptr || !form->WasActivated()) return;
  if (!available && !form->isVisible()) {
    form->showMinimized();
  } else if (available && form->isVisible() && form->isMinimized()) {
    HideMainForm();
  }
}

TrayIcon::~TrayIcon() {
  qApp->removeEventFilter(this);
  tray_->hide();
}

void TrayIcon::SetIconIndex(int index) {
  iconIndex_ = index;
  tray_->setIcon(Shown());
}

QIcon TrayIcon::Shown() const {
  const QIcon icon = icons_.Icon(iconIndex_);
  if (host_ != Host::StatusNotifier || trayHost_ == nullptr || !trayHost_->XfcePanel()) return icon;
  return PicturesUpTo(icon, qCeil(XfcePanelIconSize * qApp->devicePixelRatio()));
}

void TrayIcon::SetHint(const QString& hint) {
  hint_ = hint;
  tray_->setToolTip(LiteralTooltip(ShownHint(), host_));
}

QString TrayIcon::ShownHint() const {
  QString shown = hint_.left(MaxHintLength);
  // Do not leave half of a surrogate pair at the end.
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  // Nor the CR of a line break whose LF was cut off.
  if (!shown.isEmpty() && shown.back() == u'\r') shown.chop(1);
  // Tooltips break lines at LF; a CR would show as a stray character.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void TrayIcon::Refresh() {
  tray_->setIcon(Shown());
  tray_->setToolTip(LiteralTooltip(ShownHint(), host_));
}

QString TrayIcon::LiteralTooltip(const QString& text, Host host) {
  switch (host) {
    case Host::XEmbed:
      // Qt's tooltip guesses from the first line whether the text is HTML. Text it would take
      // for HTML is handed over as HTML that shows it as it is, line breaks and blanks kept.
      if (!Qt::mightBeRichText(text)) return text;
      return QStringLiteral("<div style=\"white-space:pre\">") + text.toHtmlEscaped() +
             QStringLiteral("</div>");
    case Host::StatusNotifier:
      // Hosts set the title as markup (Pango's or Qt's); LF breaks the line in both.
      return text.toHtmlEscaped();
  }
  return text;
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !IsTrayWindow(watched)) break;
      const std::int64_t at = WhenHappened(mouse->timestamp());
      if (event->type() == QEvent::MouseButtonPress) {
        ownPressAt_ = at;
      } else if (event->type() == QEvent::MouseButtonDblClick) {
        ownDoubleAt_ = at;
      } else {
        Run(clicks_.Release(at));
        ArmExpiry();
      }
      break;
    }
    case QEvent::Polish:
      // Before Qt asks the tray to take the window in.
      if (IsTrayWindow(watched)) FitTrayWindow(static_cast<QWidget*>(watched));
      break;
    case QEvent::WindowStateChange: {
      auto* form = Application::MainForm();
      if (watched != form) break;
      if (form->isMinimized()) {
        // Minimised to the tray: the window goes, the icon stays. With no tray it stays
        // iconified.
        if (TrayAvailable()) Application::RunSoon(this, [this] { HideMainForm(); });
      } else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) {
        // Opened again from the task bar: a later show must not iconify it.
        ResetInitialState(form);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

void TrayIcon::Run(TrayAction action) {
  if (action == TrayAction::Click) {
    Application::RunSoon(this, [this] {
      if (OnClick) OnClick();
    });
  } else if (action == TrayAction::DoubleClick) {
    Application::RunSoon(this, [this] {
      if (OnDblClick) OnDblClick();
    });
  }
}

void TrayIcon::ArmExpiry() {
  const auto due = clicks_.Deadline();
  expiry_.stop();
  if (!due) return;
  const std::int64_t left = *due - Now();
  // Its time ran out while the click waited in the queue: decided once the rest of the queue
  // has been seen.
  if (left <= 0) {
    Application::RunSoon(this, [this] { Expire(); });
    return;
  }
  expiry_.start(static_cast<int>(left));
}

void TrayIcon::Expire() {
  Run(clicks_.Expire(Now()));
  ArmExpiry();
}

std::int64_t TrayIcon::WhenHappened(quint64 serverTime) const {
  const std::int64_t now = Now();
  const std::optional<std::uint32_t> serverNow = ServerTime();
  if (!serverNow) return now;
  // X time stamps are 32-bit milliseconds that wrap around; a stamp a little ahead of the
  // server's clock as read is now.
  const std::uint32_t ago = *serverNow - static_cast<std::uint32_t>(serverTime);
  if (ago > 0x7FFFFFFFu) return now;
  return now - static_cast<std::int64_t>(ago);
}

void TrayIcon::SetPopupMenu(QMenu* menu) {
  menu_ = menu;
  tray_->setContextMenu(menu);
  delete exporter_;
  exporter_ = nullptr;
  // Qt has put the menu at the item's menu path; ours takes its place there.
  if (MenuExported()) {
    QDBusConnection bus = ItemConnection();
    if (bus.isConnected()) {
      exporter_ = new DBusMenuExporter(menu, bus, QStringLiteral("/MenuBar"), this);
      exporter_->SetReading(reading_);
      exporter_->SetGnomeShellLabels(host_ == Host::StatusNotifier && trayHost_->GnomeShell());
    }
  }
}

bool TrayIcon::MenuExported() const {
  // Qt gives the menu a platform menu only when it exports it for a StatusNotifierItem host.
  return menu_ != nullptr && menu_->platformMenu() != nullptr;
}

void TrayIcon::ShowMainForm() {
  Form* form = Application::MainForm();
  if (form == nullptr) return;
  if (form->isMinimized()) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  form->show();
  form->raise();
  form->activateWindow();
}

void TrayIcon::HideMainForm() {
  Form* form = Application::MainForm();
  if (form == nullptr) return;
  if (!TrayAvailable()) {
    // Nothing would bring a withdrawn window back: to the task bar with it.
    if (!form->isMinimized()) form->showMinimized();
    return;
  }
  // Back to normal, so that the next show brings the window itself and not a minimised one.
  if (form->isMinimized()) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  Application::HideTaskbarButton();
  form->hide();
}

}  // namespace platform
