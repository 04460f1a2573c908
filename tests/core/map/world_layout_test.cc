#include "core/map/world_layout.h"
#include "core/map/world_map_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/check/world_check.h"
#include "core/data/game_files.h"
#include "core/data/name_lists.h"
#include "core/data/scripted_prompter.h"
#include "support/demo_world.h"
#include "support/room_rows.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;

// One exit of a hand-made room: direction letters as the map shows them
// ("N", "SE", "U"), the room, and the map when it is a "Map Change" exit.
struct Way {
  std::string dir;
  std::int32_t room;
  std::int32_t map = 0;
};

std::size_t SlotOf(const std::string& dir) {
  for (std::size_t k = 0; k < kExitCount; ++k) {
    if (DirectionName(static_cast<int>(k), false) == dir) return k;
  }
  ADD_FAILURE() << "no direction " << dir;
  return 0;
}

MapRoom Room(std::int32_t map, std::int32_t number, const std::vector<Way>& ways) {
  MapRoom r;
  r.exits.key = {map, number};
  r.name = "Room " + std::to_string(number);
  for (const Way& w : ways) {
    const std::size_t k = SlotOf(w.dir);
    r.exits.to[k] = {w.map != 0 ? w.map : map, w.room};
    r.exits.mapChange[k] = w.map != 0;
  }
  return r;
}

// A world of the rooms of map 1 given, and of `others` on other maps.
struct HandMade {
  std::vector<MapRoom> rooms;
  std::vector<MapRoom> others{};

  WorldLayout LayOut() const {
    WorldRooms world;
    for (const MapRoom& r : rooms) world.Add(r.exits);
    for (const MapRoom& r : others) world.Add(r.exits);
    world.Seal();
    return LayOutMap(1, rooms, world);
  }
};

// room -> (x, y, cluster)
using Cells = std::map<std::int32_t, std::tuple<int, int, int>>;
Cells CellsOf(const WorldLayout& layout) {
  Cells cells;
  for (const LaidRoom& r : layout.rooms) cells[r.number] = {r.x, r.y, r.cluster};
  return cells;
}

// The marks of each room, as the tab-separated text gives them.
std::map<std::int32_t, std::vector<std::string>> MarksOf(const WorldLayout& layout) {
  std::map<std::int32_t, std::vector<std::string>> marks;
  const std::string tsv = LayoutTsv(layout);
  std::size_t at = 0;
  while (at < tsv.size()) {
    const std::size_t end = tsv.find('\n', at);
    std::vector<std::string> cells;
    for (std::size_t from = at;;) {
      const std::size_t tab = tsv.find('\t', from);
      if (tab == std::string::npos || tab > end) {
        cells.push_back(tsv.substr(from, end - from));
        break;
      }
      cells.push_back(tsv.substr(from, tab - from));
      from = tab + 1;
    }
    marks[std::stoi(cells.at(1))] = std::vector<std::string>(cells.begin() + 5, cells.end());
    at = end + 1;
  }
  return marks;
}

using Marks = std::vector<std::string>;

