/*
 * Runs the mass room edit and delete on a freshly written demo world and checks what reaches the
 * room file and what the operator is told. A test fills the form with Check and Range, calls Go or
 * Delete, then reads rooms back through ReadRoom or compares whole-file snapshots. Reads and
 * changes all go through one shared record, w.files->Room, so it holds only the room read last.
 * The prompter answers the tools' questions and keeps their texts, while the world counts window
 * closings and busy calls.
 */
#include "core/tools/mass_room_edit.h"

#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/data/status_text.h"
#include "core/records/room.h"
#include "core/tools/backup.h"
#include "tool_world.h"

namespace qst::core {
namespace {

using test::ToolWorld;
using Kind = ScriptedPrompter::Shown::Kind;
namespace bt = qst::btrieve;

// Forms address this map; the map after it serves only to show that a deletion stays within its
// own.
constexpr std::int32_t kMap = 1;

// Setup order matters: the world is opened first, the groups are built next, and the form last
// because its checked and values lists run parallel to the groups.
class MassRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open clears the prompter. The fallback set next survives later clear() calls, so a test can
    // clear between two runs and still have the second one answered Yes.
    w.Open();
    // Go's question is answered Yes unless a test says otherwise.
    w.prompter.setFallback(Answer::Yes);
    groups = MassRoomGroups(scratch);
    form = MassRoomForm::Initial(groups);
    form.map = std::to_string(kMap);
  }

  // Looks a room up by its full key of map and number. Success leaves the row's bytes in the
  // file's data, its fields in the shared record and the file positioned on it, which a following
  // kUpdate or kDelete relies on. On failure it returns before ToRecord, so the shared record is
  // not refreshed.
  bool ReadRoom(std::int32_t map, std::int32_t room) {
    std::uint8_t key[RoomKey::kSize];
    RoomKey{map, room}.Write(key);
    GameFile& f = w.file(GameFileId::Room);
    if (f.CallWithKey(bt::op::kGetEqual, key, sizeof key) != 0) return false;
    f.ToRecord();
    return true;
  }
  // Returns a copy that later reads cannot change; a missing room gives an empty vector.
  std::vector<std::uint8_t> RoomBytes(std::int32_t map, std::int32_t room) {
    return ReadRoom(map, room) ? w.file(GameFileId::Room).data : std::vector<std::uint8_t>{};
  }
  // Changes a room through the shared record.
  template <typename F>
  void SetRoom(std::int32_t room, F change) {
    // The read must come first: it loads the fields that change leaves alone and makes this room
    // the row that kUpdate rewrites.
    ASSERT_TRUE(ReadRoom(kMap, room)) << room;
    change(w.files->Room);
    // Packs the changed fields back into the row bytes; without this the update would write the
    // row as it was read.
    w.file(GameFileId::Room).FromRecord();
    ASSERT_EQ(w.file(GameFileId::Room).Call(bt::op::kUpdate), 0);
  }
  // Checks a box and fills its first boxes from values; boxes past the end of values keep what the
  // form had. Passing more values than the group has boxes is not allowed, as the index is
  // unchecked.
  void Check(const std::string& checkBox, std::vector<std::string> values = {}) {
    const int g = MassRoomForm::IndexOf(groups, checkBox);
    // Tested before the cast, since a negative index would turn into a huge unsigned one.
    ASSERT_GE(g, 0) << checkBox;
    form.checked[static_cast<std::size_t>(g)] = true;
    for (std::size_t i = 0; i < values.size(); ++i) form.values[static_cast<std::size_t>(g)][i] = values[i];
  }
  // The form holds its numbers as text, so the run itself has to parse them; the overflow test
  // uses this by setting toRoom directly.
  void Range(std::int32_t from, std::int32_t to) {
    form.fromRoom = std::to_string(from);
    form.toRoom = std::to_string(to);
  }
  ToolOutcome Go() { return RunMassRoomEdit(*w.files, w.host, form); }
  ToolOutcome Delete() { return RunMassRoomDelete(*w.files, w.host, form); }

  ToolWorld w;
  // A zeroed record separate from the shared one, so building the groups leaves w.files->Room
  // alone.
  RoomRecord scratch{};
  std::vector<MassRoomGroup> groups;
  MassRoomForm form;
};

