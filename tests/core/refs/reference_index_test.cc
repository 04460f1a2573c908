/*
 * Tests the index that tells which fields of which game records name a given record, mostly
 * against real stores opened through a GameFileSet. The file set keeps a row buffer and a shared
 * record for a game file; a read fills the buffer, ToRecord carries it into the record, and
 * FromRecord must carry it back before an update or insert. Most tests edit rows that way, build
 * an index or tell it of the change, and compare the places it lists as text, order included. They
 * start from an emptied, hand-filled world or from the demo world, while the last test needs no
 * store and checks the wording of the delete warning.
 */
#include "core/refs/reference_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/store_damage.h"
#include "core/check/world_check.h"
#include "core/data/prompter.h"
#include "core/data/write_transaction.h"
#include "core/records/records.h"
#include "support/demo_world.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;
using Id = GameFileId;

using ::qst::test::SetText;

// Moves the file to the row of `record` (a walk: no key of its own to build).
void Seek(GameFileSet& files, const RecordRef& record) {
  GameFile& f = files.file(record.file);
  // A match is judged on the raw row, so the shared record is filled only once, from the row
  // found. Any status but 0, whether the end of the file or an error, ends the walk. On success
  // the file stays positioned on the row, which the update or delete that follows depends on.
  for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
    if (RecordOfRow(record.file, f.data.data()) == record) {
      f.ToRecord();
      return;
    }
  }
  // FAIL and ASSERT return without a value from the function they stand in, which is why these
  // helpers return void.
  FAIL() << "no row of " << RecordTitle(record, "");
}

// Changes the shared record of the row of `record` and writes it back.
void Change(GameFileSet& files, const RecordRef& record, const std::function<void(GameFileSet&)>& change) {
  // Seek comes first because it does two jobs: it positions the file for kUpdate and loads the
  // stored values, so `change` alters just the fields it names. Afterwards the row buffer still
  // holds the row as written, which the tests of a kept index pass on to RowWritten.
  Seek(files, record);
  change(files);
  GameFile& f = files.file(record.file);
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0) << RecordTitle(record, "");
}

void Insert(GameFileSet& files, Id id, const std::function<void(GameFileSet&)>& fill) {
  // No row is read first, so `fill` starts from whatever the shared record last held. Callers
  // therefore reset it with `= {}` before setting fields; otherwise values of an earlier row would
  // be written into the new one.
  fill(files);
  GameFile& f = files.file(id);
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kInsert), 0) << f.Entity;
}

