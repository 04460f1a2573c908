/*
 * Checks that the small demo world is usable as test data: its references resolve, its keys find
 * rows, its walks run in order, and its extreme values are present. A read only fetches a row's
 * bytes; ToRecord must follow it to fill the shared record that the assertions look at. Each file
 * has one such record, so values needed later are copied out during the walk. For the full size
 * only the counts are checked.
 */
#include "core/demo/demo_world.h"

#include <gtest/gtest.h>

#include <set>

#include "core/data/conversions.h"
#include "core/data/lookups.h"
#include "support/demo_world.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;

// Walks a file on key 0, calling `each` with the converted record.
template <typename F>
int Walk(GameFile& file, F each) {
  int rows = 0;
  // The first nonzero status ends the walk. An empty file gives 0 rows and no call. `each` must
  // not move this file's position, because GetNext continues from it.
  for (bt::Status s = file.Call(bt::op::kGetFirst); s == 0; s = file.Call(bt::op::kGetNext)) {
    file.ToRecord();
    each();
    ++rows;
  }
  return rows;
}

class DemoWorldTest : public ::testing::Test {
 protected:
  test::OpenDemoWorld world;
  GameFileSet& files = *world.files;
};

TEST_F(DemoWorldTest, EveryReferenceLeadsToSomethingThatExists) {
  const auto counts = CountsFor(DemoSize::Small);
  // Rooms are gathered in a walk of their own, because an exit may lead to a room that comes later
  // in key order.
  std::set<std::pair<int, int>> rooms;
  Walk(files.file(GameFileId::Room), [&] { rooms.insert({files.Room.MapNumber, files.Room.RoomNumber}); });
  // The set drops duplicates, so equal sizes also show that no map and room pair occurs twice.
  EXPECT_EQ(rooms.size(), static_cast<std::size_t>(counts.maps * counts.roomsPerMap));
  int mapChanges = 0;
  Walk(files.file(GameFileId::Room), [&] {
    const RoomRecord& r = files.Room;
    for (std::size_t k = 0; k < kExitCount; ++k) {
      if (r.Exit[k] == 0) continue;
      // A map change exit holds its target map in Para1; another exit stays on the room's own map.
      // From map 1, exit value 5 means room 1/5, but with a map change and Para1 of 2 it means
      // room 2/5.
      const int map = r.ExitType[k] == kExitTypeMapChange ? r.Para1[k] : r.MapNumber;
      mapChanges += r.ExitType[k] == kExitTypeMapChange;
      EXPECT_TRUE(rooms.count({map, r.Exit[k]})) << r.MapNumber << "/" << r.RoomNumber << " exit " << k;
    }
  });
  EXPECT_GE(mapChanges, 2);

  ScriptedPrompter p;
  std::vector<std::int32_t> items, spells, messages, blocks;
  Walk(files.file(GameFileId::Monster), [&] {
    const MonsterRecord& m = files.Monster;
    // A weapon of 0 may stay in the list, since GetItemName answers it with "none", which passes
    // below.
    items.push_back(m.Weapon);
    for (auto i : m.DropItem) if (i != 0) items.push_back(i);
    for (auto s : m.SpellNumber) if (s != 0) spells.push_back(s);
    for (auto msg : m.AttackHitMsg) if (msg != 0) messages.push_back(msg);
    messages.push_back(m.DeathMsg);
    blocks.push_back(m.DescTxt);
  });
  for (auto i : items) EXPECT_NE(GetItemName(files, p, i), "ITEM NOT IN DATABASE!") << i;
  for (auto s : spells) EXPECT_NE(GetSpellName(files, p, static_cast<std::int16_t>(s)), "SPELL NOT IN DATABASE!");
  for (auto m : messages) EXPECT_NE(GetMessageName(files, p, m, 1), "MSG NOT IN DATABASE!");
  for (auto b : blocks) EXPECT_NE(GetTextblock(files, p, b), "TEXTBLOCK (or LinkTo) NOT IN DATABASE!");
  // A read that fails for another reason could return text that passes the checks above, so the
  // prompter must have stayed silent.
  EXPECT_TRUE(p.shown().empty());
}

TEST_F(DemoWorldTest, KeyZeroTakesTheProgramsKeyBuffers) {
  // Numbers as 2 or 4 bytes.
  EXPECT_EQ(files.file(GameFileId::Spell).GetEqual(3, 2), 0);
  // A length of 255, longer than the number itself, is accepted as well.
  EXPECT_EQ(files.file(GameFileId::Race).GetEqual(2, 255), 0);
  EXPECT_EQ(files.file(GameFileId::Monster).GetEqual(5, 255), 0);
  // RoomKey, TextblockKey, ActionKey and the 30-byte BBS name.
  std::uint8_t bytes[30] = {};
  // One buffer serves several keys in turn. Each call passes its own key's size, so bytes left
  // over from a longer key don't count.
  RoomKey{2, 3}.Write(bytes);
  ASSERT_EQ(files.file(GameFileId::Room).CallWithKey(bt::op::kGetEqual, bytes, RoomKey::kSize), 0);
  TextblockKey tk;
  tk.Number = 11;
  tk.PartNumber = 1;
  tk.Write(bytes);
  ASSERT_EQ(files.file(GameFileId::Textblock).CallWithKey(bt::op::kGetEqual, bytes, TextblockKey::kSize), 0);
  files.file(GameFileId::Textblock).ToRecord();
  EXPECT_EQ(files.Textblock.PartNumber, 1);
  ActionKey ak;
  WriteFixedText(ak.Bytes, "wave");
  ak.Write(bytes);
  ASSERT_EQ(files.file(GameFileId::Action).CallWithKey(bt::op::kGetEqual, bytes, ActionKey::kSize), 0);
  const std::string name = "Sir Reginald Fairweather-Smyth";  // fills all 30 bytes
  ASSERT_EQ(files.file(GameFileId::User).CallWithKey(bt::op::kGetEqual,
                                                     reinterpret_cast<const std::uint8_t*>(name.data()), 30), 0);
  files.file(GameFileId::User).ToRecord();
  // The length is given because a name of 30 bytes leaves no room for a NUL.
  EXPECT_EQ(std::string(files.User.BbsName.data(), 30), name);
}

