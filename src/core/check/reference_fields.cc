/*
 * Turns a packed row of a game file into the list of records it names, driven by one table of
 * fields. On first use the table is joined with the shared field maps into one list of elements
 * for each file, with pointers to the entries to read and to the companion entries that say how to
 * read them. RowReferences goes through the list of the row's file and builds a target by the
 * shape of the field. HoldsReferences and ReadByReferences answer from the same lists without a
 * row. The lists keep pointers into the shared maps, so those maps must stay in place.
 */
#include "core/check/reference_fields.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "core/records/records.h"

namespace qst::core {

namespace {

using Id = GameFileId;
using Shape = ReferenceShape;
using Kind = FindingKind;

constexpr std::int64_t kSpellAttack = 2;  // "Spell" in the attack type list

// In the order of the files, then of the fields in the row.
constexpr ReferenceField kFields[] = {
    {Id::Spell, "CastMsgA", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Spell, "CastMsgB", Id::Message, Shape::Number, Kind::MissingMessage},

    {Id::Monster, "Weapon", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::Monster, "MoveMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Monster, "DeathMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Monster, "DropItem", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::Monster, "GreetTxt", Id::Textblock, Shape::Number, Kind::MissingTextblock},
    {Id::Monster, "DescTxt", Id::Textblock, Shape::Number, Kind::MissingTextblock},
    {Id::Monster, "AttackAccuSpell", Id::Spell, Shape::AttackSpell, Kind::MissingSpell},
    {Id::Monster, "AttackHitMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Monster, "AttackDodgeMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Monster, "AttackMissMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Monster, "TalkTxt", Id::Textblock, Shape::Number, Kind::MissingTextblock},
    {Id::Monster, "AttackHitSpell", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::Monster, "DeathSpell", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::Monster, "CreateSpell", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::Monster, "SpellNumber", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},

    {Id::Item, "Class", Id::Class, Shape::Unsigned16, Kind::ClassNotInList},
    {Id::Item, "Race", Id::Race, Shape::Unsigned16, Kind::RaceNotInList},
    {Id::Item, "Negate", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::Item, "HitMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Item, "MissMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Item, "ReadMsg", Id::Message, Shape::Number, Kind::MissingMessage},
    {Id::Item, "DestructMsg", Id::Message, Shape::Number, Kind::MissingMessage},

    {Id::Shop, "ClassLimit", Id::Class, Shape::Unsigned16, Kind::ClassNotInList},
    {Id::Shop, "Item", Id::Item, Shape::Number, Kind::MissingItem},

    {Id::Room, "Exit", Id::Room, Shape::Exit, Kind::MissingRoom},
    {Id::Room, "ShopNumber", Id::Shop, Shape::Number, Kind::MissingShop},
    {Id::Room, "RoomItem", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::Room, "HiddenItem", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::Room, "CommandText", Id::Textblock, Shape::Number, Kind::MissingTextblock},
    {Id::Room, "PermNPC", Id::Monster, Shape::Number, Kind::MissingMonster},
    {Id::Room, "PlacedItem", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::Room, "Spell", Id::Spell, Shape::Number, Kind::MissingSpell},

    {Id::Textblock, "LinkTo", Id::Textblock, Shape::Number, Kind::MissingTextblock},

    {Id::User, "SpellCasted", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::User, "Race", Id::Race, Shape::Unsigned16, Kind::RaceNotInList},
    {Id::User, "Class", Id::Class, Shape::Unsigned16, Kind::ClassNotInList},
    {Id::User, "MapNumber", Id::Room, Shape::Place, Kind::MissingRoom},
    {Id::User, "Item", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::User, "Key", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::User, "Spellbook", Id::Spell, Shape::Unsigned16, Kind::MissingSpell},
    {Id::User, "WeaponHand", Id::Item, Shape::Number, Kind::MissingItem},
    {Id::User, "WornItem", Id::Item, Shape::Number, Kind::MissingItem},

    {Id::Bank, "BBSName", Id::User, Shape::KeyName, Kind::MissingUser},
    {Id::Bank, "ShopNumber", Id::Shop, Shape::KeyNumber, Kind::MissingShop},
};

// One element of a reference field, found in its file's map once, with the
// fields that say how to read it.
struct Element {
  // Points into kFields, which has static storage, so a RowReference can carry it on after the row
  // is gone.
  const ReferenceField* field;
  const FieldEntry* entry;
  const FieldEntry* second = nullptr;  // AttackType[k]; ExitType[k]; RoomNumber
  const FieldEntry* third = nullptr;   // Para1[k]
  const FieldEntry* ownMap = nullptr;  // an exit's room's MapNumber
};

// Index -1 asks for a member that is not an array, as with MapNumber and RoomNumber below;
// companions in arrays are asked for with the index of their element.
const FieldEntry* EntryOf(const FieldMap& map, const char* name, std::int16_t index) {
  const FieldEntry* e = map.Find(name, index);
  // The table names members of the maps; a name not found is a fault here.
  if (e == nullptr) std::abort();
  return e;
}

// Goes through the table first and the map's entries second, which gives RowReferences its
// promised order: by table, then by element.
std::vector<Element> ElementsOf(Id file) {
  const FieldMap& map = SharedFieldMap(file);
  std::vector<Element> elements;
  for (const ReferenceField& f : kFields) {
    if (f.from != file) continue;
    bool found = false;
    for (const FieldEntry& e : map.entries()) {
      // Compares the text of the names. The entries of an array member share a name, so a member
      // with ten entries yields ten elements.
      if (std::string_view(e.name) != f.member) continue;
      found = true;
      Element el{&f, &e};
      switch (f.shape) {
        case Shape::AttackSpell:
          el.second = EntryOf(map, "AttackType", e.index);
          break;
        case Shape::Exit:
          el.second = EntryOf(map, "ExitType", e.index);
          el.third = EntryOf(map, "Para1", e.index);
          // An exit stores just a room number; without a map change the map half of the target
          // comes from the room's own row.
          el.ownMap = EntryOf(map, "MapNumber", -1);
          break;
        case Shape::Place:
          el.second = EntryOf(map, "RoomNumber", -1);
          break;
        default:
          break;
      }
      elements.push_back(el);
    }
    // A table row that matches no entry stops the program at first use; otherwise its references
    // would silently go unchecked.
    if (!found) std::abort();
  }
  return elements;
}

// The lists of all files are built together on the first call, so a wrong name in the table shows
// up whichever file is asked for first. The file number is used as an index without a range check.
const std::vector<Element>& Elements(Id file) {
  static const auto all = [] {
    std::array<std::vector<Element>, kGameFileCount> byFile;
    for (std::size_t i = 0; i < kGameFileCount; ++i) byFile[i] = ElementsOf(static_cast<Id>(i));
    return byFile;
  }();
  return all[static_cast<std::size_t>(file)];
}

// The sum is made in size_t, so a large offset does not wrap. An entry at offset 10 with width 4
// fits a row of 14 bytes but not one of 13.
bool Fits(const FieldEntry& e, std::span<const std::uint8_t> row) {
  return std::size_t{e.rowOffset} + e.width <= row.size();
}

// An entry that is absent or reaches past the end of the row reads as 0, which the shapes with a
// zero test then treat as no reference.
std::int64_t NumberAt(const FieldEntry* e, std::span<const std::uint8_t> row) {
  return e != nullptr && Fits(*e, row) ? RowEntryNumber(*e, row.data()) : 0;
}

// Keeps the low 16 bits: a stored 40000 that was read as -25536 becomes 40000 again.
std::int64_t U16(std::int64_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

std::span<const ReferenceField> ReferenceFields() { return kFields; }

bool HoldsReferences(GameFileId file) { return !Elements(file).empty(); }

// Compares addresses, not contents, so a copy of an entry is not recognised. A room's MapNumber
// counts as read too, because its exits need it.
bool ReadByReferences(GameFileId file, const FieldEntry* entry) {
  if (entry == nullptr) return false;
  for (const Element& el : Elements(file)) {
    if (el.entry == entry || el.second == entry || el.third == entry || el.ownMap == entry) return true;
  }
  return false;
}

// Clearing keeps the vector's storage, so a caller that passes the same one for row after row
// saves allocations.
void RowReferences(GameFileId file, std::span<const std::uint8_t> row, std::vector<RowReference>& out) {
  out.clear();
  for (const Element& el : Elements(file)) {
    const ReferenceField& f = *el.field;
    RowReference r;
    r.field = &f;
    r.entry = el.entry;
    r.target.file = f.to;
    const std::int64_t value = NumberAt(el.entry, row);
    switch (f.shape) {
      case Shape::Number:
        // The continue belongs to the loop, not the switch: the element is dropped and nothing is
        // pushed for it.
        if (value == 0) continue;
        r.target.number = value;
        break;
      case Shape::Unsigned16:
        if (value == 0) continue;
        r.target.number = U16(value);
        break;
      case Shape::AttackSpell:
        // A type entry beyond the end of the row reads as 0, which is not the spell type, so such
        // an attack gives no reference.
        if (value == 0 || NumberAt(el.second, row) != kSpellAttack) continue;
        r.target.number = U16(value);
        break;
      case Shape::Exit: {
        if (value == 0) continue;
        r.mapChange = NumberAt(el.second, row) == kExitTypeMapChange;
        // A room target holds the map in number and the room in second. Exit 12 of a room on map 3
        // gives 3 and 12; as a map change with Para1 at 5 it gives 5 and 12.
        r.target.number = NumberAt(r.mapChange ? el.third : el.ownMap, row);
        r.target.second = value;
        break;
      }
      case Shape::Place: {
        const std::int64_t room = NumberAt(el.second, row);
        // Both halves must be 0 to mean nowhere. Map 0 with room 5 is still a reference and will
        // be judged.
        if (value == 0 && room == 0) continue;
        r.target.number = value;
        r.target.second = room;
        break;
      }
      case Shape::KeyNumber:
        // There is no zero test here, so a row too short for the field still yields a reference,
        // to number 0.
        r.target.number = value;
        break;
      case Shape::KeyName: {
        // RowEntryText gets a bare pointer without the row's length, so the bounds must be tested
        // first; NumberAt does this for the numbers.
        if (!Fits(*el.entry, row)) continue;
        const std::string_view text = RowEntryText(*el.entry, row.data());
        // Without a NUL, find returns npos and min brings it down to the full size, so a name that
        // fills its field is kept whole.
        r.target.name = std::string(text.substr(0, std::min(text.find('\0'), text.size())));
        break;
      }
    }
    out.push_back(std::move(r));
  }
}

}  // namespace qst::core
