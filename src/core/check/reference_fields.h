// Where one record names another: one table of the fields that hold a
// reference, read by the world check (is the record named there?) and by the
// reference index (which places name this record?), so that both know the
// same references.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/check/room_exits.h"
#include "core/check/world_check.h"
#include "core/data/field_map.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"

namespace qst::core {

// How a field names the record it refers to.
enum class ReferenceShape : std::uint8_t {
  // The record numbered by the field's value; 0 names none.
  Number,
  // The same for a 16-bit number read unsigned, as the editors show spell,
  // race and class numbers.
  Unsigned16,
  // AttackAccuSpell[k]: the accuracy box of an attack holds the spell it
  // casts (Unsigned16) when AttackType[k] is "Spell"; otherwise no reference.
  AttackSpell,
  // Exit[k]: room Exit[k] of the room's own map, or of map Para1[k] when
  // ExitType[k] is "Map Change"; 0 is no exit.
  Exit,
  // MapNumber with RoomNumber: the room where a user stands; map 0, room 0
  // is nowhere yet.
  Place,
  // A number that is part of the row's key: every row names a record by
  // it, 0 included.
  KeyNumber,
  // A text that is part of the row's key (up to its NUL): the user of that
  // BBS name; every row names one.
  KeyName,
};

struct ReferenceField {
  GameFileId from;        // the file whose rows hold the field
  const char* member;     // the record member; every element of an array member
  GameFileId to;          // the file of the records it names
  ReferenceShape shape;
  FindingKind missing;    // what the world check finds when that record is not there
};

// Every reference field of every game file, in the order of the files.
std::span<const ReferenceField> ReferenceFields();

// One reference a row holds: the field, the element of it (its entry in the
// file's field map) and the record it names. A textblock is named by its
// number alone: the reference is to the whole block (part 0 in `target`).
struct RowReference {
  const ReferenceField* field = nullptr;
  const FieldEntry* entry = nullptr;
  RecordRef target;
  bool mapChange = false;  // Exit: a "Map Change" exit
};

// The references a packed row of `file` holds, in the order of the table,
// then of the elements; replaces what `out` held. Entries beyond the end of
// `row` read as 0.
void RowReferences(GameFileId file, std::span<const std::uint8_t> row, std::vector<RowReference>& out);

// The world check's verdict on one reference of the record `from`: what it
// finds, or nothing when the record named is there. `has(RecordRef)` tells
// whether a record is there (a room by map and room, a user by name, others
// by number), `hasMap(map)` whether a map has rooms. The world check asks its
// sets of what it has read; an editor asks the files, for the row on screen.
template <typename Has, typename HasMap>
std::optional<FindingKind> JudgeReference(const RecordRef& from, const RowReference& ref, Has has, HasMap hasMap) {
  const RecordRef& to = ref.target;
  if (to.file == GameFileId::Room && ref.field->shape == ReferenceShape::Exit) {
    const RoomKey own{static_cast<std::int32_t>(from.number), static_cast<std::int32_t>(from.second)};
    const RoomKey target{static_cast<std::int32_t>(to.number), static_cast<std::int32_t>(to.second)};
    auto hasRoom = [&](RoomKey k) { return has(RecordRef{GameFileId::Room, k.MapNumber, k.RoomNumber, {}}); };
    return JudgeExit({own, static_cast<std::uint8_t>(ref.entry->index), target, ref.mapChange}, hasRoom, hasMap);
  }
  if (!has(to)) return ref.field->missing;
  return std::nullopt;
}

// Whether RowReferences reads the entry `entry` of rows of `file` (an entry
// of its shared field map): a reference, or a field that says how to read
// one (an exit's type, its Para1, an attack's type).
bool ReadByReferences(GameFileId file, const FieldEntry* entry);

// Whether rows of `file` can refer to other records at all (races, classes,
// messages and actions refer to none).
bool HoldsReferences(GameFileId file);

}  // namespace qst::core
