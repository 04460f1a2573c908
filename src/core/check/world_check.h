// The world check: one walk over the game files that finds every reference
// pointing at nothing (an exit to a room that is not there, a monster's drop
// item that was deleted, a textblock linking to itself...), every value
// outside the list its editor offers, and a few things that are merely
// suspicious, such as an exit that leads back into its own room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/data/record_ref.h"

namespace qst::core {

enum class Severity { Broken, OutOfList, Suspicious };

enum class FindingKind {
  MissingRoom,       // an exit, or where a user stands, names a room that is not there
  MissingMap,        // a "Map Change" exit leads to a map without rooms
  MissingMonster,
  MissingItem,
  MissingShop,
  MissingSpell,
  MissingMessage,
  MissingTextblock,
  MissingUser,       // a bankbook whose owner has no user record
  LinkLoop,          // textblocks whose "Link To" chain comes back on itself
  RaceNotInList,
  ClassNotInList,
  ValueNotInList,    // a type, group or other list position the editor does not offer
  ExitToItself,
  BankbookNotAtBank, // a bankbook kept by a shop that is not a bank
};

Severity SeverityOf(FindingKind kind);
const char* KindText(FindingKind kind);      // "missing room"
const char* SeverityText(Severity severity);  // "broken reference"
// What a finding of `kind` says of the record a reference names (`target`),
// in a few words for the place the reference is typed: "room 9999 of map 1
// does not exist", "item 999 does not exist", "map 7 has no rooms".
std::string BrokenReferenceText(FindingKind kind, const RecordRef& target);

struct Finding {
  RecordRef record;
  std::string field;  // as the record's member: "Exit[3]", "LinkTo"
  std::string value;  // the value found: "99", for exits "map/room"
  FindingKind kind;
  std::uint16_t fieldOffset = 0;  // where the field lies in the row, for the order

  Severity severity() const { return SeverityOf(kind); }
  bool operator==(const Finding&) const = default;
};

struct WorldCheckResult {
  // In the order of the game files, then of the records' keys, then of the
  // fields in the row.
  std::vector<Finding> findings;
  // False when a file could not be read to its end: the check stopped there
  // (the file and the cause were shown) and `findings` is empty, since what
  // was found in part of the world is no answer.
  bool complete = true;
};

// Reads each game file once, in key order, into sets of the numbers (and
// names) that exist and checks every reference against them.
WorldCheckResult CheckWorld(GameFileSet& files, Prompter& prompter, Progress& progress);

}  // namespace qst::core
