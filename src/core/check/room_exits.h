// Exits as the world check judges them, one room at a time: which exits lead
// nowhere (the world check's own rule), which have no way back, and which
// rooms nothing leads to. The world check and the world map both judge exits
// here, so a map marks exactly what the check reports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "btrieve/status.h"
#include "core/check/world_check.h"
#include "core/records/room.h"

namespace qst::core {

class GameFileSet;

// One exit: from a room, through slot `slot`, to room `to` (of another map
// when it is a "Map Change" exit).
struct ExitRef {
  RoomKey from;
  std::uint8_t slot = 0;
  RoomKey to;
  bool mapChange = false;
};

// The world check's verdict on one exit: a "Map Change" exit to a map without
// rooms is MissingMap, an exit to a room that is not there MissingRoom, an
// exit back into its own room ExitToItself; nothing for a sound exit.
template <typename HasRoom, typename HasMap>
std::optional<FindingKind> JudgeExit(const ExitRef& e, HasRoom hasRoom, HasMap hasMap) {
  if (e.mapChange && !hasMap(e.to.MapNumber)) return FindingKind::MissingMap;
  if (!hasRoom(e.to)) return FindingKind::MissingRoom;
  if (e.to == e.from) return FindingKind::ExitToItself;
  return std::nullopt;
}

// A room's exits: where each of the ten leads (room 0: no exit that way).
struct RoomExits {
  RoomKey key;
  std::array<RoomKey, kExitCount> to{};
  std::array<bool, kExitCount> mapChange{};

  static RoomExits Of(const RoomRecord& room);
  bool has(std::size_t slot) const { return to[slot].RoomNumber != 0; }
  bool leadsTo(RoomKey target) const;
  ExitRef exit(std::size_t slot) const { return {key, static_cast<std::uint8_t>(slot), to[slot], mapChange[slot]}; }
};

// Finds a room by its number among the rooms of one map, sorted by number:
// a table by number where the numbers lie close together, a search
// otherwise.
class RoomNumbers {
 public:
  explicit RoomNumbers(const std::vector<RoomExits>& rooms);
  // The index of the room numbered `number`, or -1.
  int Find(std::int32_t number) const;

 private:
  std::int64_t low_ = 0;
  std::vector<int> table_;             // by number - low_; -1: no such room
  std::vector<std::int32_t> numbers_;  // when the numbers are too far apart
};

// Every room of the world by its key, and every exit that leads from one map
// into another: what judging the exits of one map needs to know of the rest
// of the world. Read in one walk of the room file.
class WorldRooms {
 public:
  // Adds a room (any order); Seal() once all are in.
  void Add(const RoomExits& room);
  void Seal();

  bool HasRoom(RoomKey key) const;
  bool HasMap(std::int32_t map) const;
  // Whether an exit of a room on another map leads to `target`.
  bool EnteredFromAnotherMap(RoomKey target) const;
  // Whether room `from` (on another map than `to`) has an exit to `to`.
  bool HasCrossing(RoomKey from, RoomKey to) const;
  // Each map with rooms and how many it has, by map number.
  std::vector<std::pair<std::int32_t, std::size_t>> Maps() const;
  std::size_t size() const { return keys_.size(); }

 private:
  std::vector<RoomKey> keys_;        // sorted by map, then room
  std::vector<ExitRef> crossings_;   // sorted by target, then source
};

// Reads every room of the room file in key order. `status` is the status
// that ended the walk (end of file, or the failure).
WorldRooms ReadWorldRooms(GameFileSet& files, btrieve::Status& status);

// What the exits of one map say of each of its rooms.
struct ExitFacts {
  std::optional<FindingKind> finding;  // as the world check judges the exit
  bool oneWay = false;                 // the room behind it has no exit back
};
struct RoomFacts {
  std::array<ExitFacts, kExitCount> exits{};
  bool unreachable = false;  // no exit of any other room leads here
};

// The facts of the rooms of one map (`rooms`, sorted by room number, all on
// one map), judged against the whole world. An exit is one-way when the room
// it leads to has no exit of any direction back; a broken exit is neither
// one-way nor two-way.
std::vector<RoomFacts> JudgeMapExits(const std::vector<RoomExits>& rooms, const RoomNumbers& numbers,
                                     const WorldRooms& world);

}  // namespace qst::core
