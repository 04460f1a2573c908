// The monster file (knms2.dat): one 756-byte row per kind of monster, all
// mapped.
//
// Key 0 is `Number`, a 4-byte little-endian integer at row offset 0; a direct
// read passes the 4-byte monster number as the key buffer. Walks run in
// ascending number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

// Experience (uint32), HitPoints, DateKilled and TimeKilled (uint16) keep
// their stored bits in signed members.
//
// Slot k of each group is element k of its arrays: attack slots run from
// AttackType to AttackHitSpell, spell slots are SpellNumber, SpellCastPercent
// and SpellCastLevel, drop slots DropItem, DropUses and DropPercent.
struct MonsterRecord {
  std::int32_t Number{};
  FixedText<50> Reserved4{};
  FixedText<29> Name{};
  std::uint8_t Reserved83{};
  std::int32_t Group{};  // position in kMonsterGroupNames
  std::int32_t Reserved88{};
  std::int32_t Index{};
  std::int32_t Reserved96{};
  std::int32_t Weapon{};
  std::int16_t DR{};
  std::int16_t AC{};
  std::int16_t Reserved108{};
  std::int16_t Follow{};
  std::int16_t MR{};
  std::int16_t Reserved114{};
  std::int32_t Experience{};
  std::int16_t HitPoints{};
  std::int16_t Energy{};
  std::int16_t HpRegen{};
  std::array<std::int16_t, 10> Ability{};
  std::array<std::int16_t, 10> AbilityValue{};
  std::int16_t GameLimit{};
  std::int16_t Active{};
  std::int16_t Type{};  // position in kMonsterTypeNames
  std::uint8_t Reserved172{};
  std::uint8_t Undead{};  // 1 undead; anything above 1 reads as 0
  std::int16_t Alignment{};  // position in kAlignmentNames
  std::int16_t Reserved176{};
  std::int16_t RegenTime{};
  std::int16_t DateKilled{};
  std::int16_t TimeKilled{};
  std::int32_t MoveMsg{};
  std::int32_t DeathMsg{};
  std::array<std::int32_t, 10> DropItem{};
  std::array<std::int16_t, 10> DropUses{};
  std::array<std::uint8_t, 10> DropPercent{};
  std::int16_t Reserved262{};
  std::int32_t Runic{};
  std::int32_t Platinum{};
  std::int32_t Gold{};
  std::int32_t Silver{};
  std::int32_t Copper{};
  std::int32_t GreetTxt{};
  std::int16_t CharmLevel{};
  std::int16_t Reserved290{};
  std::int32_t DescTxt{};
  std::array<std::uint8_t, 5> AttackType{};  // position in kAttackTypeNames
  std::uint8_t Reserved301{};
  std::array<std::int16_t, 5> AttackAccuSpell{};
  std::array<std::uint8_t, 5> AttackPercent{};
  std::uint8_t Reserved317{};
  std::array<std::int16_t, 5> AttackMinHitCast{};
  std::array<std::int16_t, 5> AttackMaxHitCastLevel{};
  std::int16_t Reserved338{};
  std::array<std::int32_t, 5> AttackHitMsg{};
  std::array<std::int32_t, 5> AttackDodgeMsg{};
  std::array<std::int32_t, 5> AttackMissMsg{};
  std::array<std::int16_t, 5> AttackEnergy{};
  std::int16_t Reserved410{};
  std::int32_t TalkTxt{};
  std::int16_t Reserved416{};
  std::int16_t Reserved418{};
  std::array<std::int16_t, 5> AttackHitSpell{};
  std::int16_t DeathSpell{};
  std::array<std::int16_t, 7> Reserved432{};
  std::int16_t CreateSpell{};
  std::array<std::int16_t, 5> SpellNumber{};
  std::array<std::uint8_t, 5> SpellCastPercent{};
  std::array<std::uint8_t, 5> SpellCastLevel{};
  FixedText<70> Desc1{};
  std::uint8_t Reserved538{};  // a 1-byte integer, not a byte, in the map
  FixedText<70> Desc2{};
  std::uint8_t Reserved609{};  // a 1-byte integer
  FixedText<70> Desc3{};
  std::uint8_t Reserved680{};  // a 1-byte integer
  FixedText<70> Desc4{};
  std::uint8_t Reserved751{};  // a 1-byte integer
  std::uint8_t Gender{};  // position in kGenderNames
  std::uint8_t Reserved753{};
  std::int16_t Reserved754{};
};

// 183 entries over 756 bytes.
FieldMap MonsterFieldMap();

// Monster groups (MonsterRecord::Group), which are also the codes of the
// monster type that a room regenerates: code 6 + n - 1 is "Group n".
inline constexpr std::array<std::string_view, 40> kMonsterGroupNames = {
    "Lair",     "Wanderer", "NPC",      "Living",   "Random",   "Guard",    "Group 1",  "Group 2",
    "Group 3",  "Group 4",  "Group 5",  "Group 6",  "Group 7",  "Group 8",  "Group 9",  "Group 10",
    "Group 11", "Group 12", "Group 13", "Group 14", "Group 15", "Group 16", "Group 17", "Group 18",
    "Group 19", "Group 20", "Group 21", "Group 22", "Group 23", "Group 24", "Group 25", "Group 26",
    "Group 27", "Group 28", "Group 29", "Group 30", "Arena",    "Angel",    "Quest",    "Other"};

inline constexpr std::array<std::string_view, 4> kMonsterTypeNames = {
    "Solo", "Leader", "Follower", "Stationary"};

inline constexpr std::array<std::string_view, 7> kAlignmentNames = {
    "Good", "Evil", "Chaotic Evil", "Neutral", "Lawful Good", "Neutral Evil", "Lawful Evil"};

// Kind of an attack slot; any value above 3 reads as 0.
inline constexpr std::array<std::string_view, 4> kAttackTypeNames = {"None", "Normal", "Spell",
                                                                      "Rob"};

inline constexpr std::array<std::string_view, 3> kGenderNames = {"It", "He", "She"};

}  // namespace qst::core