TEST_F(MassRoomTest, TheWindowsCheckBoxesAndTheirBoxes) {
  std::vector<std::string> names;
  for (const auto& g : groups) names.push_back(g.checkBox);
  // The order is part of the check, not just the names: tests address form.values[0] and
  // form.values[1] directly as the name and the description.
  const std::vector<std::string> expected = {
      "chkName",     "chkDescription", "chkDelay",     "chkMinIndex",    "chkMaxIndex",    "chkSpell",
      "chkMaxRegen", "chkDeathRoom",   "chkExitRoom",  "chkCmdText",     "chkShop",        "chkLight",
      "chkAnsiMap",  "chkAttributes",  "chkMaxArea",   "chkControlRoom", "chkRoomType",    "chkMonsterType",
      "chkExits(0)", "chkExits(1)",    "chkExits(2)",  "chkExits(3)",    "chkExits(4)",    "chkExits(5)",
      "chkExits(6)", "chkExits(7)",    "chkExits(8)",  "chkExits(9)",    "ChkPermNPC",     "chkMonies",
      "chkPlacedItems", "chkItemsInRoom", "chkHiddenItems", "chkCurrentRoomMons"};
  EXPECT_EQ(names, expected);
  std::map<std::string, std::size_t> boxes;
  for (const auto& g : groups) boxes[g.checkBox] = g.boxes.size();
  EXPECT_EQ(boxes["chkDescription"], 7u);
  // The six are the exit's number, its type and its four parameters, in the order the north exit
  // test fills them.
  EXPECT_EQ(boxes["chkExits(3)"], 6u);
  EXPECT_EQ(boxes["chkMonies"], 5u);
  EXPECT_EQ(boxes["chkPlacedItems"], 10u);
  // Two boxes, item and quantity, for each of the 17 places in RoomItem and RoomItemQty.
  EXPECT_EQ(boxes["chkItemsInRoom"], 34u);
  EXPECT_EQ(boxes["chkHiddenItems"], 30u);
  EXPECT_EQ(boxes["chkCurrentRoomMons"], 15u);
  // What the boxes show when the window opens.
  const auto initial = MassRoomForm::Initial(groups);
  EXPECT_EQ(initial.values[0], std::vector<std::string>{"Name"});
  EXPECT_EQ(initial.values[1][0], "Room Description");
  EXPECT_EQ(initial.values[static_cast<std::size_t>(MassRoomForm::IndexOf(groups, "chkAnsiMap"))][0], "WCCMAP01.ANS");
  EXPECT_EQ(initial.values[static_cast<std::size_t>(MassRoomForm::IndexOf(groups, "chkDelay"))][0], "0");
  EXPECT_EQ(std::count(initial.checked.begin(), initial.checked.end(), true), 0);
  auto all = initial;
  all.checkAll(true);
  EXPECT_EQ(std::count(all.checked.begin(), all.checked.end(), true), static_cast<long>(groups.size()));
}

TEST_F(MassRoomTest, IllegalRangesWriteNothing) {
  struct Case {
    bool remove;
    std::int32_t from, to;
    std::vector<std::string> shown;  // texts, in order
  };
  const std::string question = "Are you sure you want to DELETE the rooms in Map 1, from room ";
  // The edit rejects 10 to 5 without asking, while the deletion asks first and checks the range
  // after a Yes. The deletion also refuses 7 to 7, a range of one room that the edit accepts.
  const std::vector<Case> cases = {
      {false, 10, 5, {"Illegal Range Entered!"}},
      {true, 10, 5, {question + "10 to 5?", "Illegal Range Entered!"}},
      {true, 7, 7, {question + "7 to 7?", "Illegal Range Entered!"}},
  };
  Check("chkDelay", {"9"});
  const auto before = w.AllRows(GameFileId::Room);
  for (const auto& c : cases) {
    w.prompter.clear();
    if (c.remove) w.prompter.queueAnswer(Answer::Yes);
    Range(c.from, c.to);
    const ToolOutcome out = c.remove ? Delete() : Go();
    EXPECT_FALSE(out.started);
    // texts() holds questions as well as messages, so this also proves whether a question was
    // asked.
    EXPECT_EQ(w.prompter.texts(), c.shown);
    EXPECT_EQ(w.prompter.shown().back().icon, Icon::Exclamation);
  }
  // Anything but Yes stops the deletion before it checks the range.
  Range(1, 5);
  w.prompter.clear();
  w.prompter.queueAnswer(Answer::No);
  EXPECT_FALSE(Delete().started);
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{question + "1 to 5?"});
  EXPECT_EQ(w.prompter.shown().back().preferred, Answer::No);
  EXPECT_EQ(w.prompter.shown().back().buttons, Buttons::YesNo);
  // Covers all four runs above: neither a rejected range nor a No closes the window.
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_TRUE(w.AllRows(GameFileId::Room) == before);
}

