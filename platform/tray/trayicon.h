#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include "platform/tray/trayclicks.h"

class QMenu;
class QSystemTrayIcon;

namespace platform {

// `icon` with only its pictures up to the smallest of them that is at least `size` pixels (all of
// them where none is that large), each as drawn at that size.
QIcon PicturesUpTo(const QIcon& icon, int size);

class DBusMenuExporter;
class DBusReading;
class ImageList;
class TrayHost;

// The program's icon in the notification area: a picture from an image list, a tooltip, a
// menu on the right button and the left button's single and double clicks. The icon is there
// from creation on; when no tray host runs yet, or the host restarts, it appears as soon as one
// does, with its current picture and tooltip.
//
// While no tray shows the icon (none runs, or a desktop without one), nothing could bring a
// withdrawn main form back: the main form then keeps its task-bar entry, and hiding or
// minimising it iconifies it instead. The rules follow the tray as it comes and goes.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Longest tooltip the notification area shows; longer texts are cut there.
  static constexpr int MaxHintLength = 127;

  TrayIcon(const ImageList& icons, QObject* parent = nullptr);
  ~TrayIcon() override;

  int IconIndex() const { return iconIndex_; }
  void SetIconIndex(int index);  // shown at once

  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);  // replaced at once
  // The part of the hint the notification area shows: at most MaxHintLength characters, lines
  // broken by LF alone.
  QString ShownHint() const;

  // The size xfce4-panel's tray plugin draws items at on its usual panels (24 to 48 pixels
  // high), in pixels of the screen's scale. It takes the largest picture an item offers and
  // scales it to that size: it is offered none larger.
  static constexpr int XfcePanelIconSize = 22;
  // Qt's window in an XEmbed tray is this many device pixels square, whatever the scale.
  static constexpr int XEmbedIconSize = 22;

  // How the icon reaches the notification area; each way reads tooltips differently.
  enum class Host {
    XEmbed,          // Qt draws the tooltip itself and takes text that looks like HTML as HTML
    StatusNotifier,  // a D-Bus item; hosts read its tooltip title as markup
  };
  Host HostKind() const { return host_; }
  // `text` in the form that the host shows character for character.
  static QString LiteralTooltip(const QString& text, Host host);

  // Sends the current picture and tooltip to the notification area again.
  void Refresh();

  // The menu opened by the right button (on the press in an XEmbed tray; on the host's request,
  // or drawn by the host itself from the exported menu, for a StatusNotifierItem).
  void SetPopupMenu(QMenu* menu);
  // Whether the host reads the menu over DBusMenu and draws it itself. The menu is then
  // exported by DBusMenuExporter, with the captions in DBusMenu's notation.
  bool MenuExported() const;

  // Run once the click rules have decided (see TrayClickRules), after the host's report has been
  // answered: inside the pump that handled it (Application::RunSoon), or from the event loop.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  // Shows the main form where it was, restored if it was minimised, and brings it to the front;
  // the task-bar entry stays hidden.
  void ShowMainForm();
  // Hides the main form and keeps the program out of the task bar; the icon stays, the form
  // keeps its place for the next show and goes on being updated. With no tray it iconifies the
  // form (to the task bar) instead.
  void HideMainForm();

  // A tray shows the icon now.
  bool TrayAvailable() const;
  // What follows the tray; tests without a display stand a tray in with it.
  TrayHost& TrayWatch() const { return *trayHost_; }

  QSystemTrayIcon* Native() const { return tray_; }
  const TrayClickRules& ClickRules() const { return clicks_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(TrayAction action);
  void TrayChanged();
  // The picture as the host is given it.
  QIcon Shown() const;
  void ArmExpiry();
  void Expire();
  std::int64_t Now() const { return clock_.elapsed(); }
  // When an input event the X server stamped with `serverTime` happened, on clock_.
  std::int64_t WhenHappened(quint64 serverTime) const;

  const ImageList& icons_;
  QSystemTrayIcon* tray_;
  QMenu* menu_ = nullptr;
  DBusMenuExporter* exporter_ = nullptr;
  DBusReading* reading_ = nullptr;  // of the item's connection, for a StatusNotifierItem
  int iconIndex_ = 0;
  QString hint_ = QStringLiteral("???");
  Host host_ = Host::XEmbed;
  TrayHost* trayHost_ = nullptr;
  TrayClickRules clicks_;
  QElapsedTimer clock_;
  QTimer expiry_;
  // When the press on our own tray window whose Trigger comes next happened (its release is
  // seen too), and the same for the second press of a double click and its DoubleClick.
  std::optional<std::int64_t> ownPressAt_;
  std::optional<std::int64_t> ownDoubleAt_;
};

}  // namespace platform
