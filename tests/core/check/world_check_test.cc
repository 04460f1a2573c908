/*
 * Runs the world check over generated demo worlds, first untouched and then with faults planted in
 * known rows. A test opens a fresh world, edits rows through the same GameFileSet that it then
 * hands to CheckWorld, and compares the findings, each turned into one line of text, with an
 * expected list. Edits pass through the set's shared record structs, so one change is read,
 * altered and written back before the next begins. Two tests make a file unreadable instead and
 * expect an incomplete result, no findings and one message to the operator.
 */
#include "core/check/world_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "core/records/records.h"
#include "support/store_damage.h"
#include "support/demo_world.h"
#include "support/recording_progress.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;
using Id = GameFileId;

// Puts a finding on one line, so that a mismatch prints readably and one comparison covers the
// record, field, value and kind. A class with a bad magic type becomes "Class 2 MagicType 9: value
// not in the list".
std::string Line(const Finding& f) {
  return std::string(InfoOf(f.record.file).entity) + " " + RecordText(f.record) + " " + f.field + " " + f.value +
         ": " + KindText(f.kind);
}

// Keeps the order of the findings, so comparing two lists also tests the order in which the check
// reports them.
std::vector<std::string> Lines(const WorldCheckResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.findings) out.push_back(Line(f));
  return out;
}

// Reads a row by its key bytes, changes its record and writes it back.
void Change(GameFileSet& files, Id id, const std::vector<std::uint8_t>& key, const std::function<void()>& change) {
  GameFile& f = files.file(id);
  // A failed ASSERT leaves this helper but not the test that called it, so later steps still run.
  // The entity name in the message tells which change went wrong.
  ASSERT_EQ(f.CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0) << f.Entity;
  // The row moves from the file's buffer into the typed record, where the callback edits it.
  // FromRecord has to follow the callback, or the update would write the old bytes back.
  f.ToRecord();
  change();
  f.FromRecord();
  // The update acts on the row that the get-equal made current, so the callback must not move the
  // position in this file.
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0) << f.Entity;
}

// Builds the key of the files whose rows are found by one 32-bit number. The bytes are copied in
// the machine's own order.
std::vector<std::uint8_t> Number(std::int32_t n) {
  std::vector<std::uint8_t> k(4);
  std::memcpy(k.data(), &n, 4);
  return k;
}
// A room is found by map and room number together. RoomKey lays out the bytes, so the test does
// not depend on their order or padding.
std::vector<std::uint8_t> Room(std::int32_t map, std::int32_t room) {
  std::vector<std::uint8_t> k(RoomKey::kSize);
  RoomKey{map, room}.Write(k.data());
  return k;
}
// Sets the number alone and leaves the rest of the key at its defaults, which is enough to find
// the textblocks used here.
std::vector<std::uint8_t> Textblock(std::int16_t number) {
  std::vector<std::uint8_t> k(TextblockKey::kSize);
  TextblockKey key;
  key.Number = number;
  key.Write(k.data());
  return k;
}
// User keys are 30 bytes with zeros after the name. The copy has no length check, so a name must
// fit in those 30 bytes.
std::vector<std::uint8_t> Name(const std::string& name) {
  std::vector<std::uint8_t> k(30, 0);
  std::memcpy(k.data(), name.data(), name.size());
  return k;
}

// Inserts a bankbook for an owner at a shop. The record is reset first, so nothing from an earlier
// row gets into the new one. Neither the owner nor the shop has to exist, which is how the test
// below plants its bank faults. The owner's name must fit in BBSName.
void AddBankbook(GameFileSet& files, const std::string& owner, std::int32_t bank) {
  GameFile& f = files.file(Id::Bank);
  files.Bank = BankRecord{};
  std::memcpy(files.Bank.BBSName.data(), owner.data(), owner.size());
  files.Bank.ShopNumber = bank;
  files.Bank.Amount = 10;
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kInsert), 0);
}

// The baseline for the other tests: a generated world has no findings of its own, so what they
// find comes from what they changed. The prompter must stay silent too, since a message would mean
// that a read failed.
TEST(WorldCheck, AGeneratedWorldIsClean) {
  test::OpenDemoWorld world;
  SilentProgress progress;
  const WorldCheckResult result = CheckWorld(*world.files, world.prompter, progress);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Lines(result), std::vector<std::string>{});
  EXPECT_TRUE(world.prompter.shown().empty());
}

