/*
 * Checks how raw game file rows turn into record structs and back, plus the text coding, keys and
 * name lists that go with them. Two tables drive the layout tests: kLayouts gives the sizes and a
 * record factory for each entity, and kFields gives the expected place of single fields. A typical
 * test builds a row, passes it through RowToStruct with the entity's FieldMap, compares record
 * members with the raw bytes, and may write it back through StructToRow. The expected bytes are
 * worked out here without using the map, so a wrong map entry cannot confirm itself.
 */
#include "core/records/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qst::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One game file's layout: its map builder, the map's size, the data length
// the file is read and written with, and a way to make its record.
struct Layout {
  // Joins this table to kFields, so the two spellings must agree exactly. The offset test looks
  // entities up with at(), which throws on a name that has no layout.
  const char* entity;
  FieldMap (*buildMap)();
  // Counts array elements one by one, not per field name. Race has 25 scalar fields plus two
  // arrays of ten, Ability and AbilityValue, which gives 45 entries.
  std::size_t entries;
  // Where the mapped part of the row ends, meaning the offset plus width of its last field. For
  // Race that is Reserved122 at 122 with 4 bytes, so 126; for Bank it is Amount at 36 with 4
  // bytes, so 40.
  std::size_t rowLength;
  // At least rowLength, and larger where the buffer has bytes that no map entry covers. Class maps
  // 104 of its 156 bytes, which leaves 52 that a write must not change.
  std::size_t bufferLength;
  // Returns the record behind a void pointer so that records of different types fit in one table.
  // The caller has to pair it with the map of the same entity, because nothing checks the type
  // afterwards.
  std::shared_ptr<void> (*makeRecord)();
};

// One instance per record type fills the makeRecord column. The instances share a single
// signature, which is what lets their addresses sit in the same array.
template <typename R>
std::shared_ptr<void> MakeRecord() {
  // The conversion to shared_ptr<void> keeps the deleter made for R, so the record is still
  // destroyed as an R when the last owner goes away. A raw void pointer would have lost that.
  return std::make_shared<R>();
}

// Adding an entity here also calls for its rows in kFields: without them the test that compares
// map names with the tables fails for each entry of the new map. The sizes are written out as
// literals instead of being taken from the maps, so a field that grows or moves past the end shows
// up as a mismatch.
const Layout kLayouts[] = {
    {"Race", RaceFieldMap, 45, 126, 126, MakeRecord<RaceRecord>},
    {"Class", ClassFieldMap, 38, 104, 156, MakeRecord<ClassRecord>},
    {"Spell", SpellFieldMap, 72, 260, 260, MakeRecord<SpellRecord>},
    {"Monster", MonsterFieldMap, 183, 756, 756, MakeRecord<MonsterRecord>},
    {"Item", ItemFieldMap, 186, 1070, 1948, MakeRecord<ItemRecord>},
    {"Shop", ShopFieldMap, 135, 476, 504, MakeRecord<ShopRecord>},
    {"Room", RoomFieldMap, 249, 1508, 1512, MakeRecord<RoomRecord>},
    {"Message", MessageFieldMap, 12, 242, 256, MakeRecord<MessageRecord>},
    {"Textblock", TextblockFieldMap, 18, 2024, 2024, MakeRecord<TextblockRecord>},
    {"User", UserFieldMap, 713, 1970, 2028, MakeRecord<UserRecord>},
    {"Action", ActionFieldMap, 43, 904, 1010, MakeRecord<ActionRecord>},
    {"Bank", BankFieldMap, 4, 40, 76, MakeRecord<BankRecord>},
};

// Gives the same bytes for the same seed within one standard library, so a failure can be
// repeated. The distribution's algorithm is not fixed by the standard, so another library may give
// other bytes; tests should compare buffers with each other and not rely on particular random
// values.
Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  // The distribution works on int because the standard does not allow 8-bit types as its result
  // type. Both bounds are inclusive, so 255 can occur and the cast below loses nothing.
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(byte(gen));
  return out;
}

