// Window positions and sizes are kept in twips (1/1440 inch): 15 to a
// device-independent pixel, always; Qt scales pixels for the screen, so a
// stored position means the same place on every screen.
#pragma once

#include <cmath>

namespace qst::gui {

inline constexpr double kTwipsPerPixel = 15.0;

inline int ToPixels(long twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }
inline long ToTwips(int pixels) { return std::lround(pixels * kTwipsPerPixel); }

}  // namespace qst::gui