// A world made by hand from the demo world's stores: every row deleted, then
// one record of each kind, none naming another but the bankbook (whose key
// names its owner and its bank).
struct HandMadeWorld : test::OpenDemoWorld {
  HandMadeWorld() {
    GameFileSet& w = *files;
    // One transaction: a write of its own for each row would take long.
    WriteTransaction transaction(manager);
    // Throws rather than asserts, since gtest's fatal assertions cannot be used in a constructor.
    if (!transaction.begun()) throw std::runtime_error("no transaction");
    for (GameFile& f : w.files()) {
      // Each delete makes the next row the first, so asking for the first row again walks the
      // whole file without stepping from a row that is gone.
      while (f.Call(bt::op::kGetFirst) == 0) {
        if (f.Call(bt::op::kDelete) != 0) throw std::runtime_error("cannot empty " + f.Entity);
      }
    }
    // The cases below look these numbers up. Class and shop share the number 3 on purpose of the
    // lookup by file: the bankbook names shop 3, yet class 3 must list only the fields that hold a
    // class.
    Insert(w, Id::Race, [](GameFileSet& s) { s.Race = {}; s.Race.Number = 2; SetText(s.Race.Name, "Elf"); });
    Insert(w, Id::Class, [](GameFileSet& s) { s.Class = {}; s.Class.Number = 3; SetText(s.Class.Name, "Mage"); });
    Insert(w, Id::Spell, [](GameFileSet& s) { s.Spell = {}; s.Spell.Number = 4; SetText(s.Spell.Name, "Fireball"); });
    Insert(w, Id::Monster, [](GameFileSet& s) { s.Monster = {}; s.Monster.Number = 5; SetText(s.Monster.Name, "Goblin"); });
    Insert(w, Id::Item, [](GameFileSet& s) { s.Item = {}; s.Item.Number = 7; SetText(s.Item.Name, "Sword"); });
    Insert(w, Id::Shop, [](GameFileSet& s) {
      s.Shop = {};
      s.Shop.Number = 3;
      s.Shop.Type = 7;  // a bank
      SetText(s.Shop.Name, "Town Bank");
    });
    struct NewRoom {
      std::int32_t map, room;
      const char* name;
    };
    // Rooms 1/1 and 2/1 differ only in the map, so an exit resolved on the wrong map lands on a
    // row that exists and shows up as a wrong place, not as a missing one.
    for (const NewRoom& r : {NewRoom{1, 1, "Hall"}, NewRoom{1, 2, "Cellar"}, NewRoom{2, 1, "Gate"}}) {
      Insert(w, Id::Room, [&](GameFileSet& s) {
        s.Room = {};
        s.Room.MapNumber = r.map;
        s.Room.RoomNumber = r.room;
        SetText(s.Room.Name, r.name);
      });
    }
    Insert(w, Id::Message, [](GameFileSet& s) { s.Message = {}; s.Message.Number = 9; SetText(s.Message.Line1, "You hit it."); });
    using Block = std::pair<std::int32_t, std::int16_t>;  // number, part
    // Block 6 has two rows, part 0 and part 1, so the cases can change one part and can ask for
    // the block by either.
    for (const Block& block : {Block{6, 0}, Block{6, 1}, Block{8, 0}}) {
      Insert(w, Id::Textblock, [&](GameFileSet& s) {
        s.Textblock = {};
        s.Textblock.Number = block.first;
        s.Textblock.PartNumber = block.second;
      });
    }
    Insert(w, Id::User, [](GameFileSet& s) {
      s.User = {};
      // Copies the five letters without a terminator; the rest of the array is zero from the reset
      // above.
      std::memcpy(s.User.BbsName.data(), "Sysop", 5);
    });
    Insert(w, Id::Bank, [](GameFileSet& s) {
      s.Bank = {};
      // The same bytes as the user's name make this row refer to that user, and the shop number
      // makes it refer to the bank. These two places exist before any case changes a row, so a
      // lookup of shop 3 lists the bankbook as well.
      std::memcpy(s.Bank.BBSName.data(), "Sysop", 5);
      s.Bank.ShopNumber = 3;
    });
    if (transaction.End() != 0) throw std::runtime_error("the hand-made world was not written");
  }
};

// `second` completes a key of two numbers: Rec(Id::Room, 1, 2) is map 1, room 2, and
// Rec(Id::Textblock, 6, 1) is block 6, part 1. It stays 0 for the other kinds.
RecordRef Rec(Id file, std::int64_t number, std::int64_t second = 0) { return {file, number, second, {}}; }
// For records known by name, such as users; both numbers stay 0.
RecordRef Named(Id file, const std::string& name) { return {file, 0, 0, name}; }

// Keeps the order of the references, so comparing two results also compares the order of the
// places.
std::vector<std::string> Texts(const std::vector<Reference>& refs) {
  std::vector<std::string> out;
  for (const Reference& r : refs) out.push_back(ReferenceText(r));
  return out;
}

// Builds a new index on each call, so the answer depends on the stored rows alone and not on
// earlier lookups. The count and the list must agree for whatever target a test asks about.
std::vector<std::string> PlacesTo(GameFileSet& files, const RecordRef& target) {
  ReferenceIndex index;
  std::string why;
  EXPECT_EQ(index.Build(files, why), 0) << why;
  EXPECT_EQ(index.CountTo(target), index.To(target).size());
  return Texts(index.To(target));
}

