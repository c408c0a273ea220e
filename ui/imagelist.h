#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include "platform/imagelist.h"

// Index of each picture in the shared image list: the tray icon's two (the menu's are in
// ui/traymenu.h).
enum ImageIndex { kImgOffline = 0, kImgOnline = 1 };

// The nine pictures of the tray icon and the menu, compiled into the program, each drawn at
// 16, 22, 24, 32, 48 and 64 pixels; each size is read when it is first needed.
platform::ImageList LoadImageList();

// The program's icon, at the same sizes: the windows' icon and the desktop entry's.
QIcon LoadMainIcon();

// One of the pictures compiled into the program, by its resource path (":/images/name.xpm").
QPixmap ReadPicture(const QString& path);
