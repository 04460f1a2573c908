#include "core/map/world_map_drawing.h"

#include <algorithm>
#include <cmath>

#include "core/data/name_lists.h"

namespace qst::core {

namespace {

constexpr double kHalfW = kRoomWidth / 2;
constexpr double kHalfH = kRoomHeight / 2;
constexpr double kStub = 12;      // length of a stub
constexpr double kLeadOut = 10;   // the straight run of a bent line at each room
constexpr double kArrow = 8;      // length of an arrow head
constexpr double kUpDownInset = 9;  // Up and Down stand this far in from the right
// Slots below this number are compass exits and may index kUx and kUy. Up and Down have no entry
// there, so they have to be handled before either table is read.
constexpr std::size_t kCompass = 8;
// Indexed by slot in the order N, S, E, W, NE, NW, SE, SW, with y growing downwards. The diagonals
// are (±1, ±1) and not unit length, so that half a width and half a height times these values land
// exactly on a corner. A diagonal stub therefore runs 12 across and 12 down or up, about 17 in
// all.
constexpr double kUx[kCompass] = {0, 0, 1, -1, 1, -1, 1, -1};
constexpr double kUy[kCompass] = {-1, 1, 0, 0, -1, -1, 1, 1};

const Font kNumberFont{12, true};
const Font kNameFont{8, false};
const Font kSymbolFont{9, true};
const Font kLabelFont{9, false};
const Font kLegendFont{10, false};
const Font kTitleFont{16, true};
const Font kSummaryFont{11, false};
constexpr double kMargin = 16;
constexpr double kLegendRow = 17;
// Width kept for a sample in front of its words. The samples place themselves by fixed offsets
// from their left edge, with 23 as the middle, so a change here means moving them too.
constexpr double kLegendSample = 46;
constexpr double kLegendGap = 18;

const char* const kUpSymbol = "\xE2\x96\xB2";    // U+25B2
const char* const kDownSymbol = "\xE2\x96\xBC";  // U+25BC
const char* const kEllipsis = "\xE2\x80\xA6";    // U+2026

// The middle of the room's cell. Boxes and anchors are all measured from it, so a box stays
// centred in its cell.
Point Centre(const LaidRoom& r) {
  return {r.x * kCellSize + kCellSize / 2, r.y * kCellSize + kCellSize / 2};
}

// Where an exit leaves the box: the middle of a side, or a corner; Up and
// Down leave from the top and bottom near the right.
Point Anchor(const LaidRoom& r, std::size_t slot) {
  const Point c = Centre(r);
  if (slot == static_cast<std::size_t>(ExitDirection::U)) return {c.x + kHalfW - kUpDownInset, c.y - kHalfH};
  if (slot == static_cast<std::size_t>(ExitDirection::D)) return {c.x + kHalfW - kUpDownInset, c.y + kHalfH};
  return {c.x + kUx[slot] * kHalfW, c.y + kUy[slot] * kHalfH};
}

// The direction an exit leaves in (Up and Down: straight up and down).
Point Outwards(std::size_t slot) {
  if (slot == static_cast<std::size_t>(ExitDirection::U)) return {0, -1};
  if (slot == static_cast<std::size_t>(ExitDirection::D)) return {0, 1};
  return {kUx[slot], kUy[slot]};
}

// Gives the side of the target room where a line comes in: an exit that leaves to the east ends on
// the west side of the room behind it.
std::size_t Opposite(std::size_t slot) {
  return static_cast<std::size_t>(OppositeDirection(static_cast<ExitDirection>(slot)));
}

// Map and room as "2/1" for room 1 of map 2.
std::string KeyText(RoomKey k) { return std::to_string(k.MapNumber) + "/" + std::to_string(k.RoomNumber); }

// The order of the tests matters: a missing room or map has to be caught before the general test
// for a finding. An exit without a finding compares unequal to both kinds and falls through to the
// last two lines.
Pen ExitPen(const LaidExit& e) {
  if (e.finding == FindingKind::MissingRoom || e.finding == FindingKind::MissingMap) return {Ink::Broken, 2, false};
  if (e.finding) return {Ink::OneWay, 2, true};  // into its own room
  if (e.oneWay) return {Ink::OneWay, 2, false};
  return {Ink::Exit, 2, false};
}

// An arrow head at `tip`, coming from `from`.
void Arrow(MapCanvas& canvas, Point from, Point tip, Ink ink) {
  const double dx = tip.x - from.x, dy = tip.y - from.y;
  const double length = std::hypot(dx, dy);
  // Without a length there is no direction, and the division below would fail.
  if (length < 1e-9) return;
  const double ux = dx / length, uy = dy / length;
  const Point base{tip.x - ux * kArrow, tip.y - uy * kArrow};
  canvas.Triangle(tip, {base.x - uy * kArrow / 2, base.y + ux * kArrow / 2},
                  {base.x + uy * kArrow / 2, base.y - ux * kArrow / 2}, ink);
}

// The line of an exit within the map: straight between facing sides, or
// with a short lead-out at each room when the rooms stand elsewhere.
std::vector<Point> ExitLine(const WorldLayout& layout, const LaidRoom& from, const LaidExit& e) {
  const LaidRoom& to = layout.rooms[static_cast<std::size_t>(e.target)];
  const Point a = Anchor(from, e.slot);
  const std::size_t back = Opposite(e.slot);
  const Point b = Anchor(to, back);
  if (!e.bent) return {a, b};
  const Point out = Outwards(e.slot), in = Outwards(back);
  // Both lead-outs run away from their boxes, so a bent line leaves and enters at a right angle or
  // along a diagonal and only its middle part slants.
  return {a, {a.x + out.x * kLeadOut, a.y + out.y * kLeadOut}, {b.x + in.x * kLeadOut, b.y + in.y * kLeadOut}, b};
}

// The points must not be empty. The margin of kArrow on each side makes room for arrow heads and
// pen width, and gives a level or upright line an area to intersect with: (10, 5) to (30, 5)
// becomes x -8 + 10 = 2, y -3, width 36, height 16.
Rect BoundsOf(const std::vector<Point>& points) {
  double x0 = points.front().x, y0 = points.front().y, x1 = x0, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0 - kArrow, y0 - kArrow, x1 - x0 + 2 * kArrow, y1 - y0 + 2 * kArrow};
}

void DrawLine(MapCanvas& canvas, const std::vector<Point>& line, const LaidExit& e, Detail detail) {
  const Pen pen = ExitPen(e);
  canvas.Lines(line, pen);
  if (e.oneWay && detail > Detail::Outline) Arrow(canvas, line[line.size() - 2], line.back(), pen.ink);
}

// Rooms further apart than this (cells, either way) have the exits between
// them drawn as stubs that name the room they lead to: a line across the map
// says little, and drawing every one of them is without bound (a room that
// every exit of the map leads into).
bool FarApart(const LaidRoom& a, const LaidRoom& b) {
  return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) > kLongestLine;
}