// Every kind of reference: one field set in one row of the hand-made world,
// and the places that name the record it points at.
TEST(ReferenceIndex, FindsEachKindOfReference) {
  struct Case {
    const char* what;
    RecordRef row;  // where the change goes
    // Null when the row is to be looked up as it stands, as for the bankbook's owner.
    std::function<void(GameFileSet&)> change;
    // Need not have a row. A 16-bit spell field set to -1 holds the bits 0xFFFF and reads as
    // 65535, and the index must list the place under spell 65535 though no such spell exists.
    RecordRef target;
    std::vector<std::string> places;
  };
  const RecordRef spell = Rec(Id::Spell, 4), monster = Rec(Id::Monster, 5), item = Rec(Id::Item, 7),
                  shop = Rec(Id::Shop, 3), hall = Rec(Id::Room, 1, 1), cellar = Rec(Id::Room, 1, 2),
                  gate = Rec(Id::Room, 2, 1), message = Rec(Id::Message, 9), block6 = Rec(Id::Textblock, 6),
                  block8 = Rec(Id::Textblock, 8), race = Rec(Id::Race, 2), cls = Rec(Id::Class, 3),
                  sysop = Named(Id::User, "Sysop"), part1 = Rec(Id::Textblock, 6, 1);
  const std::string m = "Monster 5 (Goblin): ", i = "Item 7 (Sword): ", r = "Room 1/1 (Hall): ", u = "User Sysop: ";
  // Subscripts count from 0 in the record and from 1 in the text, so DropItem[2] is shown as "Drop
  // Item 3". Exits show a direction in place of a number: Exit[2] is "Exit East" and Exit[8] is
  // "Exit Up".
  const std::vector<Case> cases = {
      {"spell message A", spell, [](GameFileSet& w) { w.Spell.CastMsgA = 9; }, message, {"Spell 4 (Fireball): Cast Msg A"}},
      {"spell message B", spell, [](GameFileSet& w) { w.Spell.CastMsgB = 9; }, message, {"Spell 4 (Fireball): Cast Msg B"}},
      {"monster weapon", monster, [](GameFileSet& w) { w.Monster.Weapon = 7; }, item, {m + "Weapon"}},
      {"monster move message", monster, [](GameFileSet& w) { w.Monster.MoveMsg = 9; }, message, {m + "Move Msg"}},
      {"monster death message", monster, [](GameFileSet& w) { w.Monster.DeathMsg = 9; }, message, {m + "Death Msg"}},
      {"monster drop", monster, [](GameFileSet& w) { w.Monster.DropItem[2] = 7; }, item, {m + "Drop Item 3"}},
      {"monster greeting", monster, [](GameFileSet& w) { w.Monster.GreetTxt = 6; }, block6, {m + "Greet Txt"}},
      {"monster description", monster, [](GameFileSet& w) { w.Monster.DescTxt = 6; }, block6, {m + "Desc Txt"}},
      {"monster talk", monster, [](GameFileSet& w) { w.Monster.TalkTxt = 8; }, block8, {m + "Talk Txt"}},
      {"a spell attack's spell", monster,
       [](GameFileSet& w) {
         // The type and the value are paired by subscript: AttackAccuSpell[3] is a spell number
         // because AttackType[3] is 2.
         w.Monster.AttackType[3] = 2;
         w.Monster.AttackAccuSpell[3] = 4;
       },
       spell, {m + "Attack Accu Spell 4"}},
      {"another attack's accuracy is no spell", monster,
       [](GameFileSet& w) {
         // The same value 4 under type 1 is an accuracy, so spell 4 must list no place at all.
         w.Monster.AttackType[1] = 1;
         w.Monster.AttackAccuSpell[1] = 4;
       },
       spell, {}},
      {"monster hit message", monster, [](GameFileSet& w) { w.Monster.AttackHitMsg[1] = 9; }, message, {m + "Attack Hit Msg 2"}},
      {"monster dodge message", monster, [](GameFileSet& w) { w.Monster.AttackDodgeMsg[4] = 9; }, message, {m + "Attack Dodge Msg 5"}},
      {"monster miss message", monster, [](GameFileSet& w) { w.Monster.AttackMissMsg[0] = 9; }, message, {m + "Attack Miss Msg 1"}},
      {"monster hit spell", monster, [](GameFileSet& w) { w.Monster.AttackHitSpell[0] = 4; }, spell, {m + "Attack Hit Spell 1"}},
      {"monster death spell", monster, [](GameFileSet& w) { w.Monster.DeathSpell = 4; }, spell, {m + "Death Spell"}},
      {"monster create spell", monster, [](GameFileSet& w) { w.Monster.CreateSpell = 4; }, spell, {m + "Create Spell"}},
      {"monster spell", monster, [](GameFileSet& w) { w.Monster.SpellNumber[4] = 4; }, spell, {m + "Spell Number 5"}},
      {"a 16-bit spell number reads unsigned", monster, [](GameFileSet& w) { w.Monster.DeathSpell = -1; },
       Rec(Id::Spell, 65535), {m + "Death Spell"}},
      {"item class", item, [](GameFileSet& w) { w.Item.Class[3] = 3; }, cls, {i + "Class 4"}},
      {"item race", item, [](GameFileSet& w) { w.Item.Race[9] = 2; }, race, {i + "Race 10"}},
      {"item negates", item, [](GameFileSet& w) { w.Item.Negate[1] = 4; }, spell, {i + "Negate 2"}},
      {"item hit message", item, [](GameFileSet& w) { w.Item.HitMsg = 9; }, message, {i + "Hit Msg"}},
      {"item miss message", item, [](GameFileSet& w) { w.Item.MissMsg = 9; }, message, {i + "Miss Msg"}},
      {"item read message", item, [](GameFileSet& w) { w.Item.ReadMsg = 9; }, message, {i + "Read Msg"}},
      {"item destruct message", item, [](GameFileSet& w) { w.Item.DestructMsg = 9; }, message, {i + "Destruct Msg"}},
      {"shop class", shop, [](GameFileSet& w) { w.Shop.ClassLimit = 3; }, cls, {"Shop 3 (Town Bank): Class Limit"}},
      {"shop slot", shop, [](GameFileSet& w) { w.Shop.Item[19] = 7; }, item, {"Shop 3 (Town Bank): Item 20"}},
      {"room exit", hall, [](GameFileSet& w) { w.Room.Exit[2] = 2; }, cellar, {r + "Exit East"}},
      {"room exit to another map", hall,
       [](GameFileSet& w) {
         // For this exit type Para1 gives the map and Exit the room, so 2 and 1 lead to room 2/1.
         w.Room.Exit[8] = 1;
         w.Room.ExitType[8] = kExitTypeMapChange;
         w.Room.Para1[8] = 2;
       },
       gate, {r + "Exit Up"}},
      {"a Para1 of another exit type stays on the map", hall,
       [](GameFileSet& w) {
         // The exit type stays 0 here, so Para1 is not read as a map. Exit 1 is taken on the
         // room's own map and leads from room 1/1 back to itself.
         w.Room.Exit[5] = 1;
         w.Room.Para1[5] = 2;
       },
       hall, {r + "Exit Northwest"}},
      {"room shop, beside the bankbook", hall, [](GameFileSet& w) { w.Room.ShopNumber = 3; }, shop,
       {r + "Shop Number", "Bank Sysop at 3: Shop Number"}},
      {"room item", hall, [](GameFileSet& w) { w.Room.RoomItem[16] = 7; }, item, {r + "Room Item 17"}},
      {"hidden item", hall, [](GameFileSet& w) { w.Room.HiddenItem[14] = 7; }, item, {r + "Hidden Item 15"}},
      {"placed item", hall, [](GameFileSet& w) { w.Room.PlacedItem[9] = 7; }, item, {r + "Placed Item 10"}},
      {"room command text", hall, [](GameFileSet& w) { w.Room.CommandText = 6; }, block6, {r + "Command Text"}},
      {"room monster", hall, [](GameFileSet& w) { w.Room.PermNPC = 5; }, monster, {r + "Permanent NPC"}},
      {"room spell", hall, [](GameFileSet& w) { w.Room.Spell = 4; }, spell, {r + "Spell"}},
      {"textblock link", part1, [](GameFileSet& w) { w.Textblock.LinkTo = 8; }, block8, {"Textblock 6 part 1: Link To"}},
      {"a textblock's part stands for the block", monster, [](GameFileSet& w) { w.Monster.GreetTxt = 6; }, part1,
       {m + "Greet Txt"}},
      {"user spell", sysop, [](GameFileSet& w) { w.User.SpellCasted[9] = 4; }, spell, {u + "Spell Casted 10"}},
      {"user race", sysop, [](GameFileSet& w) { w.User.Race = 2; }, race, {u + "Race"}},
      {"user class", sysop, [](GameFileSet& w) { w.User.Class = 3; }, cls, {u + "Class"}},
      {"where a user stands", sysop,
       [](GameFileSet& w) {
         // Map and room together make one reference, listed once and under the map field.
         w.User.MapNumber = 1;
         w.User.RoomNumber = 2;
       },
       cellar, {u + "Map Number"}},
      {"user item", sysop, [](GameFileSet& w) { w.User.Item[99] = 7; }, item, {u + "Item 100"}},
      {"user key", sysop, [](GameFileSet& w) { w.User.Key[49] = 7; }, item, {u + "Key 50"}},
      {"user spellbook", sysop, [](GameFileSet& w) { w.User.Spellbook[99] = 4; }, spell, {u + "Spellbook 100"}},
      {"user weapon", sysop, [](GameFileSet& w) { w.User.WeaponHand = 7; }, item, {u + "Weapon Hand"}},
      {"user worn item", sysop, [](GameFileSet& w) { w.User.WornItem[19] = 7; }, item, {u + "Worn Item 20"}},
      {"bankbook owner", Rec(Id::Bank, 3), nullptr, sysop, {"Bank Sysop at 3: BBS Name"}},
  };
  // All cases share one world, so each must put its row back. A change left behind would appear as
  // an extra place in a later case with the same target.
  HandMadeWorld world;
  GameFileSet& w = *world.files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> before;
    if (c.change) {
      Seek(w, c.row);
      // A copy of the raw row, taken before Change overwrites the buffer, so the row can be
      // restored byte for byte.
      before = w.file(c.row.file).data;
      Change(w, c.row, c.change);
    }
    EXPECT_EQ(PlacesTo(w, c.target), c.places);
    if (c.change) {
      // Back as it was, for the next case.
      Seek(w, c.row);
      GameFile& f = w.file(c.row.file);
      // Goes straight into the row buffer. Calling FromRecord here would replace it with the
      // shared record, which Seek has just filled with the changed row.
      f.data = before;
      ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
    }
  }
}