TEST(WorldLayout, HandMadeMapsLandOnTheirCells) {
  struct Case {
    const char* what;
    HandMade map;
    Cells cells;
    std::map<std::int32_t, Marks> marks;
    int clusters;
  };
  const Case cases[] = {
      {"a square of four rooms, every exit both ways",
       {{Room(1, 1, {{"E", 2}, {"S", 3}}), Room(1, 2, {{"W", 1}, {"S", 4}}), Room(1, 3, {{"N", 1}, {"E", 4}}),
         Room(1, 4, {{"N", 2}, {"W", 3}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {0, 1, 1}}, {4, {1, 1, 1}}},
       {{1, {}}, {2, {}}, {3, {}}, {4, {}}},
       1},
      {"a one-way exit: the room it leaves is reached by nothing",
       {{Room(1, 1, {{"E", 2}}), Room(1, 2, {{"S", 3}}), Room(1, 3, {{"N", 2}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {1, 1, 1}}},
       {{1, {"unreachable", "one-way:E>1/2"}}, {2, {}}, {3, {}}},
       1},
      {"a room reached only against its exits stands where they point",
       {{Room(1, 1, {}), Room(1, 2, {{"E", 1}}), Room(1, 3, {{"NW", 1}})}},
       {{1, {1, 0, 1}}, {2, {0, 0, 1}}, {3, {2, 1, 1}}},
       {{1, {}}, {2, {"unreachable", "one-way:E>1/1"}}, {3, {"unreachable", "one-way:NW>1/1"}}},
       1},
      {"a broken exit places nothing",
       {{Room(1, 1, {{"N", 99}, {"E", 2}}), Room(1, 2, {{"W", 1}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}},
       {{1, {"broken:N>1/99"}}, {2, {}}},
       1},
      {"two rooms claim one cell: the first keeps it, the second takes the nearest free cell",
       {{Room(1, 1, {{"E", 2}, {"S", 3}}), Room(1, 2, {{"W", 1}, {"S", 4}}), Room(1, 3, {{"N", 1}, {"E", 5}}),
         Room(1, 4, {{"N", 2}}), Room(1, 5, {{"W", 3}})}},
       // South comes before east: room 3 (and then 5, east of it) is placed
       // before room 2 places 4 south of itself.
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {0, 1, 1}}, {4, {2, 0, 1}}, {5, {1, 1, 1}}},
       {{1, {}}, {2, {"bent:S>1/4"}}, {3, {}}, {4, {"bent:N>1/2"}}, {5, {}}},
       1},
      {"an exit whose direction disagrees with where the rooms stand is bent",
       {{Room(1, 1, {{"E", 2}, {"S", 3}}), Room(1, 2, {{"W", 1}}), Room(1, 3, {{"N", 1}, {"E", 2}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {0, 1, 1}}},
       {{1, {}}, {2, {}}, {3, {"one-way:E>1/2", "bent:E>1/2"}}},
       1},
      {"exits that agree both ways place a room before a one-way exit can",
       {{Room(1, 1, {{"E", 2}}), Room(1, 2, {{"W", 1}, {"E", 3}}), Room(1, 3, {{"W", 2}, {"S", 5}}),
         Room(1, 5, {{"N", 3}, {"NW", 1}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {2, 0, 1}}, {5, {2, 1, 1}}},
       {{1, {}}, {2, {}}, {3, {}}, {5, {"one-way:NW>1/1", "bent:NW>1/1"}}},
       1},
      {"a room no exit reaches starts a cluster beside the others",
       {{Room(1, 1, {{"E", 2}}), Room(1, 2, {{"W", 1}}), Room(1, 7, {})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {7, {4, 0, 2}}},
       {{1, {}}, {2, {}}, {7, {"unreachable"}}},
       2},
      {"up and down place nothing: the room above starts its own cluster",
       {{Room(1, 1, {{"U", 5}, {"E", 2}}), Room(1, 2, {{"W", 1}}), Room(1, 5, {{"D", 1}, {"N", 6}}),
         Room(1, 6, {{"S", 5}})}},
       {{1, {0, 0, 1}}, {2, {1, 0, 1}}, {5, {4, 1, 2}}, {6, {4, 0, 2}}},
       {{1, {}}, {2, {}}, {5, {}}, {6, {}}},
       2},
      {"map changes: to a room with a way back, without one, to a missing room and map",
       {{Room(1, 1, {{"D", 1, 2}, {"E", 3, 2}, {"S", 9, 2}, {"W", 1, 7}})},
        {Room(2, 1, {{"U", 1, 1}}), Room(2, 3, {})}},
       {{1, {0, 0, 1}}},
       {{1, {"map-change:E>2/3", "one-way:E>2/3", "broken:W>7/1", "broken:S>2/9", "map-change:D>2/1"}}},
       1},
      {"an exit into its own room",
       {{Room(1, 1, {{"N", 1}})}},
       {{1, {0, 0, 1}}},
       {{1, {"unreachable", "itself:N"}}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WorldLayout layout = c.map.LayOut();
    EXPECT_EQ(CellsOf(layout), c.cells);
    auto marks = MarksOf(layout);
    // The marks of exits come in slot order; compare them as sets of words.
    for (auto& [room, words] : marks) std::sort(words.begin(), words.end());
    std::map<std::int32_t, Marks> expected = c.marks;
    for (auto& [room, words] : expected) std::sort(words.begin(), words.end());
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(layout.clusters, c.clusters);
  }
}

TEST(WorldLayout, TheTextGivesOneLineARoomWithItsMarksInSlotOrder) {
  HandMade map{{Room(1, 1, {{"E", 2}, {"S", 3}, {"D", 1, 2}}), Room(1, 2, {{"W", 1}, {"S", 4}, {"N", 40}}),
                Room(1, 3, {{"N", 1}, {"E", 4}}), Room(1, 4, {{"N", 2}}), Room(1, 9, {})},
               {Room(2, 1, {{"U", 1, 1}})}};
  map.rooms[1].specials = kSpecialShop | kSpecialMonster;
  map.rooms[2].deathRoom = 9;
  map.rooms[3].specials = kSpecialLair;
  EXPECT_EQ(LayoutTsv(map.LayOut()),
            "1\t1\t0\t0\t1\tmap-change:D>2/1\n"
            "1\t2\t1\t0\t1\tshop\tmonster\tbroken:N>1/40\n"
            "1\t3\t0\t1\t1\tone-way:E>1/4\n"
            "1\t4\t1\t1\t1\tlair\n"
            "1\t9\t4\t0\t2\tunreachable\tdeath-room\n");
}

// Each cluster keeps its shape; clusters go left to right in rows no wider
// than the widest cluster (or a square holding them all), two cells apart.
TEST(WorldLayout, ClustersArePackedInRowsWithoutOverlapping) {
  HandMade map;
  // A row of six rooms, then twenty single rooms.
  for (std::int32_t n = 1; n <= 6; ++n) {
    std::vector<Way> ways;
    if (n > 1) ways.push_back({"W", n - 1});
    if (n < 6) ways.push_back({"E", n + 1});
    map.rooms.push_back(Room(1, n, ways));
  }
  for (std::int32_t n = 100; n < 120; ++n) map.rooms.push_back(Room(1, n, {}));
  const WorldLayout layout = map.LayOut();
  EXPECT_EQ(layout.clusters, 21);
  std::set<std::pair<int, int>> cells;
  for (const LaidRoom& r : layout.rooms) {
    EXPECT_TRUE(cells.insert({r.x, r.y}).second) << "two rooms on " << r.x << "," << r.y;
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LT(r.x, layout.width);
    EXPECT_LT(r.y, layout.height);
  }
  for (std::int32_t n = 1; n <= 6; ++n) EXPECT_EQ(CellsOf(layout)[n], std::make_tuple(n - 1, 0, 1));
  // The square holding all clusters is ceil(sqrt((6+2)*3 + 20*3*3)) = 15 wide.
  EXPECT_EQ(CellsOf(layout)[100], std::make_tuple(8, 0, 2));
  EXPECT_EQ(CellsOf(layout)[102], std::make_tuple(14, 0, 4));
  EXPECT_EQ(CellsOf(layout)[103], std::make_tuple(0, 3, 5));
  EXPECT_LE(layout.width, 15);
  // The index finds each room on its cell, and the rooms of a range.
  for (std::size_t i = 0; i < layout.rooms.size(); ++i) {
    EXPECT_EQ(layout.At(layout.rooms[i].x, layout.rooms[i].y), static_cast<int>(i));
  }
  EXPECT_EQ(layout.At(6, 0), -1);
  std::vector<int> found;
  layout.RoomsIn(0, 0, 3, 3, found);
  std::vector<std::int32_t> numbers;
  for (int i : found) numbers.push_back(layout.rooms[static_cast<std::size_t>(i)].number);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4, 103, 104}));
}

// The same rooms in any order give the same layout.
TEST(WorldLayout, TheSameRoomsGiveTheSamePicture) {
  HandMade map{{Room(1, 5, {{"E", 6}, {"S", 7}}), Room(1, 6, {{"W", 5}, {"S", 8}}), Room(1, 7, {{"E", 9}}),
                Room(1, 8, {{"N", 6}}), Room(1, 9, {{"W", 7}, {"U", 5}}), Room(1, 2, {})}};
  const std::string first = LayoutTsv(map.LayOut());
  std::reverse(map.rooms.begin(), map.rooms.end());
  EXPECT_EQ(LayoutTsv(map.LayOut()), first);
  EXPECT_EQ(first.substr(0, 10), "1\t2\t0\t0\t1\t");
}

// The small demo world: map 1 is a 5 x 5 square numbered row by row; room 1
// leads down to map 2. Read from its files as the window and the command
// read it.
TEST(WorldLayout, TheDemoWorldsFirstMapIsItsSquare) {
  test::OpenDemoWorld w;
  bt::Status s = 0;
  const WorldRooms world = ReadWorldRooms(*w.files, s);
  EXPECT_EQ(s, bt::status::kEndOfFile);
  EXPECT_EQ(world.Maps(), (std::vector<std::pair<std::int32_t, std::size_t>>{{1, 25}, {2, 25}}));
  std::vector<MapRoom> rooms = ReadMapRooms(*w.files, 1, s);
  EXPECT_EQ(s, bt::status::kEndOfFile);
  ASSERT_EQ(rooms.size(), 25u);
  EXPECT_EQ(rooms.front().name, "Town Square of Map 1");
  const WorldLayout layout = LayOutMap(1, rooms, world);
  EXPECT_EQ(layout.clusters, 1);
  EXPECT_EQ(layout.width, 5);
  EXPECT_EQ(layout.height, 5);
  for (const LaidRoom& r : layout.rooms) {
    EXPECT_EQ(r.x, (r.number - 1) % 5) << r.number;
    EXPECT_EQ(r.y, (r.number - 1) / 5) << r.number;
  }
  const std::string tsv = LayoutTsv(layout);
  EXPECT_EQ(tsv.substr(0, tsv.find('\n') + 1), "1\t1\t0\t0\t1\tmap-change:D>2/1\n");
  EXPECT_NE(tsv.find("\n1\t2\t1\t0\t1\tshop\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\n1\t3\t2\t0\t1\tmonster\n"), std::string::npos) << tsv;

  // A room made unreachable and an exit broken in the file show on the map.
  ASSERT_EQ(test::EditRoom(*w.files, {1, 7}, [](RoomRecord& r) { r.Exit[0] = 99; }), 0);
  ASSERT_EQ(test::EditRoom(*w.files, {1, 25}, [](RoomRecord& r) { r.DeathRoom = 13; }), 0);
  const WorldRooms after = ReadWorldRooms(*w.files, s);
  const WorldLayout changed = LayOutMap(1, ReadMapRooms(*w.files, 1, s), after);
  const std::string text = LayoutTsv(changed);
  EXPECT_NE(text.find("\n1\t2\t1\t0\t1\tshop\tone-way:S>1/7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1\t7\t1\t1\t1\tbroken:N>1/99\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1\t13\t2\t2\t1\tdeath-room\n"), std::string::npos) << text;
  // The rooms of map 2 are read alone; a map without rooms has none.
  EXPECT_EQ(ReadMapRooms(*w.files, 2, s).front().exits.key, (RoomKey{2, 1}));
  EXPECT_TRUE(ReadMapRooms(*w.files, 3, s).empty());
}

// The map marks an exit broken exactly where the world check reports it.
TEST(WorldLayout, BrokenExitsAreThoseTheWorldCheckFinds) {
  test::OpenDemoWorld w;
  ASSERT_EQ(test::EditRoom(*w.files, {1, 7}, [](RoomRecord& r) { r.Exit[0] = 99; }), 0);
  ASSERT_EQ(test::EditRoom(*w.files, {2, 3}, [](RoomRecord& r) {
              r.Exit[9] = 1;
              r.ExitType[9] = kExitTypeMapChange;
              r.Para1[9] = 8;
            }),
            0);
  ASSERT_EQ(test::EditRoom(*w.files, {2, 4}, [](RoomRecord& r) { r.Exit[4] = 4; }), 0);
  SilentProgress progress;
  std::set<std::string> checked;
  for (const Finding& f : CheckWorld(*w.files, w.prompter, progress).findings) {
    if (f.record.file == GameFileId::Room && f.field.starts_with("Exit[")) {
      checked.insert(std::to_string(f.record.number) + "/" + std::to_string(f.record.second) + " " + f.field + " " +
                     KindText(f.kind));
    }
  }
  EXPECT_EQ(checked.size(), 3u);
  bt::Status s = 0;
  const WorldRooms world = ReadWorldRooms(*w.files, s);
  std::set<std::string> marked;
  for (const auto& [map, count] : world.Maps()) {
    const WorldLayout layout = LayOutMap(map, ReadMapRooms(*w.files, map, s), world);
    for (std::size_t i = 0; i < layout.rooms.size(); ++i) {
      for (const LaidExit& e : layout.ExitsOf(static_cast<int>(i))) {
        if (!e.finding) continue;
        marked.insert(std::to_string(map) + "/" + std::to_string(layout.rooms[i].number) + " Exit[" +
                      std::to_string(e.slot) + "] " + KindText(*e.finding));
      }
    }
  }
  EXPECT_EQ(marked, checked);
}

// What the drawing routine hands a canvas, by kind.
class RecordingCanvas : public MapCanvas {
 public:
  void Begin(const char* kind, const std::string& id, const std::string&) override {
    if (std::string(kind) == "room") rooms.push_back(id);
  }
  void Box(const Rect&, const std::optional<Ink>& fill, const std::optional<Pen>&) override {
    if (fill) fills.push_back(*fill);
  }
  void Lines(const std::vector<Point>& points, const Pen& pen) override { lines.push_back({points, pen.ink}); }
  void Triangle(Point, Point, Point, Ink) override { ++arrows; }
  void Text(Point, const std::string& text, const Font&, Ink, Align) override { texts.push_back(text); }
  double TextWidth(const std::string& text, const Font& font) override {
    return static_cast<double>(text.size()) * font.size * 0.6;
  }

  std::vector<std::string> rooms;
  std::vector<Ink> fills;
  std::vector<std::pair<std::vector<Point>, Ink>> lines;
  int arrows = 0;
  std::vector<std::string> texts;
};

// Less detail when zoomed out, and only what touches the view: a view of one
// cell draws its room and the lines that reach into it, nothing else.
TEST(WorldMapDrawing, DrawsOnlyWhatIsInViewWithTheDetailOfTheScale) {
  HandMade map{{Room(1, 1, {{"E", 2}}), Room(1, 2, {{"W", 1}, {"E", 3}, {"S", 4}}), Room(1, 3, {{"W", 2}}),
                Room(1, 4, {{"N", 2}, {"W", 9}})}};
  map.rooms[0].name = "Gate";
  const WorldLayout layout = map.LayOut();
  EXPECT_EQ(DetailForScale(0.1), Detail::Outline);
  EXPECT_EQ(DetailForScale(1.0), Detail::Numbers);
  EXPECT_EQ(DetailForScale(2.0), Detail::Names);
  struct Case {
    Detail detail;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{Detail::Outline, {}}, Case{Detail::Numbers, {"1", "2", "3", "4"}},
                        Case{Detail::Names, {"1", "Gate", "2", "Room 2", "3", "Room 3", "4", "Room 4"}}}) {
    RecordingCanvas canvas;
    DrawOptions options;
    options.detail = c.detail;
    DrawWorldMap(layout, canvas, options);
    // The broken stub of room 4 has its label once numbers show, drawn
    // after every room so that no neighbour's box covers it.
    std::vector<std::string> expected = c.texts;
    if (c.detail != Detail::Outline) expected.push_back("1/9");
    EXPECT_EQ(canvas.texts, expected) << static_cast<int>(c.detail);
    EXPECT_EQ(canvas.rooms, (std::vector<std::string>{"room-1-1", "room-1-2", "room-1-3", "room-1-4"}));
    EXPECT_EQ(canvas.lines.size(), c.detail == Detail::Outline ? 4u : 6u);  // 3 exits, the stub (and its cross)
  }
  // Zoomed out further: the boxes and the lines between them, no stub.
  EXPECT_EQ(DetailForScale(0.05), Detail::Blocks);
  RecordingCanvas blocks;
  DrawOptions least;
  least.detail = Detail::Blocks;
  DrawWorldMap(layout, blocks, least);
  EXPECT_EQ(blocks.rooms.size(), 4u);
  EXPECT_EQ(blocks.lines.size(), 3u);
  EXPECT_TRUE(blocks.texts.empty());
  // A view of room 3's cell alone: room 3, its line to room 2; the line of
  // room 4 to room 2 and room 4's stub lie outside.
  RecordingCanvas canvas;
  DrawOptions options;
  options.visible = {2 * kCellSize + 1, 1, kCellSize - 2, kCellSize - 2};
  DrawWorldMap(layout, canvas, options);
  EXPECT_EQ(canvas.rooms, std::vector<std::string>{"room-1-3"});
  ASSERT_EQ(canvas.lines.size(), 1u);
  EXPECT_EQ(canvas.lines[0].first.back().x, RoomBox(layout, 2).x);
  // The selected room has its own border, found rooms their own fill.
  RecordingCanvas marked;
  std::vector<bool> found = {false, true, false, false};
  options = DrawOptions{};
  options.found = &found;
  DrawWorldMap(layout, marked, options);
  EXPECT_EQ(marked.fills, (std::vector<Ink>{Ink::RoomFill, Ink::FoundFill, Ink::RoomFill, Ink::RoomFill}));
  // A click finds the room under it, and nothing between rooms.
  const Rect box = RoomBox(layout, 1);
  EXPECT_EQ(RoomAtPoint(layout, {box.x + 1, box.y + 1}), 1);
  EXPECT_EQ(RoomAtPoint(layout, {box.x - 2, box.y + 1}), -1);
}


// Every primitive in the order drawn: filled boxes with their place and ink,
// texts, and the kind of group each lies in.
class SequenceCanvas : public MapCanvas {
 public:
  struct Drawn {
    std::string group;
    std::string id;    // of the group
    std::string what;  // "box", "text", "lines"
    Rect box;
    Ink ink = Ink::Background;
    std::string text;
  };
  void Begin(const char* kind, const std::string& id, const std::string&) override {
    group_ = kind;
    id_ = id;
  }
  void End() override { group_.clear(), id_.clear(); }
  void Box(const Rect& r, const std::optional<Ink>& fill, const std::optional<Pen>&) override {
    drawn.push_back({group_, id_, "box", r, fill.value_or(Ink::Background), {}});
  }
  void Lines(const std::vector<Point>&, const Pen& pen) override {
    drawn.push_back({group_, id_, "lines", {}, pen.ink, {}});
  }
  void Triangle(Point, Point, Point, Ink) override {}
  void Text(Point, const std::string& text, const Font&, Ink ink, Align) override {
    drawn.push_back({group_, id_, "text", {}, ink, text});
  }
  double TextWidth(const std::string& text, const Font& font) override {
    return static_cast<double>(text.size()) * font.size * 0.6;
  }
  std::vector<Drawn> drawn;

 private:
  std::string group_, id_;
};

// Room 2 a shop with a permanent monster and a broken exit north, room 3
// a lair naming room 9 as its death room, room 1 beside room 2.
HandMade MarkedMap() {
  HandMade map{{Room(1, 1, {{"E", 2}}), Room(1, 2, {{"W", 1}, {"S", 3}, {"N", 40}}), Room(1, 3, {{"N", 2}}),
                Room(1, 9, {})}};
  map.rooms[1].specials = kSpecialShop | kSpecialMonster;
  map.rooms[2].specials = kSpecialLair;
  map.rooms[2].deathRoom = 9;
  return map;
}

// Zoomed out too far for symbols and labels, each mark of a room is a dot
// of its colour at least a few pixels across, drawn over the rooms; the
// broken exit's dot stands where its stub ends, outside the room's box.
TEST(WorldMapDrawing, ZoomedOutTheMarksAndBrokenExitsStayAsDots) {
  const WorldLayout layout = MarkedMap().LayOut();
  struct Case {
    double scale;
  };
  for (const Case& c : {Case{0.03}, Case{0.1}, Case{0.3}}) {
    SCOPED_TRACE(c.scale);
    ASSERT_LE(DetailForScale(c.scale), Detail::Outline);
    SequenceCanvas canvas;
    DrawOptions options;
    options.detail = DetailForScale(c.scale);
    options.pixelsPerUnit = c.scale;
    DrawWorldMap(layout, canvas, options);
    std::map<std::string, std::vector<Ink>> dots;  // by the room they mark
    std::size_t lastRoom = 0;
    for (std::size_t i = 0; i < canvas.drawn.size(); ++i) {
      const auto& d = canvas.drawn[i];
      if (d.group == "room") lastRoom = i;
      if (d.group != "marks") continue;
      EXPECT_EQ(d.what, "box");
      EXPECT_GE(d.box.w * c.scale, kMarkPixels - 1e-9);
      EXPECT_GE(d.box.h * c.scale, kMarkPixels - 1e-9);
      EXPECT_GT(i, lastRoom) << "a dot under a room";
      dots[d.id].push_back(d.ink);
      if (d.ink == Ink::Broken) {
        // Its middle beyond the north side of room 2's box.
        EXPECT_LT(d.box.y + d.box.h / 2, RoomBox(layout, layout.Find(2)).y);
      }
    }
    EXPECT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots["marks-1-2"], (std::vector<Ink>{Ink::Shop, Ink::Monster, Ink::Broken}));
    EXPECT_EQ(dots["marks-1-3"], std::vector<Ink>{Ink::Lair});
    EXPECT_EQ(dots["marks-1-9"], std::vector<Ink>{Ink::DeathRoom});
  }
  // Zoomed in, the symbols take their place: no dots.
  SequenceCanvas near;
  DrawOptions options;
  options.detail = Detail::Numbers;
  options.pixelsPerUnit = 1;
  DrawWorldMap(layout, near, options);
  for (const auto& d : near.drawn) EXPECT_NE(d.group, "marks");
}

// The label of a broken exit comes after every room's box and text, so no
// room drawn later covers it; other stubs' labels stay with the exits.
TEST(WorldMapDrawing, ABrokenExitsLabelIsDrawnOverEveryRoom) {
  HandMade map = MarkedMap();
  map.rooms[0] = Room(1, 1, {{"E", 2}, {"D", 1, 2}});
  map.others = {Room(2, 1, {{"U", 1, 1}})};
  const WorldLayout layout = map.LayOut();
  for (const Detail detail : {Detail::Numbers, Detail::Names}) {
    SequenceCanvas canvas;
    DrawOptions options;
    options.detail = detail;
    DrawWorldMap(layout, canvas, options);
    std::size_t lastRoom = 0, broken = 0, other = 0;
    for (std::size_t i = 0; i < canvas.drawn.size(); ++i) {
      const auto& d = canvas.drawn[i];
      if (d.group == "room") lastRoom = i;
      if (d.text == "1/40") broken = i;
      if (d.text == "\xE2\x96\xBC" "2/1") other = i;
    }
    ASSERT_NE(broken, 0u);
    ASSERT_NE(other, 0u);
    EXPECT_GT(broken, lastRoom);
    EXPECT_LT(other, lastRoom);
  }
}

// Map 1 of `count` rooms, every exit of each (all ten) leading to room 1.
HandMade EveryExitToRoomOne(int count) {
  HandMade map;
  map.rooms.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    std::vector<Way> ways;
    for (std::size_t k = 0; k < kExitCount; ++k) ways.push_back({DirectionName(static_cast<int>(k), false), 1});
    map.rooms.push_back(Room(1, n, ways));
  }
  return map;
}

// Counts what a drawing hands its canvas, and the longest line.
class CountingCanvas : public MapCanvas {
 public:
  void Box(const Rect&, const std::optional<Ink>&, const std::optional<Pen>&) override { ++boxes; }
  void Lines(const std::vector<Point>& points, const Pen&) override {
    ++lines;
    const Rect span = Span(points);
    longest = std::max({longest, span.w, span.h});
  }
  void Triangle(Point, Point, Point, Ink) override { ++arrows; }
  void Text(Point, const std::string& text, const Font&, Ink, Align) override {
    ++texts;
    if (text == "1") ++ones;
  }
  double TextWidth(const std::string& text, const Font& font) override {
    return static_cast<double>(text.size()) * font.size * 0.6;
  }
  static Rect Span(const std::vector<Point>& points) {
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    return {x0, y0, x1 - x0, y1 - y0};
  }

  std::size_t boxes = 0, lines = 0, arrows = 0, texts = 0, ones = 0;
  double longest = 0;
};

int CellsApart(const LaidRoom& a, const LaidRoom& b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

// A map whose every exit leads into one room, up to the most rooms a map
// can hold: each room gets a cell of its own, and the rooms fill a square
// about as large as they are many, around room 1.
TEST(WorldLayoutCrowded, EveryExitIntoOneRoomGivesEachRoomACellInACompactSquare) {
  for (const int count : {2000, 65535}) {
    SCOPED_TRACE(count);
    const WorldLayout layout = EveryExitToRoomOne(count).LayOut();
    ASSERT_EQ(layout.rooms.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(layout.clusters, 1);
    std::set<std::pair<int, int>> cells;
    for (const LaidRoom& r : layout.rooms) cells.insert({r.x, r.y});
    EXPECT_EQ(cells.size(), layout.rooms.size()) << "two rooms on one cell";
    const double side = std::sqrt(static_cast<double>(count));
    EXPECT_LE(layout.width, side + 3);
    EXPECT_LE(layout.height, side + 3);
    // Room 1 stands in the middle.
    const LaidRoom& one = layout.rooms[0];
    EXPECT_LE(std::abs(2 * one.x - layout.width), 4);
    EXPECT_LE(std::abs(2 * one.y - layout.height), 4);
  }
}

// Drawn whole, that map has no line longer than the longest drawn: the exits
// of rooms further from room 1 are stubs that name it. A view around room 1
// draws only the lines of the rooms near it, not every line that ends there.
TEST(WorldLayoutCrowded, ExitsToAFarRoomAreStubsNamingItAndAViewDrawsWhatIsNearIt) {
  const WorldLayout layout = EveryExitToRoomOne(65535).LayOut();
  const LaidRoom& one = layout.rooms[0];
  std::size_t far = 0, near = 0;
  for (const LaidRoom& r : layout.rooms) (CellsApart(r, one) > kLongestLine ? far : near) += 1;
  ASSERT_GT(far, 60000u);
  CountingCanvas whole;
  DrawOptions options;
  options.detail = Detail::Numbers;
  DrawWorldMap(layout, whole, options);
  EXPECT_LE(whole.longest, (kLongestLine + 1) * kCellSize);
  // Eight compass stubs a far room, each labelled with room 1; the near
  // rooms have their eight lines; room 1's ten exits lead into itself.
  EXPECT_EQ(whole.ones, 8 * far + 1);  // and room 1's own number
  EXPECT_EQ(whole.lines, 8 * far + 8 * (near - 1) + 10);
  EXPECT_EQ(whole.boxes, layout.rooms.size());

  CountingCanvas view;
  options.visible = RoomBox(layout, 0);
  DrawWorldMap(layout, view, options);
  EXPECT_EQ(view.boxes, 1u);
  EXPECT_LE(view.lines, 8 * near + 8);
  EXPECT_GT(view.lines, 8u);
}

// The SVG of that map: a whole document whatever its size, handed on in
// pieces (never the whole text at once), with a width and height of at
// most 8,192 pixels unless told otherwise.
TEST(WorldLayoutCrowded, TheSvgOfTheLargestMapComesInPiecesAtAUsableSize) {
  const WorldLayout layout = EveryExitToRoomOne(65535).LayOut();
  std::string head, tail;
  std::size_t bytes = 0, pieces = 0, largest = 0, rooms = 0;
  const PictureSink sink = [&](std::string_view piece, std::string&) {
    if (head.size() < 400) head += piece.substr(0, 400);
    tail = std::string(piece.substr(piece.size() > 16 ? piece.size() - 16 : 0));
    bytes += piece.size();
    ++pieces;
    largest = std::max(largest, piece.size());
    for (std::size_t at = piece.find("<g class=\"room\""); at != std::string_view::npos;
         at = piece.find("<g class=\"room\"", at + 1)) {
      ++rooms;
    }
    return true;
  };
  std::string error;
  ASSERT_TRUE(WriteWorldMapSvg(layout, "Map 1", PictureScale{}, sink, error)) << error;
  EXPECT_EQ(rooms, 65535u);
  EXPECT_EQ(tail.substr(tail.size() - 7), "</svg>\n");
  EXPECT_GT(pieces, 10u);
  EXPECT_LT(largest, 4u << 20) << "the text is held whole";
  // The view box is the picture in units; its longer side is 8,192 pixels.
  auto number = [&](const std::string& name) {
    const std::size_t at = head.find(" " + name + "=\"");
    return at == std::string::npos ? -1.0 : std::stod(head.substr(at + name.size() + 3));
  };
  const double width = number("width"), height = number("height");
  EXPECT_EQ(std::max(width, height), 8192) << head.substr(0, 300);
  const std::size_t box = head.find("viewBox=\"0 0 ");
  ASSERT_NE(box, std::string::npos) << head;
  std::istringstream units(head.substr(box + 13));
  double unitsWide = 0, unitsHigh = 0;
  units >> unitsWide >> unitsHigh;
  EXPECT_GT(unitsWide, 2 * width);
  EXPECT_NEAR(width / unitsWide, height / unitsHigh, 1e-3);

  // A failing sink stops the writing and says why.
  std::size_t calls = 0;
  const PictureSink full = [&](std::string_view, std::string& why) {
    why = "No space left on device";
    return ++calls > 2 ? (ADD_FAILURE() << "written on after a failure", false) : calls < 2;
  };
  EXPECT_FALSE(WriteWorldMapSvg(layout, "Map 1", PictureScale{}, full, error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_EQ(calls, 2u);
}

// The pixels of a picture: the scale asked for, or less so that the longer
// side fits; never more pixels than that side, never none.
TEST(WorldLayoutCrowded, APictureTakesTheScaleAskedForUnlessItsLongerSideWouldPassTheMost) {
  struct Case {
    Point size;
    PictureScale scale;
    std::pair<int, int> pixels;
  };
  for (const Case& c : {
           Case{{500, 300}, {2, 8192}, {1000, 600}},
           Case{{500, 300}, {1, 8192}, {500, 300}},
           Case{{500, 300}, {0.5, 8192}, {250, 150}},
           Case{{20000, 10000}, {2, 8192}, {8192, 4096}},
           Case{{10000, 30000}, {1, 8192}, {2731, 8192}},
           Case{{3000, 7000}, {2, 1000}, {429, 1000}},
           Case{{99999, 7}, {1, 64}, {64, 1}},
       }) {
    const double pixels = PixelsPerUnit(c.size, c.scale);
    EXPECT_EQ(PicturePixels(c.size, pixels), c.pixels) << c.size.x << " x " << c.size.y << " at " << c.scale.scale;
  }
}


// A row of rooms whose ends lead to each other (north-west from the first,
// north-east back from the last, so that the row places them): the ends
// stand further apart than the longest line, so each end has a stub naming
// the other, in the ink of an exit with a way back, and no line joins them.
TEST(WorldMapDrawing, ExitsBetweenFarRoomsAreStubsNamingTheRoomAtEachEnd) {
  const std::int32_t last = kLongestLine + 3;
  HandMade map;
  for (std::int32_t n = 1; n <= last; ++n) {
    std::vector<Way> ways;
    if (n > 1) ways.push_back({"W", n - 1});
    if (n < last) ways.push_back({"E", n + 1});
    if (n == 1) ways.push_back({"NW", last});
    if (n == last) ways.push_back({"NE", 1});
    map.rooms.push_back(Room(1, n, ways));
  }
  const WorldLayout layout = map.LayOut();
  ASSERT_EQ(std::get<1>(CellsOf(layout)[last]), 0) << "the row is not laid out in a row";
  RecordingCanvas canvas;
  DrawOptions options;
  options.detail = Detail::Numbers;
  DrawWorldMap(layout, canvas, options);
  // The labels come first (with the exits), then the room numbers.
  const std::vector<std::string> labels(canvas.texts.begin(), canvas.texts.begin() + 2);
  EXPECT_EQ(labels, (std::vector<std::string>{std::to_string(last), "1"}));
  std::size_t exitLines = 0;
  for (const auto& [points, ink] : canvas.lines) {
    EXPECT_EQ(ink, Ink::Exit);
    EXPECT_LE(CountingCanvas::Span(points).w, 2 * kCellSize);
    ++exitLines;
  }
  EXPECT_EQ(exitLines, static_cast<std::size_t>(last - 1) + 2);  // the row, and the two stubs
  EXPECT_EQ(canvas.arrows, 2);
}

}  // namespace
}  // namespace qst::core
