// The action file (acts2.dat): one row per social action word. Rows are read
// and written with a 1010-byte buffer of which the map covers the first 904;
// Reserved904, 106 bytes, stays in the buffer untouched.
//
// Key 0 is the action word, 30 bytes over row bytes 0 to 29 (Name and
// Reserved29). Direct reads pass an ActionKey.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

// The eleven messages may hold "%s", which the game fills with the actor's
// and the target's names.
struct ActionRecord {
  FixedText<29> Name{};
  std::uint8_t Reserved29{};
  FixedText<74> SingleToUser{};
  std::array<std::int16_t, 3> Reserved104{};
  FixedText<74> SingleToRoom{};
  std::array<std::int16_t, 3> Reserved184{};
  FixedText<74> UserToUser{};
  std::array<std::int16_t, 3> Reserved264{};
  FixedText<74> UserToOtherUser{};
  std::array<std::int16_t, 3> Reserved344{};
  FixedText<74> UserToRoom{};
  std::array<std::int16_t, 3> Reserved424{};
  FixedText<74> MonsterToUser{};
  std::array<std::int16_t, 3> Reserved504{};
  FixedText<74> MonsterToRoom{};
  std::array<std::int16_t, 3> Reserved584{};
  FixedText<74> InventoryToUser{};
  std::array<std::int16_t, 3> Reserved664{};
  FixedText<74> InventoryToRoom{};
  std::array<std::int16_t, 3> Reserved744{};
  FixedText<74> FloorItemToUser{};
  std::array<std::int16_t, 3> Reserved824{};
  FixedText<74> FloorItemToRoom{};
};

// 43 entries over 904 bytes.
FieldMap ActionFieldMap();

// The key buffer of direct action reads: 30 bytes holding the word, one NUL
// and blanks. The word is at most 29 characters, the width of Name, so the
// key always holds its NUL (at byte 29 for a word that fills Name).
struct ActionKey {
  static constexpr std::size_t kSize = 30;

  FixedText<kSize> Bytes{};

  static ActionKey ForWord(std::string_view word);
  // The characters before the first NUL.
  std::string Word() const;
  void Write(std::uint8_t* out) const;
  static ActionKey Read(const std::uint8_t* in);
  bool operator==(const ActionKey&) const = default;
};

}  // namespace qst::core
