#include "core/editors/textblock_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/records/message_textblock_bank.h"

namespace qst::core {
namespace {

TEST(TextblockBoxText, ShowsEveryStorableByteAndGivesItBack) {
  // Every byte a stored text can hold, with line ends of every kind.
  std::string all;
  for (int b = 1; b <= 223; ++b) all += static_cast<char>(b);
  all += "\r\n\n\r\r\r\n\n\n\r";
  EXPECT_EQ(TextblockBoxBytes(TextblockBoxText(all)), all);

  struct Case {
    std::string bytes;
    std::string box;
  };
  const Case cases[] = {
      {"\x1b[1;31mRed\x1b[0m", "\xE2\x86\x90[1;31mRed\xE2\x86\x90[0m"},  // ESC shows as a left arrow
      {"one\r\ntwo", "one\ntwo"},                                          // CR LF is a line break
      {"a\nb\rc", "a\xE2\x97\x99" "b\xE2\x99\xAA" "c"},                    // lone LF and CR as pictures
      {"\xB0\xDB\x82", "\xE2\x96\x91\xE2\x96\x88\xC3\xA9"},                // shade, block, e acute
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextblockBoxText(c.bytes), c.box);
    EXPECT_EQ(TextblockBoxBytes(c.box), c.bytes);
  }
}

TEST(TextblockBoxText, TypedTextKeepsOnlyWhatCanBeStored) {
  // Enter and the paragraph separators of a text document are CR LF; raw
  // control characters are taken as they are; the euro sign has no byte.
  EXPECT_EQ(TextblockBoxBytes("a\xE2\x80\xA9" "b\xE2\x80\xA8" "c\x1b\t\xE2\x82\xAC"), "a\r\nb\r\nc\x1b\t");
  // Alpha has a byte (224) the stored field cannot hold: encoding drops it.
  const std::string typed = TextblockBoxBytes("Gold\xCE\xB1!");
  EXPECT_EQ(typed, "Gold\xE0!");
  EXPECT_EQ(DecodeTextblockText(EncodeTextblockText(typed)), "Gold!");
}

}  // namespace
}  // namespace qst::core