// One planted fault of every kind gives exactly its finding, in the order of
// the files, the records and the fields.
TEST(WorldCheck, FindsEveryPlantedFaultAndNothingElse) {
  test::OpenDemoWorld world;
  GameFileSet& w = *world.files;
  Change(w, Id::Class, Number(2), [&] { w.Class.MagicType = 9; });
  Change(w, Id::Spell, Number(4), [&] {
    w.Spell.CastMsgA = 500;
    w.Spell.Target = 30;
    w.Spell.MsgStyle = 7;
  });
  // The attack slots show that the meaning of one field can depend on another. Slot 3 has type 2,
  // which is accepted, and its AttackAccuSpell 89 is then reported as a missing spell. Slot 4 has
  // type 8, which is itself out of the list.
  Change(w, Id::Monster, Number(5), [&] {
    auto& m = w.Monster;
    m.Group = 50;
    m.Weapon = 556;
    m.MoveMsg = 600;
    m.DropItem[4] = 555;
    m.GreetTxt = 700;
    m.AttackType[3] = 2;
    m.AttackAccuSpell[3] = 89;
    m.AttackType[4] = 8;
    m.AttackMissMsg[4] = 601;
    m.AttackHitSpell[0] = 90;
    m.SpellNumber[2] = 88;
  });
  Change(w, Id::Item, Number(6), [&] {
    auto& i = w.Item;
    i.Type = 20;
    i.Class[3] = 60;
    i.Race[2] = 50;
    i.Negate[1] = 99;
    i.HitMsg = 777;
  });
  Change(w, Id::Shop, Number(3), [&] {
    w.Shop.Item[7] = 999;
    w.Shop.ClassLimit = 70;
  });
  // An ordinary exit leads to a room on the same map, so 99 from room 1/7 is reported as 1/99.
  Change(w, Id::Room, Room(1, 7), [&] { w.Room.Exit[0] = 99; });
  // For a map change exit, Para1 holds the target map and Exit the room on it. Map 9 does not
  // exist, so the finding is a missing map and not a missing room.
  Change(w, Id::Room, Room(1, 8), [&] {
    w.Room.Exit[8] = 1;
    w.Room.ExitType[8] = kExitTypeMapChange;
    w.Room.Para1[8] = 9;
  });
  // Here map 2 exists but has no room 77, which gives the other finding for a map change exit, a
  // missing room at 2/77.
  Change(w, Id::Room, Room(1, 9), [&] {
    w.Room.Exit[9] = 77;
    w.Room.ExitType[9] = kExitTypeMapChange;
    w.Room.Para1[9] = 2;
  });
  // Room 1/10 does exist, so this exit is not broken. It is reported because it leads back to
  // where it starts.
  Change(w, Id::Room, Room(1, 10), [&] { w.Room.Exit[4] = 10; });
  Change(w, Id::Room, Room(1, 11), [&] {
    auto& r = w.Room;
    r.ExitType[7] = 30;
    r.RoomType = 12;
    r.ShopNumber = 55;
    r.RoomItem[5] = 444;
    r.MonsterType = 45;
    r.CommandText = 701;
    r.PermNPC = 333;
    r.Spell = 91;
  });
  Change(w, Id::Textblock, Textblock(3), [&] { w.Textblock.LinkTo = 99; });
  // Textblocks 5 and 6 point at each other. The loop is expected once, at 5, the first of its
  // blocks in file order, and not again at 6. Textblock 12 below is the shortest loop, a block
  // linked to itself.
  Change(w, Id::Textblock, Textblock(5), [&] { w.Textblock.LinkTo = 6; });
  Change(w, Id::Textblock, Textblock(6), [&] { w.Textblock.LinkTo = 5; });
  Change(w, Id::Textblock, Textblock(12), [&] { w.Textblock.LinkTo = 12; });
  Change(w, Id::User, Name("Player 4"), [&] {
    w.User.Race = 40;
    w.User.Class = 41;
    // Map and room are two fields but name one place, so a bad pair gives a single finding, under
    // MapNumber with the value 3/6.
    w.User.MapNumber = 3;
    w.User.RoomNumber = 6;
    w.User.Item[9] = 4444;
    w.User.Spellbook[3] = 95;
  });
  AddBankbook(w, "Player 3", 2);  // shop 2 sells armour
  // One bankbook with two faults: neither its owner nor shop 9 exists, and both are reported.
  AddBankbook(w, "Nobody", 9);

  SilentProgress progress;
  const WorldCheckResult result = CheckWorld(w, world.prompter, progress);
  EXPECT_TRUE(result.complete);
  // Within a record the order is that of its fields, not of the assignments above: the spell's
  // MsgStyle comes before its Target although it was set after it. An array is finished before the
  // next field starts, so AttackType[4] precedes AttackAccuSpell[3].
  const std::vector<std::string> expected = {
      "Class 2 MagicType 9: value not in the list",
      "Spell 4 CastMsgA 500: missing message",
      "Spell 4 MsgStyle 7: value not in the list",
      "Spell 4 Target 30: value not in the list",
      "Monster 5 Group 50: value not in the list",
      "Monster 5 Weapon 556: missing item",
      "Monster 5 MoveMsg 600: missing message",
      "Monster 5 DropItem[4] 555: missing item",
      "Monster 5 GreetTxt 700: missing textblock",
      "Monster 5 AttackType[4] 8: value not in the list",
      "Monster 5 AttackAccuSpell[3] 89: missing spell",
      "Monster 5 AttackMissMsg[4] 601: missing message",
      "Monster 5 AttackHitSpell[0] 90: missing spell",
      "Monster 5 SpellNumber[2] 88: missing spell",
      "Item 6 Type 20: value not in the list",
      "Item 6 Class[3] 60: class not in the list",
      "Item 6 Race[2] 50: race not in the list",
      "Item 6 Negate[1] 99: missing spell",
      "Item 6 HitMsg 777: missing message",
      "Shop 3 ClassLimit 70: class not in the list",
      "Shop 3 Item[7] 999: missing item",
      "Room 1/7 Exit[0] 1/99: missing room",
      "Room 1/8 Exit[8] 9/1: missing map",
      "Room 1/9 Exit[9] 2/77: missing room",
      "Room 1/10 Exit[4] 1/10: exit to itself",
      "Room 1/11 ExitType[7] 30: value not in the list",
      "Room 1/11 RoomType 12: value not in the list",
      "Room 1/11 ShopNumber 55: missing shop",
      "Room 1/11 RoomItem[5] 444: missing item",
      "Room 1/11 MonsterType 45: value not in the list",
      "Room 1/11 CommandText 701: missing textblock",
      "Room 1/11 PermNPC 333: missing monster",
      "Room 1/11 Spell 91: missing spell",
      "Textblock 3 LinkTo 99: missing textblock",
      "Textblock 5 LinkTo 6: textblock link loop",
      "Textblock 12 LinkTo 12: textblock link loop",
      "User Player 4 Race 40: race not in the list",
      "User Player 4 Class 41: class not in the list",
      "User Player 4 MapNumber 3/6: missing room",
      "User Player 4 Item[9] 4444: missing item",
      "User Player 4 Spellbook[3] 95: missing spell",
      "Bank Player 3 at 2 ShopNumber 2: bankbook not at a bank",
      "Bank Nobody at 9 BBSName Nobody: missing user",
      "Bank Nobody at 9 ShopNumber 9: missing shop",
  };
  EXPECT_EQ(Lines(result), expected);
  // Each kind has its severity.
  for (const auto& f : result.findings) {
    // The severity follows from the kind. Two kinds are only suspicious, since what they point at
    // exists. Kinds whose text says "not in the list", for values, classes and races alike, are
    // out of list, and the remaining ones are broken references. A new kind has to fit this rule
    // or be added here.
    const Severity s = f.kind == FindingKind::ExitToItself || f.kind == FindingKind::BankbookNotAtBank
                           ? Severity::Suspicious
                       : std::string(KindText(f.kind)).find("not in the list") != std::string::npos
                           ? Severity::OutOfList
                           : Severity::Broken;
    EXPECT_EQ(f.severity(), s) << Line(f);
  }
}

