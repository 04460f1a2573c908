// Which record of which game file: what a window needs to open the record's
// editor on it, and how the record is named to the operator.
#pragma once

#include <cstdint>
#include <string>

#include "core/data/game_files.h"

namespace qst::core {

// A record as its editor finds it: by number (with the part for
// textblocks), by map and room, or by name (users and actions; bankbooks by
// owner and bank).
struct RecordRef {
  GameFileId file = GameFileId::Race;
  std::int64_t number = 0;  // record number; for rooms the map; for bankbooks the bank
  std::int64_t second = 0;  // rooms: the room number; textblocks: the part
  std::string name;         // users, actions and bankbooks: the key text (up to its NUL)

  bool operator==(const RecordRef&) const = default;
};

// "12", "2/40" (map/room), "12 part 1", "Sysop", "Sysop at 3".
std::string RecordText(const RecordRef& record);

// The record a packed row of game file `file` holds, read from its key
// fields (`row` holds at least the mapped row). Numbers stored in 16 bits
// (races, classes, spells) read unsigned, as their editors show them.
RecordRef RecordOfRow(GameFileId file, const std::uint8_t* row);

// Orders records of one file as their editors list them: by number (and
// part, or room), then by name.
bool RecordLess(const RecordRef& a, const RecordRef& b);

}  // namespace qst::core
