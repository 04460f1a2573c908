/*
 * Turns one field of a packed row into the text its editor box would show, and a field or file
 * into a readable name. ShownFieldText gets the conversion, list and readings from ShowingOf,
 * copies the stored number into a Scratch variable and runs it through a binding, then looks a
 * list position up in its names. Labels go another way: FieldLabel tries kLabels and falls back to
 * splitting the member's name into words. Both tables match on file and exact member name, so a
 * field renamed in the field map drops to the default without an error.
 */
#include "core/editors/field_text.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "core/data/cp437.h"
#include "core/data/name_lists.h"
#include "core/editors/textblock_text.h"
#include "core/export/export_files.h"
#include "core/records/records.h"

namespace qst::core {

namespace {

// One field (every element of an array member) and how its box shows it.
struct Shown {
  GameFileId file;
  const char* field;
  Conversion conversion = Conversion::Stored;
  std::span<const std::string_view> names{};
};

template <std::size_t N>
std::span<const std::string_view> List(const std::array<std::string_view, N>& names) {
  // The span points into the array without copying it, so the array has to outlive the table; a
  // temporary would leave it dangling.
  return {names.data(), N};
}

// The fields whose boxes read them otherwise than as stored and signed, and
// the fields shown by a drop-down of a fixed list. Everything else shows its
// stored value (texts up to their first NUL).
const std::vector<Shown>& ShownFields() {
  using F = GameFileId;
  using C = Conversion;
  // Built on the first call and shared by later ones. The first matching entry wins, so a second
  // one for the same file and field would have no effect.
  static const std::vector<Shown> table = {
      {F::Class, "Number", C::Unsigned16},
      {F::Class, "MinHP", C::Unsigned16},
      {F::Class, "HPRange", C::Unsigned16},
      {F::Class, "MagicLevel", C::Unsigned16},
      {F::Class, "Combat", C::Unsigned16},
      {F::Class, "TitleText", C::Unsigned32},
      {F::Class, "MagicType", C::Unsigned16, List(kMagicTypeNames)},
      {F::Class, "Weapon", C::Unsigned16, List(kWeaponNames)},
      {F::Class, "Armour", C::Unsigned16, List(kArmourNames)},
      {F::Class, "Ability", C::Unsigned16},
      {F::Class, "AbilityValue", C::Unsigned16},
      {F::Spell, "Number", C::Unsigned16},
      {F::Spell, "SpellType", C::Stored, List(kSpellTypeNames)},
      {F::Spell, "Target", C::Stored, List(kSpellTargetNames)},
      {F::Spell, "MageryType", C::Stored, List(kMagicTypeNames)},
      {F::Spell, "TypeOfAttack", C::Stored, List(kAttackElementNames)},
      {F::Spell, "ResistAbility", C::Stored, List(kResistAbilityNames)},
      {F::Spell, "TypeOfResist", C::Stored, List(kResistTypeNames)},
      {F::Spell, "MsgStyle", C::Stored, List(kSpellMsgStyleNames)},
      {F::Monster, "Experience", C::Unsigned32},
      {F::Monster, "HitPoints", C::Unsigned16},
      {F::Monster, "TimeKilled", C::Time},
      {F::Monster, "DateKilled", C::Date},
      {F::Monster, "Group", C::Stored, List(kMonsterGroupNames)},
      {F::Monster, "Type", C::Stored, List(kMonsterTypeNames)},
      {F::Monster, "Alignment", C::Stored, List(kAlignmentNames)},
      {F::Monster, "Gender", C::Stored, List(kGenderNames)},
      {F::Monster, "AttackType", C::Stored, List(kAttackTypeNames)},
      {F::Item, "DestructMsg", C::Unsigned32},
      {F::Item, "Type", C::Stored, List(kItemTypeNames)},
      {F::Item, "WornOn", C::Stored, List(kWornOnNames)},
      {F::Item, "Armour", C::Stored, List(kArmourNames)},
      {F::Item, "Weapon", C::Stored, kItemWeaponNames},
      {F::Item, "CostType", C::Stored, List(kCostTypeNames)},
      {F::Shop, "Type", C::Stored, List(kShopTypeNames)},
      {F::Room, "RoomType", C::Stored, List(kRoomTypeNames)},
      {F::Room, "MonsterType", C::Stored, List(kRoomMonsterTypeNames)},
      {F::Room, "ExitType", C::Stored, List(kExitTypeNames)},
      {F::Bank, "ShopNumber", C::Unsigned32},
      {F::Bank, "Amount", C::Unsigned32},
      {F::User, "Level", C::Unsigned16},
      {F::User, "MaxHP", C::Unsigned16},
      {F::User, "CurrentHP", C::Unsigned16},
      {F::User, "MaxMana", C::Unsigned16},
      {F::User, "CurrentMana", C::Unsigned16},
      {F::User, "CurrentEncumbrance", C::Unsigned16},
      {F::User, "MaxEncumbrance", C::Unsigned16},
      {F::User, "SpellCasted", C::Unsigned16},
      {F::User, "SpellValue", C::Unsigned16},
      {F::User, "SpellRounds", C::Unsigned16},
      {F::User, "Spellbook", C::Unsigned16},
      {F::User, "Item", C::Unsigned32},
      {F::User, "Key", C::Unsigned32},
      {F::User, "Runic", C::Unsigned32},
      {F::User, "Platinum", C::Unsigned32},
      {F::User, "Gold", C::Unsigned32},
      {F::User, "Silver", C::Unsigned32},
      {F::User, "Copper", C::Unsigned32},
  };
  return table;
}

// A field's stored value in a variable of its own width, for a binding.
struct Scratch {
  std::uint8_t byte = 0;
  std::int16_t int16 = 0;
  std::int32_t int32 = 0;