// The bytes a record member stands for in a row: an integer little-endian
// in its own size, text character by character.
template <typename T>
Bytes StoredBytes(const T& value) {
  Bytes out;
  // The choice is made at compile time, so the loop over characters is never compiled for an
  // integer, which has no begin or end. A one-byte member takes the integer branch too and yields
  // a single byte.
  if constexpr (std::is_integral_v<T>) {
    // Going through the unsigned type of the same size keeps the bit pattern and makes the right
    // shift bring in zeros. An int32 of -2 becomes 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto u = static_cast<std::make_unsigned_t<T>>(value);
    // Lowest byte first, whatever the byte order of the machine running the test. For the 16-bit
    // value -25536 the bits are 0x9C40, so the loop gives 0x40 and then 0x9C.
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  } else {
    // Walks the whole member and does not stop at a NUL, so leftover characters behind a short
    // name are compared as well. The result is as long as the member itself, so a member of the
    // wrong size cannot equal a slice of the right width.
    for (const char c : value) out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// Copies the bytes from offset up to but not including offset + width. There is no bounds check,
// so the caller must keep the range inside the row. A width of 0 gives an empty result, which the
// round trip test relies on for layouts whose buffer ends with the mapped row.
Bytes Slice(const Bytes& row, std::size_t offset, std::size_t width) {
  return Bytes(row.begin() + static_cast<std::ptrdiff_t>(offset),
               row.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

// Short names for the type column of kFields. Integer and Byte are kept apart even at the same
// width: Monster's Reserved538 and Gender are both one byte wide, the first expected as Integer
// and the second as Byte.
constexpr FieldType kInt = FieldType::Integer;
constexpr FieldType kText = FieldType::Text;
constexpr FieldType kByte = FieldType::Byte;

// A field of a layout as the row tables give it, with the record member it
// must land in.
struct FieldCase {
  // Must name the same record type that the member function of this row casts to. The cast starts
  // from a void pointer, so a Race row that read a ClassRecord would compile and then read the
  // wrong memory.
  const char* entity;
  const char* name;
  // Passed on to FieldMap::Find as an int16. Scalars use -1 because 0 already means the first
  // element of an array.
  int index;  // array element, or -1
  // Counted from the start of the row. For an array element it is the start of that element:
  // Race's Ability begins at 50 with 2-byte elements, so element 9 is at 50 + 9 * 2 = 68.
  std::size_t offset;
  // Bytes taken by this one entry, so for an array it is the size of an element and not of the
  // whole array.
  std::size_t width;
  FieldType type;
  // Reads the member by its C++ name and returns its bytes, without using the map's member offset.
  // That independence is what lets the test notice an entry that points at the wrong member.
  Bytes (*member)(const void* record);
};

// Expands to a lambda without captures, which converts to the plain function pointer FieldCase
// holds. The second argument is pasted in after the arrow, so it may carry a subscript such as
// Ability[9] as well as a bare member name. The name AT is short and global to the preprocessor,
// so it is undefined again right after the table.
#define AT(Rec, member) [](const void* r) { return StoredBytes(static_cast<const Rec*>(r)->member); }

// Every scalar field and the first and last element of every array.
const FieldCase kFields[] = {
    {"Race", "Number", -1, 0, 2, kInt, AT(RaceRecord, Number)},
    {"Race", "Name", -1, 2, 29, kText, AT(RaceRecord, Name)},
    {"Race", "Reserved31", -1, 31, 1, kByte, AT(RaceRecord, Reserved31)},
    {"Race", "MinIntellect", -1, 32, 2, kInt, AT(RaceRecord, MinIntellect)},
    {"Race", "MinWillpower", -1, 34, 2, kInt, AT(RaceRecord, MinWillpower)},
    {"Race", "MinStrength", -1, 36, 2, kInt, AT(RaceRecord, MinStrength)},
    {"Race", "MinHealth", -1, 38, 2, kInt, AT(RaceRecord, MinHealth)},
    {"Race", "MinAgility", -1, 40, 2, kInt, AT(RaceRecord, MinAgility)},
    {"Race", "MinCharm", -1, 42, 2, kInt, AT(RaceRecord, MinCharm)},
    {"Race", "HpBonus", -1, 44, 2, kInt, AT(RaceRecord, HpBonus)},
    {"Race", "Reserved46", -1, 46, 4, kInt, AT(RaceRecord, Reserved46)},
    {"Race", "Ability", 0, 50, 2, kInt, AT(RaceRecord, Ability[0])},
    {"Race", "Ability", 9, 68, 2, kInt, AT(RaceRecord, Ability[9])},
    {"Race", "Cp", -1, 70, 2, kInt, AT(RaceRecord, Cp)},
    {"Race", "AbilityValue", 0, 72, 2, kInt, AT(RaceRecord, AbilityValue[0])},
    {"Race", "AbilityValue", 9, 90, 2, kInt, AT(RaceRecord, AbilityValue[9])},
    {"Race", "Reserved92", -1, 92, 4, kInt, AT(RaceRecord, Reserved92)},
    {"Race", "Reserved96", -1, 96, 2, kInt, AT(RaceRecord, Reserved96)},
    {"Race", "ExpChart", -1, 98, 2, kInt, AT(RaceRecord, ExpChart)},
    {"Race", "Reserved100", -1, 100, 2, kInt, AT(RaceRecord, Reserved100)},
    {"Race", "MaxIntellect", -1, 102, 2, kInt, AT(RaceRecord, MaxIntellect)},
    {"Race", "MaxWillpower", -1, 104, 2, kInt, AT(RaceRecord, MaxWillpower)},
    {"Race", "MaxStrength", -1, 106, 2, kInt, AT(RaceRecord, MaxStrength)},
    {"Race", "MaxHealth", -1, 108, 2, kInt, AT(RaceRecord, MaxHealth)},
    {"Race", "MaxAgility", -1, 110, 2, kInt, AT(RaceRecord, MaxAgility)},
    {"Race", "MaxCharm", -1, 112, 2, kInt, AT(RaceRecord, MaxCharm)},
    {"Race", "Reserved114", -1, 114, 4, kInt, AT(RaceRecord, Reserved114)},
    {"Race", "Reserved118", -1, 118, 4, kInt, AT(RaceRecord, Reserved118)},
    {"Race", "Reserved122", -1, 122, 4, kInt, AT(RaceRecord, Reserved122)},
    {"Class", "Number", -1, 0, 2, kInt, AT(ClassRecord, Number)},
    {"Class", "Name", -1, 2, 29, kText, AT(ClassRecord, Name)},
    {"Class", "Reserved31", -1, 31, 1, kByte, AT(ClassRecord, Reserved31)},
    {"Class", "MinHP", -1, 32, 2, kInt, AT(ClassRecord, MinHP)},
    {"Class", "HPRange", -1, 34, 2, kInt, AT(ClassRecord, HPRange)},
    {"Class", "ExpPercent", -1, 36, 2, kInt, AT(ClassRecord, ExpPercent)},
    {"Class", "Reserved38", -1, 38, 2, kInt, AT(ClassRecord, Reserved38)},
    {"Class", "Reserved40", -1, 40, 2, kInt, AT(ClassRecord, Reserved40)},
    {"Class", "Reserved42", -1, 42, 2, kInt, AT(ClassRecord, Reserved42)},
    {"Class", "Ability", 0, 44, 2, kInt, AT(ClassRecord, Ability[0])},
    {"Class", "Ability", 9, 62, 2, kInt, AT(ClassRecord, Ability[9])},
    {"Class", "MagicType", -1, 64, 2, kInt, AT(ClassRecord, MagicType)},
    {"Class", "MagicLevel", -1, 66, 2, kInt, AT(ClassRecord, MagicLevel)},
    {"Class", "Weapon", -1, 68, 2, kInt, AT(ClassRecord, Weapon)},
    {"Class", "Armour", -1, 70, 2, kInt, AT(ClassRecord, Armour)},
    {"Class", "Combat", -1, 72, 2, kInt, AT(ClassRecord, Combat)},
    {"Class", "AbilityValue", 0, 74, 2, kInt, AT(ClassRecord, AbilityValue[0])},
    {"Class", "AbilityValue", 9, 92, 2, kInt, AT(ClassRecord, AbilityValue[9])},
    {"Class", "Reserved94", -1, 94, 2, kInt, AT(ClassRecord, Reserved94)},
    {"Class", "Reserved96", -1, 96, 2, kInt, AT(ClassRecord, Reserved96)},
    {"Class", "Reserved98", -1, 98, 2, kInt, AT(ClassRecord, Reserved98)},
    {"Class", "TitleText", -1, 100, 4, kInt, AT(ClassRecord, TitleText)},
    {"Spell", "Number", -1, 0, 2, kInt, AT(SpellRecord, Number)},
    {"Spell", "Name", -1, 2, 29, kText, AT(SpellRecord, Name)},
    {"Spell", "Reserved31", -1, 31, 1, kByte, AT(SpellRecord, Reserved31)},
    {"Spell", "DescA", -1, 32, 50, kText, AT(SpellRecord, DescA)},
    {"Spell", "Reserved82", -1, 82, 1, kByte, AT(SpellRecord, Reserved82)},
    {"Spell", "DescB", -1, 83, 50, kText, AT(SpellRecord, DescB)},
    {"Spell", "Reserved133", -1, 133, 1, kByte, AT(SpellRecord, Reserved133)},
    {"Spell", "Reserved134", -1, 134, 2, kInt, AT(SpellRecord, Reserved134)},
    {"Spell", "CastMsgA", -1, 136, 4, kInt, AT(SpellRecord, CastMsgA)},
    {"Spell", "Reserved140", 0, 140, 2, kInt, AT(SpellRecord, Reserved140[0])},
    {"Spell", "Reserved140", 10, 160, 2, kInt, AT(SpellRecord, Reserved140[10])},
    {"Spell", "LevelCap", -1, 162, 1, kByte, AT(SpellRecord, LevelCap)},
    {"Spell", "Reserved163", -1, 163, 1, kByte, AT(SpellRecord, Reserved163)},
    {"Spell", "MsgStyle", -1, 164, 1, kByte, AT(SpellRecord, MsgStyle)},
    {"Spell", "Reserved165", -1, 165, 1, kByte, AT(SpellRecord, Reserved165)},
    {"Spell", "Reserved166", -1, 166, 1, kByte, AT(SpellRecord, Reserved166)},
    {"Spell", "Reserved167", -1, 167, 1, kByte, AT(SpellRecord, Reserved167)},
    {"Spell", "AbilityValue", 0, 168, 2, kInt, AT(SpellRecord, AbilityValue[0])},
    {"Spell", "AbilityValue", 9, 186, 2, kInt, AT(SpellRecord, AbilityValue[9])},
    {"Spell", "Energy", -1, 188, 2, kInt, AT(SpellRecord, Energy)},
    {"Spell", "Level", -1, 190, 2, kInt, AT(SpellRecord, Level)},
    {"Spell", "Min", -1, 192, 2, kInt, AT(SpellRecord, Min)},
    {"Spell", "Max", -1, 194, 2, kInt, AT(SpellRecord, Max)},
    {"Spell", "SpellType", -1, 196, 2, kInt, AT(SpellRecord, SpellType)},
    {"Spell", "TypeOfResist", -1, 198, 2, kInt, AT(SpellRecord, TypeOfResist)},
    {"Spell", "Difficulty", -1, 200, 2, kInt, AT(SpellRecord, Difficulty)},
    {"Spell", "Undefined01", -1, 202, 2, kInt, AT(SpellRecord, Undefined01)},
    {"Spell", "Target", -1, 204, 2, kInt, AT(SpellRecord, Target)},
    {"Spell", "Duration", -1, 206, 2, kInt, AT(SpellRecord, Duration)},
    {"Spell", "TypeOfAttack", -1, 208, 2, kInt, AT(SpellRecord, TypeOfAttack)},
    {"Spell", "Undefined02", -1, 210, 2, kInt, AT(SpellRecord, Undefined02)},
    {"Spell", "ResistAbility", -1, 212, 2, kInt, AT(SpellRecord, ResistAbility)},
    {"Spell", "MageryType", -1, 214, 2, kInt, AT(SpellRecord, MageryType)},
    {"Spell", "Ability", 0, 216, 2, kInt, AT(SpellRecord, Ability[0])},
    {"Spell", "Ability", 9, 234, 2, kInt, AT(SpellRecord, Ability[9])},
    {"Spell", "CastMsgB", -1, 236, 4, kInt, AT(SpellRecord, CastMsgB)},
    {"Spell", "Mana", -1, 240, 2, kInt, AT(SpellRecord, Mana)},
    {"Spell", "MaxIncrease", -1, 242, 1, kByte, AT(SpellRecord, MaxIncrease)},
    {"Spell", "LevelsMaxIncrease", -1, 243, 1, kByte, AT(SpellRecord, LevelsMaxIncrease)},
    {"Spell", "MageryLevel", -1, 244, 2, kInt, AT(SpellRecord, MageryLevel)},
    {"Spell", "MinIncrease", -1, 246, 1, kByte, AT(SpellRecord, MinIncrease)},
    {"Spell", "LevelsMinIncrease", -1, 247, 1, kByte, AT(SpellRecord, LevelsMinIncrease)},
    {"Spell", "DurIncrease", -1, 248, 1, kByte, AT(SpellRecord, DurIncrease)},
    {"Spell", "LevelsDurIncrease", -1, 249, 1, kByte, AT(SpellRecord, LevelsDurIncrease)},
    {"Spell", "ShortName", -1, 250, 5, kText, AT(SpellRecord, ShortName)},
    {"Spell", "Reserved255", -1, 255, 1, kByte, AT(SpellRecord, Reserved255)},
    {"Spell", "Reserved256", -1, 256, 4, kInt, AT(SpellRecord, Reserved256)},
    {"Monster", "Number", -1, 0, 4, kInt, AT(MonsterRecord, Number)},
    {"Monster", "Reserved4", -1, 4, 50, kText, AT(MonsterRecord, Reserved4)},
    {"Monster", "Name", -1, 54, 29, kText, AT(MonsterRecord, Name)},
    {"Monster", "Reserved83", -1, 83, 1, kByte, AT(MonsterRecord, Reserved83)},
    {"Monster", "Group", -1, 84, 4, kInt, AT(MonsterRecord, Group)},
    {"Monster", "Reserved88", -1, 88, 4, kInt, AT(MonsterRecord, Reserved88)},
    {"Monster", "Index", -1, 92, 4, kInt, AT(MonsterRecord, Index)},
    {"Monster", "Reserved96", -1, 96, 4, kInt, AT(MonsterRecord, Reserved96)},
    {"Monster", "Weapon", -1, 100, 4, kInt, AT(MonsterRecord, Weapon)},
    {"Monster", "DR", -1, 104, 2, kInt, AT(MonsterRecord, DR)},
    {"Monster", "AC", -1, 106, 2, kInt, AT(MonsterRecord, AC)},
    {"Monster", "Reserved108", -1, 108, 2, kInt, AT(MonsterRecord, Reserved108)},
    {"Monster", "Follow", -1, 110, 2, kInt, AT(MonsterRecord, Follow)},
    {"Monster", "MR", -1, 112, 2, kInt, AT(MonsterRecord, MR)},
    {"Monster", "Reserved114", -1, 114, 2, kInt, AT(MonsterRecord, Reserved114)},
    {"Monster", "Experience", -1, 116, 4, kInt, AT(MonsterRecord, Experience)},
    {"Monster", "HitPoints", -1, 120, 2, kInt, AT(MonsterRecord, HitPoints)},
    {"Monster", "Energy", -1, 122, 2, kInt, AT(MonsterRecord, Energy)},
    {"Monster", "HpRegen", -1, 124, 2, kInt, AT(MonsterRecord, HpRegen)},
    {"Monster", "Ability", 0, 126, 2, kInt, AT(MonsterRecord, Ability[0])},
    {"Monster", "Ability", 9, 144, 2, kInt, AT(MonsterRecord, Ability[9])},
    {"Monster", "AbilityValue", 0, 146, 2, kInt, AT(MonsterRecord, AbilityValue[0])},
    {"Monster", "AbilityValue", 9, 164, 2, kInt, AT(MonsterRecord, AbilityValue[9])},
    {"Monster", "GameLimit", -1, 166, 2, kInt, AT(MonsterRecord, GameLimit)},
    {"Monster", "Active", -1, 168, 2, kInt, AT(MonsterRecord, Active)},
    {"Monster", "Type", -1, 170, 2, kInt, AT(MonsterRecord, Type)},
    {"Monster", "Reserved172", -1, 172, 1, kByte, AT(MonsterRecord, Reserved172)},
    {"Monster", "Undead", -1, 173, 1, kByte, AT(MonsterRecord, Undead)},
    {"Monster", "Alignment", -1, 174, 2, kInt, AT(MonsterRecord, Alignment)},
    {"Monster", "Reserved176", -1, 176, 2, kInt, AT(MonsterRecord, Reserved176)},
    {"Monster", "RegenTime", -1, 178, 2, kInt, AT(MonsterRecord, RegenTime)},
    {"Monster", "DateKilled", -1, 180, 2, kInt, AT(MonsterRecord, DateKilled)},
    {"Monster", "TimeKilled", -1, 182, 2, kInt, AT(MonsterRecord, TimeKilled)},
    {"Monster", "MoveMsg", -1, 184, 4, kInt, AT(MonsterRecord, MoveMsg)},
    {"Monster", "DeathMsg", -1, 188, 4, kInt, AT(MonsterRecord, DeathMsg)},
    {"Monster", "DropItem", 0, 192, 4, kInt, AT(MonsterRecord, DropItem[0])},
    {"Monster", "DropItem", 9, 228, 4, kInt, AT(MonsterRecord, DropItem[9])},
    {"Monster", "DropUses", 0, 232, 2, kInt, AT(MonsterRecord, DropUses[0])},
    {"Monster", "DropUses", 9, 250, 2, kInt, AT(MonsterRecord, DropUses[9])},
    {"Monster", "DropPercent", 0, 252, 1, kByte, AT(MonsterRecord, DropPercent[0])},
    {"Monster", "DropPercent", 9, 261, 1, kByte, AT(MonsterRecord, DropPercent[9])},
    {"Monster", "Reserved262", -1, 262, 2, kInt, AT(MonsterRecord, Reserved262)},
    {"Monster", "Runic", -1, 264, 4, kInt, AT(MonsterRecord, Runic)},
    {"Monster", "Platinum", -1, 268, 4, kInt, AT(MonsterRecord, Platinum)},
    {"Monster", "Gold", -1, 272, 4, kInt, AT(MonsterRecord, Gold)},
    {"Monster", "Silver", -1, 276, 4, kInt, AT(MonsterRecord, Silver)},
    {"Monster", "Copper", -1, 280, 4, kInt, AT(MonsterRecord, Copper)},
    {"Monster", "GreetTxt", -1, 284, 4, kInt, AT(MonsterRecord, GreetTxt)},
    {"Monster", "CharmLevel", -1, 288, 2, kInt, AT(MonsterRecord, CharmLevel)},
    {"Monster", "Reserved290", -1, 290, 2, kInt, AT(MonsterRecord, Reserved290)},
    {"Monster", "DescTxt", -1, 292, 4, kInt, AT(MonsterRecord, DescTxt)},
    {"Monster", "AttackType", 0, 296, 1, kByte, AT(MonsterRecord, AttackType[0])},
    {"Monster", "AttackType", 4, 300, 1, kByte, AT(MonsterRecord, AttackType[4])},
    {"Monster", "Reserved301", -1, 301, 1, kByte, AT(MonsterRecord, Reserved301)},
    {"Monster", "AttackAccuSpell", 0, 302, 2, kInt, AT(MonsterRecord, AttackAccuSpell[0])},
    {"Monster", "AttackAccuSpell", 4, 310, 2, kInt, AT(MonsterRecord, AttackAccuSpell[4])},
    {"Monster", "AttackPercent", 0, 312, 1, kByte, AT(MonsterRecord, AttackPercent[0])},
    {"Monster", "AttackPercent", 4, 316, 1, kByte, AT(MonsterRecord, AttackPercent[4])},
    {"Monster", "Reserved317", -1, 317, 1, kByte, AT(MonsterRecord, Reserved317)},
    {"Monster", "AttackMinHitCast", 0, 318, 2, kInt, AT(MonsterRecord, AttackMinHitCast[0])},
    {"Monster", "AttackMinHitCast", 4, 326, 2, kInt, AT(MonsterRecord, AttackMinHitCast[4])},
    {"Monster", "AttackMaxHitCastLevel", 0, 328, 2, kInt, AT(MonsterRecord, AttackMaxHitCastLevel[0])},
    {"Monster", "AttackMaxHitCastLevel", 4, 336, 2, kInt, AT(MonsterRecord, AttackMaxHitCastLevel[4])},
    {"Monster", "Reserved338", -1, 338, 2, kInt, AT(MonsterRecord, Reserved338)},
    {"Monster", "AttackHitMsg", 0, 340, 4, kInt, AT(MonsterRecord, AttackHitMsg[0])},
    {"Monster", "AttackHitMsg", 4, 356, 4, kInt, AT(MonsterRecord, AttackHitMsg[4])},
    {"Monster", "AttackDodgeMsg", 0, 360, 4, kInt, AT(MonsterRecord, AttackDodgeMsg[0])},
    {"Monster", "AttackDodgeMsg", 4, 376, 4, kInt, AT(MonsterRecord, AttackDodgeMsg[4])},
    {"Monster", "AttackMissMsg", 0, 380, 4, kInt, AT(MonsterRecord, AttackMissMsg[0])},
    {"Monster", "AttackMissMsg", 4, 396, 4, kInt, AT(MonsterRecord, AttackMissMsg[4])},
    {"Monster", "AttackEnergy", 0, 400, 2, kInt, AT(MonsterRecord, AttackEnergy[0])},
    {"Monster", "AttackEnergy", 4, 408, 2, kInt, AT(MonsterRecord, AttackEnergy[4])},
    {"Monster", "Reserved410", -1, 410, 2, kInt, AT(MonsterRecord, Reserved410)},
    {"Monster", "TalkTxt", -1, 412, 4, kInt, AT(MonsterRecord, TalkTxt)},
    {"Monster", "Reserved416", -1, 416, 2, kInt, AT(MonsterRecord, Reserved416)},
    {"Monster", "Reserved418", -1, 418, 2, kInt, AT(MonsterRecord, Reserved418)},
    {"Monster", "AttackHitSpell", 0, 420, 2, kInt, AT(MonsterRecord, AttackHitSpell[0])},
    {"Monster", "AttackHitSpell", 4, 428, 2, kInt, AT(MonsterRecord, AttackHitSpell[4])},
    {"Monster", "DeathSpell", -1, 430, 2, kInt, AT(MonsterRecord, DeathSpell)},
    {"Monster", "Reserved432", 0, 432, 2, kInt, AT(MonsterRecord, Reserved432[0])},
    {"Monster", "Reserved432", 6, 444, 2, kInt, AT(MonsterRecord, Reserved432[6])},
    {"Monster", "CreateSpell", -1, 446, 2, kInt, AT(MonsterRecord, CreateSpell)},
    {"Monster", "SpellNumber", 0, 448, 2, kInt, AT(MonsterRecord, SpellNumber[0])},
    {"Monster", "SpellNumber", 4, 456, 2, kInt, AT(MonsterRecord, SpellNumber[4])},
    {"Monster", "SpellCastPercent", 0, 458, 1, kByte, AT(MonsterRecord, SpellCastPercent[0])},
    {"Monster", "SpellCastPercent", 4, 462, 1, kByte, AT(MonsterRecord, SpellCastPercent[4])},
    {"Monster", "SpellCastLevel", 0, 463, 1, kByte, AT(MonsterRecord, SpellCastLevel[0])},
    {"Monster", "SpellCastLevel", 4, 467, 1, kByte, AT(MonsterRecord, SpellCastLevel[4])},
    {"Monster", "Desc1", -1, 468, 70, kText, AT(MonsterRecord, Desc1)},
    {"Monster", "Reserved538", -1, 538, 1, kInt, AT(MonsterRecord, Reserved538)},
    {"Monster", "Desc2", -1, 539, 70, kText, AT(MonsterRecord, Desc2)},
    {"Monster", "Reserved609", -1, 609, 1, kInt, AT(MonsterRecord, Reserved609)},
    {"Monster", "Desc3", -1, 610, 70, kText, AT(MonsterRecord, Desc3)},
    {"Monster", "Reserved680", -1, 680, 1, kInt, AT(MonsterRecord, Reserved680)},
    {"Monster", "Desc4", -1, 681, 70, kText, AT(MonsterRecord, Desc4)},
    {"Monster", "Reserved751", -1, 751, 1, kInt, AT(MonsterRecord, Reserved751)},
    {"Monster", "Gender", -1, 752, 1, kByte, AT(MonsterRecord, Gender)},
    {"Monster", "Reserved753", -1, 753, 1, kByte, AT(MonsterRecord, Reserved753)},
    {"Monster", "Reserved754", -1, 754, 2, kInt, AT(MonsterRecord, Reserved754)},
    {"Item", "Number", -1, 0, 4, kInt, AT(ItemRecord, Number)},
    {"Item", "Reserved4", -1, 4, 2, kInt, AT(ItemRecord, Reserved4)},
    {"Item", "GameLimit", -1, 6, 2, kInt, AT(ItemRecord, GameLimit)},
    {"Item", "Reserved8", -1, 8, 2, kInt, AT(ItemRecord, Reserved8)},
    {"Item", "Reserved10", -1, 10, 2, kInt, AT(ItemRecord, Reserved10)},
    {"Item", "Reserved12", -1, 12, 2, kInt, AT(ItemRecord, Reserved12)},
    {"Item", "Reserved14", -1, 14, 2, kInt, AT(ItemRecord, Reserved14)},
    {"Item", "Reserved16", -1, 16, 156, kText, AT(ItemRecord, Reserved16)},
    {"Item", "Reserved172", -1, 172, 1, kByte, AT(ItemRecord, Reserved172)},
    {"Item", "Name", -1, 173, 29, kText, AT(ItemRecord, Name)},
    {"Item", "Reserved202", -1, 202, 1, kByte, AT(ItemRecord, Reserved202)},
    {"Item", "Desc1", -1, 203, 60, kText, AT(ItemRecord, Desc1)},
    {"Item", "Reserved263", -1, 263, 1, kByte, AT(ItemRecord, Reserved263)},
    {"Item", "Desc2", -1, 264, 60, kText, AT(ItemRecord, Desc2)},
    {"Item", "Reserved324", -1, 324, 1, kByte, AT(ItemRecord, Reserved324)},
    {"Item", "Desc3", -1, 325, 60, kText, AT(ItemRecord, Desc3)},
    {"Item", "Reserved385", -1, 385, 1, kByte, AT(ItemRecord, Reserved385)},
    {"Item", "Desc4", -1, 386, 60, kText, AT(ItemRecord, Desc4)},
    {"Item", "Reserved446", -1, 446, 1, kByte, AT(ItemRecord, Reserved446)},
    {"Item", "Desc5", -1, 447, 60, kText, AT(ItemRecord, Desc5)},
    {"Item", "Reserved507", -1, 507, 1, kByte, AT(ItemRecord, Reserved507)},
    {"Item", "Desc6", -1, 508, 60, kText, AT(ItemRecord, Desc6)},
    {"Item", "Reserved568", -1, 568, 1, kByte, AT(ItemRecord, Reserved568)},
    {"Item", "Reserved569", -1, 569, 60, kText, AT(ItemRecord, Reserved569)},
    {"Item", "Reserved629", -1, 629, 1, kByte, AT(ItemRecord, Reserved629)},
    {"Item", "Reserved630", -1, 630, 60, kText, AT(ItemRecord, Reserved630)},
    {"Item", "Reserved690", -1, 690, 1, kByte, AT(ItemRecord, Reserved690)},
    {"Item", "Reserved691", -1, 691, 60, kText, AT(ItemRecord, Reserved691)},
    {"Item", "Reserved751", -1, 751, 1, kByte, AT(ItemRecord, Reserved751)},
    {"Item", "Reserved752", -1, 752, 2, kInt, AT(ItemRecord, Reserved752)},
    {"Item", "Weight", -1, 754, 2, kInt, AT(ItemRecord, Weight)},
    {"Item", "Type", -1, 756, 2, kInt, AT(ItemRecord, Type)},
    {"Item", "Ability", 0, 758, 2, kInt, AT(ItemRecord, Ability[0])},
    {"Item", "Ability", 19, 796, 2, kInt, AT(ItemRecord, Ability[19])},
    {"Item", "Uses", -1, 798, 2, kInt, AT(ItemRecord, Uses)},
    {"Item", "Reserved800", -1, 800, 2, kInt, AT(ItemRecord, Reserved800)},
    {"Item", "Cost", -1, 802, 2, kInt, AT(ItemRecord, Cost)},
    {"Item", "Class", 0, 804, 2, kInt, AT(ItemRecord, Class[0])},
    {"Item", "Class", 9, 822, 2, kInt, AT(ItemRecord, Class[9])},
    {"Item", "Reserved824", 0, 824, 2, kInt, AT(ItemRecord, Reserved824[0])},
    {"Item", "Reserved824", 2, 828, 2, kInt, AT(ItemRecord, Reserved824[2])},
    {"Item", "MinHit", -1, 830, 2, kInt, AT(ItemRecord, MinHit)},
    {"Item", "MaxHit", -1, 832, 2, kInt, AT(ItemRecord, MaxHit)},
    {"Item", "AC", -1, 834, 2, kInt, AT(ItemRecord, AC)},
    {"Item", "Race", 0, 836, 2, kInt, AT(ItemRecord, Race[0])},
    {"Item", "Race", 9, 854, 2, kInt, AT(ItemRecord, Race[9])},
    {"Item", "Reserved856", 0, 856, 2, kInt, AT(ItemRecord, Reserved856[0])},
    {"Item", "Reserved856", 9, 874, 2, kInt, AT(ItemRecord, Reserved856[9])},
    {"Item", "Negate", 0, 876, 2, kInt, AT(ItemRecord, Negate[0])},
    {"Item", "Negate", 4, 884, 2, kInt, AT(ItemRecord, Negate[4])},
    {"Item", "Reserved886", 0, 886, 2, kInt, AT(ItemRecord, Reserved886[0])},
    {"Item", "Reserved886", 14, 914, 2, kInt, AT(ItemRecord, Reserved886[14])},
    {"Item", "Weapon", -1, 916, 2, kInt, AT(ItemRecord, Weapon)},
    {"Item", "Armour", -1, 918, 2, kInt, AT(ItemRecord, Armour)},
    {"Item", "WornOn", -1, 920, 2, kInt, AT(ItemRecord, WornOn)},
    {"Item", "Accuracy", -1, 922, 2, kInt, AT(ItemRecord, Accuracy)},
    {"Item", "DR", -1, 924, 2, kInt, AT(ItemRecord, DR)},
    {"Item", "Gettable", -1, 926, 2, kInt, AT(ItemRecord, Gettable)},
    {"Item", "RequiredStrength", -1, 928, 2, kInt, AT(ItemRecord, RequiredStrength)},
    {"Item", "Reserved930", 0, 930, 2, kInt, AT(ItemRecord, Reserved930[0])},
    {"Item", "Reserved930", 29, 988, 2, kInt, AT(ItemRecord, Reserved930[29])},
    {"Item", "Speed", -1, 990, 2, kInt, AT(ItemRecord, Speed)},
    {"Item", "Reserved992", -1, 992, 2, kInt, AT(ItemRecord, Reserved992)},
    {"Item", "AbilityValue", 0, 994, 2, kInt, AT(ItemRecord, AbilityValue[0])},
    {"Item", "AbilityValue", 19, 1032, 2, kInt, AT(ItemRecord, AbilityValue[19])},
    {"Item", "Reserved1034", -1, 1034, 2, kInt, AT(ItemRecord, Reserved1034)},
    {"Item", "HitMsg", -1, 1036, 4, kInt, AT(ItemRecord, HitMsg)},
    {"Item", "MissMsg", -1, 1040, 4, kInt, AT(ItemRecord, MissMsg)},
    {"Item", "ReadMsg", -1, 1044, 4, kInt, AT(ItemRecord, ReadMsg)},
    {"Item", "DestructMsg", -1, 1048, 4, kInt, AT(ItemRecord, DestructMsg)},
    {"Item", "Reserved1052", 0, 1052, 2, kInt, AT(ItemRecord, Reserved1052[0])},
    {"Item", "Reserved1052", 5, 1062, 2, kInt, AT(ItemRecord, Reserved1052[5])},
    {"Item", "NotDroppable", -1, 1064, 1, kByte, AT(ItemRecord, NotDroppable)},
    {"Item", "CostType", -1, 1065, 1, kByte, AT(ItemRecord, CostType)},
    {"Item", "Reserved1066", -1, 1066, 2, kInt, AT(ItemRecord, Reserved1066)},
    {"Item", "DestroyOnDeath", -1, 1068, 1, kByte, AT(ItemRecord, DestroyOnDeath)},
    {"Item", "Reserved1069", -1, 1069, 1, kByte, AT(ItemRecord, Reserved1069)},
    {"Shop", "Number", -1, 0, 4, kInt, AT(ShopRecord, Number)},
    {"Shop", "Name", -1, 4, 39, kText, AT(ShopRecord, Name)},
    {"Shop", "Reserved43", -1, 43, 2, kInt, AT(ShopRecord, Reserved43)},
    {"Shop", "DescA", -1, 45, 52, kText, AT(ShopRecord, DescA)},
    {"Shop", "Reserved97", -1, 97, 1, kInt, AT(ShopRecord, Reserved97)},
    {"Shop", "DescB", -1, 98, 52, kText, AT(ShopRecord, DescB)},
    {"Shop", "Reserved150", -1, 150, 1, kInt, AT(ShopRecord, Reserved150)},
    {"Shop", "DescC", -1, 151, 52, kText, AT(ShopRecord, DescC)},
    {"Shop", "Reserved203", -1, 203, 1, kInt, AT(ShopRecord, Reserved203)},
    {"Shop", "Type", -1, 204, 2, kInt, AT(ShopRecord, Type)},
    {"Shop", "MinLevel", -1, 206, 2, kInt, AT(ShopRecord, MinLevel)},
    {"Shop", "MaxLevel", -1, 208, 2, kInt, AT(ShopRecord, MaxLevel)},
    {"Shop", "Markup", -1, 210, 2, kInt, AT(ShopRecord, Markup)},
    {"Shop", "Reserved212", -1, 212, 2, kInt, AT(ShopRecord, Reserved212)},
    {"Shop", "ClassLimit", -1, 214, 2, kInt, AT(ShopRecord, ClassLimit)},
    {"Shop", "Item", 0, 216, 4, kInt, AT(ShopRecord, Item[0])},
    {"Shop", "Item", 19, 292, 4, kInt, AT(ShopRecord, Item[19])},
    {"Shop", "ItemMax", 0, 296, 2, kInt, AT(ShopRecord, ItemMax[0])},
    {"Shop", "ItemMax", 19, 334, 2, kInt, AT(ShopRecord, ItemMax[19])},
    {"Shop", "ItemNormal", 0, 336, 2, kInt, AT(ShopRecord, ItemNormal[0])},
    {"Shop", "ItemNormal", 19, 374, 2, kInt, AT(ShopRecord, ItemNormal[19])},
    {"Shop", "ItemRegenTime", 0, 376, 2, kInt, AT(ShopRecord, ItemRegenTime[0])},
    {"Shop", "ItemRegenTime", 19, 414, 2, kInt, AT(ShopRecord, ItemRegenTime[19])},
    {"Shop", "ItemRegenNumber", 0, 416, 2, kInt, AT(ShopRecord, ItemRegenNumber[0])},
    {"Shop", "ItemRegenNumber", 19, 454, 2, kInt, AT(ShopRecord, ItemRegenNumber[19])},
    {"Shop", "ItemRegenPercent", 0, 456, 1, kByte, AT(ShopRecord, ItemRegenPercent[0])},
    {"Shop", "ItemRegenPercent", 19, 475, 1, kByte, AT(ShopRecord, ItemRegenPercent[19])},
    {"Room", "MapNumber", -1, 0, 4, kInt, AT(RoomRecord, MapNumber)},
    {"Room", "RoomNumber", -1, 4, 4, kInt, AT(RoomRecord, RoomNumber)},
    {"Room", "Reserved8", -1, 8, 253, kText, AT(RoomRecord, Reserved8)},
    {"Room", "Name", -1, 261, 53, kText, AT(RoomRecord, Name)},
    {"Room", "Desc", 0, 314, 71, kText, AT(RoomRecord, Desc[0])},
    {"Room", "Desc", 6, 740, 71, kText, AT(RoomRecord, Desc[6])},
    {"Room", "AnsiMap", -1, 811, 13, kText, AT(RoomRecord, AnsiMap)},
    {"Room", "Exit", 0, 824, 4, kInt, AT(RoomRecord, Exit[0])},
    {"Room", "Exit", 9, 860, 4, kInt, AT(RoomRecord, Exit[9])},
    {"Room", "ExitType", 0, 864, 2, kInt, AT(RoomRecord, ExitType[0])},
    {"Room", "ExitType", 9, 882, 2, kInt, AT(RoomRecord, ExitType[9])},
    {"Room", "Para1", 0, 884, 4, kInt, AT(RoomRecord, Para1[0])},
    {"Room", "Para1", 9, 920, 4, kInt, AT(RoomRecord, Para1[9])},
    {"Room", "Para2", 0, 924, 2, kInt, AT(RoomRecord, Para2[0])},
    {"Room", "Para2", 9, 942, 2, kInt, AT(RoomRecord, Para2[9])},
    {"Room", "Para3", 0, 944, 4, kInt, AT(RoomRecord, Para3[0])},
    {"Room", "Para3", 9, 980, 4, kInt, AT(RoomRecord, Para3[9])},
    {"Room", "Para4", 0, 984, 4, kInt, AT(RoomRecord, Para4[0])},
    {"Room", "Para4", 9, 1020, 4, kInt, AT(RoomRecord, Para4[9])},
    {"Room", "CurrentRoomMon", 0, 1024, 2, kInt, AT(RoomRecord, CurrentRoomMon[0])},
    {"Room", "CurrentRoomMon", 14, 1052, 2, kInt, AT(RoomRecord, CurrentRoomMon[14])},
    {"Room", "RoomType", -1, 1054, 2, kInt, AT(RoomRecord, RoomType)},
    {"Room", "ShopNumber", -1, 1056, 2, kInt, AT(RoomRecord, ShopNumber)},
    {"Room", "Reserved1058", 0, 1058, 4, kInt, AT(RoomRecord, Reserved1058[0])},
    {"Room", "Reserved1058", 7, 1086, 4, kInt, AT(RoomRecord, Reserved1058[7])},
    {"Room", "MinIndex", -1, 1090, 2, kInt, AT(RoomRecord, MinIndex)},
    {"Room", "MaxIndex", -1, 1092, 2, kInt, AT(RoomRecord, MaxIndex)},
    {"Room", "Reserved1094", 0, 1094, 2, kInt, AT(RoomRecord, Reserved1094[0])},
    {"Room", "Reserved1094", 2, 1098, 2, kInt, AT(RoomRecord, Reserved1094[2])},
    {"Room", "Light", -1, 1100, 2, kInt, AT(RoomRecord, Light)},
    {"Room", "Reserved1102", -1, 1102, 2, kInt, AT(RoomRecord, Reserved1102)},
    {"Room", "RoomItem", 0, 1104, 4, kInt, AT(RoomRecord, RoomItem[0])},
    {"Room", "RoomItem", 16, 1168, 4, kInt, AT(RoomRecord, RoomItem[16])},
    {"Room", "Reserved1172", 0, 1172, 2, kInt, AT(RoomRecord, Reserved1172[0])},
    {"Room", "Reserved1172", 17, 1206, 2, kInt, AT(RoomRecord, Reserved1172[17])},
    {"Room", "HiddenItem", 0, 1208, 4, kInt, AT(RoomRecord, HiddenItem[0])},
    {"Room", "HiddenItem", 14, 1264, 4, kInt, AT(RoomRecord, HiddenItem[14])},
    {"Room", "Reserved1268", 0, 1268, 2, kInt, AT(RoomRecord, Reserved1268[0])},
    {"Room", "Reserved1268", 15, 1298, 2, kInt, AT(RoomRecord, Reserved1268[15])},
    {"Room", "Runic", -1, 1300, 4, kInt, AT(RoomRecord, Runic)},
    {"Room", "Platinum", -1, 1304, 4, kInt, AT(RoomRecord, Platinum)},
    {"Room", "Gold", -1, 1308, 4, kInt, AT(RoomRecord, Gold)},
    {"Room", "Silver", -1, 1312, 4, kInt, AT(RoomRecord, Silver)},
    {"Room", "Copper", -1, 1316, 4, kInt, AT(RoomRecord, Copper)},
    {"Room", "Reserved1320", 0, 1320, 2, kInt, AT(RoomRecord, Reserved1320[0])},
    {"Room", "Reserved1320", 9, 1338, 2, kInt, AT(RoomRecord, Reserved1320[9])},
    {"Room", "MaxRegen", -1, 1340, 4, kInt, AT(RoomRecord, MaxRegen)},
    {"Room", "MonsterType", -1, 1344, 2, kInt, AT(RoomRecord, MonsterType)},
    {"Room", "Reserved1346", -1, 1346, 2, kInt, AT(RoomRecord, Reserved1346)},
    {"Room", "Attributes", -1, 1348, 4, kInt, AT(RoomRecord, Attributes)},
    {"Room", "Reserved1352", -1, 1352, 4, kInt, AT(RoomRecord, Reserved1352)},
    {"Room", "DeathRoom", -1, 1356, 4, kInt, AT(RoomRecord, DeathRoom)},
    {"Room", "ExitRoom", -1, 1360, 4, kInt, AT(RoomRecord, ExitRoom)},
    {"Room", "RoomItemQty", 0, 1364, 2, kInt, AT(RoomRecord, RoomItemQty[0])},
    {"Room", "RoomItemQty", 16, 1396, 2, kInt, AT(RoomRecord, RoomItemQty[16])},
    {"Room", "HiddenItemQty", 0, 1398, 2, kInt, AT(RoomRecord, HiddenItemQty[0])},
    {"Room", "HiddenItemQty", 14, 1426, 2, kInt, AT(RoomRecord, HiddenItemQty[14])},
    {"Room", "CommandText", -1, 1428, 4, kInt, AT(RoomRecord, CommandText)},
    {"Room", "Reserved1432", 0, 1432, 2, kInt, AT(RoomRecord, Reserved1432[0])},
    {"Room", "Reserved1432", 1, 1434, 2, kInt, AT(RoomRecord, Reserved1432[1])},
    {"Room", "Delay", -1, 1436, 2, kInt, AT(RoomRecord, Delay)},
    {"Room", "MaxArea", -1, 1438, 2, kInt, AT(RoomRecord, MaxArea)},
    {"Room", "Reserved1440", -1, 1440, 4, kInt, AT(RoomRecord, Reserved1440)},
    {"Room", "ControlRoom", -1, 1444, 4, kInt, AT(RoomRecord, ControlRoom)},
    {"Room", "PermNPC", -1, 1448, 4, kInt, AT(RoomRecord, PermNPC)},
    {"Room", "PlacedItem", 0, 1452, 4, kInt, AT(RoomRecord, PlacedItem[0])},
    {"Room", "PlacedItem", 9, 1488, 4, kInt, AT(RoomRecord, PlacedItem[9])},
    {"Room", "Reserved1492", 0, 1492, 2, kInt, AT(RoomRecord, Reserved1492[0])},
    {"Room", "Reserved1492", 5, 1502, 2, kInt, AT(RoomRecord, Reserved1492[5])},
    {"Room", "Spell", -1, 1504, 4, kInt, AT(RoomRecord, Spell)},
    {"Message", "Number", -1, 0, 4, kInt, AT(MessageRecord, Number)},
    {"Message", "Line1", -1, 4, 74, kText, AT(MessageRecord, Line1)},
    {"Message", "Reserved78", 0, 78, 2, kInt, AT(MessageRecord, Reserved78[0])},
    {"Message", "Reserved78", 3, 84, 2, kInt, AT(MessageRecord, Reserved78[3])},
    {"Message", "Line2", -1, 86, 74, kText, AT(MessageRecord, Line2)},
    {"Message", "Reserved160", 0, 160, 2, kInt, AT(MessageRecord, Reserved160[0])},
    {"Message", "Reserved160", 3, 166, 2, kInt, AT(MessageRecord, Reserved160[3])},
    {"Message", "Line3", -1, 168, 74, kText, AT(MessageRecord, Line3)},
    {"Textblock", "PartNumber", -1, 0, 2, kInt, AT(TextblockRecord, PartNumber)},
    {"Textblock", "Reserved2", 0, 2, 1, kByte, AT(TextblockRecord, Reserved2[0])},
    {"Textblock", "Reserved2", 13, 15, 1, kByte, AT(TextblockRecord, Reserved2[13])},
    {"Textblock", "Number", -1, 16, 4, kInt, AT(TextblockRecord, Number)},
    {"Textblock", "LinkTo", -1, 20, 4, kInt, AT(TextblockRecord, LinkTo)},
    {"Textblock", "Data", -1, 24, 2000, kText, AT(TextblockRecord, Data)},
    {"Bank", "BBSName", -1, 0, 30, kText, AT(BankRecord, BBSName)},
    {"Bank", "Reserved30", -1, 30, 2, kInt, AT(BankRecord, Reserved30)},
    {"Bank", "ShopNumber", -1, 32, 4, kInt, AT(BankRecord, ShopNumber)},
    {"Bank", "Amount", -1, 36, 4, kInt, AT(BankRecord, Amount)},
    {"Action", "Name", -1, 0, 29, kText, AT(ActionRecord, Name)},
    {"Action", "Reserved29", -1, 29, 1, kByte, AT(ActionRecord, Reserved29)},
    {"Action", "SingleToUser", -1, 30, 74, kText, AT(ActionRecord, SingleToUser)},
    {"Action", "Reserved104", 0, 104, 2, kInt, AT(ActionRecord, Reserved104[0])},
    {"Action", "Reserved104", 2, 108, 2, kInt, AT(ActionRecord, Reserved104[2])},
    {"Action", "SingleToRoom", -1, 110, 74, kText, AT(ActionRecord, SingleToRoom)},
    {"Action", "Reserved184", 0, 184, 2, kInt, AT(ActionRecord, Reserved184[0])},
    {"Action", "Reserved184", 2, 188, 2, kInt, AT(ActionRecord, Reserved184[2])},
    {"Action", "UserToUser", -1, 190, 74, kText, AT(ActionRecord, UserToUser)},
    {"Action", "Reserved264", 0, 264, 2, kInt, AT(ActionRecord, Reserved264[0])},
    {"Action", "Reserved264", 2, 268, 2, kInt, AT(ActionRecord, Reserved264[2])},
    {"Action", "UserToOtherUser", -1, 270, 74, kText, AT(ActionRecord, UserToOtherUser)},
    {"Action", "Reserved344", 0, 344, 2, kInt, AT(ActionRecord, Reserved344[0])},
    {"Action", "Reserved344", 2, 348, 2, kInt, AT(ActionRecord, Reserved344[2])},
    {"Action", "UserToRoom", -1, 350, 74, kText, AT(ActionRecord, UserToRoom)},
    {"Action", "Reserved424", 0, 424, 2, kInt, AT(ActionRecord, Reserved424[0])},
    {"Action", "Reserved424", 2, 428, 2, kInt, AT(ActionRecord, Reserved424[2])},
    {"Action", "MonsterToUser", -1, 430, 74, kText, AT(ActionRecord, MonsterToUser)},
    {"Action", "Reserved504", 0, 504, 2, kInt, AT(ActionRecord, Reserved504[0])},
    {"Action", "Reserved504", 2, 508, 2, kInt, AT(ActionRecord, Reserved504[2])},
    {"Action", "MonsterToRoom", -1, 510, 74, kText, AT(ActionRecord, MonsterToRoom)},
    {"Action", "Reserved584", 0, 584, 2, kInt, AT(ActionRecord, Reserved584[0])},
    {"Action", "Reserved584", 2, 588, 2, kInt, AT(ActionRecord, Reserved584[2])},
    {"Action", "InventoryToUser", -1, 590, 74, kText, AT(ActionRecord, InventoryToUser)},
    {"Action", "Reserved664", 0, 664, 2, kInt, AT(ActionRecord, Reserved664[0])},
    {"Action", "Reserved664", 2, 668, 2, kInt, AT(ActionRecord, Reserved664[2])},
    {"Action", "InventoryToRoom", -1, 670, 74, kText, AT(ActionRecord, InventoryToRoom)},
    {"Action", "Reserved744", 0, 744, 2, kInt, AT(ActionRecord, Reserved744[0])},
    {"Action", "Reserved744", 2, 748, 2, kInt, AT(ActionRecord, Reserved744[2])},
    {"Action", "FloorItemToUser", -1, 750, 74, kText, AT(ActionRecord, FloorItemToUser)},
    {"Action", "Reserved824", 0, 824, 2, kInt, AT(ActionRecord, Reserved824[0])},
    {"Action", "Reserved824", 2, 828, 2, kInt, AT(ActionRecord, Reserved824[2])},
    {"Action", "FloorItemToRoom", -1, 830, 74, kText, AT(ActionRecord, FloorItemToRoom)},
    {"User", "BbsName", -1, 0, 30, kText, AT(UserRecord, BbsName)},
    {"User", "FirstName", -1, 30, 10, kText, AT(UserRecord, FirstName)},
    {"User", "Reserved40", -1, 40, 1, kByte, AT(UserRecord, Reserved40)},
    {"User", "LastName", -1, 41, 18, kText, AT(UserRecord, LastName)},
    {"User", "Reserved59", -1, 59, 1, kByte, AT(UserRecord, Reserved59)},
    {"User", "Reserved60", -1, 60, 4, kInt, AT(UserRecord, Reserved60)},
    {"User", "SpellCasted", 0, 64, 2, kInt, AT(UserRecord, SpellCasted[0])},
    {"User", "SpellCasted", 9, 82, 2, kInt, AT(UserRecord, SpellCasted[9])},
    {"User", "SpellValue", 0, 84, 2, kInt, AT(UserRecord, SpellValue[0])},
    {"User", "SpellValue", 9, 102, 2, kInt, AT(UserRecord, SpellValue[9])},
    {"User", "SpellRounds", 0, 104, 2, kInt, AT(UserRecord, SpellRounds[0])},
    {"User", "SpellRounds", 9, 122, 2, kInt, AT(UserRecord, SpellRounds[9])},
    {"User", "Title", -1, 124, 20, kText, AT(UserRecord, Title)},
    {"User", "Race", -1, 144, 2, kInt, AT(UserRecord, Race)},
    {"User", "Class", -1, 146, 2, kInt, AT(UserRecord, Class)},
    {"User", "Level", -1, 148, 2, kInt, AT(UserRecord, Level)},
    {"User", "Stat", 0, 150, 2, kInt, AT(UserRecord, Stat[0])},
    {"User", "Stat", 11, 172, 2, kInt, AT(UserRecord, Stat[11])},
    {"User", "MaxHP", -1, 174, 2, kInt, AT(UserRecord, MaxHP)},
    {"User", "CurrentHP", -1, 176, 2, kInt, AT(UserRecord, CurrentHP)},
    {"User", "MaxEncumbrance", -1, 178, 2, kInt, AT(UserRecord, MaxEncumbrance)},
    {"User", "CurrentEncumbrance", -1, 180, 2, kInt, AT(UserRecord, CurrentEncumbrance)},
    {"User", "Reserved182", 0, 182, 2, kInt, AT(UserRecord, Reserved182[0])},
    {"User", "Reserved182", 4, 190, 2, kInt, AT(UserRecord, Reserved182[4])},
    {"User", "MR", -1, 192, 2, kInt, AT(UserRecord, MR)},
    {"User", "MR2", -1, 194, 2, kInt, AT(UserRecord, MR2)},
    {"User", "MapNumber", -1, 196, 4, kInt, AT(UserRecord, MapNumber)},
    {"User", "RoomNumber", -1, 200, 4, kInt, AT(UserRecord, RoomNumber)},
    {"User", "Reserved204", 0, 204, 2, kInt, AT(UserRecord, Reserved204[0])},
    {"User", "Reserved204", 3, 210, 2, kInt, AT(UserRecord, Reserved204[3])},
    {"User", "Reserved212", 0, 212, 1, kInt, AT(UserRecord, Reserved212[0])},
    {"User", "Reserved212", 1, 213, 1, kInt, AT(UserRecord, Reserved212[1])},
    {"User", "Reserved214", -1, 214, 2, kInt, AT(UserRecord, Reserved214)},
    {"User", "Item", 0, 216, 4, kInt, AT(UserRecord, Item[0])},
    {"User", "Item", 99, 612, 4, kInt, AT(UserRecord, Item[99])},
    {"User", "ItemUses", 0, 616, 2, kInt, AT(UserRecord, ItemUses[0])},
    {"User", "ItemUses", 99, 814, 2, kInt, AT(UserRecord, ItemUses[99])},
    {"User", "Reserved816", -1, 816, 4, kInt, AT(UserRecord, Reserved816)},
    {"User", "Key", 0, 820, 4, kInt, AT(UserRecord, Key[0])},
    {"User", "Key", 49, 1016, 4, kInt, AT(UserRecord, Key[49])},
    {"User", "KeyUses", 0, 1020, 2, kInt, AT(UserRecord, KeyUses[0])},
    {"User", "KeyUses", 49, 1118, 2, kInt, AT(UserRecord, KeyUses[49])},
    {"User", "Reserved1120", 0, 1120, 4, kInt, AT(UserRecord, Reserved1120[0])},
    {"User", "Reserved1120", 3, 1132, 4, kInt, AT(UserRecord, Reserved1120[3])},
    {"User", "ExperienceBillions", -1, 1136, 4, kInt, AT(UserRecord, ExperienceBillions)},
    {"User", "ExperienceUnits", -1, 1140, 4, kInt, AT(UserRecord, ExperienceUnits)},
    {"User", "Reserved1144", -1, 1144, 2, kInt, AT(UserRecord, Reserved1144)},
    {"User", "Spellbook", 0, 1146, 2, kInt, AT(UserRecord, Spellbook[0])},
    {"User", "Spellbook", 99, 1344, 2, kInt, AT(UserRecord, Spellbook[99])},
    {"User", "EvilPoints", -1, 1346, 2, kInt, AT(UserRecord, EvilPoints)},
    {"User", "Reserved1348", 0, 1348, 4, kInt, AT(UserRecord, Reserved1348[0])},
    {"User", "Reserved1348", 2, 1356, 4, kInt, AT(UserRecord, Reserved1348[2])},
    {"User", "LastMap", 0, 1360, 4, kInt, AT(UserRecord, LastMap[0])},
    {"User", "LastMap", 19, 1436, 4, kInt, AT(UserRecord, LastMap[19])},
    {"User", "LastRoom", 0, 1440, 4, kInt, AT(UserRecord, LastRoom[0])},
    {"User", "LastRoom", 19, 1516, 4, kInt, AT(UserRecord, LastRoom[19])},
    {"User", "Reserved1520", -1, 1520, 2, kInt, AT(UserRecord, Reserved1520)},
    {"User", "BroadcastChannel", -1, 1522, 2, kInt, AT(UserRecord, BroadcastChannel)},
    {"User", "Reserved1524", -1, 1524, 4, kInt, AT(UserRecord, Reserved1524)},
    {"User", "Perception", -1, 1528, 2, kInt, AT(UserRecord, Perception)},
    {"User", "Stealth", -1, 1530, 2, kInt, AT(UserRecord, Stealth)},
    {"User", "MartialArts", -1, 1532, 2, kInt, AT(UserRecord, MartialArts)},
    {"User", "Thievery", -1, 1534, 2, kInt, AT(UserRecord, Thievery)},
    {"User", "MaxMana", -1, 1536, 2, kInt, AT(UserRecord, MaxMana)},
    {"User", "CurrentMana", -1, 1538, 2, kInt, AT(UserRecord, CurrentMana)},
    {"User", "Spellcasting", -1, 1540, 2, kInt, AT(UserRecord, Spellcasting)},
    {"User", "Traps", -1, 1542, 2, kInt, AT(UserRecord, Traps)},
    {"User", "Reserved1544", -1, 1544, 2, kInt, AT(UserRecord, Reserved1544)},
    {"User", "Picklocks", -1, 1546, 2, kInt, AT(UserRecord, Picklocks)},
    {"User", "Tracking", -1, 1548, 2, kInt, AT(UserRecord, Tracking)},
    {"User", "Reserved1550", -1, 1550, 2, kInt, AT(UserRecord, Reserved1550)},
    {"User", "Runic", -1, 1552, 4, kInt, AT(UserRecord, Runic)},
    {"User", "Platinum", -1, 1556, 4, kInt, AT(UserRecord, Platinum)},
    {"User", "Gold", -1, 1560, 4, kInt, AT(UserRecord, Gold)},
    {"User", "Silver", -1, 1564, 4, kInt, AT(UserRecord, Silver)},
    {"User", "Copper", -1, 1568, 4, kInt, AT(UserRecord, Copper)},
    {"User", "WeaponHand", -1, 1572, 4, kInt, AT(UserRecord, WeaponHand)},
    {"User", "Reserved1576", -1, 1576, 4, kInt, AT(UserRecord, Reserved1576)},
    {"User", "WornItem", 0, 1580, 4, kInt, AT(UserRecord, WornItem[0])},
    {"User", "WornItem", 19, 1656, 4, kInt, AT(UserRecord, WornItem[19])},
    {"User", "Reserved1660", 0, 1660, 2, kInt, AT(UserRecord, Reserved1660[0])},
    {"User", "Reserved1660", 20, 1700, 2, kInt, AT(UserRecord, Reserved1660[20])},
    {"User", "LivesLeft", -1, 1702, 2, kInt, AT(UserRecord, LivesLeft)},
    {"User", "Reserved1704", 0, 1704, 2, kInt, AT(UserRecord, Reserved1704[0])},
    {"User", "Reserved1704", 15, 1734, 2, kInt, AT(UserRecord, Reserved1704[15])},
    {"User", "GangName", -1, 1736, 19, kText, AT(UserRecord, GangName)},
    {"User", "Reserved1755", 0, 1755, 1, kInt, AT(UserRecord, Reserved1755[0])},
    {"User", "Reserved1755", 6, 1761, 1, kInt, AT(UserRecord, Reserved1755[6])},
    {"User", "CpLeft", -1, 1762, 2, kInt, AT(UserRecord, CpLeft)},
    {"User", "SuicidePassword", -1, 1764, 8, kText, AT(UserRecord, SuicidePassword)},
    {"User", "Reserved1772", 0, 1772, 2, kInt, AT(UserRecord, Reserved1772[0])},
    {"User", "Reserved1772", 38, 1848, 2, kInt, AT(UserRecord, Reserved1772[38])},
    {"User", "Ability", 0, 1850, 2, kInt, AT(UserRecord, Ability[0])},
    {"User", "Ability", 29, 1908, 2, kInt, AT(UserRecord, Ability[29])},
    {"User", "AbilityValue", 0, 1910, 2, kInt, AT(UserRecord, AbilityValue[0])},
    {"User", "AbilityValue", 29, 1968, 2, kInt, AT(UserRecord, AbilityValue[29])},
};

#undef AT

// Compares each map's totals with kLayouts. The entry count covers the middle array elements that
// kFields leaves out, since a map that skipped one of them would come up short here even though
// its first and last elements were right.
TEST(RecordFieldMap, EntryCountsRowLengthsAndEntities) {
  for (const auto& layout : kLayouts) {
    // Adds the entity to failure messages; the expectations below are shared by the layouts, so
    // without it a failure would not tell which one broke.
    SCOPED_TRACE(layout.entity);
    const FieldMap map = layout.buildMap();
    EXPECT_EQ(map.entity(), layout.entity);
    EXPECT_EQ(map.size(), layout.entries);
    EXPECT_EQ(map.rowLength(), layout.rowLength);
    // RowToStruct and StructToRow are given a bare data pointer and no length, so a map longer
    // than the buffer would make them run past its end. The other tests allocate bufferLength
    // bytes and depend on this relation.
    EXPECT_LE(map.rowLength(), layout.bufferLength);
    // Building again gives the same map.
    const FieldMap again = layout.buildMap();
    // An ASSERT, because the loop below indexes both entry lists with the same i. With a shorter
    // second list it would read out of range.
    ASSERT_EQ(again.size(), map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
      // Compares both sides of an entry, its place in the row and its place in the struct. A
      // builder that kept state between calls, for example a running offset that was not reset,
      // would differ here.
      EXPECT_EQ(again.entries()[i].rowOffset, map.entries()[i].rowOffset);
      EXPECT_EQ(again.entries()[i].memberOffset, map.entries()[i].memberOffset);
    }
  }
}

// Works in two passes. The first reads one random row per layout into a record, and the second
// takes each kFields row, checks the map entry against it, and compares the member's bytes with
// the same bytes of the raw row.
TEST(RecordFieldMap, EveryFieldAtItsOffsetWidthAndTypeInItsMember) {
  // Three maps with the entity as their common key. The rows and records stay alive for the second
  // pass, and the order of entities in kFields does not have to follow kLayouts: Bank comes before
  // Action and User there but last in the layouts.
  std::map<std::string, FieldMap> maps;
  std::map<std::string, Bytes> rows;
  std::map<std::string, std::shared_ptr<void>> records;
  // Goes up by one per layout, so the twelve rows use seeds 1 to 12 and two entities do not share
  // the same random stream.
  std::uint32_t seed = 1;
  for (const auto& layout : kLayouts) {
    maps[layout.entity] = layout.buildMap();
    // Random content makes a shifted or swapped field visible, where a row of zeros would look
    // right at any offset. A one-byte field still has a 1 in 256 chance of matching by luck, which
    // is why the offset is also compared directly.
    rows[layout.entity] = RandomBytes(layout.bufferLength, seed++);
    records[layout.entity] = layout.makeRecord();
    // The row, the map and the record must belong to the same entity, since the record is handed
    // over as a void pointer and the map alone decides where bytes are written.
    RowToStruct(rows[layout.entity].data(), maps[layout.entity], records[layout.entity].get());
  }
  for (const auto& f : kFields) {
    // Gives messages such as "Race Ability[9]"; a scalar shows its index as well, as in "Race
    // Cp[-1]".
    SCOPED_TRACE(std::string(f.entity) + " " + f.name + "[" + std::to_string(f.index) + "]");
    const FieldEntry* e = maps.at(f.entity).Find(f.name, static_cast<std::int16_t>(f.index));
    // The pointer is dereferenced right below, so a missing field has to end the test here. The
    // fields after it in the table are then not checked in that run.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rowOffset, f.offset);
    EXPECT_EQ(e->width, f.width);
    EXPECT_EQ(e->type, f.type);
    // The real end-to-end check. For Race's Cp it takes bytes 70 and 71 of the random row and
    // expects the member, split back into little-endian bytes, to be the same two. A right offset
    // with a wrong member, or a wrong byte order, fails here although the three comparisons above
    // pass.
    EXPECT_EQ(f.member(records.at(f.entity).get()), Slice(rows.at(f.entity), f.offset, f.width));
  }
}

// Looks in the opposite direction to the previous test: that one starts from the table and
// searches the map, this one starts from the map and searches the table. An extra entry under an
// unknown name would pass the first and fail here.
TEST(RecordFieldMap, MapsHoldOnlyTheFieldsOfTheRowTables) {
  std::map<std::string, std::set<std::string>> names;
  // A set folds the first and last rows of an array into one name. The index plays no part in this
  // test, so a middle element such as Ability[5] is accepted by its name.
  for (const auto& f : kFields) names[f.entity].insert(f.name);
  for (const auto& layout : kLayouts) {
    const FieldMap map = layout.buildMap();
    for (const auto& e : map.entries()) {
      // Indexing with an entity that kFields does not have creates an empty set, so each of its
      // entries fails and none is silently skipped. The streamed text names the entity and the
      // field.
      EXPECT_TRUE(names[layout.entity].count(e.name)) << layout.entity << " " << e.name;
    }
  }
}

// Reads a random row into a record and writes it back twice, over the original bytes and over
// different ones. Together the two writes show that the map covers the mapped row without gaps and
// that nothing behind it is touched.
TEST(RecordFieldMap, RandomRowsRoundTripAndBytesBehindTheMapStay) {
  // Each layout uses two seeds, one for the row that is read and one for the buffer written over,
  // so the twelve layouts take 100 to 123. If both buffers came from one seed they would be equal
  // and the second half would prove nothing.
  std::uint32_t seed = 100;
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.entity);
    const FieldMap map = layout.buildMap();
    const Bytes read = RandomBytes(layout.bufferLength, seed++);
    auto record = layout.makeRecord();
    RowToStruct(read.data(), map, record.get());

    // Written back over the buffer it came from: nothing changes.
    Bytes same = read;
    // Writing over the source shows that no byte is altered by the trip through the struct. It
    // would also hold if StructToRow did nothing, or left a gap in the row, so the write over
    // other bytes below is needed too.
    StructToRow(same.data(), map, record.get());
    EXPECT_EQ(same, read);

    // Written over other bytes: the mapped row is the one read, the rest is
    // what the buffer held.
    const Bytes other = RandomBytes(layout.bufferLength, seed++);
    // A copy, so that other still holds the old content for the comparison of the bytes behind the
    // row.
    Bytes written = other;
    StructToRow(written.data(), map, record.get());
    // Every mapped byte must have come from the record. A gap between two entries would leave a
    // byte of the other buffer here, and two entries sharing one member would write the same value
    // twice and lose one of the originals.
    EXPECT_EQ(Slice(written, 0, layout.rowLength), Slice(read, 0, layout.rowLength));
    // For Item this compares the 878 bytes from 1070 to 1947. For layouts such as Race, where both
    // lengths are 126, the slices are empty and the check holds trivially.
    EXPECT_EQ(Slice(written, layout.rowLength, layout.bufferLength - layout.rowLength),
              Slice(other, layout.rowLength, layout.bufferLength - layout.rowLength));
  }
}

// Fixes how raw bits become numbers at each narrow width: two-byte integers are read as signed,
// one-byte fields as 0 to 255 whether their type is Integer or Byte. Each buffer is at least as
// long as the mapped row, which RowToStruct needs because it gets no length.
TEST(RecordFieldMap, SignedAndUnsignedNarrowIntegers) {
  Bytes race(126, 0);
  // Both bytes of Number at offset 0 are set, giving 0xFFFF. As a signed 16-bit value that is -1;
  // an unsigned member would give 65535.
  race[0] = 0xFF;
  race[1] = 0xFF;
  RaceRecord r;
  RowToStruct(race.data(), RaceFieldMap(), &r);
  EXPECT_EQ(r.Number, -1);

  // 40000 stored in a 2-byte number reads as its signed bits.
  Bytes klass(156, 0);
  klass[0] = 0x40;
  klass[1] = 0x9C;
  ClassRecord c;
  RowToStruct(klass.data(), ClassFieldMap(), &c);
  // The bytes 40 9C form 0x9C40, which is 40000. That is above 32767, so the signed reading is
  // 40000 - 65536 = -25536.
  EXPECT_EQ(c.Number, -25536);

  // 1-byte integers and bytes read 0 to 255.
  Bytes monster(756, 0);
  // Offset 538 is Reserved538, an Integer of width 1, and offset 752 is Gender, a Byte. Setting
  // the top bit in both shows whether either one gets sign-extended: 0xFF would then read as -1
  // and 0xFE as -2.
  monster[538] = 0xFF;
  monster[752] = 0xFE;
  MonsterRecord m;
  RowToStruct(monster.data(), MonsterFieldMap(), &m);
  EXPECT_EQ(m.Reserved538, 255);
  EXPECT_EQ(m.Gender, 254);
  const FieldMap monsterMap = MonsterFieldMap();
  // EntryNumber takes the value out through the map entry instead of the struct member, so it is a
  // second path that has to treat a one-byte Integer as unsigned. Find is called without an index
  // here, which has to find the scalar entry.
  EXPECT_EQ(EntryNumber(*monsterMap.Find("Reserved538"), &m), 255);

  // Repeats the one-byte Integer case on another record. Reserved97 is the single byte between
  // DescA, which ends at 45 + 52 = 97, and DescB, which starts at 98.
  Bytes shop(504, 0);
  shop[97] = 0xFF;
  ShopRecord s;
  RowToStruct(shop.data(), ShopFieldMap(), &s);
  EXPECT_EQ(s.Reserved97, 255);
}

// Text fields are fixed-width bytes and not C strings: what stands behind the first NUL is kept on
// reading and written back. Cutting the name at its NUL would change the row on a plain read and
// write.
TEST(RecordFieldMap, TextKeepsTheBytesAfterItsNul) {
  Bytes row(126, 0);
  // Built from pieces because a single literal would end at its first NUL when turned into a
  // string. The parts are 5 + 1 + 24 = 30 characters, one more than the field holds, and the
  // assertion below guards that count if the text is edited.
  const std::string name = std::string("Dwarf") + '\0' + "old name of a race xxxxx";
  ASSERT_EQ(name.size(), 30u);
  // Copies 29 characters to offset 2, the width and place of Race's Name. The thirtieth would land
  // on Reserved31, so it is left out and that byte stays 0.
  std::copy_n(name.begin(), 29, row.begin() + 2);
  RaceRecord r;
  RowToStruct(row.data(), RaceFieldMap(), &r);
  // The string is made from iterators over the whole member, so the NUL and the text behind it
  // take part in the comparison. A constructor taking a char pointer would see just "Dwarf".
  EXPECT_EQ(std::string(r.Name.begin(), r.Name.end()), name.substr(0, 29));
  // Prefilled with a value that the source row does not contain, so a byte that StructToRow leaves
  // alone stays 0xAA and breaks the comparison. Race maps its full 126 bytes, so the entire buffer
  // has to be replaced.
  Bytes back(126, 0xAA);
  StructToRow(back.data(), RaceFieldMap(), &r);
  EXPECT_EQ(back, row);
}

// Changes two members and writes the record back into its own buffer, the way an edit is stored.
// The changed fields must show up in the row, while the bytes before them and the unmapped tail
// keep their content.
TEST(RecordFieldMap, ClassBufferBehindTheMappedRowIsNotTouched) {
  Bytes buffer = RandomBytes(156, 7);
  const Bytes before = buffer;
  const FieldMap map = ClassFieldMap();
  ClassRecord c;
  RowToStruct(buffer.data(), map, &c);
  // TitleText is the last mapped field of Class, at 100 to 103, right against the unmapped part
  // that starts at 104. Four different byte values make the order visible; a repeated value would
  // hide a swap.
  c.TitleText = 0x01020304;
  c.Combat = 5;
  StructToRow(buffer.data(), map, &c);
  // The least significant byte, 04, comes first. The extra parentheses around Bytes are needed
  // because the preprocessor would otherwise take the commas inside the braces as separators
  // between macro arguments.
  EXPECT_EQ(Slice(buffer, 100, 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(Slice(buffer, 72, 2), (Bytes{0x05, 0x00}));
  // The 52 bytes from 104 to the end of the 156-byte buffer. A write that ran one byte too far
  // behind TitleText would fail here.
  EXPECT_EQ(Slice(buffer, 104, 52), Slice(before, 104, 52));
  // The bytes before Combat, which starts at 72. These belong to fields that were read but not
  // edited, so writing them back must give the same content.
  EXPECT_EQ(Slice(buffer, 0, 72), Slice(before, 0, 72));
}

// Makes a string out of numeric codes. Taking int lets callers write sums such as 'A' + 32 and
// codes above 127 without a cast, which a braced list of char would reject as narrowing where char
// is signed.
std::string Stored(std::initializer_list<int> bytes) {
  std::string s;
  // Appends one character at a time, so zeros in the list become real NUL characters and do not
  // end the string.
  for (const int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Encoding adds 32 to each character code and fills up to the requested width with NULs.
// Characters above 223 are left out without leaving a hole, as 223 + 32 = 255 is the largest value
// a byte can hold. In the last case five characters go in, 224 and 255 are dropped, and two NULs
// make up the width of 5.
TEST(TextblockText, EncodesCodePlus32ThenNulPadding) {
  const std::string stored = EncodeTextblockText("Hi\r\n\x1b[1m", 12);
  // The text has 8 characters, so 4 NULs complete the width of 12. Control characters are shifted
  // like letters: carriage return 13 becomes 45, line feed 10 becomes 42 and escape 27 becomes 59.
  EXPECT_EQ(stored, Stored({'H' + 32, 'i' + 32, 45, 42, 59, '[' + 32, '1' + 32, 'm' + 32, 0, 0, 0, 0}));
  // Without a second argument the width is that of the textblock's data field. Empty text still
  // gives a full-length string, made up of padding.
  EXPECT_EQ(EncodeTextblockText("").size(), kTextblockDataWidth);
  EXPECT_EQ(EncodeTextblockText(""), std::string(kTextblockDataWidth, '\0'));
  // Code 223 is the highest that fits; anything above is dropped.
  EXPECT_EQ(EncodeTextblockText(Stored({'A', 223, 224, 255, 'B'}), 5), Stored({'A' + 32, 255, 'B' + 32, 0, 0}));
}

// Decoding subtracts 32 from each stored byte, with two special cases. Bytes below 32 are skipped
// and decoding goes on, so a NUL in the middle does not end the text; a byte of exactly 32 ends
// it. In the third case 5 and 31 are skipped, A and B are kept, and the 32 stops before C.
TEST(TextblockText, DecodesSkippingLowBytesUpToTheFirstStoredSpace) {
  const struct {
    std::string stored;
    std::string text;
  } cases[] = {
      {std::string(kTextblockDataWidth, '\0'), ""},
      {Stored({'A' + 32, 0, 'B' + 32, 0, 0}), "AB"},
      {Stored({5, 'A' + 32, 31, 'B' + 32, 32, 'C' + 32}), "AB"},
      {Stored({'A' + 32, 'B' + 32}), "AB"},  // no end mark: every character counts
      {Stored({45, 42, 59, 255}), Stored({13, 10, 27, 223})},
      {Stored({32, 'A' + 32}), ""},
  };
  // The case with 255 must give 223, which requires stored bytes to be treated as unsigned; as a
  // signed char 255 would be -1 and look like a low byte to skip.
  for (const auto& c : cases) EXPECT_EQ(DecodeTextblockText(c.stored), c.text);
}

// Encodes and decodes a text that fills the data field completely, then covers text that is too
// long, text with a character that cannot be stored, and text kept in a record.
TEST(TextblockText, RoundTripsAndAFullTextHasNoNul) {
  std::string full;
  // Cycles through the codes 1 to 223, which are stored as 33 to 255. Code 0 is avoided because
  // its shifted value would be 32, the end mark, and decoding would stop there.
  for (std::size_t i = 0; i < kTextblockDataWidth; ++i) full.push_back(static_cast<char>(1 + i % 223));
  const std::string stored = EncodeTextblockText(full);
  ASSERT_EQ(stored.size(), kTextblockDataWidth);
  // With no room left for padding there is no NUL that could mark the end, so a reader has to go
  // by the width of the field and not look for a terminator.
  EXPECT_EQ(stored.find('\0'), std::string::npos);
  EXPECT_EQ(DecodeTextblockText(stored), full);

  // Longer texts keep their first 2000 characters.
  EXPECT_EQ(EncodeTextblockText(full + "more"), stored);

  // 0xE9 is 233, above the limit of 223. The character is lost for good, so for such a text the
  // round trip gives back a shorter string and not the original.
  const std::string withHigh = std::string("left") + static_cast<char>(0xE9) + "right";
  EXPECT_EQ(DecodeTextblockText(EncodeTextblockText(withHigh)), "leftright");

  // The record holds the stored form.
  TextblockRecord t;
  const std::string text = "\x1b[1;31mRed\r\n";
  const std::string encoded = EncodeTextblockText(text);
  // Copies the full encoded width, padding included, so what the member held before is
  // overwritten. The encoded length must not exceed the size of Data, as the copy does not check
  // it.
  std::copy(encoded.begin(), encoded.end(), t.Data.begin());
  // The view gets its length from the member, because a full data field has no NUL at its end. The
  // padding adds nothing to the result, since decoding skips bytes below 32.
  EXPECT_EQ(DecodeTextblockText(std::string_view(t.Data.data(), t.Data.size())), text);
}

// Checks the key in both directions, writing and reading, and then against a real room row, so
// that a key built from a record agrees with the bytes the record itself would be stored as.
TEST(RecordKey, RoomKeyIsMapThenRoomLittleEndian) {
  // The two values differ, so swapped parts would show, and the negative one fills its upper
  // bytes: -2 is written as FE FF FF FF while 1 is written as 01 00 00 00.
  const RoomKey key{1, -2};
  std::uint8_t out[RoomKey::kSize];
  key.Write(out);
  EXPECT_EQ(Bytes(out, out + RoomKey::kSize), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  // Uses the bytes just written, so Read has to bring back the sign of the second number as well.
  EXPECT_EQ(RoomKey::Read(out), key);

  // The key is the first 8 bytes of the room's row.
  RoomRecord room;
  room.MapNumber = 3;
  // Needs more than two bytes: 70000 is 0x00011170 and is stored as 70 11 01 00. A key that cut
  // the number to 16 bits would differ from the row in its third byte.
  room.RoomNumber = 70000;
  Bytes row(1512, 0);
  StructToRow(row.data(), RoomFieldMap(), &room);
  std::uint8_t fromRecord[RoomKey::kSize];
  RoomKey::Of(room).Write(fromRecord);
  EXPECT_EQ(Bytes(fromRecord, fromRecord + RoomKey::kSize), Slice(row, 0, RoomKey::kSize));
}

// Covers a default key, the exact 20 bytes of a filled one, reading it back, and its match with
// the start of a textblock row. The filler is part of the key, so a row matches byte for byte only
// if its Reserved2 holds the same values.
TEST(RecordKey, TextblockKeyIsPartFillerNumberAndTwoZeros) {
  const TextblockKey fresh;
  EXPECT_EQ(fresh.PartNumber, 0);
  EXPECT_EQ(fresh.Number, 0);

  TextblockKey key;
  key.PartNumber = 3;
  key.Number = 1234;
  std::uint8_t out[TextblockKey::kSize];
  // Fills the output with a value that does not occur in the expected key. If Write skipped the
  // filler zeros or the final two bytes, 0xEE would be left there and the comparison would fail.
  std::fill(std::begin(out), std::end(out), std::uint8_t{0xEE});
  key.Write(out);
  // Two bytes for part 3, fourteen bytes of filler, then the number and two zeros, 20 in total.
  // 1234 is 0x04D2, so its low byte D2 comes first.
  const Bytes expected = {3, 0, 'c', ' ', 'c', 'l', 0, 0, 's', 13, 0, 0, 0, 0, 0, 0, 0xD2, 0x04, 0, 0};
  EXPECT_EQ(Bytes(out, out + TextblockKey::kSize), expected);
  EXPECT_EQ(TextblockKey::Read(out), key);

  // Laid over the first 20 bytes of a row made with the same part, filler
  // and number.
  TextblockRecord t;
  t.PartNumber = 3;
  // Reserved2 covers offsets 2 to 15 of the row, the same span the filler takes in the key. It has
  // to be set by hand, since StructToRow just writes what the member holds.
  t.Reserved2 = kTextblockKeyFiller;
  t.Number = 1234;
  Bytes row(2024, 0);
  StructToRow(row.data(), TextblockFieldMap(), &t);
  // In the row Number is a four-byte integer at offset 16. For 1234 its bytes are D2 04 00 00, the
  // same as the key's two number bytes followed by two zeros.
  EXPECT_EQ(Slice(row, 0, TextblockKey::kSize), expected);
}

// The key is 30 bytes long: the word cut to at most 29 characters, one NUL, and blanks up to the
// end. "smile" takes 5 + 1 and leaves 24 blanks; an empty word gives a NUL and 29 blanks. The
// words of 29 and 31 letters give the same key, so words that differ after the 29th character
// cannot be told apart.
TEST(RecordKey, ActionKeyIsWordNulAndBlanks) {
  const struct {
    std::string word;
    std::string bytes;
  } cases[] = {
      {"smile", std::string("smile") + '\0' + std::string(24, ' ')},
      {"", std::string(1, '\0') + std::string(29, ' ')},
      {std::string(29, 'w'), std::string(29, 'w') + '\0'},
      {std::string(31, 'w'), std::string(29, 'w') + '\0'},
  };
  for (const auto& c : cases) {
    // The two long words look alike in a message, so compare their length when one of these cases
    // fails.
    SCOPED_TRACE(c.word);
    const ActionKey key = ActionKey::ForWord(c.word);
    std::uint8_t out[ActionKey::kSize];
    key.Write(out);
    // Built from the pointer range, so the NUL and the blanks behind it are compared too. Padding
    // with NULs in place of blanks would be caught here.
    EXPECT_EQ(std::string(out, out + ActionKey::kSize), c.bytes);
    EXPECT_EQ(ActionKey::Read(out), key);
    // Word has to stop at the NUL and must not return the blanks. For words shorter than 29
    // characters substr gives the whole word, so the same expectation serves the cut and uncut
    // cases.
    EXPECT_EQ(key.Word(), c.word.substr(0, 29));
  }
}

// The position in a list is the code stored in the record, so inserting or removing a name shifts
// the meaning of the codes behind it. The samples pin single positions, mostly past the start of a
// list, where such a shift shows up.
TEST(RecordLists, CodesNameTheirValues) {
  const struct {
    std::string_view actual;
    std::string_view expected;
  } cases[] = {
      {kMagicTypeNames[5], "Kai"},
      {kWeaponNames[9], "Limited (staff)"},
      {kArmourNames[9], "Platemail"},
      {kItemWeaponNames[3], "2H Sharp"},
      {kSpellTargetNames[13], "Full Party Area"},
      {kAttackElementNames[6], "Poison"},
      {kResistAbilityNames[0], "Magic Resistance"},
      {kMonsterGroupNames[6], "Group 1"},
      {kMonsterGroupNames[35], "Group 30"},
      {kMonsterGroupNames[36], "Arena"},
      {kRoomMonsterTypeNames[39], "Other"},
      {kAlignmentNames[6], "Lawful Evil"},
      {kItemTypeNames[10], "Special"},
      {kWornOnNames[16], "Worn"},
      {kCostTypeNames[4], "Runic"},
      {kShopTypeNames[12], "Deed Shop"},
      {kExitTypeNames[kExitTypeMapChange], "Map Change"},
      {kExitTypeNames[24], "Spell Trap"},
      {kRoomTypeNames[7], "Library"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
  // Checks the numbered groups in full, where the table above samples just the first and the last.
  // Code 6 is "Group 1" and code 35 is "Group 30", so the code is the group number plus 5.
  for (std::uint8_t k = 1; k <= 30; ++k) {
    EXPECT_EQ(kMonsterGroupNames[5u + k], "Group " + std::to_string(k));
  }
}

// Each of the five pairs is tested both ways, so a mapping that turned N into S but did not turn S
// back into N would fail. The ten directions each appear once in the list.
TEST(RecordLists, OppositeDirectionsPairUp) {
  using D = ExitDirection;
  const std::pair<D, D> pairs[] = {{D::N, D::S}, {D::E, D::W}, {D::NE, D::SW}, {D::NW, D::SE}, {D::U, D::D}};
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(OppositeDirection(a), b);
    EXPECT_EQ(OppositeDirection(b), a);
  }
  // The alias D and the enumerator D are different things here: D::D is the direction that pairs
  // with U. The pairs alone could still hold after the enumerators were reordered, so two numeric
  // values are fixed as well, 9 for this one and 5 for NW.
  EXPECT_EQ(static_cast<int>(D::D), 9);
  EXPECT_EQ(static_cast<int>(D::NW), 5);
}

}  // namespace
}  // namespace qst::core
