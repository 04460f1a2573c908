#include "core/map/world_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/game_files.h"
#include "core/data/name_lists.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr std::size_t kCompass = 8;  // slots N to SW place rooms; U and D do not
// Steps of slots N, S, E, W, NE, NW, SE, SW.
constexpr int kDx[kCompass] = {0, 0, 1, -1, 1, -1, 1, -1};
constexpr int kDy[kCompass] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr std::int16_t kRoomTypeShop = 1;
constexpr std::int16_t kRoomTypeLair = 3;
constexpr int kClusterGap = 2;
// A room whose cell is taken looks this many rings around it for a free one.
constexpr int kNearRings = 2;

// The casts to 32 bits keep a negative y out of the upper half: (1, -1) gives 0x00000001FFFFFFFF,
// whereas a sign-extended -1 would overwrite the x.
std::uint64_t CellKey(int x, int y) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y);
}

// The name as a PC screen shows it: control codes as their symbols.
std::string ShownName(std::string_view stored) {
  // A name of blanks alone gives an empty text.
  const auto end = stored.find_last_not_of(' ');
  stored = stored.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string out;
  out.reserve(stored.size());
  for (char c : stored) AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(c)));
  return out;
}

// One exit that places a room, seen from one of its rooms.
struct Edge {
  int other;    // the room at the far end
  int dx, dy;   // where it stands, seen from the near end
  bool strong;  // the far room leads back the opposite way
};