bool IsBroken(const LaidExit& e) {
  return e.finding == FindingKind::MissingRoom || e.finding == FindingKind::MissingMap;
}

// Where a stub ends.
Point StubEnd(const LaidRoom& from, const LaidExit& e) {
  const Point a = Anchor(from, e.slot);
  const Point out = Outwards(e.slot);
  return {a.x + out.x * kStub, a.y + out.y * kStub};
}

Pen StubPen(const LaidExit& e, std::int32_t map) {
  return e.finding || e.to.MapNumber == map ? ExitPen(e) : Pen{e.oneWay ? Ink::OneWay : Ink::MapChange, 2, false};
}

// The label at a stub's far end, and for a broken exit the cross before it.
void DrawStubLabel(MapCanvas& canvas, const LaidRoom& from, const LaidExit& e, std::int32_t map) {
  const Point a = Anchor(from, e.slot);
  const Point out = Outwards(e.slot);
  const Point end = StubEnd(from, e);
  const Pen pen = StubPen(e, map);
  if (IsBroken(e)) {
    // A cross where the exit ends.
    const double c = 3.5;
    canvas.Lines({{end.x - c, end.y - c}, {end.x + c, end.y + c}}, {Ink::Broken, 1.5, false});
    canvas.Lines({{end.x - c, end.y + c}, {end.x + c, end.y - c}}, {Ink::Broken, 1.5, false});
  }
  std::string label = e.finding == FindingKind::ExitToItself   ? std::string("itself")
                      : e.to.MapNumber == map && !e.finding ? std::to_string(e.to.RoomNumber)
                                                            : KeyText(e.to);
  if (e.slot == static_cast<std::size_t>(ExitDirection::U)) label = kUpSymbol + label;
  if (e.slot == static_cast<std::size_t>(ExitDirection::D)) label = kDownSymbol + label;
  // Beyond the end, on the side it points to; beside the stub for those
  // that go straight up or down (north, south, Up, Down), clear of a line
  // that may come in from the room there.
  const double rise = kLabelFont.size * 0.35, cap = kLabelFont.size * 0.75;
  Point at{end.x + 4, (a.y + end.y) / 2 + rise};
  Align align = Align::Left;
  if (out.x != 0) {
    align = out.x > 0 ? Align::Left : Align::Right;
    at.x = end.x + out.x * 4;
    at.y = out.y < 0 ? end.y - 3 : out.y > 0 ? end.y + 3 + cap : end.y + rise;
  }
  canvas.Text(at, label, kLabelFont, pen.ink, align);
}