TEST_F(MassRoomTest, ARangeOfOneRoomWritesThatRoomAlone) {
  Check("chkDelay", {"9"});
  Range(7, 7);
  const auto before = w.AllRows(GameFileId::Room);
  const ToolOutcome out = Go();
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Complete!"});
  EXPECT_EQ(w.prompter.shown().back().icon, Icon::Information);
  EXPECT_EQ(w.windowsClosed, 1);
  EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.progress.panels[1], "wccmp002.dat");
  EXPECT_EQ(w.progress.panels[2], "7");
  ASSERT_EQ(out.changed.size(), 1u);
  // The second member of the entry is the number of rooms written.
  EXPECT_EQ(out.changed[0].second, 1);
  const auto after = w.AllRows(GameFileId::Room);
  int changed = 0;
  // Rows come in key order and the edit keeps the keys, so index i is the same room in both
  // snapshots; each differing row adds one.
  for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_EQ(changed, 1);
  ASSERT_TRUE(ReadRoom(kMap, 7));
  EXPECT_EQ(w.files->Room.Delay, 9);
}

TEST_F(MassRoomTest, OnlyTheNorthExitIsWritten) {
  // Gives room 3, inside the range, nonzero values in other exits, so that clearing them or
  // writing to the wrong index would show.
  SetRoom(3, [](RoomRecord& r) {
    r.Exit[1] = 55;
    r.ExitType[9] = 4;
  });
  std::map<std::int32_t, std::vector<std::uint8_t>> before;
  // Rooms 1 and 6 lie just outside the range 2 to 5 and must come back byte for byte.
  for (std::int32_t r = 1; r <= 6; ++r) before[r] = RoomBytes(kMap, r);
  Check("chkExits(0)", {"99", "8", "2", "-3", "70000", "5"});
  Range(2, 5);
  ASSERT_TRUE(Go().completed);
  for (std::int32_t r = 1; r <= 6; ++r) {
    ASSERT_TRUE(ReadRoom(kMap, r));
    // The expected row is built from the old one: decode it, set the six north exit fields for
    // rooms in range, then encode over a copy of the old bytes. Any byte that no field maps to
    // therefore has to stay the same too.
    RoomRecord expected{};
    RowToStruct(before[r].data(), RoomFieldMap(), &expected);
    if (r >= 2 && r <= 5) {
      expected.Exit[0] = 99;
      expected.ExitType[0] = 8;
      expected.Para1[0] = 2;
      expected.Para2[0] = -3;
      expected.Para3[0] = 70000;
      expected.Para4[0] = 5;
    }
    std::vector<std::uint8_t> row = before[r];
    StructToRow(row.data(), RoomFieldMap(), &expected);
    EXPECT_TRUE(w.file(GameFileId::Room).data == row) << "room " << r;
  }
}