class Placer {
 public:
  Placer(const std::vector<RoomExits>& rooms, const RoomNumbers& numbers, const std::vector<RoomFacts>& facts)
      : rooms_(rooms) {
    // Exits that place rooms: sound, within the map, to another room. Each
    // room's edges lie together in edges_: its own exits in slot order,
    // then those of the rooms that lead into it.
    struct Placing {
      int from, to, slot;
      bool strong;
    };
    std::vector<Placing> placing;
    std::vector<int> degree(rooms.size() + 1, 0);
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      const RoomExits& r = rooms[i];
      for (std::size_t k = 0; k < kCompass; ++k) {
        if (!r.has(k) || facts[i].exits[k].finding || r.to[k].MapNumber != r.key.MapNumber) continue;
        // The result is used as an index without a test, which relies on the judging to have given
        // a finding to each exit whose room is not on this map.
        const int j = numbers.Find(r.to[k].RoomNumber);
        const std::size_t back = static_cast<std::size_t>(OppositeDirection(static_cast<ExitDirection>(k)));
        const RoomExits& there = rooms[static_cast<std::size_t>(j)];
        placing.push_back({static_cast<int>(i), j, static_cast<int>(k), there.has(back) && there.to[back] == r.key});
        // An exit counts at both ends, so that a room reached only by a one-way exit can still
        // lead back to the room before it when the group is spread.
        ++degree[i];
        ++degree[static_cast<std::size_t>(j)];
      }
    }
    first_.assign(rooms.size() + 1, 0);
    // Running totals: degrees 2, 1 and 0 give starts 0, 2, 3 and 3, so the third room has an empty
    // range.
    for (std::size_t i = 0; i < rooms.size(); ++i) first_[i + 1] = first_[i] + degree[i];
    edges_.resize(static_cast<std::size_t>(first_.back()));
    // The next free place in each room's range, moved on as the edges are filled in. The two
    // passes keep own exits ahead of incoming ones, and that order decides which room gets a
    // contested cell.
    std::vector<int> fill(first_.begin(), first_.end() - 1);
    for (const Placing& p : placing) {
      edges_[static_cast<std::size_t>(fill[static_cast<std::size_t>(p.from)]++)] = {p.to, kDx[p.slot], kDy[p.slot], p.strong};
    }
    for (const Placing& p : placing) {
      // An east exit from B to A puts B at (-1, 0) as seen from A.
      edges_[static_cast<std::size_t>(fill[static_cast<std::size_t>(p.to)]++)] = {p.from, -kDx[p.slot], -kDy[p.slot], p.strong};
    }
  }

  // Places every room: cells, clusters.
  void Run(std::vector<LaidRoom>& laid, int& width, int& height, int& clusters) {
    std::vector<bool> placed(rooms_.size(), false);
    struct Box {
      std::vector<int> members;
      int minX, minY, maxX, maxY;
    };
    std::vector<Box> boxes;
    // Each placed room waits in both queues: its exits that agree both ways
    // are followed before any other exit of any room.
    std::deque<int> strongQueue, weakQueue;
    for (std::size_t start = 0; start < rooms_.size(); ++start) {
      if (placed[start]) continue;
      Box box{{}, 0, 0, 0, 0};
      taken_.clear();
      cursors_.clear();
      const int cluster = static_cast<int>(boxes.size()) + 1;
      auto put = [&](int room, int x, int y) {
        LaidRoom& r = laid[static_cast<std::size_t>(room)];
        r.x = x;
        r.y = y;
        r.cluster = cluster;
        placed[static_cast<std::size_t>(room)] = true;
        taken_.insert(CellKey(x, y));
        box.members.push_back(room);
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
        strongQueue.push_back(room);
        weakQueue.push_back(room);
      };
      put(static_cast<int>(start), 0, 0);
      while (!strongQueue.empty() || !weakQueue.empty()) {
        const bool strong = !strongQueue.empty();
        std::deque<int>& queue = strong ? strongQueue : weakQueue;
        const int a = queue.front();
        queue.pop_front();
        const LaidRoom& from = laid[static_cast<std::size_t>(a)];
        const int ax = from.x, ay = from.y;
        for (int k = first_[static_cast<std::size_t>(a)]; k < first_[static_cast<std::size_t>(a) + 1]; ++k) {
          const Edge& e = edges_[static_cast<std::size_t>(k)];
          if (e.strong != strong || placed[static_cast<std::size_t>(e.other)]) continue;
          int x = ax + e.dx, y = ay + e.dy;
          if (taken_.count(CellKey(x, y)) != 0 && !NearestFree(x, y, kNearRings)) {
            // Crowded: the free cell nearest the cluster's first room.
            x = y = 0;
            NearestFree(x, y, 0);
          }
          put(e.other, x, y);
        }
      }
      boxes.push_back(std::move(box));
    }
    clusters = static_cast<int>(boxes.size());

    // Rows of clusters no wider than the widest cluster or the side of a
    // square holding them all, whichever is more.
    double area = 0;
    int widest = 0;
    for (const Box& b : boxes) {
      const int w = b.maxX - b.minX + 1;
      widest = std::max(widest, w);
      area += static_cast<double>(w + kClusterGap) * (b.maxY - b.minY + 1 + kClusterGap);
    }
    const int rowLimit = std::max(widest, static_cast<int>(std::ceil(std::sqrt(area))));
    int x = 0, y = 0, rowHeight = 0;
    width = height = 0;
    for (const Box& b : boxes) {
      const int w = b.maxX - b.minX + 1;
      const int h = b.maxY - b.minY + 1;
      if (x > 0 && x + w > rowLimit) {
        x = 0;
        y += rowHeight + kClusterGap;
        rowHeight = 0;
      }
      for (int m : b.members) {
        LaidRoom& r = laid[static_cast<std::size_t>(m)];
        r.x += x - b.minX;
        r.y += y - b.minY;
      }
      width = std::max(width, x + w);
      height = std::max(height, y + h);
      rowHeight = std::max(rowHeight, h);
      x += w + kClusterGap;
    }
  }

 private:
  // A cell of ring `ring` around a cell (ring 1 holds its 8 neighbours), by
  // its place in the ring: row by row, each row from west to east.
  static std::pair<int, int> RingCell(int ring, int place) {
    const int side = 2 * ring + 1;
    if (place < side) return {place - ring, -ring};
    place -= side;
    if (place < 2 * (side - 2)) return {place % 2 == 0 ? -ring : ring, place / 2 - ring + 1};
    return {place - 2 * (side - 2) - ring, ring};
  }

  // The free cell nearest (x, y) within `rings` rings (0: no limit): ring by
  // ring outwards, each ring row by row. A cell once taken stays taken, so
  // the search from a cell goes on where the last one from it stopped: the
  // searches from one cell look at each cell around it once in all, however
  // many exits lead there, and the unbounded search (from the cluster's
  // first room) passes only cells that are taken.
  bool NearestFree(int& x, int& y, int rings) {
    Cursor& at = cursors_[CellKey(x, y)];
    for (; rings == 0 || at.ring <= rings; ++at.ring, at.place = 0) {
      for (; at.place < 8 * at.ring; ++at.place) {
        const auto [dx, dy] = RingCell(at.ring, at.place);
        if (taken_.count(CellKey(x + dx, y + dy)) == 0) {
          x += dx;
          y += dy;
          return true;
        }
      }
    }
    return false;
  }

  // Where the search from a cell stopped: the cells before this place of
  // this ring are taken.
  struct Cursor {
    int ring = 1;
    int place = 0;
  };
  std::unordered_set<std::uint64_t> taken_;
  std::unordered_map<std::uint64_t, Cursor> cursors_;
  const std::vector<RoomExits>& rooms_;
  std::vector<int> first_;  // room i's edges are edges_[first_[i] .. first_[i + 1])
  std::vector<Edge> edges_;
};

}  // namespace

