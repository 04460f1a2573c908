/*
 * Runs the refs command through the captured command line against a demo world and compares exit
 * code, standard output and standard error. Tests that need particular rows write them first with
 * Change or Insert, which go through the typed records shared by the open file set. Refs then
 * passes only the world's folder, so the command sees what was stored there and not the records in
 * memory. The tests go from listed places to refused arguments, unreadable worlds and the help
 * text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/store_damage.h"
#include "core/data/record_ref.h"
#include "core/records/records.h"
#include "support/cli_run.h"
#include "support/demo_world.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;
using core::GameFileSet;

using ::qst::test::SetText;

// Changes the row of `record` (found by a walk) through the shared record.
void Change(GameFileSet& files, const core::RecordRef& record, const std::function<void(GameFileSet&)>& change) {
  core::GameFile& f = files.file(record.file);
  // Comparing decoded references lets one walk serve files with different keys: a number for
  // monsters, map and room for rooms, a name for users. Any nonzero status ends the walk, so a
  // read error ends in the same "no row" failure as reaching the end.
  for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
    if (core::RecordOfRow(record.file, f.data.data()) != record) continue;
    // Loading the row first keeps the fields the callback does not set; otherwise FromRecord would
    // write back whatever the shared record last held.
    f.ToRecord();
    change(files);
    f.FromRecord();
    // The update applies to the row the walk stopped on, so no other call on this file may come
    // between.
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
    return;
  }
  FAIL() << "no row " << core::RecordText(record);
}

// The shared record is not cleared here, so each fill starts by assigning {}; otherwise fields of
// an earlier row would go into the new one.
void Insert(GameFileSet& files, GameFileId id, const std::function<void(GameFileSet&)>& fill) {
  fill(files);
  core::GameFile& f = files.file(id);
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kInsert), 0) << f.Entity;
}

test::CliResult Refs(const test::OpenDemoWorld& world, std::vector<std::string> words) {
  std::vector<std::string> args = {"refs", world.dir.path().string()};
  args.insert(args.end(), words.begin(), words.end());
  return test::RunCliCaptured(args);
}

// A record with places, one without, one that is not there, a room across
// maps and a user by a name with a space: each listed, exit 0.
TEST(CliRefs, PrintsEachPlaceThenHowManyRefer) {
  test::OpenDemoWorld world;
  GameFileSet& w = *world.files;
  Insert(w, GameFileId::Item, [](GameFileSet& s) {
    s.Item = {};
    s.Item.Number = 9998;
    SetText(s.Item.Name, "Lantern");
  });
  Insert(w, GameFileId::Item, [](GameFileSet& s) {
    s.Item = {};
    s.Item.Number = 9997;
    SetText(s.Item.Name, "Pebble");
  });
  Insert(w, GameFileId::Room, [](GameFileSet& s) {
    s.Room = {};
    s.Room.MapNumber = 5;
    s.Room.RoomNumber = 1;
    SetText(s.Room.Name, "Tower Top");
  });
  // Array slots count from 0 and the output from 1: DropItem[4] is listed as "Drop Item 5".
  Change(w, {GameFileId::Monster, 5, 0, {}}, [](GameFileSet& s) {
    SetText(s.Monster.Name, "Orc Chief");
    s.Monster.DropItem[4] = 9998;
  });
  // Item 9999 is never inserted, which gives a reference to a record that does not exist.
  Change(w, {GameFileId::Monster, 6, 0, {}}, [](GameFileSet& s) {
    SetText(s.Monster.Name, "Troll");
    s.Monster.DropItem[0] = 9999;
  });
  Change(w, {GameFileId::Room, 1, 3, {}}, [](GameFileSet& s) {
    SetText(s.Room.Name, "Dusty Hall");
    s.Room.RoomItem[2] = 9998;
    // For a map-change exit the target is split: Para1 holds the map and Exit the room, so 5 and 1
    // give Room 5/1. Slot 8 is listed as "Exit Up".
    s.Room.Exit[8] = 1;
    s.Room.ExitType[8] = core::kExitTypeMapChange;
    s.Room.Para1[8] = 5;
  });
  Change(w, {GameFileId::User, 0, 0, "Player 4"}, [](GameFileSet& s) { s.User.Item[0] = 9998; });

  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // The four item numbers cover each pairing of present or absent with referred to or not, and all
  // exit 0. Whole outputs are compared, so the order of places and the singular "1 place refers"
  // count too.
  const std::vector<Case> cases = {
      {{"Items", "9998"},
       "Monster 5 (Orc Chief): Drop Item 5\n"
       "Room 1/3 (Dusty Hall): Room Item 3\n"
       "User Player 4: Item 1\n"
       "3 places refer to Item 9998 (Lantern)\n"},
      {{"items", "9997"}, "nothing refers to Item 9997 (Pebble)\n"},
      {{"Items", "9999"}, "Monster 6 (Troll): Drop Item 1\nItem 9999 is not in the world; 1 place refers to it\n"},
      {{"Items", "9996", "--call-letters", "cc"}, "Item 9996 is not in the world; nothing refers to it\n"},
      {{"Rooms", "5/1"}, "Room 1/3 (Dusty Hall): Exit Up\n1 place refers to Room 5/1 (Tower Top)\n"},
      {{"Users", "Player 3"}, "Bank Player 3 at 1: BBS Name\n1 place refers to User Player 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    const test::CliResult r = Refs(world, c.words);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// FILE and KEY are checked before the world is read: each refused with
// exit 2 and the reason on stderr.
TEST(CliRefs, RefusesABadFileOrKey) {
  test::OpenDemoWorld world;
  struct Case {
    std::vector<std::string> words;
    std::string why;
  };
  // Numeric limits are tried just past the edge: 2147483648 is one above the 32-bit maximum, and
  // 31 letters are one over the longest name. "/3" splits into an empty MAP and room 3, so MAP is
  // the part reported.
  const std::vector<Case> cases = {
      {{"Items"}, "give the world folder, a file and a key"},
      {{"Items", "1", "2"}, "give the world folder, a file and a key"},
      {{"Potions", "1"}, "unknown file 'Potions' (Messages, Items, Spells,"},
      {{"Items", "x1"}, "KEY 'x1': not a whole number"},
      {{"Items", "2147483648"}, "KEY '2147483648': out of range (-2147483648 to 2147483647)"},
      {{"Spells", "70000"}, "KEY '70000': out of range (0 to 65535)"},
      {{"Rooms", "7"}, "KEY '7': a room is MAP/ROOM"},
      {{"Rooms", "1/x"}, "ROOM 'x': not a whole number"},
      {{"Rooms", "/3"}, "MAP '': not a whole number"},
      {{"Users", std::string(31, 'a')}, "a name of 1 to 30 characters"},
      {{"Users", " "}, "a name of 1 to 30 characters"},
      {{"Bankbooks", "Sysop"}, "KEY 'Sysop': a bankbook is OWNER at BANK"},
      {{"Bankbooks", "Sysop at one"}, "BANK 'one': not a whole number"},
      {{"Items", "1", "--format", "tsv"}, "--format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const test::CliResult r = Refs(world, c.words);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("quillstone-cli: refs: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
  }
}

// A world that cannot be read: exit 2, the file and the cause on stderr,
// nothing listed.
TEST(CliRefs, AWorldThatCannotBeReadIsAnErrorNamingTheFile) {
  test::OpenDemoWorld world;
  const std::filesystem::path monsters = world.dir.path() / "WCCKNMS2.DB";
  // The damaged page belongs to the monsters although an item is asked about, so the failure must
  // come from searching the files that could refer to it.
  test::OverwritePage(monsters, test::LeafPageOfRow(monsters, 20));
  const test::CliResult damaged = Refs(world, {"Items", "1"});
  EXPECT_EQ(damaged.code, 2);
  EXPECT_EQ(damaged.out, "");
  EXPECT_NE(damaged.err.find("WCCKNMS2.DB"), std::string::npos) << damaged.err;
  EXPECT_NE(damaged.err.find("malformed"), std::string::npos) << damaged.err;

  const std::string missing = (world.dir.path() / "nowhere").string();
  // Called directly because Refs would put the demo world's folder in place of the missing one.
  const test::CliResult none = test::RunCliCaptured({"refs", missing, "Items", "1"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("nowhere"), std::string::npos) << none.err;
}

TEST(CliRefs, HelpPrintsTheUsage) {
  const test::CliResult r = test::RunCliCaptured({"refs", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("usage:\n  refs WORLD FILE KEY [--call-letters CC]\n"), 0u) << r.out;
  const test::CliResult all = test::RunCliCaptured({"--help"});
  EXPECT_NE(all.out.find("  refs WORLD FILE KEY"), std::string::npos);
}

}  // namespace
}  // namespace qst::cli
