// The race file (race2.dat) and the class file (clas2.dat): one row per
// player race and per player class.
//
// Key 0 of both files is `Number`, a 2-byte little-endian integer at row
// offset 0; a direct read passes the number as a 4-byte little-endian integer
// whose first two bytes form the key. Walks run in ascending number.
//
// Race rows are 126 bytes, all mapped. Class rows are read and written with a
// 156-byte buffer of which the map covers the first 104; bytes 104 to 155 stay
// in the buffer untouched.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

struct RaceRecord {
  std::int16_t Number{};
  FixedText<29> Name{};
  std::uint8_t Reserved31{};
  std::int16_t MinIntellect{};
  std::int16_t MinWillpower{};
  std::int16_t MinStrength{};
  std::int16_t MinHealth{};
  std::int16_t MinAgility{};
  std::int16_t MinCharm{};
  std::int16_t HpBonus{};
  std::int32_t Reserved46{};
  std::array<std::int16_t, 10> Ability{};
  std::int16_t Cp{};
  std::array<std::int16_t, 10> AbilityValue{};
  std::int32_t Reserved92{};
  std::int16_t Reserved96{};
  std::int16_t ExpChart{};
  std::int16_t Reserved100{};
  std::int16_t MaxIntellect{};
  std::int16_t MaxWillpower{};
  std::int16_t MaxStrength{};
  std::int16_t MaxHealth{};
  std::int16_t MaxAgility{};
  std::int16_t MaxCharm{};
  std::int32_t Reserved114{};
  std::int32_t Reserved118{};
  std::int32_t Reserved122{};
};

// Unsigned 16-bit fields (Number, MinHP, HPRange, Ability, MagicType,
// MagicLevel, Weapon, Armour, Combat, AbilityValue) and the unsigned 32-bit
// TitleText keep their stored bits in signed members.
struct ClassRecord {
  std::int16_t Number{};
  FixedText<29> Name{};
  std::uint8_t Reserved31{};
  std::int16_t MinHP{};
  std::int16_t HPRange{};     // maximum hit points minus MinHP
  std::int16_t ExpPercent{};  // experience percentage minus 100
  std::int16_t Reserved38{};
  std::int16_t Reserved40{};
  std::int16_t Reserved42{};
  std::array<std::int16_t, 10> Ability{};
  std::int16_t MagicType{};  // position in kMagicTypeNames
  std::int16_t MagicLevel{};
  std::int16_t Weapon{};  // position in kWeaponNames
  std::int16_t Armour{};  // position in kArmourNames
  std::int16_t Combat{};  // combat level plus 2
  std::array<std::int16_t, 10> AbilityValue{};
  std::int16_t Reserved94{};
  std::int16_t Reserved96{};
  std::int16_t Reserved98{};
  std::int32_t TitleText{};
};

// 45 entries over 126 bytes.
FieldMap RaceFieldMap();
// 38 entries over 104 bytes.
FieldMap ClassFieldMap();

// Magic types of classes (MagicType) and spells (MageryType).
inline constexpr std::array<std::string_view, 6> kMagicTypeNames = {
    "None", "Mage", "Priest", "Druid", "Bard", "Kai"};

// Weapons a class may use. Items use the first four codes for their own
// weapon kind.
inline constexpr std::array<std::string_view, 10> kWeaponNames = {
    "1H Blunt", "2H Blunt",  "1H Sharp",  "2H Sharp",    "Any 1H",
    "Any 2H",   "Any Sharp", "Any Blunt", "All Weapons", "Limited (staff)"};

// Armour of classes (Armour) and items (Armour).
inline constexpr std::array<std::string_view, 10> kArmourNames = {
    "Natural",       "Robes",                 "Padded",    "Soft Leather", "Soft Studded Leather",
    "Rigid Leather", "Studded Rigid Leather", "Chainmail", "Scalemail",    "Platemail"};

}  // namespace qst::core