// Expects a single kind; a room's combined specials have to be taken apart first, as LayoutTsv
// does.
const char* SpecialWord(RoomSpecial special) {
  switch (special) {
    case kSpecialShop: return "shop";
    case kSpecialDeathRoom: return "death-room";
    case kSpecialLair: return "lair";
    case kSpecialMonster: return "monster";
  }
  return "";
}

MapRoom MapRoom::Of(const RoomRecord& room) {
  MapRoom r;
  r.exits = RoomExits::Of(room);
  r.name = ShownName(TextOf(room.Name));
  if (room.RoomType == kRoomTypeShop || room.ShopNumber != 0) r.specials |= kSpecialShop;
  if (room.RoomType == kRoomTypeLair) r.specials |= kSpecialLair;
  if (room.PermNPC != 0) r.specials |= kSpecialMonster;
  // Only the number is kept, as the mark belongs to the room named here and not to this one;
  // LayOutMap sets it there.
  r.deathRoom = room.DeathRoom;
  return r;
}

std::vector<MapRoom> ReadMapRooms(GameFileSet& files, std::int32_t map, bt::Status& status) {
  GameFile& f = files.file(GameFileId::Room);
  std::vector<MapRoom> rooms;
  std::uint8_t key[RoomKey::kSize];
  // The lowest possible room number makes the search start at the map's first room, whichever
  // number it has.
  RoomKey{map, std::numeric_limits<std::int32_t>::min()}.Write(key);
  for (status = f.CallWithKey(bt::op::kGetGreaterOrEqual, key, sizeof key); status == bt::status::kSuccess;
       status = f.Call(bt::op::kGetNext)) {
    f.ToRecord();
    if (files.Room.MapNumber != map) {
      // Reaching the next map is reported like the end of the file, so kEndOfFile means that the
      // map was read to its end. With another status the rooms read before the failure are still
      // returned.
      status = bt::status::kEndOfFile;
      break;
    }
    rooms.push_back(MapRoom::Of(files.Room));
  }
  return rooms;
}

// A binary search, valid because LayOutMap leaves the rooms sorted by number without duplicates.
// Gives -1 for a number that is not there.
int WorldLayout::Find(std::int32_t room) const {
  const auto it = std::lower_bound(rooms.begin(), rooms.end(), room,
                                   [](const LaidRoom& r, std::int32_t n) { return r.number < n; });
  return it != rooms.end() && it->number == room ? static_cast<int>(it - rooms.begin()) : -1;
}

