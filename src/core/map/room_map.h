// The room map: a room with the rooms behind its ten exits, and the walk
// through the world from it. Walking through an exit moves to the room
// behind it; walking where there is none creates a new room there, or links
// an existing one, with the exits both ways.
//
// The map keeps no rows of its own: every step reads the rooms it shows by
// key from the shared room file, and every change re-reads the row it writes
// right before writing it, both inside one record-manager transaction (each
// of the two writes of a link or a creation in its own). Drawing reads the
// centre and at most ten neighbours, never the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "btrieve/status.h"
#include "core/map/map_options.h"
#include "core/records/room.h"

namespace qst::core {

class GameFile;
class GameFileSet;
class Prompter;
class WriteTransaction;

// Reads a room by its key into the room file's data buffer and shared
// record; the status of the read.
btrieve::Status ReadRoom(GameFileSet& files, RoomKey key);

// Where exit slot `slot` of `room` leads: room Exit[slot] of the same map,
// or of map Para1[slot] for a "Map Change" exit.
RoomKey ExitTarget(const RoomRecord& room, std::size_t slot);

// Points exit `slot` of `room` (on map `ownMap`) at room `to` of map `toMap`:
// another map makes it a "Map Change" exit to that map; on the same map a
// "Map Change" exit becomes a normal one (it would lead to the old map), and
// any other type keeps its type and parameters.
void SetExit(RoomRecord& room, std::size_t slot, std::int32_t ownMap, std::int32_t toMap, std::int32_t to);

// The room built when walking out of `from` (on map `fromMap`) in direction
// `d` creates room `room` of map `map`: the general fields of `from` (texts
// right-trimmed with their NUL), nothing in it, no exits but the one back.
RoomRecord NewRoomFrom(const RoomRecord& from, ExitDirection d, std::int32_t map, std::int32_t room);

// One neighbour box: the room behind one exit of the centre.
struct MapNeighbour {
  std::int32_t exitRoom = 0;  // 0: no exit this way
  std::int16_t exitType = 0;
  RoomKey target;             // where the exit leads
  std::string name;           // GetRoomName of the target: all stored characters
  bool missing() const;       // the name is GetRoomName's "ROOM DOESN'T EXIST"
};

struct MapView {
  RoomKey centre;
  bool found = false;  // the centre could be read
  std::string name;    // the centre's name, all stored characters
  std::array<MapNeighbour, kExitCount> slots{};
};

// Reads the centre and the rooms behind its exits.
MapView DrawRoomMap(GameFileSet& files, RoomKey centre);

// The texts of the boxes.
std::string MapBoxTitle(RoomKey key);          // "Map: 1 Room: 10"
std::string MapExitTypeLine(std::int16_t type);  // "Exit Type: Normal"
std::string MapExitsLine(const MapView& view);   // "Exits: north, east." or "Exits."

class RoomMap {
 public:
  // `show` runs whenever the room file's data buffer holds the room the map
  // now stands on (the room editor shows it). It must not read the room
  // file: a step goes on with the row in the buffer.
  RoomMap(GameFileSet& files, Prompter& prompter, std::function<void()> show);

  RoomKey current() const { return view_.centre; }
  const MapView& view() const { return view_; }

  // Stands on `key` and draws, without showing anything.
  const MapView& DrawAt(RoomKey key);
  const MapView& Draw() { return DrawAt(view_.centre); }

  // One step in direction `d`: through the exit when its room is there;
  // otherwise, as far as `options` allow without asking, create a new room
  // there or link an existing one. "Next New RM #" in `options` goes up by
  // one when the new room took its number.
  void Walk(ExitDirection d, MapOptions& options);
  // Stands on room `room` of map `map` (the message when it is not there).
  void Goto(std::int32_t map, std::int32_t room);

 private:
  enum class Choice { Nothing, Link, Create };
  Choice Choose(ExitDirection d, const MapOptions& options);
  void Link(ExitDirection d, const MapOptions& options);
  void Create(ExitDirection d, MapOptions& options);
  // The map a new or linked room is on: the current one, or asked for
  // (nothing when the answer is empty).
  std::optional<std::int32_t> TargetMap(const MapOptions& options, const std::string& title);
  // The first write of a link or a creation: the current room, read again,
  // gets its exit `d` to `to`. False (after the message) when nothing was
  // written; room 0 stands for no exit and is refused.
  bool WriteExitTo(ExitDirection d, RoomKey to);
  // Reads the room the map stands on again inside `transaction` (which is
  // aborted, and the message shown, when that fails).
  bool ReadCurrent(WriteTransaction& transaction);
  // Writes the shared record into the row just read and ends `transaction`;
  // when either fails, the message, followed by `afterFailure`.
  bool Update(WriteTransaction& transaction, const std::string& afterFailure = {});
  void Show();

  GameFileSet& files_;
  GameFile& file_;
  Prompter& prompter_;
  std::function<void()> show_;
  MapView view_;
};

}  // namespace qst::core
