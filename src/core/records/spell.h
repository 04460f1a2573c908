// The spell file (spel2.dat): one 260-byte row per spell, all mapped.
//
// Key 0 is `Number`, a 2-byte little-endian integer at row offset 0; a direct
// read passes the spell number in the first two bytes of the key buffer.
// Walks run in ascending number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/data/field_map.h"
#include "core/records/race_class.h"

namespace qst::core {

// `Number` is unsigned to the editor; its stored bits are kept as they are.
// The ability values lie before the ability numbers in the row.
struct SpellRecord {
  std::int16_t Number{};
  FixedText<29> Name{};
  std::uint8_t Reserved31{};
  FixedText<50> DescA{};
  std::uint8_t Reserved82{};
  FixedText<50> DescB{};
  std::uint8_t Reserved133{};
  std::int16_t Reserved134{};
  std::int32_t CastMsgA{};
  std::array<std::int16_t, 11> Reserved140{};
  std::uint8_t LevelCap{};
  std::uint8_t Reserved163{};
  std::uint8_t MsgStyle{};  // 0 "Yes", 1 "No"; stored 32 and 114 read as 0, 33 and 115 as 1
  std::uint8_t Reserved165{};
  std::uint8_t Reserved166{};
  std::uint8_t Reserved167{};
  std::array<std::int16_t, 10> AbilityValue{};
  std::int16_t Energy{};
  std::int16_t Level{};
  std::int16_t Min{};
  std::int16_t Max{};
  std::int16_t SpellType{};     // position in kSpellTypeNames
  std::int16_t TypeOfResist{};  // position in kResistTypeNames
  std::int16_t Difficulty{};
  std::int16_t Undefined01{};
  std::int16_t Target{};  // position in kSpellTargetNames
  std::int16_t Duration{};
  std::int16_t TypeOfAttack{};  // position in kAttackElementNames
  std::int16_t Undefined02{};
  std::int16_t ResistAbility{};  // position in kResistAbilityNames
  std::int16_t MageryType{};     // position in kMagicTypeNames
  std::array<std::int16_t, 10> Ability{};
  std::int32_t CastMsgB{};
  std::int16_t Mana{};
  std::uint8_t MaxIncrease{};
  std::uint8_t LevelsMaxIncrease{};
  std::int16_t MageryLevel{};
  std::uint8_t MinIncrease{};
  std::uint8_t LevelsMinIncrease{};
  std::uint8_t DurIncrease{};
  std::uint8_t LevelsDurIncrease{};
  FixedText<5> ShortName{};
  std::uint8_t Reserved255{};
  std::int32_t Reserved256{};
};

// 72 entries over 260 bytes.
FieldMap SpellFieldMap();

inline constexpr std::array<std::string_view, 2> kSpellMsgStyleNames = {"Yes", "No"};

inline constexpr std::array<std::string_view, 4> kSpellTypeNames = {
    "Auto-Combat", "Poison", "Change me", "General"};

inline constexpr std::array<std::string_view, 3> kResistTypeNames = {"Never", "No", "Yes"};

inline constexpr std::array<std::string_view, 14> kSpellTargetNames = {
    "Single",
    "Self",
    "Self or Single",
    "Divided Area Not You",
    "Monster",
    "Divided Area Incl. You",
    "Any",
    "Item",
    "Monster or Single",
    "Divided Attack Area",
    "Divided Party Area",
    "Full Area",
    "Full Attack Area",
    "Full Party Area"};

inline constexpr std::array<std::string_view, 7> kAttackElementNames = {
    "Cold", "Hot", "Stone", "Lightning", "Normal", "Water", "Poison"};

inline constexpr std::array<std::string_view, 7> kResistAbilityNames = {
    "Magic Resistance", "Strength", "Agility", "Health", "Intellect", "Wisdom", "Charm"};

}  // namespace qst::core
