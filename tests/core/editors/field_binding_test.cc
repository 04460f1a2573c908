/*
 * Checks the path between a stored field and what an editor shows of it, in both directions. The
 * tests wrap a local variable or a fixed-width text in a binding, store through it, and then look
 * at the raw field, the shown form or both. A binding refers to the variable it was made from, so
 * later changes show through it. Much of the checking concerns what stays untouched: values kept
 * after unparsed or out-of-range input, and bytes behind a text's NUL.
 */
#include "core/editors/field_binding.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/scripted_prompter.h"

namespace qst::core {
namespace {

TEST(FieldBinding, DatesAndTimesShowAsGameTextAndAKeptValueWhenTheTextDoesNotParse) {
  ScriptedPrompter prompter;
  std::int16_t date = 11511;
  // A packed time is hours * 2048 + minutes * 32 + seconds / 2: 16 * 2048 + 49 * 32 = 34336, which
  // is -31200 in the signed field. The date is (year - 1980) * 512 + month * 32 + day: 22 * 512 +
  // 7 * 32 + 23 = 11511.
  std::int16_t time = static_cast<std::int16_t>(34336 - 65536);  // stored above 32767
  EXPECT_EQ(ShownText(Date(date)), "07/23/2002");
  EXPECT_EQ(ShownText(Time(time)), "16:49:00");
  struct Case {
    const char* text;
    bool isDate;
    std::int32_t stored;  // unsigned
    bool parsed;
  };
  // An impossible clock time such as 31:63:59 still parses, since 31 and 63 fit their bits; its 59
  // seconds become 29 because the field counts in steps of two.
  const Case cases[] = {
      {"12/31/2005", true, 25 * 512 + 12 * 32 + 31, true},
      {"7/23/2002", true, 11511, false},  // 9 characters: kept
      {"00/00/0000", true, 0, true},
      {"31:63:59", false, 31 * 2048 + 63 * 32 + 29, true},
      {"16:49", false, 34336, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    date = 11511;
    time = static_cast<std::int16_t>(34336 - 65536);
    const FieldBinding b = c.isDate ? Date(date) : Time(time);
    EXPECT_EQ(StoreDateOrTime(b, c.text, prompter), c.parsed);
    EXPECT_EQ(ShownValue(b), c.stored);
  }
  // A date or time shown is parsed back to the same bits.
  for (std::int32_t v : {1, 33, 11511, 40000, 65535}) {
    // Bit patterns above 32767 are held as negatives, 40000 as -25536. 65535 has 15 in its month
    // bits, so the way back must not depend on a real calendar date.
    date = static_cast<std::int16_t>(v > 32767 ? v - 65536 : v);
    const std::int16_t before = date;
    ASSERT_TRUE(StoreDateOrTime(Date(date), ShownText(Date(date)), prompter));
    EXPECT_EQ(date, before) << v;
  }
}

TEST(FieldBinding, ReadingsRangesAndComputedTexts) {
  ScriptedPrompter prompter;
  std::uint8_t style = 115;
  // Stored 32 and 114 read as 0, 33 and 115 as 1; a value outside the list, such as 7 below, shows
  // as itself.
  const FieldBinding msgStyle = ReadingAs(Signed(style), {{32, 0}, {114, 0}, {33, 1}, {115, 1}});
  EXPECT_EQ(ShownValue(msgStyle), 1);
  style = 7;
  EXPECT_EQ(ShownValue(msgStyle), 7);
  // The reading works one way: storing 1 writes plain 1, not 33 or 115.
  StoreValue(msgStyle, 1, 0, prompter);
  EXPECT_EQ(style, 1);

  std::int16_t classLimit = 0;
  const FieldBinding limited = Within(Signed(classLimit), 0, 255);
  StoreValue(limited, 255, 0, prompter);
  EXPECT_EQ(classLimit, 255);
  EXPECT_THROW(StoreValue(limited, 256, 0, prompter), RuntimeFailure);
  EXPECT_THROW(StoreValue(limited, -1, 0, prompter), RuntimeFailure);
  EXPECT_EQ(classLimit, 255);

  std::int16_t level = 10;
  // The lambda reads level through a reference when the text is asked for: 10 + 10 / 3 gives
  // 13.33, and level 20 gives 16.67, both shown to 15 significant digits.
  const FieldBinding computed = Computed([&level] { return DecimalText(10 + 1.0 / 3 * level); });
  EXPECT_FALSE(computed.written);
  EXPECT_EQ(ShownText(computed), "13.3333333333333");
  level = 20;
  EXPECT_EQ(ShownText(computed), "16.6666666666667");
  EXPECT_EQ(DecimalText(25), "25");
  EXPECT_EQ(DecimalText(-0.0), "0");
  EXPECT_EQ(DecimalText(-2.5), "-2.5");
}

// The stored value whose shown number has the most characters, for each
// kind of field and reading: what a control makes room for once.
TEST(FieldBinding, TheWidestShownNumberOfAField) {
  std::uint8_t byte = 0;
  std::int16_t small = 0;
  std::int32_t large = 0;
  struct Case {
    const char* name;
    FieldBinding binding;
    std::size_t characters;  // of the widest number shown
  };
  // A minus sign counts as a character, and the shift is applied first: 255 + 1000 is 1255, while
  // -32768 + 1 is -32767 and still takes six.
  const Case cases[] = {
      {"a byte", Signed(byte), 3},                            // 255
      {"a signed 16-bit number", Signed(small), 6},           // -32768
      {"an unsigned 16-bit reading", Unsigned16(small), 5},   // 65535
      {"a signed 32-bit number", Signed(large), 11},          // -2147483648
      {"an unsigned 32-bit reading", Unsigned32(large), 10},  // 4294967295
      {"a byte shown 1000 higher", Signed(byte, 1000), 4},    // 1255
      {"a signed number shown 1 higher", Signed(small, 1), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t stored = WidestStoredValue(c.binding);
    EXPECT_GE(stored, c.binding.field.low());
    EXPECT_LE(stored, c.binding.field.high());
    const std::string widest = std::to_string(ShownValueOf(c.binding, stored));
    EXPECT_EQ(widest.size(), c.characters) << widest;
    // No stored value shows more characters.
    for (const std::int64_t other : {c.binding.field.low(), c.binding.field.high(), std::int64_t{-1}, std::int64_t{0},
                                     std::int64_t{-32768}, std::int64_t{99}}) {
      if (other < c.binding.field.low() || other > c.binding.field.high()) continue;
      EXPECT_LE(std::to_string(ShownValueOf(c.binding, other)).size(), widest.size()) << other;
    }
    // The number a record holding that value shows.
    c.binding.field.set(stored);
    EXPECT_EQ(std::to_string(ShownValue(c.binding)), widest);
  }
}

TEST(FieldBinding, TextsAreWrittenOnlyWhenTheirShownPartChanges) {
  FixedText<10> field{};
  const char stored[] = "Sword  \0xy";
  std::copy(stored, stored + 10, field.begin());
  const FieldBinding trimmed = TrimmedRight(Text(field));
  // The same words with or without the stored trailing spaces: untouched.
  for (const char* same : {"Sword  ", "Sword", "Sword     "}) {
    StoreText(trimmed, same);
    EXPECT_EQ(std::string(field.data(), 10), std::string(stored, 10)) << same;
  }
  StoreText(trimmed, "Axe  ");
  EXPECT_EQ(std::string(field.data(), 10), std::string("Axe\0      ", 10));
  // As typed, trailing spaces are part of the name.
  const FieldBinding asTyped = Text(field);
  // Untrimmed, the typed text differs from the stored Axe, so the field is rewritten: five
  // characters, a NUL, then spaces to ten.
  StoreText(asTyped, "Axe  ");
  EXPECT_EQ(std::string(field.data(), 10), std::string("Axe  \0    ", 10));
  // A lookup shows its text up to the first NUL, from CP437.
  const FieldBinding lookup = Lookup(field, [](std::int64_t) { return std::string("Caf\x82\0rest", 9); });
  EXPECT_EQ(ShownText(lookup), "Caf\xC3\xA9");
}

// Texts written without spaces around them or without any space, and 32-bit
// numbers shown signed but written by the clamping writer.
TEST(FieldBinding, TrimmedAndSpacelessTextsAndClampedSignedNumbers) {
  struct Case {
    const char* stored;  // 10 bytes
    bool spaceless;
    const char* typed;
    const char* written;  // 10 bytes
  };
  // The typed text is compared before anything is written, which is why xyz and the space in Bob
  // Smith survive. A differing text is stored in its trimmed or spaceless form, followed by a NUL
  // and spaces.
  const Case cases[] = {
      {" Lord \0xyz", false, "Lord", " Lord \0xyz"},       // the same words: untouched
      {" Lord \0xyz", false, "  Lady ", "Lady\0     "},
      {"Bob Smith\0", true, "Bob Smith", "Bob Smith\0"},  // untouched, its space kept
      {"Bob Smith\0", true, "Bob  Smyth", "BobSmyth\0 "},
  };
  for (const Case& c : cases) {
    FixedText<10> field{};
    std::copy(c.stored, c.stored + 10, field.begin());
    const FieldBinding b = c.spaceless ? WithoutSpaces(Text(field)) : TrimmedAround(Text(field));
    StoreText(b, c.typed);
    EXPECT_EQ(std::string(field.data(), 10), std::string(c.written, 10)) << c.typed;
  }

  ScriptedPrompter prompter;
  std::int32_t room = -5;
  const FieldBinding clamped = As(room, Conversion::SignedClamped32);
  EXPECT_EQ(ShownText(clamped), "-5");
  // Input is clamped to -2147483648 through 4294967295 and its low 32 bits are kept: 3000000000 -
  // 4294967296 = -1294967296, and 5000000000 becomes 4294967295, which reads as -1.
  for (auto [entered, stored] : {std::pair<std::int64_t, std::int32_t>{-5, -5},
                                 {3000000000, -1294967296},
                                 {5000000000, -1},
                                 {-3000000000, std::numeric_limits<std::int32_t>::min()}}) {
    StoreValue(clamped, entered, 0, prompter);
    EXPECT_EQ(room, stored) << entered;
  }
  EXPECT_TRUE(prompter.shown().empty());
}

}  // namespace
}  // namespace qst::core
