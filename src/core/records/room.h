// The room file (mp002.dat): one row per room of the world. Rows are read
// and written with a 1512-byte buffer of which the map covers the first 1508;
// the last 4 bytes (Reserved1508) stay in the buffer untouched.
//
// Key 0 is the pair map number, room number: two 4-byte little-endian signed
// integers, the first 8 bytes of the row. Direct reads pass a RoomKey.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/data/field_map.h"
#include "core/records/monster.h"

namespace qst::core {

// Exit slot k of every exit array is one direction.
enum class ExitDirection : std::uint8_t { N, S, E, W, NE, NW, SE, SW, U, D };
inline constexpr std::size_t kExitCount = 10;

// N-S, E-W, NE-SW, NW-SE and U-D face each other.
constexpr ExitDirection OppositeDirection(ExitDirection d) {
  switch (d) {
    case ExitDirection::N: return ExitDirection::S;
    case ExitDirection::S: return ExitDirection::N;
    case ExitDirection::E: return ExitDirection::W;
    case ExitDirection::W: return ExitDirection::E;
    case ExitDirection::NE: return ExitDirection::SW;
    case ExitDirection::NW: return ExitDirection::SE;
    case ExitDirection::SE: return ExitDirection::NW;
    case ExitDirection::SW: return ExitDirection::NE;
    case ExitDirection::U: return ExitDirection::D;
    case ExitDirection::D: return ExitDirection::U;
  }
  return d;
}

// An exit leads to room Exit[k] of the same map, unless ExitType[k] is
// kExitTypeMapChange: then to room Exit[k] of map Para1[k].
struct RoomRecord {
  std::int32_t MapNumber{};
  std::int32_t RoomNumber{};
  FixedText<253> Reserved8{};
  FixedText<53> Name{};
  std::array<FixedText<71>, 7> Desc{};
  FixedText<13> AnsiMap{};
  std::array<std::int32_t, kExitCount> Exit{};
  std::array<std::int16_t, kExitCount> ExitType{};  // positions in kExitTypeNames
  std::array<std::int32_t, kExitCount> Para1{};
  std::array<std::int16_t, kExitCount> Para2{};
  std::array<std::int32_t, kExitCount> Para3{};
  std::array<std::int32_t, kExitCount> Para4{};
  std::array<std::int16_t, 15> CurrentRoomMon{};  // rows of the active-monster file
  std::int16_t RoomType{};  // position in kRoomTypeNames
  std::int16_t ShopNumber{};
  std::array<std::int32_t, 8> Reserved1058{};
  std::int16_t MinIndex{};
  std::int16_t MaxIndex{};
  std::array<std::int16_t, 3> Reserved1094{};
  std::int16_t Light{};
  std::int16_t Reserved1102{};
  std::array<std::int32_t, 17> RoomItem{};
  std::array<std::int16_t, 18> Reserved1172{};
  std::array<std::int32_t, 15> HiddenItem{};
  std::array<std::int16_t, 16> Reserved1268{};
  std::int32_t Runic{};
  std::int32_t Platinum{};
  std::int32_t Gold{};
  std::int32_t Silver{};
  std::int32_t Copper{};
  std::array<std::int16_t, 10> Reserved1320{};
  std::int32_t MaxRegen{};
  std::int16_t MonsterType{};  // position in kRoomMonsterTypeNames
  std::int16_t Reserved1346{};
  std::int32_t Attributes{};  // 1 patrollable, 2 patrollable and protected
  std::int32_t Reserved1352{};
  std::int32_t DeathRoom{};
  std::int32_t ExitRoom{};
  std::array<std::int16_t, 17> RoomItemQty{};    // quantity minus one
  std::array<std::int16_t, 15> HiddenItemQty{};  // quantity minus one
  std::int32_t CommandText{};
  std::array<std::int16_t, 2> Reserved1432{};
  std::int16_t Delay{};
  std::int16_t MaxArea{};
  std::int32_t Reserved1440{};
  std::int32_t ControlRoom{};
  std::int32_t PermNPC{};
  std::array<std::int32_t, 10> PlacedItem{};
  std::array<std::int16_t, 6> Reserved1492{};
  std::int32_t Spell{};
};

// 249 entries over 1508 bytes.
FieldMap RoomFieldMap();

// The key buffer of direct reads: MapNumber, then RoomNumber, each 4 bytes
// little-endian signed.
struct RoomKey {
  static constexpr std::size_t kSize = 8;

  std::int32_t MapNumber = 0;
  std::int32_t RoomNumber = 0;

  static RoomKey Of(const RoomRecord& room) { return {room.MapNumber, room.RoomNumber}; }
  void Write(std::uint8_t* out) const;
  static RoomKey Read(const std::uint8_t* in);
  bool operator==(const RoomKey&) const = default;
};

inline constexpr std::array<std::string_view, 25> kExitTypeNames = {
    "Normal", "Spell", "Key", "Item", "Toll",                               // 0-4
    "Action", "Hidden", "Door", "Map Change", "Trap",                       // 5-9
    "Text", "Gate", "Remote Action", "Class", "Race",                       // 10-14
    "Level", "Timed", "Ticket", "User Count", "Block Guard",                 // 15-19
    "Alignment", "Delay", "Cast", "Ability", "Spell Trap"};                 // 20-24
inline constexpr std::int16_t kExitTypeMapChange = 8;

inline constexpr std::array<std::string_view, 8> kRoomTypeNames = {
    "Normal", "Shop", "Arena", "Lair", "Hotel", "Colliseum", "Jail", "Library"};

// The monster type a room regenerates is a monster group code.
inline constexpr const std::array<std::string_view, 40>& kRoomMonsterTypeNames = kMonsterGroupNames;

}  // namespace qst::core
