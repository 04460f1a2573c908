// The shop file (shop2.dat): one row per shop. Rows are read and written
// with a 504-byte buffer of which the map covers the first 476; the 28 bytes
// behind them stay in the buffer untouched.
//
// Key 0 is `Number`, a 4-byte little-endian integer at row offset 0; a direct
// read passes the 4-byte shop number as the key buffer. Walks run in
// ascending number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

// Sale slot k is element k of the six arrays from Item to ItemRegenPercent.
struct ShopRecord {
  std::int32_t Number{};
  FixedText<39> Name{};
  std::int16_t Reserved43{};
  FixedText<52> DescA{};
  std::uint8_t Reserved97{};  // a 1-byte integer, not a byte, in the map
  FixedText<52> DescB{};
  std::uint8_t Reserved150{};  // a 1-byte integer
  FixedText<52> DescC{};
  std::uint8_t Reserved203{};  // a 1-byte integer
  std::int16_t Type{};  // position in kShopTypeNames
  std::int16_t MinLevel{};
  std::int16_t MaxLevel{};
  std::int16_t Markup{};
  std::int16_t Reserved212{};
  std::int16_t ClassLimit{};  // a class number, 0 to 255; 0 = none
  std::array<std::int32_t, 20> Item{};
  std::array<std::int16_t, 20> ItemMax{};
  std::array<std::int16_t, 20> ItemNormal{};
  std::array<std::int16_t, 20> ItemRegenTime{};
  std::array<std::int16_t, 20> ItemRegenNumber{};
  std::array<std::uint8_t, 20> ItemRegenPercent{};
};

// 135 entries over 476 bytes.
FieldMap ShopFieldMap();

inline constexpr std::array<std::string_view, 13> kShopTypeNames = {
    "General",  "Weapons", "Armour", "Items",    "Spells",    "Hospital", "Tavern",
    "Bank",     "Training", "Inn",   "Specific", "Gang Shop", "Deed Shop"};

}  // namespace qst::core
