// Drawing the whole-map layout: one routine decides every box, line, stub,
// symbol and text, and hands them to a canvas. The window paints through a
// canvas over QPainter, the command line writes the same calls as SVG or
// paints them into a PNG, so every picture of a map is the same picture.
//
// Units: one cell of the grid is kCellSize units; a room's box stands in the
// middle of its cell. At a scale of 1 a unit is a pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/map/world_layout.h"

namespace qst::core {

inline constexpr double kCellSize = 84;
inline constexpr double kRoomWidth = 64;
inline constexpr double kRoomHeight = 44;
// An exit between rooms more cells apart than this (either way) is drawn as
// a stub naming the room it leads to, not as a line: whatever the exits,
// what a view draws then lies within this many cells of it.
inline constexpr int kLongestLine = 3;

// The colours of the map, by what they show.
enum class Ink : std::uint8_t {
  Background,
  RoomFill,
  RoomBorder,
  RoomText,
  UnreachableFill,
  UnreachableBorder,
  FoundFill,  // a room the search found
  Selected,   // the border of the selected room
  Exit,       // an exit with a way back
  OneWay,
  MapChange,
  Broken,
  Shop,
  DeathRoom,
  Lair,
  Monster,
  Title,
};
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb InkColour(Ink ink);

struct Point {
  double x = 0, y = 0;
};
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
  bool intersects(const Rect& o) const { return x <= o.right() && o.x <= right() && y <= o.bottom() && o.y <= bottom(); }
  bool contains(Point p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
};

struct Pen {
  Ink ink = Ink::Exit;
  double width = 1;
  bool dashed = false;
};
enum class Align : std::uint8_t { Left, Centre, Right };
struct Font {
  double size = 10;  // units from baseline to baseline, roughly the height of a line
  bool bold = false;
};

// What a picture is drawn on. Texts are UTF-8; a text's point is the left,
// middle or right end of its baseline.
class MapCanvas {
 public:
  virtual ~MapCanvas() = default;
  // Primitives between Begin and End belong to one thing: a room ("room"),
  // the exits ("exits"), the legend. `title` names it for a reader.
  virtual void Begin(const char* kind, const std::string& id, const std::string& title) {
    (void)kind, (void)id, (void)title;
  }
  virtual void End() {}
  // A box, filled when `fill` is given, outlined when `border` is.
  virtual void Box(const Rect& r, const std::optional<Ink>& fill, const std::optional<Pen>& border) = 0;
  virtual void Lines(const std::vector<Point>& points, const Pen& pen) = 0;
  virtual void Triangle(Point a, Point b, Point c, Ink fill) = 0;
  virtual void Text(Point at, const std::string& text, const Font& font, Ink ink, Align align) = 0;
  virtual double TextWidth(const std::string& text, const Font& font) = 0;
};

// How much a view shows: the rooms as filled boxes and the lines between
// them (zoomed out so far that a stub or a border would be less than a
// pixel); boxes, lines and stubs; with room numbers, symbols and stub
// labels; with names too.
enum class Detail : std::uint8_t { Blocks, Outline, Numbers, Names };
// The detail for a view drawn at `scale` pixels per unit.
Detail DetailForScale(double scale);

struct DrawOptions {
  Rect visible{0, 0, 1e12, 1e12};  // only what touches this is drawn
  Detail detail = Detail::Names;
  int selected = -1;               // a room index, drawn with a heavy border
  const std::vector<bool>* found = nullptr;  // rooms the search found, by index
  // Pixels per unit of a view on the screen (0: a picture at any scale).
  // Zoomed out too far for symbols and stub labels, a room's marks (shop,
  // monster, lair, death room, a broken exit) are dots at least
  // kMarkPixels pixels across.
  double pixelsPerUnit = 0;
};
inline constexpr double kMarkPixels = 5;

// Where the map lies: [0, width * kCellSize) x [0, height * kCellSize).
Rect MapBounds(const WorldLayout& layout);
// The box of room `room` and its middle.
Rect RoomBox(const WorldLayout& layout, int room);
// The room whose box holds `p`, or -1.
int RoomAtPoint(const WorldLayout& layout, Point p);

// Draws the map: exits first, then the rooms over their ends, then over
// every room what a broken exit leads to and, zoomed out, the rooms' marks.
void DrawWorldMap(const WorldLayout& layout, MapCanvas& canvas, const DrawOptions& options);

// The legend: what each colour and symbol means, in `columns` columns,
// with its top left corner at `at`. LegendSize measures it.
Point LegendSize(MapCanvas& canvas, int columns);
void DrawLegend(MapCanvas& canvas, Point at, int columns);

// "25 rooms in 1 cluster; 2 broken exits, 3 one-way exits, 1 unreachable room."
std::string MapSummary(const WorldLayout& layout);

// A picture for a file: a title and the summary, the legend, then the whole
// map (at full detail unless a small scale asks for less). PlanPicture
// measures it (units).
struct PicturePlan {
  Point size;        // of the whole picture
  Point mapAt;       // where the map's (0, 0) lies in it
  double legendTop = 0;
  int columns = 1;   // of the legend
  std::string title;
  std::string summary;
};
PicturePlan PlanPicture(const WorldLayout& layout, MapCanvas& canvas, const std::string& title);
// Draws what of the picture touches `visible` (picture units).
void DrawPicture(const WorldLayout& layout, MapCanvas& canvas, const PicturePlan& plan, Detail detail = Detail::Names,
                 const Rect& visible = Rect{0, 0, 1e12, 1e12});

// How large a picture file is made: `scale` pixels per unit, or less, so
// that its longer side is at most `longestSide` pixels.
inline constexpr double kDefaultLongestSide = 8192;
struct PictureScale {
  double scale = 1;
  double longestSide = kDefaultLongestSide;
};
// The pixels per unit of a picture `size` units large, and the whole
// pixels it then takes (at least one a side).
double PixelsPerUnit(Point size, const PictureScale& wanted);
std::pair<int, int> PicturePixels(Point size, double pixelsPerUnit);

// Where a picture file's bytes go, piece by piece; false (with the cause in
// the string) stops the writing.
using PictureSink = std::function<bool(std::string_view bytes, std::string& error)>;

// The map as an SVG document: the picture of DrawPicture, each room one
// <g class="room"> element (with its <title>), written the same way for the
// same layout every time, its width and height those of `scale` (the view
// box is in units). The text goes to `sink` in pieces as it is made; false
// with `error` when the sink failed.
bool WriteWorldMapSvg(const WorldLayout& layout, const std::string& title, const PictureScale& scale,
                      const PictureSink& sink, std::string& error);

// "Map 1"
std::string MapTitle(const WorldLayout& layout);

}  // namespace qst::core