// Sorts by row and then by column, the order that At and RoomsIn search by. It must run again
// whenever a room moves.
void WorldLayout::Index() {
  byCell.resize(rooms.size());
  for (std::size_t i = 0; i < rooms.size(); ++i) byCell[i] = static_cast<int>(i);
  std::sort(byCell.begin(), byCell.end(), [&](int a, int b) {
    const LaidRoom& ra = rooms[static_cast<std::size_t>(a)];
    const LaidRoom& rb = rooms[static_cast<std::size_t>(b)];
    return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
  });
}

int WorldLayout::At(int x, int y) const {
  // The pair holds y first, to match the order of byCell.
  const auto it = std::lower_bound(byCell.begin(), byCell.end(), std::pair{y, x}, [&](int i, std::pair<int, int> c) {
    const LaidRoom& r = rooms[static_cast<std::size_t>(i)];
    return r.y != c.first ? r.y < c.first : r.x < c.second;
  });
  if (it == byCell.end()) return -1;
  const LaidRoom& r = rooms[static_cast<std::size_t>(*it)];
  return r.x == x && r.y == y ? *it : -1;
}

// Both corners are included, and the rooms are appended to `out` row by row, from left to right,
// without clearing it. Each row is a search of its own, so rooms outside the columns asked for are
// not walked through.
void WorldLayout::RoomsIn(int x0, int y0, int x1, int y1, std::vector<int>& out) const {
  auto before = [&](int i, std::pair<int, int> c) {
    const LaidRoom& r = rooms[static_cast<std::size_t>(i)];
    return r.y != c.first ? r.y < c.first : r.x < c.second;
  };
  for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y) {
    for (auto it = std::lower_bound(byCell.begin(), byCell.end(), std::pair{y, x0}, before); it != byCell.end(); ++it) {
      const LaidRoom& r = rooms[static_cast<std::size_t>(*it)];
      if (r.y != y || r.x > x1) break;
      out.push_back(*it);
    }
  }
}