TEST_F(MassRoomTest, MissingRoomsAreListedNotCreated) {
  ASSERT_TRUE(ReadRoom(kMap, 3));
  // Deletes the row that ReadRoom has just positioned the file on.
  ASSERT_EQ(w.file(GameFileId::Room).Call(bt::op::kDelete), 0);
  Check("chkLight", {"12"});
  Range(1, 4);
  const ToolOutcome out = Go();
  EXPECT_TRUE(out.completed);
  ASSERT_EQ(w.prompter.shown().size(), 2u);  // the question, then the closing message
  EXPECT_EQ(w.prompter.shown()[1].text, "Complete but had Errors:\r\nRM: 3-GET Error:4 | ");
  EXPECT_EQ(w.prompter.shown()[1].icon, Icon::Information);
  EXPECT_FALSE(ReadRoom(kMap, 3));
  for (std::int32_t r : {1, 2, 4}) {
    ASSERT_TRUE(ReadRoom(kMap, r));
    EXPECT_EQ(w.files->Room.Light, 12) << r;
  }
  // Four rooms in the range less the missing room 3.
  EXPECT_EQ(out.changed[0].second, 3);

  // Deleting the range lists the same gap and removes the others.
  w.prompter.clear();
  w.prompter.queueAnswer(Answer::Yes);
  const long rooms = w.Count(GameFileId::Room);
  const ToolOutcome removed = Delete();
  EXPECT_TRUE(removed.completed);
  EXPECT_EQ(w.prompter.texts().back(), "Complete but had Errors:\r\nRM: 3-GET Error:4 | ");
  for (std::int32_t r : {1, 2, 4}) EXPECT_FALSE(ReadRoom(kMap, r)) << r;
  // Room 5 is just past the range, and room 1 of the next map shares a number with a deleted room;
  // both must survive.
  EXPECT_TRUE(ReadRoom(kMap, 5));
  EXPECT_TRUE(ReadRoom(kMap + 1, 1));
  EXPECT_EQ(w.Count(GameFileId::Room), rooms - 3);
  EXPECT_EQ(removed.changed[0].second, 3);
}

// A range far beyond the rooms there are: the missing rooms are listed as
// ranges of numbers, a few lines at most and then how many more, so that the
// message stays short however wide the range.
TEST_F(MassRoomTest, MissingRoomsOfAHugeRangeAreListedAsAFewRanges) {
  ASSERT_TRUE(ReadRoom(kMap, 12));
  ASSERT_EQ(w.file(GameFileId::Room).Call(bt::op::kDelete), 0);
  Check("chkLight", {"12"});
  Range(5, 99999);
  const ToolOutcome out = Go();
  ASSERT_TRUE(out.completed);
  // Rooms 1 to 25 are in the map, 12 taken out above.
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Complete but had Errors:\r\nRM: 12, 26-99999-GET Error:4 | "});
  // Rooms 5 to 25 are 21, less the removed room 12.
  EXPECT_EQ(out.changed[0].second, 20);

  // Rooms 1000, 1002, ..., 1100 as well: 52 ranges are missing, more than
  // the message shows.
  for (std::int32_t r = 1000; r <= 1100; r += 2) {
    // Filling only even numbers leaves single missing rooms between them, which cannot be merged
    // into longer ranges. Insert zeroes the shared record first, so only the key fields are set.
    w.Insert(GameFileId::Room, w.files->Room, [&](RoomRecord& room) {
      room.MapNumber = kMap;
      room.RoomNumber = r;
    });
  }
  w.prompter.clear();
  ASSERT_TRUE(Go().completed);
  ASSERT_EQ(w.Told().size(), 1u);
  const std::string text = w.Told()[0];
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("Complete but had Errors:\r\nRM: 12, 26-999, 1001, 1003, 1005, ", 0), 0u) << text;
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_LT(text.size(), 400u) << text;
  // Shown: 12, 26-999 and the 28 single rooms 1001 to 1055 (30 ranges);
  // of the 99995 - (20 + 51) rooms missing, 99924 - 1003 are not shown.
  EXPECT_TRUE(text.ends_with(", 1055 (and 98921 more rooms)-GET Error:4 | ")) << text;
}

TEST_F(MassRoomTest, ItemsInRoomWithEveryBoxZeroLeavesNoVisibleItems) {
  for (std::int32_t r = 1; r <= 4; ++r) {
    SetRoom(r, [r](RoomRecord& room) {
      for (std::size_t i = 0; i < room.RoomItem.size(); ++i) {
        // Each room and place gets its own number, so room 4, place 5 holds 405, the value looked
        // for at the end.
        room.RoomItem[i] = r * 100 + static_cast<std::int32_t>(i);
        room.RoomItemQty[i] = 3;
      }
      room.HiddenItem[2] = 77;
      room.HiddenItemQty[2] = 1;
    });
  }
  // No values are passed, so the boxes stay as the window opens them and the run writes zeros to
  // all 17 places.
  Check("chkItemsInRoom");
  Range(1, 3);
  ASSERT_TRUE(Go().completed);
  for (std::int32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE(ReadRoom(kMap, r));
    EXPECT_EQ(w.files->Room.RoomItem, (std::array<std::int32_t, 17>{})) << r;
    EXPECT_EQ(w.files->Room.RoomItemQty, (std::array<std::int16_t, 17>{})) << r;
    EXPECT_EQ(w.files->Room.HiddenItem[2], 77);
    EXPECT_EQ(w.files->Room.HiddenItemQty[2], 1);
  }
  ASSERT_TRUE(ReadRoom(kMap, 4));
  EXPECT_EQ(w.files->Room.RoomItem[5], 405);
}