// Several places: in the order of the game files, then of the records, then
// of the fields in the row; zero fields name nothing.
TEST(ReferenceIndex, ListsPlacesInFileRecordAndFieldOrder) {
  HandMadeWorld world;
  GameFileSet& w = *world.files;
  // Written in another order than the one expected: room 2/1 before 1/1, the user before the shop,
  // the monster last. The order of the result must therefore come from the index and not from the
  // order of writing.
  Change(w, Rec(Id::Room, 2, 1), [](GameFileSet& s) { s.Room.RoomItem[0] = 7; });
  Change(w, Rec(Id::Room, 1, 1), [](GameFileSet& s) { s.Room.PlacedItem[0] = 7; });
  Change(w, Named(Id::User, "Sysop"), [](GameFileSet& s) { s.User.Item[3] = 7; });
  Change(w, Rec(Id::Shop, 3), [](GameFileSet& s) { s.Shop.Item[0] = 7; });
  Change(w, Rec(Id::Monster, 5), [](GameFileSet& s) {
    // The drop is set before the weapon, yet the weapon is listed first because its field comes
    // earlier in the row.
    s.Monster.DropItem[1] = 7;
    s.Monster.Weapon = 7;
  });
  EXPECT_EQ(PlacesTo(w, Rec(Id::Item, 7)), (std::vector<std::string>{
                                               "Monster 5 (Goblin): Weapon",
                                               "Monster 5 (Goblin): Drop Item 2",
                                               "Shop 3 (Town Bank): Item 1",
                                               "Room 1/1 (Hall): Placed Item 1",
                                               "Room 2/1 (Gate): Room Item 1",
                                               "User Sysop: Item 4",
                                           }));
  EXPECT_EQ(PlacesTo(w, Rec(Id::Item, 8)), std::vector<std::string>{});
}