// A file that cannot be read stops the check: it says which file and why,
// and lists nothing, since findings from part of the world are no answer.
TEST(WorldCheck, AFileThatCannotBeReadStopsTheCheck) {
  test::OpenDemoWorld world;
  GameFile& items = world.files->file(Id::Item);
  ASSERT_EQ(items.Call(bt::op::kClose), 0);
  // The flag is set by hand so that the game file agrees with its closed store.
  items.open = false;
  SilentProgress progress;
  const WorldCheckResult result = CheckWorld(*world.files, world.prompter, progress);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(Lines(result), std::vector<std::string>{});
  // One message is expected, though other files refer to items as well: the check gives up at the
  // first failure and does not report it again.
  EXPECT_EQ(world.prompter.texts(),
            std::vector<std::string>{"World check, BGETFIRST, Item, Error: " +
                                     StatusText(bt::status::kFileNotOpen,
                                                "WCCITEM2.DB: the position block names no open file")});
}

// A read that fails partway through a file (a damaged page) stops the check
// there, naming the file as it is on disk and the cause; no file after it is
// read and nothing is listed, though the files before it held findings.
TEST(WorldCheck, AReadFailingPartwayStopsTheCheckNamingTheFileAndCause) {
  test::OpenDemoWorld world;
  GameFileSet& w = *world.files;
  // Classes are read before monsters, so this fault is already found when the monster file fails.
  // The empty list below therefore shows that findings are dropped, not that there were none.
  Change(w, Id::Class, Number(2), [&] { w.Class.MagicType = 9; });
  const std::filesystem::path monsters = world.dir / "WCCKNMS2.DB";
  // The damaged page is the one that holds row 20, so the first read still works and the failure
  // comes from a later BGETNEXT.
  test::OverwritePage(monsters, test::LeafPageOfRow(monsters, 20));
  test::RecordingProgress progress;
  const WorldCheckResult result = CheckWorld(w, world.prompter, progress);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(Lines(result), std::vector<std::string>{});
  ASSERT_EQ(world.prompter.texts().size(), 1u);
  const std::string text = world.prompter.texts()[0];
  // Only the start of the message is compared, so text after the cause may vary. A find result of
  // 0 means that the message begins with the expected words.
  EXPECT_EQ(text.find("World check, BGETNEXT, Monster, Error: " + StatusText(bt::status::kIoError) + "\r\n\r\n" +
                      "WCCKNMS2.DB: read failed: database disk image is malformed; the file is damaged"),
            0u)
      << text;
  // The monster file was the last one read.
  EXPECT_EQ(progress.panels[1], "wccknms2.dat");
}