// Every check box at once: each field gets its box's value, texts as the
// room editor stores them, and the fields without a box keep theirs.
TEST_F(MassRoomTest, EveryCheckedFieldIsWrittenAndTheRestKept) {
  // Boxes not given a value below are still checked, so they write their opening values; that is
  // why the exits end up all zero.
  form.checkAll(true);
  const std::string longName(60, 'x');
  form.values[0][0] = longName;  // longer than the field: cut to 53, without a NUL
  form.values[1] = {"  Line one  ", "", "Caf\u00e9", "", "", "", "last"};
  auto set = [&](const std::string& box, std::vector<std::string> values) { Check(box, std::move(values)); };
  set("chkDelay", {"-12"});
  set("chkMinIndex", {"3"});
  set("chkMaxIndex", {"4"});
  set("chkSpell", {"70000"});
  set("chkMaxRegen", {"5.5"});
  set("chkAnsiMap", {"MAP2.ANS   "});
  set("chkRoomType", {"6"});
  set("chkMonsterType", {"39"});
  set("ChkPermNPC", {"17"});
  set("chkMonies", {"1", "2", "3", "4", "5"});
  set("chkCurrentRoomMons", std::vector<std::string>(15, "2"));
  Range(10, 10);
  // Marks two fields that have no check box, to show that the run carries them over.
  SetRoom(10, [](RoomRecord& r) {
    WriteFixedText(r.Reserved8, "kept");
    r.Reserved1058[3] = 99;
  });
  ASSERT_TRUE(Go().completed) << w.prompter.texts().back();
  ASSERT_TRUE(ReadRoom(kMap, 10));
  // A reference to the shared record, so another ReadRoom here would change what the checks below
  // see.
  const RoomRecord& r = w.files->Room;
  // Compared by length because the full field has no terminating NUL to stop at.
  EXPECT_EQ(std::string(r.Name.data(), 53), longName.substr(0, 53));
  // Leading spaces stay and trailing ones go: ten characters of text, a NUL, then space padding.
  // The explicit length 12 keeps the literal from ending at its NUL.
  EXPECT_EQ(std::string(r.Desc[0].data(), 12), std::string("  Line one\0 ", 12));
  EXPECT_EQ(TextOf(r.Desc[1]), "");
  EXPECT_EQ(TextOf(r.Desc[2]), "Caf\x82");  // in code page 437
  EXPECT_EQ(TextOf(r.Desc[6]), "last");
  EXPECT_EQ(r.Delay, -12);
  EXPECT_EQ(r.Spell, 70000);
  EXPECT_EQ(r.MaxRegen, 6);  // halves to the even neighbour
  EXPECT_EQ(TextOf(r.AnsiMap), "MAP2.ANS");
  EXPECT_EQ(r.RoomType, 6);
  EXPECT_EQ(r.MonsterType, 39);
  EXPECT_EQ(r.PermNPC, 17);
  // The money boxes run from Runic, given 1, to Copper, given 5.
  EXPECT_EQ(r.Copper, 5);
  EXPECT_EQ(r.Runic, 1);
  EXPECT_EQ(r.CurrentRoomMon[14], 2);
  EXPECT_EQ(r.Exit, (std::array<std::int32_t, 10>{}));
  EXPECT_EQ(TextOf(r.Reserved8), "kept");
  EXPECT_EQ(r.Reserved1058[3], 99);
  EXPECT_EQ(r.MapNumber, kMap);
  EXPECT_EQ(r.RoomNumber, 10);
}

