// Three small files: messages (msg2.dat), textblocks (text2.dat) and
// bankbooks (bank2.dat).
//
// Messages: 256-byte rows, the map covers the first 242 (Reserved242, 14
// bytes, stays in the buffer untouched). Key 0 is `Number`, a 4-byte
// little-endian integer at row offset 0, passed as a 4-byte key buffer.
//
// Textblocks: 2024-byte rows, all mapped. Key 0 is read through a
// TextblockKey laid over the first 20 bytes of the row: PartNumber (2 bytes),
// 14 filler bytes, the block number as 2 bytes and two zero bytes.
//
// Bankbooks: 76-byte rows, the map covers the first 40 (Reserved40, 36
// bytes, stays in the buffer untouched). The file is only walked in the order
// of key 0 and written at the current row; it is never read by key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

struct MessageRecord {
  std::int32_t Number{};
  FixedText<74> Line1{};
  std::array<std::int16_t, 4> Reserved78{};
  FixedText<74> Line2{};
  std::array<std::int16_t, 4> Reserved160{};
  FixedText<74> Line3{};
};

inline constexpr std::size_t kTextblockDataWidth = 2000;

// Data holds the text in its stored form (see EncodeTextblockText).
struct TextblockRecord {
  std::int16_t PartNumber{};  // the first part of a block is 0
  std::array<std::uint8_t, 14> Reserved2{};  // the key filler in rows we create
  std::int32_t Number{};
  std::int32_t LinkTo{};  // another block whose text stands for this one; 0 = none
  FixedText<kTextblockDataWidth> Data{};
};

// Amount (uint32) keeps its stored bits in a signed member.
struct BankRecord {
  FixedText<30> BBSName{};  // the owner's BBS name, padded with NULs
  std::int16_t Reserved30{};
  std::int32_t ShopNumber{};  // the bank (a shop) that keeps the book
  std::int32_t Amount{};
};

// 12 entries over 242 bytes.
FieldMap MessageFieldMap();
// 18 entries over 2024 bytes.
FieldMap TextblockFieldMap();
// 4 entries over 40 bytes.
FieldMap BankFieldMap();

// The 14 bytes between part and block number in every textblock key, and in
// every textblock row we create: "c", " ", "c", "l", 0, 0, "s", 13, six 0s.
inline constexpr std::array<std::uint8_t, 14> kTextblockKeyFiller = {'c', ' ', 'c', 'l', 0, 0, 's',
                                                                     13,  0,   0,   0,   0, 0, 0};

// The key buffer of direct textblock reads. The block number travels in 16
// bits, so only blocks up to 32767 can be read by key.
struct TextblockKey {
  static constexpr std::size_t kSize = 20;

  std::int16_t PartNumber = 0;
  std::array<std::uint8_t, 14> Filler = kTextblockKeyFiller;
  std::int16_t Number = 0;

  // Writes the 20 key bytes: part, filler, number, then two zero bytes.
  void Write(std::uint8_t* out) const;
  // Reads part, filler and number; the last two bytes carry nothing.
  static TextblockKey Read(const std::uint8_t* in);
  bool operator==(const TextblockKey&) const = default;
};

// Textblock text as the game stores it: each character as its code plus 32,
// then one NUL, then NULs to the field's width.
//
// Decoding skips stored bytes below 32, turns every other byte b into the
// character b - 32 and ends before the first character of code 0 (a stored
// space); without one, every produced character belongs to the text.
std::string DecodeTextblockText(std::string_view stored);
// The same, appended to `out`.
void AppendTextblockText(std::string& out, std::string_view stored);
// Encoding drops characters above 223, stores the rest as code + 32, appends
// one NUL and NULs up to `width`, and keeps only the first `width` bytes (a
// text that fills the width has no NUL). The result is exactly `width` long.
std::string EncodeTextblockText(std::string_view text, std::size_t width = kTextblockDataWidth);

}  // namespace qst::core
