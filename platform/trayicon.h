#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace platform {

class ImageList;

// The program's icon in the notification area: a picture from an image list and a tooltip.
// The icon is there from creation on; when no tray host runs yet, it appears as soon as one
// does.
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

  // Hides the main form (Application::MainForm) and keeps the program out of the task bar;
  // the icon stays, the form keeps its place for the next show and goes on being updated.
  void HideMainForm();

  QSystemTrayIcon* Native() const { return tray_; }

 private:
  const ImageList& icons_;
  QSystemTrayIcon* tray_;
  int iconIndex_ = 0;
  QString hint_ = QStringLiteral("???");
  Host host_ = Host::XEmbed;
};

}  // namespace platform
