/*
 * Checks the strings that the name and text block lookups return for rows that exist, rows that
 * don't, and number 0. The fixture opens a new demo world for each test, and the lookups and the
 * assertions share its file set and prompter. A missing row is reported in the returned text,
 * while another failure goes to the prompter, so tests look at both.
 */
#include "core/data/lookups.h"

#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "support/demo_world.h"

namespace qst::core {
namespace {

class LookupsTest : public ::testing::Test {
 protected:
  test::OpenDemoWorld world;
  // Both references bind into `world`, so it must be declared ahead of them.
  GameFileSet& files = *world.files;
  Prompter& p = world.prompter;
};

TEST_F(LookupsTest, NamesNotFoundAndNone) {
  EXPECT_EQ(TextOf(FixedText<29>{}), "");
  const std::string item4 = GetItemName(files, p, 4);
  // This name is exactly 29 characters long and fills the field with no NUL.
  EXPECT_EQ(item4, "Enchanted Longsword of Valour");
  const std::string item3 = GetItemName(files, p, 3);
  EXPECT_EQ(item3.size(), 29u);
  // The text behind the first NUL is returned too. The expected string needs its length of 13,
  // since a plain literal would end at "Rusty".
  EXPECT_EQ(item3.substr(0, 13), std::string("Rusty\0Dagger\0", 13));
  struct Case {
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {GetMonsterName(files, p, 999), "Monster NOT IN DATABASE!"},
      {GetItemName(files, p, 999), "ITEM NOT IN DATABASE!"},
      {GetShopName(files, p, 999), "SHOP NOT IN DATABASE!"},
      {GetSpellName(files, p, 999), "SPELL NOT IN DATABASE!"},
      {GetShortSpellName(files, p, 999), "SPELL NOT IN DATABASE!"},
      {GetMessageName(files, p, 999, 1), "MSG NOT IN DATABASE!"},
      {GetTextblock(files, p, 999), "TEXTBLOCK (or LinkTo) NOT IN DATABASE!"},
      {GetRoomName(files, 9, 9), "ROOM DOESN'T EXIST"},
      {GetMessageName(files, p, 12, 4), ""},
      {std::string(TextOf(GetMonsterName(files, p, 2).data(), 29)), "Grand Old Wyrm of the Eastern"},
      {std::string(TextOf(GetShortSpellName(files, p, 5).data(), 5)), "sp5"},
      {std::string(TextOf(GetRoomName(files, 2, 1).data(), 53)), "Town Square of Map 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_TRUE(world.prompter.shown().empty());
}

TEST_F(LookupsTest, NoneReadsNothing) {
  auto& item = files.file(GameFileId::Item);
  ASSERT_EQ(item.GetEqual(7), 0);
  EXPECT_EQ(GetItemName(files, p, 0), "none");
  // Had the lookup of 0 read the file, the next row would no longer be item 8.
  ASSERT_EQ(item.Call(btrieve::op::kGetNext), 0);
  item.ToRecord();
  EXPECT_EQ(files.Item.Number, 8);  // the position stayed on item 7
}

TEST_F(LookupsTest, TextblocksFollowTheirChainToTheEnd) {
  // Block 7 stands for block 8.
  const std::string seven = GetTextblock(files, p, 7);
  const std::string eight = GetTextblock(files, p, 8);
  EXPECT_EQ(seven, eight);
  EXPECT_EQ(files.Textblock.Number, 8);
  EXPECT_NE(eight.find("\x1b[1;33m"), std::string::npos);
  EXPECT_LE(eight.size(), 60u);
  EXPECT_EQ(GetTextblock(files, p, 0), "none");

  // A chain that loops back ends instead of reading forever.
  auto& text = files.file(GameFileId::Textblock);
  TextblockKey key;
  key.Number = 8;
  std::uint8_t bytes[TextblockKey::kSize];
  key.Write(bytes);
  // The update writes to the current row, so block 8 has to be read first.
  ASSERT_EQ(text.CallWithKey(btrieve::op::kGetEqual, bytes, sizeof bytes), 0);
  text.ToRecord();
  // Block 7 leads to 8, which now leads back to 7.
  files.Textblock.LinkTo = 7;
  text.FromRecord();
  ASSERT_EQ(text.Call(btrieve::op::kUpdate), 0);
  EXPECT_EQ(GetTextblock(files, p, 7), eight);

  try {
    GetTextblock(files, p, 40000);
    ADD_FAILURE() << "a block number above 32767 must overflow";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.failureClass(), failure::kOverflow);
  }
}

TEST_F(LookupsTest, OtherFailuresAreShownWithTheirPrefix) {
  auto& monster = files.file(GameFileId::Monster);
  // Closing the file directly makes the lookup fail with status 3 instead of not found.
  ASSERT_EQ(monster.Call(btrieve::op::kClose), 0);
  EXPECT_EQ(GetMonsterName(files, p, 1), "");
  EXPECT_EQ(world.prompter.texts(),
            std::vector<std::string>{"Function GetMonsterName, BGETEQUAL, Error: " + StatusText(3)});
  monster.open = false;
}

}  // namespace
}  // namespace qst::core