// The index told of each row written, inserted and deleted answers as one
// built afresh from the files, and a file reloaded takes in what was written
// without it.
TEST(ReferenceIndex, KeptCurrentAsRowsAreWrittenInsertedAndDeleted) {
  HandMadeWorld world;
  GameFileSet& w = *world.files;
  ReferenceIndex index;
  std::string why;
  ASSERT_EQ(index.Build(w, why), 0) << why;
  // Monster 6 has no row at first and monster 5 loses its row later, so the comparisons also cover
  // targets that do not exist at the time.
  const std::vector<RecordRef> targets = {Rec(Id::Item, 7),  Rec(Id::Spell, 4),     Rec(Id::Room, 1, 2),
                                          Rec(Id::Room, 2, 1), Rec(Id::Monster, 5), Rec(Id::Monster, 6),
                                          Rec(Id::Shop, 3),   Named(Id::User, "Sysop")};
  auto sameAsRebuilt = [&](const char* step) {
    SCOPED_TRACE(step);
    ReferenceIndex fresh;
    ASSERT_EQ(fresh.Build(w, why), 0) << why;
    // The total catches places left over under records that are not among the targets.
    EXPECT_EQ(index.size(), fresh.size());
    for (const RecordRef& t : targets) EXPECT_EQ(Texts(index.To(t)), Texts(fresh.To(t))) << RecordTitle(t, "");
  };
  std::uint64_t version = index.version();
  auto written = [&](Id file) {
    // Passes the row buffer as Change or Insert left it. It must run before sameAsRebuilt, whose
    // build reads through the same file and changes the buffer. The version has to rise with each
    // row told of.
    index.RowWritten(file, w.file(file).data);
    EXPECT_GT(index.version(), version);
    version = index.version();
  };

  Change(w, Rec(Id::Monster, 5), [](GameFileSet& s) { s.Monster.DropItem[0] = 7; });
  written(Id::Monster);
  EXPECT_EQ(Texts(index.To(Rec(Id::Item, 7))), std::vector<std::string>{"Monster 5 (Goblin): Drop Item 1"});
  sameAsRebuilt("a row updated");

  // One write drops a reference, adds another and renames the monster. The index must replace
  // everything it held for the row, including the name it shows, and not just add the new place.
  Change(w, Rec(Id::Monster, 5), [](GameFileSet& s) {
    s.Monster.DropItem[0] = 0;
    s.Monster.DeathSpell = 4;
    SetText(s.Monster.Name, "Hobgoblin");
  });
  written(Id::Monster);
  EXPECT_EQ(index.CountTo(Rec(Id::Item, 7)), 0u);
  EXPECT_EQ(Texts(index.To(Rec(Id::Spell, 4))), std::vector<std::string>{"Monster 5 (Hobgoblin): Death Spell"});
  sameAsRebuilt("a row updated again: the old place gone, the new name shown");

  Insert(w, Id::Monster, [](GameFileSet& s) {
    s.Monster = {};
    s.Monster.Number = 6;
    SetText(s.Monster.Name, "Orc");
    s.Monster.DropItem[1] = 7;
  });
  // An inserted row is reported by the same call as an updated one; the index is not told which it
  // was.
  written(Id::Monster);
  Insert(w, Id::Room, [](GameFileSet& s) {
    s.Room = {};
    s.Room.MapNumber = 1;
    s.Room.RoomNumber = 3;
    // With no map change, exit 2 leads to room 1/2. The room gets no name, so its places read
    // "Room 1/3" without brackets.
    s.Room.Exit[0] = 2;
    s.Room.PermNPC = 5;
  });
  written(Id::Room);
  EXPECT_EQ(Texts(index.To(Rec(Id::Room, 1, 2))), std::vector<std::string>{"Room 1/3: Exit North"});
  sameAsRebuilt("rows inserted");

  Seek(w, Rec(Id::Monster, 5));
  ASSERT_EQ(w.file(Id::Monster).Call(bt::op::kDelete), 0);
  // Takes the key and no row data, so the index must find the places that came from this record by
  // itself.
  index.RowDeleted(Rec(Id::Monster, 5));
  EXPECT_GT(index.version(), version);
  version = index.version();
  // Its own places are gone; the room that names it still does.
  EXPECT_EQ(index.CountTo(Rec(Id::Spell, 4)), 0u);
  EXPECT_EQ(Texts(index.To(Rec(Id::Monster, 5))), std::vector<std::string>{"Room 1/3: Permanent NPC"});
  sameAsRebuilt("a row deleted");

  // A row may end up with no reference at all; the index must then drop its old places although
  // there are none to put in their stead.
  Change(w, Rec(Id::Room, 1, 3), [](GameFileSet& s) {
    s.Room.Exit[0] = 0;
    s.Room.PermNPC = 0;
  });
  written(Id::Room);
  EXPECT_EQ(index.CountTo(Rec(Id::Monster, 5)), 0u);
  sameAsRebuilt("a row that names nothing any more");

  // Written behind the index's back, then the file read again on its own.
  Change(w, Rec(Id::Shop, 3), [](GameFileSet& s) { s.Shop.Item[0] = 7; });
  // Still 1, the orc's drop: the index does not notice a write it was not told of.
  EXPECT_EQ(index.CountTo(Rec(Id::Item, 7)), 1u);
  // Reads one file again and leaves the places from the others. The shop's place comes in last but
  // is listed by file order, here after the monster's.
  ASSERT_EQ(index.Reload(Id::Shop, why), 0) << why;
  EXPECT_GT(index.version(), version);
  EXPECT_EQ(Texts(index.To(Rec(Id::Item, 7))),
            (std::vector<std::string>{"Monster 6 (Orc): Drop Item 2", "Shop 3 (Town Bank): Item 1"}));
  sameAsRebuilt("a file reloaded");
}

