#pragma once

#include "platform/imagelist.h"

// Index of each picture in the shared image list.
enum ImageIndex { kImgOffline = 0, kImgOnline = 1 };

// Loads the pictures of the tray icon and the menu, compiled into the program.
platform::ImageList LoadImageList();