WorldLayout LayOutMap(std::int32_t map, std::vector<MapRoom> rooms, const WorldRooms& world) {
  // Rooms read from the file come in key order already.
  auto byNumber = [](const MapRoom& a, const MapRoom& b) { return a.exits.key.RoomNumber < b.exits.key.RoomNumber; };
  if (!std::is_sorted(rooms.begin(), rooms.end(), byNumber)) std::sort(rooms.begin(), rooms.end(), byNumber);
  // Needs the sorting above, as only neighbours are compared. A number kept twice would make the
  // lookup by number ambiguous.
  rooms.erase(std::unique(rooms.begin(), rooms.end(),
                          [](const MapRoom& a, const MapRoom& b) { return a.exits.key.RoomNumber == b.exits.key.RoomNumber; }),
              rooms.end());
  std::vector<RoomExits> exits;
  exits.reserve(rooms.size());
  for (const MapRoom& r : rooms) exits.push_back(r.exits);
  const RoomNumbers numbers(exits);
  const std::vector<RoomFacts> facts = JudgeMapExits(exits, numbers, world);

  WorldLayout layout;
  layout.map = map;
  layout.rooms.resize(rooms.size());
  std::size_t exitCount = 0;
  for (const RoomExits& r : exits) {
    for (std::size_t k = 0; k < kExitCount; ++k) exitCount += r.has(k) ? 1 : 0;
  }
  layout.exits.reserve(exitCount);
  Placer placer(exits, numbers, facts);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    LaidRoom& r = layout.rooms[i];
    r.number = rooms[i].exits.key.RoomNumber;
    r.name = std::move(rooms[i].name);
    r.unreachable = facts[i].unreachable;
    r.specials = rooms[i].specials;
  }
  // A loop of its own, since a death room may come later in the list than the room that names it.
  // Numbers not on this map are passed over.
  for (const MapRoom& r : rooms) {
    const int death = r.deathRoom != 0 ? numbers.Find(r.deathRoom) : -1;
    if (death >= 0) layout.rooms[static_cast<std::size_t>(death)].specials |= kSpecialDeathRoom;
  }
  // Before the exits are described, because whether one is bent depends on the final cells.
  placer.Run(layout.rooms, layout.width, layout.height, layout.clusters);

  for (std::size_t i = 0; i < rooms.size(); ++i) {
    LaidRoom& r = layout.rooms[i];
    // The exits of all rooms lie in one list; each room has the range of exitCount entries from
    // here.
    r.firstExit = static_cast<std::uint32_t>(layout.exits.size());
    const RoomExits& own = rooms[i].exits;
    for (std::size_t k = 0; k < kExitCount; ++k) {
      if (!own.has(k)) continue;
      LaidExit e;
      e.slot = static_cast<std::uint8_t>(k);
      e.to = own.to[k];
      e.finding = facts[i].exits[k].finding;
      e.oneWay = facts[i].exits[k].oneWay;
      if (!e.finding && e.to.MapNumber == map) {
        e.target = numbers.Find(e.to.RoomNumber);
        if (k < kCompass) {
          const LaidRoom& t = layout.rooms[static_cast<std::size_t>(e.target)];
          // Both rooms are in the same cluster, which was shifted as a whole, so the packing
          // cannot bend an exit.
          e.bent = t.x != r.x + kDx[k] || t.y != r.y + kDy[k];
          // The exit straight back draws the line of both, from the lower room.
          const std::size_t back = static_cast<std::size_t>(OppositeDirection(static_cast<ExitDirection>(k)));
          const RoomExits& there = exits[static_cast<std::size_t>(e.target)];
          // For rooms at indexes 3 and 7 that lead straight to each other, the exit of 7 is marked
          // and that of 3 is not, so the line is drawn once.
          e.shared = e.target < static_cast<int>(i) && there.has(back) && there.to[back] == own.key &&
                     !facts[static_cast<std::size_t>(e.target)].exits[back].finding;
        }
      }
      layout.exits.push_back(e);
    }
    r.exitCount = static_cast<std::uint32_t>(layout.exits.size()) - r.firstExit;
  }
  layout.Index();
  return layout;
}

// One line for each room: map, number, x, y and cluster, then a column for each remark. An
// ordinary exit writes nothing, while a sound one can add several, such as both one-way and bent.
std::string LayoutTsv(const WorldLayout& layout) {
  std::string out;
  auto target = [](const LaidExit& e) {
    return DirectionName(e.slot, false) + ">" + std::to_string(e.to.MapNumber) + "/" + std::to_string(e.to.RoomNumber);
  };
  for (std::size_t i = 0; i < layout.rooms.size(); ++i) {
    const LaidRoom& r = layout.rooms[i];
    out += std::to_string(layout.map) + '\t' + std::to_string(r.number) + '\t' + std::to_string(r.x) + '\t' +
           std::to_string(r.y) + '\t' + std::to_string(r.cluster);
    if (r.unreachable) out += "\tunreachable";
    for (std::uint8_t s : kSpecialKinds) {
      if (r.specials & s) out += std::string("\t") + SpecialWord(static_cast<RoomSpecial>(s));
    }
    for (const LaidExit& e : layout.ExitsOf(static_cast<int>(i))) {
      // An exit with a finding gets a single remark and is then left, so the tests below see sound
      // exits only.
      if (e.finding == FindingKind::ExitToItself) {
        out += "\titself:" + DirectionName(e.slot, false);
        continue;
      }
      if (e.finding) {
        out += "\tbroken:" + target(e);
        continue;
      }
      if (e.to.MapNumber != layout.map) out += "\tmap-change:" + target(e);
      if (e.oneWay) out += "\tone-way:" + target(e);
      if (e.bent) out += "\tbent:" + target(e);
    }
    out += '\n';
  }
  return out;
}

}  // namespace qst::core
