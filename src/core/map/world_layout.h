// The whole-map layout: every room of one map on a grid of cells, placed by
// its exits, with what the world check says of each exit and room.
//
// The rules, in order:
// - Cluster 1 starts with the lowest room number of the map at cell (0, 0)
//   and grows breadth first, one step in an exit's direction (or against it)
//   per exit. North is up (y - 1), east is right (x + 1). From each room its
//   own compass exits come first (in slot order N, S, E, W, NE, NW, SE, SW),
//   then the exits of other rooms that lead into it (by their room number,
//   then slot).
// - Exits that agree both ways (east to a room that leads west back) place
//   rooms first, as far as they reach; a one-way exit, or one whose way back
//   goes another way, places a room only where those do not reach.
// - Up and Down place nothing: they are marked on the room. The room behind
//   them lies where its own compass exits put it.
// - A room whose cell is taken goes to the nearest free cell around it
//   (ring by ring, each ring row by row) within two rings: the first
//   placement keeps the cell. Where those are full (many exits into one
//   room, a crowd of rooms), it goes to the free cell nearest the first room
//   of its cluster, found the same way. A search from a cell goes on where
//   the last one from it stopped, so a room costs a bounded number of looks
//   whatever the exits.
//   An exit whose rooms do not stand one step apart in its direction is
//   "bent" and drawn as a longer or bent line.
// - Once no exit reaches further, the lowest room not yet placed starts the
//   next cluster. Clusters are packed left to right in rows, two cells
//   apart, the first one at the top left.
// - Only exits within the map that the world check finds sound place rooms.
//   Exits to another map end in a stub naming the map and room; broken exits
//   in a stub naming what they lead to.
// The same rooms always give the same layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "btrieve/status.h"
#include "core/check/room_exits.h"
#include "core/records/room.h"

namespace qst::core {

class GameFileSet;

// What a builder wants to see on a room at a glance.
enum RoomSpecial : std::uint8_t {
  kSpecialShop = 1,       // room type "Shop", or a shop number
  kSpecialDeathRoom = 2,  // a room of the map names it as its death room
  kSpecialLair = 4,       // room type "Lair": monsters regenerate here
  kSpecialMonster = 8,    // a permanent monster stands here
};
inline constexpr std::uint8_t kSpecialKinds[] = {kSpecialShop, kSpecialDeathRoom, kSpecialLair, kSpecialMonster};
// "shop", "death-room", "lair", "monster".
const char* SpecialWord(RoomSpecial special);

// What the layout takes from a room.
struct MapRoom {
  RoomExits exits;
  std::string name;  // as shown: characters before the first NUL, no trailing blanks, in UTF-8
  std::uint8_t specials = 0;  // shop, lair, monster (the death room comes from the others)
  std::int32_t deathRoom = 0;

  static MapRoom Of(const RoomRecord& room);
};

// The rooms of map `map` in key order, read from the room file (moves its
// position and replaces its shared record). `status` ends the walk: the end
// of the file, or the failure.
std::vector<MapRoom> ReadMapRooms(GameFileSet& files, std::int32_t map, btrieve::Status& status);

struct LaidExit {
  std::uint8_t slot = 0;
  RoomKey to;
  std::int32_t target = -1;  // the room it leads to in this layout; -1: another map or missing
  std::optional<FindingKind> finding;  // as the world check judges it
  bool oneWay = false;  // no exit of the room behind it leads back
  bool bent = false;    // its rooms do not stand one step apart in its direction
  bool shared = false;  // the exit back, in the opposite direction, draws the line of both
};

struct LaidRoom {
  std::int32_t number = 0;
  std::string name;
  int x = 0;  // grid cell; x grows to the east, y to the south
  int y = 0;
  int cluster = 0;  // from 1
  bool unreachable = false;
  std::uint8_t specials = 0;
  std::uint32_t firstExit = 0;  // its exits in WorldLayout::exits, in slot order
  std::uint32_t exitCount = 0;
};

struct WorldLayout {
  std::int32_t map = 0;
  std::vector<LaidRoom> rooms;  // by room number
  std::vector<LaidExit> exits;
  int width = 0;   // cells: every room lies in [0, width) x [0, height)
  int height = 0;
  int clusters = 0;

  // The room numbered `room`, or -1.
  int Find(std::int32_t room) const;
  // The room on cell (x, y), or -1.
  int At(int x, int y) const;
  // The rooms whose cells lie in [x0, x1] x [y0, y1], row by row.
  void RoomsIn(int x0, int y0, int x1, int y1, std::vector<int>& out) const;
  std::span<const LaidExit> ExitsOf(int room) const {
    const LaidRoom& r = rooms[static_cast<std::size_t>(room)];
    return std::span<const LaidExit>(exits).subspan(r.firstExit, r.exitCount);
  }
  // Builds the cell index (LayOutMap does).
  void Index();

  std::vector<int> byCell;  // room indices sorted by row, then column
};

// Lays out `rooms` (all of map `map`), judging their exits against `world`.
WorldLayout LayOutMap(std::int32_t map, std::vector<MapRoom> rooms, const WorldRooms& world);

// The layout as text, one line per room: map, room, x, y, cluster, then its
// marks, tab-separated: "unreachable"; "shop", "death-room", "lair",
// "monster"; then for each exit in slot order "broken:N>1/99",
// "itself:N", "map-change:D>2/1", "one-way:E>1/6", "bent:E>1/6".
std::string LayoutTsv(const WorldLayout& layout);

}  // namespace qst::core
