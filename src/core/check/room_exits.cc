/*
 * Collects the exits of rooms and works out which are broken or one-way and which rooms nothing
 * leads to. ReadWorldRooms walks the room file, turns each record into a RoomExits and adds it to
 * a WorldRooms, which is sealed, that is sorted, before it is searched. JudgeMapExits then takes
 * the rooms of one map with their RoomNumbers index: links inside the map are answered from those
 * rooms, links between maps from the sealed world.
 */
#include "core/check/room_exits.h"

#include <algorithm>
#include <tuple>

#include "core/data/game_files.h"
#include "core/map/room_map.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

bool KeyLess(RoomKey a, RoomKey b) {
  return std::tie(a.MapNumber, a.RoomNumber) < std::tie(b.MapNumber, b.RoomNumber);
}

// The target comes first so that the exits into one room lie next to each other, which the
// searches by target below depend on.
bool CrossingLess(const ExitRef& a, const ExitRef& b) {
  if (!(a.to == b.to)) return KeyLess(a.to, b.to);
  if (!(a.from == b.from)) return KeyLess(a.from, b.from);
  return a.slot < b.slot;
}

}  // namespace

// A slot whose Exit is 0 keeps its initial key, which has() reads as no exit.
RoomExits RoomExits::Of(const RoomRecord& room) {
  RoomExits r;
  r.key = RoomKey::Of(room);
  for (std::size_t k = 0; k < kExitCount; ++k) {
    if (room.Exit[k] == 0) continue;
    r.to[k] = ExitTarget(room, k);
    r.mapChange[k] = room.ExitType[k] == kExitTypeMapChange;
  }
  return r;
}

bool RoomExits::leadsTo(RoomKey target) const {
  for (std::size_t k = 0; k < kExitCount; ++k) {
    if (has(k) && to[k] == target) return true;
  }
  return false;
}

// The rooms must be sorted, since the first and last give the range. With 100 rooms the limit is 4
// * 100 + 1024 = 1424: numbers 1 to 1400 get a table, numbers 1 to 1500 the search. The indexes
// found refer to this vector in its present order.
RoomNumbers::RoomNumbers(const std::vector<RoomExits>& rooms) {
  if (rooms.empty()) return;
  low_ = rooms.front().key.RoomNumber;
  const std::int64_t span = std::int64_t{rooms.back().key.RoomNumber} - low_ + 1;
  if (span <= 4 * static_cast<std::int64_t>(rooms.size()) + 1024) {
    table_.assign(static_cast<std::size_t>(span), -1);
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      table_[static_cast<std::size_t>(rooms[i].key.RoomNumber - low_)] = static_cast<int>(i);
    }
    return;
  }
  numbers_.reserve(rooms.size());
  for (const RoomExits& r : rooms) numbers_.push_back(r.key.RoomNumber);
}

int RoomNumbers::Find(std::int32_t number) const {
  if (!table_.empty()) {
    // low_ has 64 bits, so the difference cannot overflow, and a number below the range comes out
    // negative and gives -1.
    const std::int64_t at = number - low_;
    return at >= 0 && at < static_cast<std::int64_t>(table_.size()) ? table_[static_cast<std::size_t>(at)] : -1;
  }
  const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  return it != numbers_.end() && *it == number ? static_cast<int>(it - numbers_.begin()) : -1;
}

void WorldRooms::Add(const RoomExits& room) {
  keys_.push_back(room.key);
  for (std::size_t k = 0; k < kExitCount; ++k) {
    // The map numbers decide, not the mapChange flag: a map change exit that names its own map is
    // not a crossing.
    if (room.has(k) && room.to[k].MapNumber != room.key.MapNumber) crossings_.push_back(room.exit(k));
  }
}

void WorldRooms::Seal() {
  std::sort(keys_.begin(), keys_.end(), KeyLess);
  // unique drops neighbours only, hence the sort first; without it Maps() and size() could count a
  // room twice.
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  std::sort(crossings_.begin(), crossings_.end(), CrossingLess);
}