// A store that cannot be read: the build says which file and why and holds
// nothing; a reload that fails keeps what the index held.
TEST(ReferenceIndex, AFileThatCannotBeReadIsNamedWithItsCause) {
  test::OpenDemoWorld world;
  ReferenceIndex index;
  std::string why;
  ASSERT_EQ(index.Build(*world.files, why), 0) << why;
  const RecordRef item = Rec(Id::Item, 1);
  const std::vector<std::string> before = Texts(index.To(item));
  // Without a place to begin with, the later check that the places were kept would prove nothing.
  ASSERT_FALSE(before.empty());
  const std::size_t size = index.size();

  const std::filesystem::path monsters = world.dir.path() / "WCCKNMS2.DB";
  // The damage comes after a build that succeeded, so the index has contents that a failed reload
  // could lose.
  test::OverwritePage(monsters, test::LeafPageOfRow(monsters, 20));
  EXPECT_NE(index.Reload(Id::Monster, why), 0);
  EXPECT_NE(why.find("WCCKNMS2.DB"), std::string::npos) << why;
  EXPECT_NE(why.find("malformed"), std::string::npos) << why;
  EXPECT_EQ(Texts(index.To(item)), before);
  EXPECT_EQ(index.size(), size);

  // Cleared so that the file name found below must come from Build and not from the failed reload
  // before it.
  why.clear();
  EXPECT_NE(index.Build(*world.files, why), 0);
  EXPECT_NE(why.find("WCCKNMS2.DB"), std::string::npos) << why;
  // Unlike a failed reload, a failed build also gives up what an earlier build had put in.
  EXPECT_FALSE(index.built());
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.CountTo(item), 0u);
}