  // The result refers to a member of this Scratch, so the Scratch has to live as long as the
  // binding made from it.
  FieldRef Bind(const FieldEntry& e, const std::uint8_t* row) {
    const std::int64_t v = RowEntryNumber(e, row);
    switch (e.width) {
      case 2:
        // Keeps the low 16 bits, so 65535 is held as -1; an Unsigned16 conversion is what shows it
        // as 65535 again.
        int16 = static_cast<std::int16_t>(v);
        return int16;
      case 4:
        int32 = static_cast<std::int32_t>(v);
        return int32;
      // Every other width is held as a single byte, so a number of a new width needs its own case
      // and member.
      default:
        byte = static_cast<std::uint8_t>(v);
        return byte;
    }
  }
};

}  // namespace

// A number with no entry in the table keeps the defaults: Stored and no names. Text fields return
// before the lookup, so a table entry for one would be ignored.
FieldShowing ShowingOf(GameFileId file, const FieldEntry& entry) {
  FieldShowing s;
  if (entry.type == FieldType::Text) {
    s.conversion = Conversion::Text;
    s.textblockText = file == GameFileId::Textblock && std::strcmp(entry.name, "Data") == 0;
    return s;
  }
  for (const Shown& f : ShownFields()) {
    if (f.file != file || std::strcmp(f.field, entry.name) != 0) continue;
    s.conversion = f.conversion;
    s.names = f.names;
    break;
  }
  // The Spell editor's list reads the older stored styles as Yes and No.
  if (file == GameFileId::Spell && std::strcmp(entry.name, "MsgStyle") == 0) {
    // Each pair is a stored value and the position it reads as: 115 reads as 1, so ShownFieldText
    // picks the second name in the list.
    s.readings = {{32, 0}, {114, 0}, {33, 1}, {115, 1}};
  }
  return s;
}

std::string ShownFieldText(GameFileId file, const FieldEntry& entry, const std::uint8_t* row) {
  const FieldShowing s = ShowingOf(file, entry);
  if (s.conversion == Conversion::Text) {
    const std::string_view stored = RowEntryText(entry, row);
    if (s.textblockText) return TextblockBoxText(DecodeTextblockText(stored));
    // A text that fills its width has no NUL: find gives npos and min takes the full size.
    // Otherwise what lies behind the NUL is dropped, so "Rat\0xy" shows as "Rat".
    return Cp437ToUtf8(stored.substr(0, std::min(stored.find('\0'), stored.size())));
  }
  Scratch scratch;
  FieldBinding b = As(scratch.Bind(entry, row), s.conversion);
  // Has to be set before ShownText or ShownValue reads the binding, or the alternative stored
  // values would show as themselves.
  b.readings = s.readings;
  if (s.names.empty()) return ShownText(b);
  const std::int64_t position = ShownValue(b);
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. With
  // three names, 0 to 2 give a name and 3 shows as "(stored 3)".
  if (position >= 0 && position < static_cast<std::int64_t>(s.names.size())) {
    return std::string(s.names[static_cast<std::size_t>(position)]);
  }
  return "(stored " + std::to_string(position) + ")";
}

std::string FieldName(const FieldEntry& entry) {
  std::string name = entry.name;
  if (entry.index >= 0) name += "[" + std::to_string(entry.index) + "]";
  return name;
}

namespace {

// The labels the editors give where the member's own words would not say
// it: '#' stands for the element's number from 1, '@' for the direction of
// a room's exit slot. Every other field reads as its member's words.
struct Labelled {
  GameFileId file;
  const char* field;
  const char* label;
};

// '#' and '@' are replaced wherever they stand, so a label can't show either one. A label using
// them belongs to an array member: an index of -1 would print '#' as 0.
constexpr Labelled kLabels[] = {
    {GameFileId::Room, "Desc", "Description Line #"},
    {GameFileId::Room, "Exit", "Exit @"},
    {GameFileId::Room, "ExitType", "Exit Type @"},
    {GameFileId::Room, "Para1", "Para1 @"},
    {GameFileId::Room, "Para2", "Para2 @"},
    {GameFileId::Room, "Para3", "Para3 @"},
    {GameFileId::Room, "Para4", "Para4 @"},
    {GameFileId::Room, "RoomItemQty", "Room Item # Qty"},
    {GameFileId::Room, "HiddenItemQty", "Hidden Item # Qty"},
    {GameFileId::Room, "CurrentRoomMon", "Current Monster #"},
    {GameFileId::Room, "PermNPC", "Permanent NPC"},
    {GameFileId::Room, "AnsiMap", "Ansi Map"},
};

bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A member's name as words: "DropItem" reads "Drop Item", "HPRange" "HP
// Range", "Reserved1058" "Reserved 1058". A short number stays with its
// word, as the editors write it ("Para1", "MR2").
std::string Words(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i > 0) {
      const char before = name[i - 1];
      const bool next_lower = i + 1 < name.size() && IsLower(name[i + 1]);
      // A capital starts a word after a lower-case letter or digit, or as the last of a run of
      // capitals when a lower-case letter follows: in "HPRange" the R splits off, while in "MinHP"
      // the H does and the P stays.
      const bool word = IsUpper(c) && (IsLower(before) || IsDigit(before) || (IsUpper(before) && next_lower));
      const bool number = IsDigit(c) && !IsDigit(before) && i + 1 < name.size() && IsDigit(name[i + 1]);
      if (word || number) out += ' ';
    }
    out += c;
  }
  return out;
}

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string FieldLabel(GameFileId file, const FieldEntry& entry) {
  for (const Labelled& l : kLabels) {
    if (l.file != file || std::strcmp(l.field, entry.name) != 0) continue;
    std::string label;
    for (const char* c = l.label; *c != '\0'; ++c) {
      if (*c == '#') {
        label += std::to_string(entry.index + 1);
      } else if (*c == '@') {
        label += Capitalised(DirectionName(entry.index, true));
      } else {
        label += *c;
      }
    }
    return label;
  }
  std::string label = Words(entry.name);
  if (entry.index >= 0) label += " " + std::to_string(entry.index + 1);
  return label;
}

std::string FieldLabel(GameFileId file, std::string_view fieldName) {
  std::string_view member = fieldName;
  std::int16_t index = -1;
  if (const std::size_t open = fieldName.find('['); open != std::string_view::npos && fieldName.ends_with(']')) {
    member = fieldName.substr(0, open);
    // For "DropItem[2]" open is 8 and the size 11, so one character from position 9 is taken. The
    // closing bracket lies behind the opening one, so the length can't go below zero.
    const std::string_view digits = fieldName.substr(open + 1, fieldName.size() - open - 2);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The digits must be used up: "2x" stops early, "" is no number and 40000 overflows the 16-bit
    // index. A negative index is refused too, because -1 stands for a member that is no array.
    if (error != std::errc{} || end != digits.data() + digits.size() || index < 0) return std::string(fieldName);
  }
  const FieldEntry* entry = SharedFieldMap(file).Find(member, index);
  return entry != nullptr ? FieldLabel(file, *entry) : std::string(fieldName);
}

std::string FileTitle(GameFileId file, std::string_view store) {
  std::string title = ExportFileOf(file).name;
  if (!store.empty()) title += " (" + std::string(store) + ")";
  return title;
}

}  // namespace qst::core
