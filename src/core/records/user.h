// The user file (user2.dat): one row per player character. Rows are read and
// written with a 2028-byte buffer of which the map covers the first 1970; the
// bytes behind them stay in the buffer untouched.
//
// Key 0 is `BbsName`, the first 30 bytes of the row: the BBS account name
// followed by NULs up to 30 bytes (a name of 30 characters has no NUL). A
// direct read passes those 30 bytes; names compare exactly, case included.
// Walks run in key order.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/field_map.h"

namespace qst::core {

class Prompter;

// Fields the game treats as unsigned (SpellCasted, SpellValue, SpellRounds,
// Level, MaxHP, CurrentHP, MaxEncumbrance, CurrentEncumbrance, Spellbook,
// MaxMana, CurrentMana as 16 bits; Item, Key, ExperienceBillions,
// ExperienceUnits and the five coins as 32 bits) keep their stored bits in
// signed members.
//
// Experience = ExperienceBillions * 1,000,000,000 + ExperienceUnits.
// Stat[0..5] are the set and Stat[6..11] the current Intellect, Willpower,
// Strength, Health, Agility and Charm.
struct UserRecord {
  FixedText<30> BbsName{};
  FixedText<10> FirstName{};
  std::uint8_t Reserved40{};
  FixedText<18> LastName{};
  std::uint8_t Reserved59{};
  std::int32_t Reserved60{};
  std::array<std::int16_t, 10> SpellCasted{};
  std::array<std::int16_t, 10> SpellValue{};
  std::array<std::int16_t, 10> SpellRounds{};
  FixedText<20> Title{};
  std::int16_t Race{};
  std::int16_t Class{};
  std::int16_t Level{};
  std::array<std::int16_t, 12> Stat{};
  std::int16_t MaxHP{};
  std::int16_t CurrentHP{};
  std::int16_t MaxEncumbrance{};
  std::int16_t CurrentEncumbrance{};
  std::array<std::int16_t, 5> Reserved182{};
  std::int16_t MR{};
  std::int16_t MR2{};  // a second copy of MR
  std::int32_t MapNumber{};
  std::int32_t RoomNumber{};
  std::array<std::int16_t, 4> Reserved204{};
  std::array<std::uint8_t, 2> Reserved212{};  // 1-byte integers, not bytes, in the map
  std::int16_t Reserved214{};
  std::array<std::int32_t, 100> Item{};
  std::array<std::int16_t, 100> ItemUses{};  // -1 = not applicable
  std::int32_t Reserved816{};
  std::array<std::int32_t, 50> Key{};
  std::array<std::int16_t, 50> KeyUses{};  // an emptied key slot holds -2
  std::array<std::int32_t, 4> Reserved1120{};
  std::int32_t ExperienceBillions{};
  std::int32_t ExperienceUnits{};
  std::int16_t Reserved1144{};
  std::array<std::int16_t, 100> Spellbook{};
  std::int16_t EvilPoints{};
  std::array<std::int32_t, 3> Reserved1348{};
  std::array<std::int32_t, 20> LastMap{};   // the trail: k rooms back
  std::array<std::int32_t, 20> LastRoom{};
  std::int16_t Reserved1520{};
  std::int16_t BroadcastChannel{};
  std::int32_t Reserved1524{};
  std::int16_t Perception{};
  std::int16_t Stealth{};
  std::int16_t MartialArts{};
  std::int16_t Thievery{};
  std::int16_t MaxMana{};
  std::int16_t CurrentMana{};
  std::int16_t Spellcasting{};
  std::int16_t Traps{};
  std::int16_t Reserved1544{};
  std::int16_t Picklocks{};
  std::int16_t Tracking{};
  std::int16_t Reserved1550{};
  std::int32_t Runic{};
  std::int32_t Platinum{};
  std::int32_t Gold{};
  std::int32_t Silver{};
  std::int32_t Copper{};
  std::int32_t WeaponHand{};
  std::int32_t Reserved1576{};
  std::array<std::int32_t, 20> WornItem{};
  std::array<std::int16_t, 21> Reserved1660{};
  std::int16_t LivesLeft{};
  std::array<std::int16_t, 16> Reserved1704{};
  FixedText<19> GangName{};
  std::array<std::uint8_t, 7> Reserved1755{};  // 1-byte integers
  std::int16_t CpLeft{};
  FixedText<8> SuicidePassword{};
  std::array<std::int16_t, 39> Reserved1772{};
  std::array<std::int16_t, 30> Ability{};
  std::array<std::int16_t, 30> AbilityValue{};
};

// 713 entries over 1970 bytes.
FieldMap UserFieldMap();

// Copies the fields the game does not interpret (every Reserved one) from
// `from` into `into`, which keeps all its other fields.
void CopyNotInterpreted(const UserRecord& from, UserRecord& into);

// The experience: ExperienceBillions * 1,000,000,000 + ExperienceUnits, both
// read unsigned.
std::int64_t ExperienceOf(const UserRecord& user);
// Stores an experience: above 1,000,000,000 split into whole billions and
// the rest; up to it, all of it in ExperienceUnits and 0 billions. Both go
// through the clamping 32-bit writer.
void SetExperience(UserRecord& user, std::int64_t experience, Prompter& prompter);

}  // namespace qst::core
