#pragma once

#include <QFont>

// The font of the program's windows: "MS Sans Serif" at 11 pixels, or the desktop's sans-serif
// font in its place where that face is not installed.
inline QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}