TEST_F(MassRoomTest, AValueBeyondItsFieldStopsWithTheOverflowMessage) {
  Check("chkDelay", {"99999"});
  Range(1, 3);
  const auto before = w.AllRows(GameFileId::Room);
  const ToolOutcome out = Go();
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Error 6, Overflow -- One of your values is too large"});
  // The run had already begun when the value failed, so busy must be switched off again on this
  // path.
  EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(w.AllRows(GameFileId::Room) == before);
  // A range number beyond 32 bits is the same failure, before anything else.
  w.prompter.clear();
  form.toRoom = "99999999999";
  EXPECT_FALSE(Go().started);
  // texts() would include a question, so this shows that the number is rejected before Go asks
  // anything.
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"Error 6, Overflow -- One of your values is too large"});
}

TEST_F(MassRoomTest, AMissingFirstRoomStopsBeforeAnyChange) {
  // The map's rooms end at 25, so room 100 is missing. A missing first room stops the run, whereas
  // a gap further on is only listed.
  Range(100, 110);
  for (bool remove : {false, true}) {
    w.prompter.clear();
    w.prompter.queueAnswer(Answer::Yes);
    const ToolOutcome out = remove ? Delete() : Go();
    EXPECT_FALSE(out.started);
    EXPECT_EQ(w.prompter.texts().back(), "Problem Getting First room, BGETEQUAL: " + StatusText(4));
  }
  EXPECT_TRUE(w.busy.empty());
}

TEST_F(MassRoomTest, TheClosingMessageNamesTheCopy) {
  // The host makes no copy by default, which is why other tests see a bare closing message.
  w.host.backUp = true;
  Check("chkLight", {"1"});
  Range(1, 2);
  const ToolOutcome out = Go();
  ASSERT_TRUE(out.completed);
  // The folder name starts with 16 characters of date, time and dashes, YYYYMMDD-HHMMSS-, and the
  // operation follows.
  EXPECT_EQ(out.backup.filename().string().substr(16), "mass-room-edit");
  EXPECT_EQ(w.prompter.texts().back(), "Complete!" + BackupNote(out.backup));
  EXPECT_TRUE(std::filesystem::exists(out.backup / "WCCMP002.DB"));
}

// Go asks once, naming the map, the range and the folder the copy will be
// kept in; No is the default and a No writes nothing and closes no window.
TEST_F(MassRoomTest, GoAsksOnceNamingTheRangeAndTheCopyFolder) {
  w.host.backUp = true;
  Check("chkLight", {"9"});
  Range(2, 4);
  const auto before = w.AllRows(GameFileId::Room);
  const std::string lead =
      "Write the checked values into every room of Map 1, from room 2 to 4?\r\n\r\nA copy of the files as they "
      "are now will be kept in ";
  // A queued answer goes before the fallback Yes.
  w.prompter.queueAnswer(Answer::No);
  ToolOutcome out = Go();
  EXPECT_FALSE(out.started);
  // The question is the only thing shown, so a No ends the run without a closing message.
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  const auto& question = w.prompter.shown()[0];
  EXPECT_EQ(question.kind, Kind::Question);
  EXPECT_EQ(question.title, "Mass Room Editor");
  EXPECT_EQ(question.preferred, Answer::No);
  ASSERT_EQ(question.text.rfind(lead, 0), 0u) << question.text;
  EXPECT_TRUE(w.AllRows(GameFileId::Room) == before);
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());

  w.prompter.clear();
  out = Go();
  ASSERT_TRUE(out.completed);
  ASSERT_FALSE(w.prompter.shown().empty());
  const std::string text = w.prompter.shown()[0].text;
  ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
  // Everything after the lead is the folder's path, so the folder promised in the question must be
  // the very one the run reports.
  EXPECT_EQ(out.backup, std::filesystem::path(text.substr(lead.size())));
  EXPECT_TRUE(test::IsBackupFolderName(out.backup.filename().string(), "mass-room-edit")) << out.backup;
  for (std::int32_t r : {2, 3, 4}) {
    ASSERT_TRUE(ReadRoom(kMap, r));
    EXPECT_EQ(w.files->Room.Light, 9) << r;
  }
}

}  // namespace
}  // namespace qst::core