// A stub: an exit to another map, a broken exit, one into its own room or
// one to a room far away. Its label at the far end comes with it, but for
// a broken exit: that one is drawn over the rooms (DrawWorldMap), so that
// no neighbour's box hides what the exit leads to.
void DrawStub(MapCanvas& canvas, const LaidRoom& from, const LaidExit& e, std::int32_t map, Detail detail) {
  const Point a = Anchor(from, e.slot);
  const Point out = Outwards(e.slot);
  const Point end = StubEnd(from, e);
  const Pen pen = StubPen(e, map);
  canvas.Lines({a, end}, pen);
  if (detail == Detail::Outline || IsBroken(e)) return;
  if (!e.finding && e.slot < kCompass) Arrow(canvas, a, {end.x + out.x * 4, end.y + out.y * 4}, pen.ink);
  DrawStubLabel(canvas, from, e, map);
}

// The area a stub and its label take: within a cell's width of where it
// leaves.
Rect StubReach(const LaidRoom& from, const LaidExit& e) {
  const Point a = Anchor(from, e.slot);
  return {a.x - kCellSize, a.y - kCellSize / 2, 2 * kCellSize, kCellSize};
}

// Drops characters from the end until the text and an ellipsis fit.
std::string Elided(MapCanvas& canvas, std::string text, const Font& font, double width) {
  if (canvas.TextWidth(text, font) <= width) return text;
  while (!text.empty()) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last character,
    // so that it is removed whole. For a character stored as C3 A9 the cut moves from A9 to C3 and
    // both bytes go.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (canvas.TextWidth(text + kEllipsis, font) <= width) break;
  }
  return text + kEllipsis;
}

// The name on at most two lines of `width`: words as far as they fit, the
// rest on the second line, cut short with an ellipsis when it is too long.
std::vector<std::string> NameLines(MapCanvas& canvas, const std::string& name, double width) {
  if (name.empty()) return {};
  if (canvas.TextWidth(name, kNameFont) <= width) return {name};
  // Keeps the last blank before which the text still fits. If "Dark Forest" fits but "Dark Forest
  // Path" does not, the lines are "Dark Forest" and "Path".
  std::size_t split = std::string::npos;
  for (std::size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at + 1)) {
    if (canvas.TextWidth(name.substr(0, at), kNameFont) > width) break;
    split = at;
  }
  // No blank lies within the width, so the first word is already too long: the name stays on one
  // line and is cut short.
  if (split == std::string::npos) return {Elided(canvas, name, kNameFont, width)};
  std::string rest = name.substr(split + 1);
  // Further blanks after the split would push the centred second line off its middle.
  rest.erase(0, rest.find_first_not_of(' '));
  return {name.substr(0, split), Elided(canvas, rest, kNameFont, width)};
}