// The list test of every field that holds a position in a list: the last
// position is in the list, the one past it is not.
TEST(WorldCheck, APositionOnePastTheEndOfItsListIsOutOfTheList) {
  struct Case {
    Id file;
    std::vector<std::uint8_t> key;
    const char* field;
    std::size_t size;
    // The setter takes a wide integer and narrows it to the field's own type, so one table can
    // serve fields of different widths.
    std::function<void(GameFileSet&, std::int64_t)> set;
  };
  const std::vector<Case> cases = {
      {Id::Class, Number(2), "MagicType", kMagicTypeNames.size(),
       [](GameFileSet& w, std::int64_t v) { w.Class.MagicType = static_cast<std::int16_t>(v); }},
      {Id::Item, Number(6), "Type", kItemTypeNames.size(),
       [](GameFileSet& w, std::int64_t v) { w.Item.Type = static_cast<std::int16_t>(v); }},
      {Id::Monster, Number(5), "Group", kMonsterGroupNames.size(),
       [](GameFileSet& w, std::int64_t v) { w.Monster.Group = static_cast<std::int32_t>(v); }},
      {Id::Room, Room(1, 7), "RoomType", kRoomTypeNames.size(),
       [](GameFileSet& w, std::int64_t v) { w.Room.RoomType = static_cast<std::int16_t>(v); }},
  };
  for (const Case& c : cases) {
    // Positions count from 0, so a list of 5 names would be tried with 4, which is in it, and 5,
    // which is not. Taking the size from the list keeps the test right when names are added.
    for (const std::int64_t value : {static_cast<std::int64_t>(c.size) - 1, static_cast<std::int64_t>(c.size)}) {
      SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(value));
      // A fresh world for each value keeps one change from showing up in the next run.
      test::OpenDemoWorld world;
      GameFileSet& w = *world.files;
      Change(w, c.file, c.key, [&] { c.set(w, value); });
      SilentProgress progress;
      const WorldCheckResult result = CheckWorld(w, world.prompter, progress);
      // Without this, a check that stopped early would list nothing and pass for the value that is
      // in the list.
      ASSERT_TRUE(result.complete);
      // Looks for the one finding that matters instead of comparing the whole list, because a
      // changed type may bring findings in other fields.
      const bool found = std::any_of(result.findings.begin(), result.findings.end(), [&](const Finding& f) {
        return f.field == c.field && f.kind == FindingKind::ValueNotInList && f.value == std::to_string(value);
      });
      EXPECT_EQ(found, value == static_cast<std::int64_t>(c.size));
    }
  }
}

}  // namespace
}  // namespace qst::core
