// The map drawing routine of core on a QPainter: the World Map window paints
// what is in view of the map through it, and PNG pictures of a whole map
// are painted with it, so both show what the SVG picture shows.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/map/world_map_drawing.h"

class QPainter;

namespace qst::paint {

QColor ColourOf(core::Ink ink);

class PainterCanvas : public core::MapCanvas {
 public:
  // `painter` may be null for measuring only.
  explicit PainterCanvas(QPainter* painter) : painter_(painter) {}

  void Box(const core::Rect& r, const std::optional<core::Ink>& fill, const std::optional<core::Pen>& border) override;
  void Lines(const std::vector<core::Point>& points, const core::Pen& pen) override;
  void Triangle(core::Point a, core::Point b, core::Point c, core::Ink fill) override;
  void Text(core::Point at, const std::string& text, const core::Font& font, core::Ink ink, core::Align align) override;
  double TextWidth(const std::string& text, const core::Font& font) override;

 private:
  struct Face {
    QFont font;
    QFontMetricsF metrics;
  };
  const Face& FaceOf(const core::Font& font);
  void Stroke(const core::Pen& pen);

  QPainter* painter_;
  std::map<std::pair<int, bool>, std::unique_ptr<Face>> faces_;
};

// The picture of DrawPicture as a PNG file, written to `sink` piece by
// piece, at the pixels per unit of `scale` and the detail that allows. It
// is painted a band of rows at a time (a few side by side), so that memory
// stays the same whatever the size (`bandRows`: rows of a band, 0 for about
// a million pixels). Needs a QGuiApplication (see PictureApplication).
// False with `error` on failure.
inline constexpr double kPngScale = 2;  // pixels per unit unless told otherwise
bool WriteWorldMapPng(const core::WorldLayout& layout, const std::string& title, const core::PictureScale& scale,
                      const core::PictureSink& sink, std::string& error, int bandRows = 0);

// A QGuiApplication on the offscreen platform for painting without a window
// system, when the program has no application of its own; gone with this.
class PictureApplication {
 public:
  PictureApplication();
  ~PictureApplication();
  PictureApplication(const PictureApplication&) = delete;
  PictureApplication& operator=(const PictureApplication&) = delete;

 private:
  std::array<char, 15> name_{"quillstone-cli"};
  std::array<char, 10> option_{"-platform"};
  std::array<char, 10> platform_{"offscreen"};
  int argc_ = 0;
  std::array<char*, 4> argv_{};
  std::unique_ptr<QGuiApplication> app_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace qst::paint