bool WorldRooms::HasRoom(RoomKey key) const { return std::binary_search(keys_.begin(), keys_.end(), key, KeyLess); }

bool WorldRooms::HasMap(std::int32_t map) const {
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), map,
                                   [](RoomKey k, std::int32_t m) { return k.MapNumber < m; });
  return it != keys_.end() && it->MapNumber == map;
}

bool WorldRooms::EnteredFromAnotherMap(RoomKey target) const {
  const auto it = std::lower_bound(crossings_.begin(), crossings_.end(), target,
                                   [](const ExitRef& e, RoomKey t) { return KeyLess(e.to, t); });
  return it != crossings_.end() && it->to == target;
}

bool WorldRooms::HasCrossing(RoomKey from, RoomKey to) const {
  for (auto it = std::lower_bound(crossings_.begin(), crossings_.end(), to,
                                  [](const ExitRef& e, RoomKey t) { return KeyLess(e.to, t); });
       it != crossings_.end() && it->to == to; ++it) {
    if (it->from == from) return true;
  }
  return false;
}

// Counts runs of equal map numbers, which needs the sorted keys: (1,1), (1,2), (4,7) give map 1
// with 2 rooms and map 4 with 1.
std::vector<std::pair<std::int32_t, std::size_t>> WorldRooms::Maps() const {
  std::vector<std::pair<std::int32_t, std::size_t>> maps;
  for (const RoomKey& k : keys_) {
    if (maps.empty() || maps.back().first != k.MapNumber) maps.emplace_back(k.MapNumber, 0);
    ++maps.back().second;
  }
  return maps;
}

// The walk moves the room file's position and reads through the set's own Room record. After a
// failure the result holds the rooms read so far, so the caller has to look at `status`.
WorldRooms ReadWorldRooms(GameFileSet& files, bt::Status& status) {
  GameFile& f = files.file(GameFileId::Room);
  WorldRooms world;
  for (status = f.Call(bt::op::kGetFirst); status == bt::status::kSuccess; status = f.Call(bt::op::kGetNext)) {
    f.ToRecord();
    world.Add(RoomExits::Of(files.Room));
  }
  world.Seal();
  return world;
}

std::vector<RoomFacts> JudgeMapExits(const std::vector<RoomExits>& rooms, const RoomNumbers& numbers,
                                     const WorldRooms& world) {
  std::vector<RoomFacts> facts(rooms.size());
  // Rooms of this map are known from `rooms`, those of other maps from the world.
  auto hasRoom = [&](RoomKey key) {
    if (!rooms.empty() && key.MapNumber == rooms.front().key.MapNumber) return numbers.Find(key.RoomNumber) >= 0;
    return world.HasRoom(key);
  };
  auto hasMap = [&](std::int32_t map) {
    return (!rooms.empty() && map == rooms.front().key.MapNumber) || world.HasMap(map);
  };
  std::vector<bool> entered(rooms.size(), false);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const RoomExits& room = rooms[i];
    for (std::size_t k = 0; k < kExitCount; ++k) {
      if (!room.has(k)) continue;
      ExitFacts& e = facts[i].exits[k];
      e.finding = JudgeExit(room.exit(k), hasRoom, hasMap);
      // A broken exit does not mark its target as entered, so a room whose one entrance is its own
      // exit to itself stays unreachable.
      if (e.finding) continue;
      const RoomKey to = room.to[k];
      if (to.MapNumber == room.key.MapNumber) {
        // Find cannot give -1 here: JudgeExit has just found this room through the same index, so
        // the result is used unchecked.
        const int back = numbers.Find(to.RoomNumber);
        entered[static_cast<std::size_t>(back)] = true;
        e.oneWay = !rooms[static_cast<std::size_t>(back)].leadsTo(room.key);
      } else {
        e.oneWay = !world.HasCrossing(to, room.key);
      }
    }
  }
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    facts[i].unreachable = !entered[i] && !world.EnteredFromAnotherMap(rooms[i].key);
  }
  return facts;
}

}  // namespace qst::core