// The world check and the index read the same table: each broken reference
// the check finds is a place the index lists for the record it names.
TEST(ReferenceIndex, EveryBrokenReferenceTheCheckFindsIsAPlaceOfTheIndex) {
  test::OpenDemoWorld world;
  GameFileSet& w = *world.files;
  // The numbers set from here on name records the demo world does not have. Attack type 2 is
  // needed for 89 to count as a spell; under another type it would be an accuracy and no
  // reference.
  Change(w, Rec(Id::Monster, 5), [](GameFileSet& s) {
    s.Monster.DropItem[4] = 555;
    s.Monster.AttackType[3] = 2;
    s.Monster.AttackAccuSpell[3] = 89;
    s.Monster.GreetTxt = 700;
  });
  Change(w, Rec(Id::Item, 6), [](GameFileSet& s) {
    s.Item.Race[2] = 50;
    s.Item.Class[1] = 60;
  });
  Change(w, Rec(Id::Room, 1, 8), [](GameFileSet& s) {
    // Leads to map 9, room 1, so the finding's value to look up is a pair of numbers.
    s.Room.Exit[8] = 1;
    s.Room.ExitType[8] = kExitTypeMapChange;
    s.Room.Para1[8] = 9;
    s.Room.PermNPC = 333;
  });
  Change(w, Rec(Id::Textblock, 3), [](GameFileSet& s) { s.Textblock.LinkTo = 99; });
  Change(w, Named(Id::User, "Player 4"), [](GameFileSet& s) {
    // Two fields but one reference, to room 3/6, so the user adds one finding and not two.
    s.User.MapNumber = 3;
    s.User.RoomNumber = 6;
  });
  // This row adds two findings: an owner who does not exist and a shop that does not exist.
  Insert(w, Id::Bank, [](GameFileSet& s) {
    s.Bank = {};
    std::memcpy(s.Bank.BBSName.data(), "Nobody", 6);
    s.Bank.ShopNumber = 9;
  });
  SilentProgress progress;
  const WorldCheckResult check = CheckWorld(w, world.prompter, progress);
  // A check that stopped early could lack findings, and the loop below would then compare too few.
  ASSERT_TRUE(check.complete);
  ReferenceIndex index;
  std::string why;
  ASSERT_EQ(index.Build(w, why), 0) << why;

  auto fileOf = [](FindingKind kind) {
    switch (kind) {
      case FindingKind::MissingMonster: return Id::Monster;
      case FindingKind::MissingItem: return Id::Item;
      case FindingKind::MissingShop: return Id::Shop;
      case FindingKind::MissingSpell: return Id::Spell;
      case FindingKind::MissingTextblock: return Id::Textblock;
      case FindingKind::RaceNotInList: return Id::Race;
      case FindingKind::ClassNotInList: return Id::Class;
      // Stands for the missing message; the kinds that name no record, a room or a user are dealt
      // with in the loop before this is called.
      default: return Id::Message;
    }
  };
  std::size_t judged = 0;
  for (const Finding& f : check.findings) {
    RecordRef target;
    switch (f.kind) {
      // These kinds judge a value or how records relate, and do not report a missing record, so
      // there is no target to look up.
      case FindingKind::ValueNotInList:
      case FindingKind::LinkLoop:
      case FindingKind::BankbookNotAtBank:
      case FindingKind::ExitToItself:
        continue;
      case FindingKind::MissingRoom:
      case FindingKind::MissingMap: {
        // The value of such a finding is written as map/room: "9/1" is split into map 9 and room
        // 1.
        const auto slash = f.value.find('/');
        target = Rec(Id::Room, std::stoll(f.value.substr(0, slash)), std::stoll(f.value.substr(slash + 1)));
        break;
      }
      case FindingKind::MissingUser:
        target = Named(Id::User, f.value);
        break;
      default:
        target = Rec(fileOf(f.kind), std::stoll(f.value));
        break;
    }
    ++judged;
    const std::vector<Reference> refs = index.To(target);
    // A target may be named from several places, so one match is enough. It must agree in both
    // record and field, which requires the check and the index to spell field names alike.
    EXPECT_TRUE(std::any_of(refs.begin(), refs.end(),
                            [&](const Reference& r) { return r.from == f.record && r.field == f.field; }))
        << RecordTitle(f.record, "") << " " << f.field << " " << f.value;
  }
  // DropItem, AttackAccuSpell, GreetTxt, Race, Class, Exit, PermNPC, LinkTo,
  // MapNumber, the bankbook's owner and bank.
  EXPECT_EQ(judged, 11u);
}

