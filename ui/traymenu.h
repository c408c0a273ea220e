#pragma once

#include <QString>

#include <string>

// Index of each menu picture in the shared image list (the tray's own are in ui/imagelist.h).
enum MenuImageIndex {
  kImgShow = 2,
  kImgRefresh = 3,
  kImgAbout = 4,
  kImgQuit = 5,
  kImgHide = 6,
  kImgOptions = 7,
  kImgLinks = 8,
};

// A menu caption that shows the text exactly and has no access key: every "&" in it is a
// character, not a mnemonic. (Exported over DBusMenu it becomes the text with each "_"
// doubled, see platform::DBusMenuLabel.)
QString MenuCaption(const QString& text);

// The address of the download page on the given host.
std::string DownloadPage(const std::string& host);

// The About box's text: three lines separated by CR LF.
QString AboutText();