TEST_F(DemoWorldTest, WalksRunInKeyOrder) {
  std::vector<std::pair<int, int>> rooms;
  Walk(files.file(GameFileId::Room), [&] { rooms.emplace_back(files.Room.MapNumber, files.Room.RoomNumber); });
  // Pairs compare by map first, so room 1/20 comes before room 2/1.
  EXPECT_TRUE(std::is_sorted(rooms.begin(), rooms.end()));
  std::vector<std::int32_t> messages;
  Walk(files.file(GameFileId::Message), [&] { messages.push_back(files.Message.Number); });
  EXPECT_TRUE(std::is_sorted(messages.begin(), messages.end()));
  // An empty or shortened walk would also count as sorted, so the number of rows is checked too.
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(CountsFor(DemoSize::Small).messages));
  std::vector<std::pair<int, int>> blocks;  // (part, number): the key buffer leads with the part
  Walk(files.file(GameFileId::Textblock),
       [&] { blocks.emplace_back(files.Textblock.PartNumber, files.Textblock.Number); });
  // With the part leading, block 12 of part 0 comes before block 11 of part 1.
  EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
  std::vector<std::string> actions;
  Walk(files.file(GameFileId::Action), [&] { actions.emplace_back(TextOf(files.Action.Name)); });
  EXPECT_TRUE(std::is_sorted(actions.begin(), actions.end()));
}

TEST_F(DemoWorldTest, InsertingZeroGivesTheNextNumber) {
  auto& item = files.file(GameFileId::Item);
  ASSERT_EQ(item.Call(bt::op::kGetLast), 0);
  item.ToRecord();
  const std::int32_t highest = files.Item.Number;
  // The other fields keep the last item's values; only the number and the name are replaced before
  // the insert.
  files.Item.Number = 0;
  WriteFixedText(files.Item.Name, "New Item");
  item.FromRecord();
  ASSERT_EQ(item.Call(bt::op::kInsert), 0);
  // The new row has the highest number, so it is now the last: after 40 comes 41.
  ASSERT_EQ(item.Call(bt::op::kGetLast), 0);
  item.ToRecord();
  EXPECT_EQ(files.Item.Number, highest + 1);
  EXPECT_EQ(TextOf(files.Item.Name), "New Item");
}

TEST_F(DemoWorldTest, HoldsTheAwkwardValues) {
  ASSERT_EQ(files.file(GameFileId::Monster).GetEqual(1), 0);
  files.file(GameFileId::Monster).ToRecord();
  // The field is signed, so 3000000000 is stored as -1294967296 and must be read back as unsigned.
  // In the same way, 40000 hit points are stored as -25536.
  EXPECT_DOUBLE_EQ(StoredToUInt32(files.Monster.Experience), 3000000000.0);
  EXPECT_EQ(StoredToUInt16(files.Monster.HitPoints), 40000);
  ASSERT_EQ(files.file(GameFileId::Item).GetEqual(3), 0);
  files.file(GameFileId::Item).ToRecord();
  EXPECT_EQ(TextOf(files.Item.Name), "Rusty");
  // "Rusty" takes bytes 0 to 4 and the NUL byte 5, so the hidden text starts at byte 6.
  EXPECT_EQ(std::string(files.Item.Name.data() + 6, 6), "Dagger");
  double richest = 0;
  Walk(files.file(GameFileId::Bank), [&] { richest = std::max(richest, StoredToUInt32(files.Bank.Amount)); });
  EXPECT_DOUBLE_EQ(richest, 3000000000.0);
  bool zeroQuantity = false;
  // Looks for at least one shop whose slot 4 names an item but has a maximum of 0.
  Walk(files.file(GameFileId::Shop), [&] { zeroQuantity |= files.Shop.Item[4] != 0 && files.Shop.ItemMax[4] == 0; });
  EXPECT_TRUE(zeroQuantity);
}

TEST(DemoWorld, FullSizeCounts) {
  const auto c = CountsFor(DemoSize::Full);
  EXPECT_EQ(c.maps * c.roomsPerMap, 20000);
  EXPECT_EQ(c.items, 2000);
  EXPECT_EQ(c.monsters, 1000);
  EXPECT_EQ(c.spells, 1000);
  EXPECT_EQ(c.messages, 10000);
  EXPECT_EQ(c.textblocks, 5000);
  EXPECT_EQ(c.users, 500);
}

}  // namespace
}  // namespace qst::core
