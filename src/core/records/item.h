// The item file (item2.dat): one row per kind of item. Rows are read and
// written with a 1948-byte buffer of which the map covers the first 1070;
// the 878 bytes behind them stay in the buffer untouched.
//
// Key 0 is `Number`, a 4-byte little-endian integer at row offset 0; a direct
// read passes the 4-byte item number as the key buffer. Walks run in
// ascending number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/data/field_map.h"
#include "core/records/race_class.h"

namespace qst::core {

// DestructMsg (uint32) keeps its stored bits in a signed member. Ability
// slot k is Ability[k] with AbilityValue[k]; AC and DR are stored times ten.
struct ItemRecord {
  std::int32_t Number{};
  std::int16_t Reserved4{};
  std::int16_t GameLimit{};
  std::int16_t Reserved8{};
  std::int16_t Reserved10{};
  std::int16_t Reserved12{};
  std::int16_t Reserved14{};
  FixedText<156> Reserved16{};
  std::uint8_t Reserved172{};
  FixedText<29> Name{};
  std::uint8_t Reserved202{};
  FixedText<60> Desc1{};
  std::uint8_t Reserved263{};
  FixedText<60> Desc2{};
  std::uint8_t Reserved324{};
  FixedText<60> Desc3{};
  std::uint8_t Reserved385{};
  FixedText<60> Desc4{};
  std::uint8_t Reserved446{};
  FixedText<60> Desc5{};
  std::uint8_t Reserved507{};
  FixedText<60> Desc6{};
  std::uint8_t Reserved568{};
  FixedText<60> Reserved569{};
  std::uint8_t Reserved629{};
  FixedText<60> Reserved630{};
  std::uint8_t Reserved690{};
  FixedText<60> Reserved691{};
  std::uint8_t Reserved751{};
  std::int16_t Reserved752{};
  std::int16_t Weight{};
  std::int16_t Type{};  // position in kItemTypeNames
  std::array<std::int16_t, 20> Ability{};
  std::int16_t Uses{};
  std::int16_t Reserved800{};
  std::int16_t Cost{};  // in the currency of CostType
  std::array<std::int16_t, 10> Class{};
  std::array<std::int16_t, 3> Reserved824{};
  std::int16_t MinHit{};
  std::int16_t MaxHit{};
  std::int16_t AC{};
  std::array<std::int16_t, 10> Race{};
  std::array<std::int16_t, 10> Reserved856{};
  std::array<std::int16_t, 5> Negate{};
  std::array<std::int16_t, 15> Reserved886{};
  std::int16_t Weapon{};  // position in kItemWeaponNames
  std::int16_t Armour{};  // position in kArmourNames
  std::int16_t WornOn{};  // position in kWornOnNames
  std::int16_t Accuracy{};
  std::int16_t DR{};
  std::int16_t Gettable{};
  std::int16_t RequiredStrength{};
  std::array<std::int16_t, 30> Reserved930{};
  std::int16_t Speed{};
  std::int16_t Reserved992{};
  std::array<std::int16_t, 20> AbilityValue{};
  std::int16_t Reserved1034{};
  std::int32_t HitMsg{};
  std::int32_t MissMsg{};
  std::int32_t ReadMsg{};
  std::int32_t DestructMsg{};
  std::array<std::int16_t, 6> Reserved1052{};
  std::uint8_t NotDroppable{};
  std::uint8_t CostType{};  // position in kCostTypeNames
  std::int16_t Reserved1066{};
  std::uint8_t DestroyOnDeath{};
  std::uint8_t Reserved1069{};
};

// 186 entries over 1070 bytes.
FieldMap ItemFieldMap();

inline constexpr std::array<std::string_view, 11> kItemTypeNames = {
    "Armour", "Weapon", "Projectile", "Sign",   "Food",   "Drink",
    "Light",  "Key",    "Container",  "Scroll", "Special"};

// An item's weapon kind: the first four weapons of a class.
inline constexpr std::span<const std::string_view, 4> kItemWeaponNames{kWeaponNames.data(), 4};

inline constexpr std::array<std::string_view, 17> kWornOnNames = {
    "Nowhere", "Everywhere", "Head",  "Hands",    "Finger(1)", "Feet",  "Arms",
    "Back",    "Neck",       "Legs",  "Waist",    "Torso",     "Off-Hand", "Finger(2)",
    "Wrist",   "Ears",       "Worn"};

inline constexpr std::array<std::string_view, 5> kCostTypeNames = {"Copper", "Silver", "Gold",
                                                                    "Platinum", "Runic"};

}  // namespace qst::core