// Makes a reference without any store. `field` takes the raw form with its subscript, as in
// "DropItem[2]", which the text later turns into "Drop Item 3".
Reference Place(Id file, std::int64_t number, const char* name, const char* field) {
  Reference r;
  r.from = Rec(file, number);
  r.fromName = name;
  r.field = field;
  r.to = Rec(Id::Item, 7);
  return r;
}

TEST(ReferenceIndex, DeleteWarningCountsThePlacesAndNamesTheFirstFew) {
  const std::vector<Reference> seven = {
      Place(Id::Monster, 5, "Goblin", "DropItem[2]"), Place(Id::Monster, 6, "", "Weapon"),
      Place(Id::Shop, 3, "Town Bank", "Item[0]"),     Place(Id::Shop, 4, "Smithy", "Item[5]"),
      Place(Id::Item, 9, "Sheath", "Negate[0]"),      Place(Id::Item, 10, "Scabbard", "HitMsg"),
      Place(Id::Spell, 1, "Bless", "CastMsgA"),
  };
  struct Case {
    // `places` is how many of the seven references are passed, and `named` is the most that may be
    // listed by line.
    std::size_t places, named;
    std::string text;
  };
  // The second record has an empty name and so shows no brackets. Of 7 places with 3 named, 7 - 3
  // = 4 are left for the "and 4 more." line; with 3 of 3 that line is absent. One place takes the
  // singular wording, and none gives an empty text.
  const std::string lines = "Monster 5 (Goblin): Drop Item 3\r\nMonster 6: Weapon\r\nShop 3 (Town Bank): Item 1";
  const std::vector<Case> cases = {
      {0, 5, ""},
      {1, 5, "1 place refers to this record:\r\nMonster 5 (Goblin): Drop Item 3\r\n\r\n"
             "It will refer to nothing once the record is deleted."},
      {3, 3, "3 places refer to this record:\r\n" + lines + "\r\n\r\n"
             "They will refer to nothing once the record is deleted."},
      {7, 3, "7 places refer to this record:\r\n" + lines + "\r\nand 4 more.\r\n\r\n"
             "They will refer to nothing once the record is deleted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places);
    EXPECT_EQ(DeleteWarningText(std::span(seven).first(c.places), c.named), c.text);
  }
  // Names are shown in UTF-8; five places by default.
  std::vector<Reference> accented = seven;
  // The escape ends at "n", which is not a hex digit, so it stands for the single byte 0x84. In
  // UTF-8 that letter takes two bytes, C3 A4, as expected below.
  accented[0].fromName = "Gobl\x84n";  // CP437 a-umlaut
  // No limit is passed, so the default of five applies: the fifth line is item 9, and 7 - 5 = 2
  // places remain.
  const std::string text = DeleteWarningText(accented);
  // Position 0 means the text begins with this passage, not merely that it contains it.
  EXPECT_EQ(text.find("7 places refer to this record:\r\nMonster 5 (Gobl\xC3\xA4n): Drop Item 3\r\n"), 0u) << text;
  EXPECT_NE(text.find("Item 9 (Sheath): Negate 1\r\nand 2 more."), std::string::npos) << text;
}

}  // namespace
}  // namespace qst::core