// How a special mark looks on a room and what the legend says of it.
struct SpecialLook {
  RoomSpecial special;
  const char* symbol;
  Ink ink;
  const char* meaning;
};
// The order here is the order of the marks on a room from left to right and of the last legend
// entries. A new row shows up in both without further changes.
constexpr SpecialLook kSpecialLooks[] = {
    {kSpecialShop, "$", Ink::Shop, "shop"},
    {kSpecialDeathRoom, "\xE2\x80\xA0", Ink::DeathRoom, "death room (named by a room of the map)"},
    {kSpecialLair, "L", Ink::Lair, "lair: monsters regenerate"},
    {kSpecialMonster, "M", Ink::Monster, "permanent monster"},
};

void DrawRoom(const WorldLayout& layout, MapCanvas& canvas, int index, const DrawOptions& options) {
  const LaidRoom& r = layout.rooms[static_cast<std::size_t>(index)];
  const Rect box = RoomBox(layout, index);
  const bool found = options.found != nullptr && static_cast<std::size_t>(index) < options.found->size() &&
                     (*options.found)[static_cast<std::size_t>(index)];
  const Ink fill = found ? Ink::FoundFill : r.unreachable ? Ink::UnreachableFill : Ink::RoomFill;
  Pen border = r.unreachable ? Pen{Ink::UnreachableBorder, 1.5, true} : Pen{Ink::RoomBorder, 1, false};
  const bool selected = index == options.selected;
  if (selected) border = {Ink::Selected, 3, false};
  canvas.Begin("room", "room-" + std::to_string(layout.map) + "-" + std::to_string(r.number),
               "Room " + std::to_string(r.number) + (r.name.empty() ? std::string() : ": " + r.name));
  canvas.Box(box, fill, options.detail > Detail::Blocks || selected ? std::optional<Pen>(border) : std::nullopt);
  if (options.detail <= Detail::Outline) {
    canvas.End();
    return;
  }
  const Point c = Centre(r);
  const double numberBaseline = box.y + (options.detail == Detail::Names ? 15 : kHalfH + kNumberFont.size * 0.38);
  canvas.Text({c.x, numberBaseline}, std::to_string(r.number), kNumberFont, Ink::RoomText, Align::Centre);
  // Specials along the top left, Up and Down at the top right.
  double x = box.x + 3;
  for (const SpecialLook& s : kSpecialLooks) {
    if (!(r.specials & s.special)) continue;
    canvas.Text({x, box.y + 11}, s.symbol, kSymbolFont, s.ink, Align::Left);
    x += canvas.TextWidth(s.symbol, kSymbolFont) + 1;
  }
  double y = box.y + 10;
  for (const LaidExit& e : layout.ExitsOf(index)) {
    if (e.slot < kCompass || e.target < 0) continue;
    const char* symbol = e.slot == static_cast<std::size_t>(ExitDirection::U) ? kUpSymbol : kDownSymbol;
    canvas.Text({box.right() - 3, y}, symbol, kSymbolFont, e.oneWay ? Ink::OneWay : Ink::Exit, Align::Right);
    y += 10;
  }
  if (options.detail == Detail::Names) {
    const std::vector<std::string> lines = NameLines(canvas, r.name, kRoomWidth - 6);
    double baseline = box.y + 26;
    for (const std::string& line : lines) {
      canvas.Text({c.x, baseline}, line, kNameFont, Ink::RoomText, Align::Centre);
      baseline += kNameFont.size + 1.5;
    }
  }
  canvas.End();
}

// Zoomed out: a dot for each special of the room along its top edge, in the
// special's colour, and a red one at the end of each broken exit, each at
// least kMarkPixels pixels across whatever the scale.
void DrawMarks(const WorldLayout& layout, MapCanvas& canvas, int index, const DrawOptions& options) {
  const LaidRoom& r = layout.rooms[static_cast<std::size_t>(index)];
  const double dot = std::max(kRoomHeight / 4, options.pixelsPerUnit > 0 ? kMarkPixels / options.pixelsPerUnit : 0.0);
  const Rect box = RoomBox(layout, index);
  bool any = r.specials != 0;
  for (const LaidExit& e : layout.ExitsOf(index)) any = any || IsBroken(e);
  if (!any) return;
  canvas.Begin("marks", "marks-" + std::to_string(layout.map) + "-" + std::to_string(r.number), "");
  double x = box.x;
  for (const SpecialLook& s : kSpecialLooks) {
    if (!(r.specials & s.special)) continue;
    canvas.Box({x, box.y, dot, dot}, s.ink, std::nullopt);
    x += dot * 1.5;
  }
  for (const LaidExit& e : layout.ExitsOf(index)) {
    if (!IsBroken(e)) continue;
    const Point end = StubEnd(r, e);
    canvas.Box({end.x - dot / 2, end.y - dot / 2, dot, dot}, Ink::Broken, std::nullopt);
  }
  canvas.End();
}

