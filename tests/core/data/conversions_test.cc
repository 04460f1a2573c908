/*
 * Tests the conversions between stored values and the text or numbers shown on screen: unsigned
 * readings of signed fields, packed dates and times, binary digits, number boxes, fixed text
 * fields and the CP437 character set. Most tests are tables of input and expected output. Failures
 * reach the operator through a ScriptedPrompter, whose texts are compared, except in number boxes,
 * which throw. The round trips matter most, since a value that is shown and saved unchanged must
 * not alter the record.
 */
#include "core/data/conversions.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/data/cp437.h"
#include "core/data/runtime_error.h"
#include "core/data/scripted_prompter.h"

namespace qst::core {
namespace {

TEST(Conversions, UnsignedReadingsAndClampingWriters) {
  ScriptedPrompter p;
  EXPECT_EQ(StoredToUInt16(-1), 65535);
  EXPECT_EQ(StoredToUInt16(32767), 32767);
  // Values above 32767 are stored as the negative number with the same 16 bits: 32768 - 65536 =
  // -32768. Input is clamped first, so 70000 becomes 65535 and is stored as -1, and -40000 becomes
  // -32768. Small negative numbers pass unchanged.
  const std::pair<std::int32_t, std::int16_t> u16[] = {
      {65535, -1}, {70000, -1}, {32768, -32768}, {-40000, -32768}, {-5, -5}, {0, 0}, {12345, 12345}};
  for (const auto& [in, out] : u16) EXPECT_EQ(UInt16ToStored(in), out) << in;
  EXPECT_DOUBLE_EQ(StoredToUInt32(-1294967296), 3000000000.0);
  // The same wrapping with 32 bits: 3000000000 - 4294967296 = -1294967296. Fractions round to the
  // nearest whole number and halves go to the even one, so 2.5 gives 2 and 3.5 gives 4.
  const std::pair<double, std::int32_t> u32[] = {
      {3000000000.0, -1294967296}, {-3000000000.0, INT32_MIN}, {5000000000.0, -1},
      {2.5, 2},  {3.5, 4}, {-2.5, -2}, {2147483647.0, INT32_MAX}, {2147483648.0, INT32_MIN}};
  for (const auto& [in, out] : u32) EXPECT_EQ(UInt32ToStored(in, p), out) << in;
  EXPECT_TRUE(p.shown().empty());
  // Just above the signed range, the wrapped value rounds below it: the
  // overflow failure, shown once, and 0.
  EXPECT_EQ(UInt32ToStored(2147483647.3, p), 0);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Error 6, Overflow -- One of your values is too large"});
}

TEST(Conversions, DatesAndTimes) {
  ScriptedPrompter p;
  // A date packs years since 1980, month and day as year * 512 + month * 32 + day: 22 * 512 + 7 *
  // 32 + 23 = 11511.
  EXPECT_EQ(GameDateText(11511), "07/23/2002");
  // 33 is month 1, day 1 with year part 0, which is shown as 0000 and not as 1980.
  EXPECT_EQ(GameDateText(33), "01/01/0000");
  EXPECT_EQ(GameDateText(0), "00/00/0000");
  // A time packs as hour * 2048 + minute * 32 + seconds / 2: 16 * 2048 + 49 * 32 = 34336.
  EXPECT_EQ(GameTimeText(34336), "16:49:00");
  EXPECT_EQ(GameTimeText(0), "00:00:00");
  EXPECT_EQ(ParseGameDate("07/23/2002", p), 11511);
  EXPECT_EQ(ParseGameDate("00/00/0000", p), 0);
  // Seconds are kept in steps of two, so the odd second is lost and 16:49:01 gives the same number
  // as 16:49:00.
  EXPECT_EQ(ParseGameTime("16:49:01", p), 34336);
  EXPECT_EQ(ParseGameTime("00:00:00", p), 0);
  // Parts wider than their fields become all ones.
  const std::int32_t wide = ParseGameDate("13/40/2200", p);
  EXPECT_EQ(GameDateText(wide), "13/31/2107");
  // Hour 40 becomes 31 and minute 70 becomes 63. The 59 seconds are halved to 29 and come back as
  // 58.
  EXPECT_EQ(GameTimeText(ParseGameTime("40:70:59", p)), "31:63:58");
  EXPECT_TRUE(p.shown().empty());
}

TEST(Conversions, BadDateAndTimeTextIsRefusedWithItsMessages) {
  struct Case {
    const char* text;
    bool date;
    std::vector<std::string> messages;
  };
  // A text of the wrong length gives the format message alone. One of the right length with a
  // letter among its digits gives that message and then the type mismatch. Either way the result
  // is -1.
  const std::vector<Case> cases = {
      {"7/23/2002", true, {"Incorrect Date format!"}},
      {"07/23/20x2", true,
       {"Incorrect Date format!", "Error 13, Type mismatch -- One of your values was probably not entered"}},
      {"16:49", false, {"Incorrect time format!"}},
  };
  for (const auto& c : cases) {
    ScriptedPrompter p;
    EXPECT_EQ(c.date ? ParseGameDate(c.text, p) : ParseGameTime(c.text, p), -1) << c.text;
    EXPECT_EQ(p.texts(), c.messages) << c.text;
    EXPECT_EQ(p.shown().front().icon, Icon::Exclamation);
  }
}

TEST(Conversions, BinaryDigits) {
  EXPECT_EQ(ToBinaryDigits(0), "0");
  EXPECT_EQ(ToBinaryDigits(10), "1010");
  EXPECT_EQ(ToBinaryDigits(-3), "1");
  // One more than the largest signed 32-bit number is refused with a text in place of digits.
  EXPECT_EQ(ToBinaryDigits(2147483648.0), "Number too big");
  EXPECT_EQ(FromBinaryDigits("1010"), 10);
  // A character that is not a digit counts as 0 but keeps its place: 4 + 0 + 1 = 5.
  EXPECT_EQ(FromBinaryDigits("1x1"), 5);
  // Thirty-two digits are accepted, and the first one lands in the sign bit.
  EXPECT_EQ(FromBinaryDigits("1" + std::string(31, '0')), INT32_MIN);
}

TEST(Conversions, NumberBoxes) {
  // Reading stops at the first character that cannot belong to a plain number, and text without a
  // leading number gives 0. Exponents are not understood, so "1e3" is 1.
  const std::pair<const char*, double> leading[] = {
      {"12abc", 12}, {"", 0}, {"abc", 0}, {"  -7", -7}, {"2.5", 2.5}, {"+3.75x", 3.75}, {"1e3", 1}};
  for (const auto& [text, v] : leading) EXPECT_DOUBLE_EQ(LeadingNumber(text), v) << text;
  EXPECT_EQ(ReadNumberBox("2.5", 0, 10), 2);
  EXPECT_EQ(ReadNumberBox("3.5", 0, 10), 4);
  EXPECT_EQ(ReadNumberBox("", -5, 5), 0);
  EXPECT_EQ(ReadNumberBox("32767", -32768, 32767), 32767);
  try {
    // The limits are inclusive: 32767 was accepted above, while 32768 throws. The line after this
    // one is reached only if nothing was thrown.
    ReadNumberBox("32768", -32768, 32767);
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.failureClass(), failure::kOverflow);
    EXPECT_EQ(RuntimeErrorText(f.failureClass()), "Error 6, Overflow -- One of your values is too large");
  }
  // A number without a text of its own is shown bare.
  EXPECT_EQ(RuntimeErrorText(5), "Error: 5");
  EXPECT_EQ(RuntimeErrorText(380), "Error 380: Invalid property value");
}

TEST(Conversions, FixedTextFields) {
  FixedText<8> f;
  // The filler shows which bytes a write touches. After "abc" come one NUL and then spaces to the
  // end, so no x is left.
  f.fill('x');
  WriteFixedText(f, "abc");
  EXPECT_EQ(std::string(f.data(), 8), std::string("abc\0    ", 8));
  EXPECT_EQ(TextOf(f), "abc");
  // A text that fills the field has no room for a NUL, so reading must stop at the field's end.
  // Longer text is cut to the field.
  WriteFixedText(f, "abcdefgh");
  EXPECT_EQ(std::string(f.data(), 8), "abcdefgh");
  EXPECT_EQ(TextOf(f), "abcdefgh");
  WriteFixedText(f, "abcdefghijk");
  EXPECT_EQ(std::string(f.data(), 8), "abcdefgh");
}

TEST(Cp437, EveryByteRoundTrips) {
  std::string all;
  // Includes byte 0, so the conversions must work by length and not stop at a NUL.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp437ToUtf8(all);
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp437(utf8, &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Cp437ToUtf8("\x82\xb0\xe1"), "\xc3\xa9\xe2\x96\x91\xc3\x9f");  // é, light shade, ß
  // The three UTF-8 bytes of one unknown character become a single question mark, and the flag
  // tells the caller that something was lost.
  EXPECT_EQ(Utf8ToCp437("a\xe2\x82\xac", &lossless), "a?");                 // the euro sign is not in CP437
  EXPECT_FALSE(lossless);
}

// What a screen shows: every byte has its own picture, and the picture gives
// the byte back; the control codes show the PC's symbols.
TEST(Cp437, EveryByteHasAPictureThatGivesItBack) {
  // Starts at 1 because byte 0 is shown as a space, which has to give back the space's own byte.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(b));
    EXPECT_EQ(Cp437ByteOfGlyph(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << b;
  }
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph(1), U'\u263A');   // smiling face
  EXPECT_EQ(Cp437Glyph(27), U'\u2190');  // left arrow
  EXPECT_EQ(Cp437Glyph(127), U'\u2302'); // house
  EXPECT_EQ(Cp437Glyph(0xDB), U'\u2588'); // full block
  // The plain control code is accepted as well as its picture, so both U+001B and the left arrow
  // give 27.
  EXPECT_EQ(Cp437ByteOfGlyph(U'\x1b'), std::optional<std::uint8_t>(27));
  EXPECT_EQ(Cp437ByteOfGlyph(U'\u20AC'), std::nullopt);  // the euro sign
}

}  // namespace
}  // namespace qst::core
