// Window positions and sizes are kept in twips (1/1440 inch; 15 to a pixel
// at 96 dots per inch).
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qst::gui {

inline double TwipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

inline int ToPixels(long twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel())); }
inline long ToTwips(int pixels) { return std::lround(pixels * TwipsPerPixel()); }

}  // namespace qst::gui