// Zero takes the plural: "0 rooms", "1 room", "2 rooms".
std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The legend's entries: a sample drawn in a box of kLegendSample x
// kLegendRow at `at`, and the words.
struct LegendEntry {
  const char* words;
  void (*sample)(MapCanvas&, Point at);
};

// The box is 30 wide with 8 free on each side, which fills the 46 of kLegendSample.
void SampleRoom(MapCanvas& c, Point at, Ink fill, const Pen& border) {
  c.Box({at.x + 8, at.y + 2, 30, kLegendRow - 4}, fill, border);
}

// The left end of the line through the middle of a legend row.
Point Mid(Point at) { return {at.x, at.y + kLegendRow / 2}; }

// A stub that leads away, with its label.
void SampleStub(MapCanvas& c, Point at, Ink ink, const char* label) {
  const Point a{at.x + 4, Mid(at).y}, b{at.x + 16, Mid(at).y};
  c.Lines({a, b}, {ink, 2, false});
  Arrow(c, a, {b.x + 4, b.y}, ink);
  c.Text({at.x + 23, at.y + 12}, label, kLabelFont, ink, Align::Left);
}

const LegendEntry kLegend[] = {
    {"room: number, name",
     [](MapCanvas& c, Point at) {
       SampleRoom(c, at, Ink::RoomFill, Pen{Ink::RoomBorder, 1, false});
       c.Text({at.x + 23, at.y + 12}, "12", Font{9, true}, Ink::RoomText, Align::Centre);
     }},
    {"exit, both ways",
     [](MapCanvas& c, Point at) { c.Lines({{Mid(at).x + 4, Mid(at).y}, {Mid(at).x + 42, Mid(at).y}}, {Ink::Exit, 2, false}); }},
    {"one-way exit (no way back)",
     [](MapCanvas& c, Point at) {
       const Point a{Mid(at).x + 4, Mid(at).y}, b{Mid(at).x + 42, Mid(at).y};
       c.Lines({a, b}, {Ink::OneWay, 2, false});
       Arrow(c, a, b, Ink::OneWay);
     }},
    {"bent exit: its rooms stand elsewhere",
     [](MapCanvas& c, Point at) {
       const double m = Mid(at).y;
       c.Lines({{at.x + 4, m + 5}, {at.x + 14, m + 5}, {at.x + 32, m - 5}, {at.x + 42, m - 5}}, {Ink::Exit, 2, false});
     }},
    {"exit to a room far away on the map: room",
     [](MapCanvas& c, Point at) { SampleStub(c, at, Ink::Exit, "40"); }},
    {"exit to another map: map/room",
     [](MapCanvas& c, Point at) { SampleStub(c, at, Ink::MapChange, "2/1"); }},
    {"broken exit: its room or map is missing",
     [](MapCanvas& c, Point at) {
       const Point a{at.x + 4, Mid(at).y}, b{at.x + 16, Mid(at).y};
       c.Lines({a, b}, {Ink::Broken, 2, false});
       c.Lines({{b.x - 3.5, b.y - 3.5}, {b.x + 3.5, b.y + 3.5}}, {Ink::Broken, 1.5, false});
       c.Lines({{b.x - 3.5, b.y + 3.5}, {b.x + 3.5, b.y - 3.5}}, {Ink::Broken, 1.5, false});
       c.Text({at.x + 23, at.y + 12}, "99", kLabelFont, Ink::Broken, Align::Left);
     }},
    {"up, down (to a room of this map)",
     [](MapCanvas& c, Point at) {
       c.Text({at.x + 14, at.y + 12}, kUpSymbol, kSymbolFont, Ink::Exit, Align::Centre);
       c.Text({at.x + 30, at.y + 12}, kDownSymbol, kSymbolFont, Ink::Exit, Align::Centre);
     }},
    {"unreachable: no exit leads here",
     [](MapCanvas& c, Point at) { SampleRoom(c, at, Ink::UnreachableFill, Pen{Ink::UnreachableBorder, 1.5, true}); }},
};

}  // namespace

// Every case returns and there is no default, so a compiler that warns about unhandled enumerators
// points out an Ink added without a colour. Black at the end serves values without a case.
Rgb InkColour(Ink ink) {
  switch (ink) {
    case Ink::Background: return {255, 255, 255};
    case Ink::RoomFill: return {255, 250, 228};
    case Ink::RoomBorder: return {70, 70, 70};
    case Ink::RoomText: return {20, 20, 20};
    case Ink::UnreachableFill: return {246, 214, 240};
    case Ink::UnreachableBorder: return {150, 40, 140};
    case Ink::FoundFill: return {255, 232, 80};
    case Ink::Selected: return {20, 90, 220};
    case Ink::Exit: return {95, 95, 95};
    case Ink::OneWay: return {224, 120, 20};
    case Ink::MapChange: return {30, 110, 200};
    case Ink::Broken: return {210, 20, 30};
    case Ink::Shop: return {20, 140, 60};
    case Ink::DeathRoom: return {120, 20, 20};
    case Ink::Lair: return {140, 80, 20};
    case Ink::Monster: return {110, 50, 170};
    case Ink::Title: return {20, 20, 20};
  }
  return {0, 0, 0};
}

Detail DetailForScale(double scale) {
  if (scale < 0.08) return Detail::Blocks;
  if (scale < 0.5) return Detail::Outline;
  if (scale < 1.15) return Detail::Numbers;
  return Detail::Names;
}

Rect MapBounds(const WorldLayout& layout) { return {0, 0, layout.width * kCellSize, layout.height * kCellSize}; }

Rect RoomBox(const WorldLayout& layout, int room) {
  const Point c = Centre(layout.rooms[static_cast<std::size_t>(room)]);
  return {c.x - kHalfW, c.y - kHalfH, kRoomWidth, kRoomHeight};
}

// Rounding down rather than towards zero keeps points just left of or above the map out of cell 0:
// -5 gives cell -1. A point in the gap between two boxes lies on a room's cell but outside its
// box, and gives -1 as well.
int RoomAtPoint(const WorldLayout& layout, Point p) {
  const int room = layout.At(static_cast<int>(std::floor(p.x / kCellSize)), static_cast<int>(std::floor(p.y / kCellSize)));
  return room >= 0 && RoomBox(layout, room).contains(p) ? room : -1;
}

void DrawWorldMap(const WorldLayout& layout, MapCanvas& canvas, const DrawOptions& options) {
  const Rect& v = options.visible;
  // Rooms whose cell touches the view, and the rings of cells around it
  // that the longest line drawn, a stub or its label reach in from.
  const double limit = std::max(layout.width, layout.height) + 2.0;
  auto cell = [&](double at) { return static_cast<int>(std::clamp(std::floor(at / kCellSize), -2.0, limit)); };
  constexpr int kReach = kLongestLine + 1;
  std::vector<int> near;
  layout.RoomsIn(cell(v.x) - kReach, cell(v.y) - kReach, cell(v.right()) + kReach, cell(v.bottom()) + kReach, near);

  canvas.Begin("exits", "exits-" + std::to_string(layout.map), "");
  // Straight lines and stubs first, then the bent lines over them.
  for (const bool bentPass : {false, true}) {
    for (int i : near) {
      const LaidRoom& r = layout.rooms[static_cast<std::size_t>(i)];
      for (const LaidExit& e : layout.ExitsOf(i)) {
        if (e.target >= 0 && e.slot < kCompass && !FarApart(r, layout.rooms[static_cast<std::size_t>(e.target)])) {
          if (e.shared || e.bent != bentPass) continue;
          const std::vector<Point> line = ExitLine(layout, r, e);
          if (BoundsOf(line).intersects(v)) DrawLine(canvas, line, e, options.detail);
        } else if (!bentPass && options.detail > Detail::Blocks && (e.target < 0 || e.slot < kCompass)) {
          if (StubReach(r, e).intersects(v)) DrawStub(canvas, r, e, layout.map, options.detail);
        }
      }
    }
  }
  canvas.End();

  for (int i : near) {
    if (RoomBox(layout, i).intersects(v)) DrawRoom(layout, canvas, i, options);
  }

  if (options.detail > Detail::Outline) {
    // What the broken exits lead to, over every room.
    canvas.Begin("exits", "broken-" + std::to_string(layout.map), "");
    for (int i : near) {
      const LaidRoom& r = layout.rooms[static_cast<std::size_t>(i)];
      for (const LaidExit& e : layout.ExitsOf(i)) {
        if (IsBroken(e) && StubReach(r, e).intersects(v)) DrawStubLabel(canvas, r, e, layout.map);
      }
    }
    canvas.End();
    return;
  }
  for (int i : near) {
    if (RoomBox(layout, i).intersects(v)) DrawMarks(layout, canvas, i, options);
  }
}

// `columns` must be at least 1, as it divides. Rows are rounded up: the 12 entries in 4 columns
// give (12 + 3) / 4 = 3 rows, 51 high. All columns are as wide as the longest words need.
Point LegendSize(MapCanvas& canvas, int columns) {
  const std::size_t entries = std::size(kLegend) + std::size(kSpecialLooks);
  const std::size_t rows = (entries + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  double widest = 0;
  for (const LegendEntry& e : kLegend) widest = std::max(widest, canvas.TextWidth(e.words, kLegendFont));
  for (const SpecialLook& s : kSpecialLooks) widest = std::max(widest, canvas.TextWidth(s.meaning, kLegendFont));
  const double column = kLegendSample + widest;
  return {column * columns + kLegendGap * (columns - 1), static_cast<double>(rows) * kLegendRow};
}

void DrawLegend(MapCanvas& canvas, Point at, int columns) {
  const Point size = LegendSize(canvas, columns);
  const std::size_t entries = std::size(kLegend) + std::size(kSpecialLooks);
  const std::size_t rows = (entries + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  // Takes the gaps back out of the total width, which gives the same column width LegendSize
  // worked with.
  const double column = (size.x - kLegendGap * (columns - 1)) / columns;
  canvas.Begin("legend", "legend", "Legend");
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries run down a column before the next one starts: with 3 rows, entry 5 stands in column
    // 1, row 2, both counted from 0.
    const Point p{at.x + static_cast<double>(i / rows) * (column + kLegendGap), at.y + static_cast<double>(i % rows) * kLegendRow};
    const double baseline = p.y + kLegendRow / 2 + kLegendFont.size * 0.35;
    if (i < std::size(kLegend)) {
      kLegend[i].sample(canvas, p);
      canvas.Text({p.x + kLegendSample, baseline}, kLegend[i].words, kLegendFont, Ink::RoomText, Align::Left);
    } else {
      const SpecialLook& s = kSpecialLooks[i - std::size(kLegend)];
      canvas.Text({p.x + 23, baseline}, s.symbol, Font{11, true}, s.ink, Align::Centre);
      canvas.Text({p.x + kLegendSample, baseline}, s.meaning, kLegendFont, Ink::RoomText, Align::Left);
    }
  }
  canvas.End();
}

// Counts exits, not pairs of rooms, and takes in stubs as well as lines. The two exit counts are
// independent, so an exit marked as both adds to each. An exit into its own room is not counted as
// broken.
std::string MapSummary(const WorldLayout& layout) {
  std::size_t broken = 0, oneWay = 0, unreachable = 0;
  for (const LaidExit& e : layout.exits) {
    if (e.finding == FindingKind::MissingRoom || e.finding == FindingKind::MissingMap) ++broken;
    if (e.oneWay) ++oneWay;
  }
  for (const LaidRoom& r : layout.rooms) unreachable += r.unreachable ? 1 : 0;
  return Plural(layout.rooms.size(), "room", "rooms") + " in " +
         Plural(static_cast<std::size_t>(layout.clusters), "cluster", "clusters") + "; " +
         Plural(broken, "broken exit", "broken exits") + ", " + Plural(oneWay, "one-way exit", "one-way exits") +
         ", " + Plural(unreachable, "unreachable room", "unreachable rooms") + ".";
}

std::string MapTitle(const WorldLayout& layout) { return "Map " + std::to_string(layout.map); }

PicturePlan PlanPicture(const WorldLayout& layout, MapCanvas& canvas, const std::string& title) {
  PicturePlan plan;
  plan.title = title;
  plan.summary = MapSummary(layout);
  const Rect map = MapBounds(layout);
  // As many legend columns as the map is wide enough for, at least one.
  for (int c = 4; c > 1; --c) {
    if (LegendSize(canvas, c).x <= std::max(map.w, 560.0)) {
      plan.columns = c;
      break;
    }
  }
  const Point legend = LegendSize(canvas, plan.columns);
  const double textWidth =
      std::max(canvas.TextWidth(title, kTitleFont), canvas.TextWidth(plan.summary, kSummaryFont));
  plan.legendTop = kMargin + kTitleFont.size + 6 + kSummaryFont.size + 12;
  plan.mapAt = {kMargin, plan.legendTop + legend.y + 12};
  plan.size = {2 * kMargin + std::max({map.w, legend.x, textWidth}), plan.mapAt.y + map.h + kMargin};
  return plan;
}

double PixelsPerUnit(Point size, const PictureScale& wanted) {
  return std::min(wanted.scale, wanted.longestSide / std::max({size.x, size.y, 1.0}));
}

std::pair<int, int> PicturePixels(Point size, double pixelsPerUnit) {
  // A side the scale was chosen to fit keeps its pixels despite rounding.
  auto pixels = [&](double units) { return std::max(1, static_cast<int>(std::ceil(units * pixelsPerUnit - 1e-6))); };
  return {pixels(size.x), pixels(size.y)};
}

void DrawPicture(const WorldLayout& layout, MapCanvas& canvas, const PicturePlan& plan, Detail detail,
                 const Rect& visible) {
  canvas.Box({0, 0, plan.size.x, plan.size.y}, Ink::Background, std::nullopt);
  canvas.Text({kMargin, kMargin + kTitleFont.size * 0.8}, plan.title, kTitleFont, Ink::Title, Align::Left);
  canvas.Text({kMargin, kMargin + kTitleFont.size + 6 + kSummaryFont.size * 0.8}, plan.summary, kSummaryFont,
              Ink::Title, Align::Left);
  DrawLegend(canvas, {kMargin, plan.legendTop}, plan.columns);
  // The map, moved to its place below the legend.
  class Shifted : public MapCanvas {
   public:
    Shifted(MapCanvas& to, Point by) : to_(to), by_(by) {}
    void Begin(const char* kind, const std::string& id, const std::string& t) override { to_.Begin(kind, id, t); }
    void End() override { to_.End(); }
    void Box(const Rect& r, const std::optional<Ink>& fill, const std::optional<Pen>& border) override {
      to_.Box({r.x + by_.x, r.y + by_.y, r.w, r.h}, fill, border);
    }
    void Lines(const std::vector<Point>& points, const Pen& pen) override {
      std::vector<Point> moved(points);
      for (Point& p : moved) p = Move(p);
      to_.Lines(moved, pen);
    }
    void Triangle(Point a, Point b, Point c, Ink fill) override { to_.Triangle(Move(a), Move(b), Move(c), fill); }
    void Text(Point at, const std::string& text, const Font& font, Ink ink, Align align) override {
      to_.Text(Move(at), text, font, ink, align);
    }
    double TextWidth(const std::string& text, const Font& font) override { return to_.TextWidth(text, font); }

   private:
    Point Move(Point p) const { return {p.x + by_.x, p.y + by_.y}; }
    MapCanvas& to_;
    Point by_;
  } shifted(canvas, plan.mapAt);
  DrawOptions options;
  options.detail = detail;
  options.visible = {visible.x - plan.mapAt.x, visible.y - plan.mapAt.y, visible.w, visible.h};
  DrawWorldMap(layout, shifted, options);
}

}  // namespace qst::core
