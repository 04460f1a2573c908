/*
 * Runs the database deleter on a test world and checks which rows go, what is told to the user,
 * and what is left after a refusal or a failed step. Each test checks rows in a form, hands it to
 * the deleter, then looks at the returned outcome, at what the prompter and progress bar recorded,
 * and at the stores themselves. The world and the form belong to the fixture and carry over
 * between runs in one test, so a test that runs the deleter twice clears the recorded messages
 * first and resets the form where old choices would get in the way.
 */
#include "core/tools/database_deleter.h"

#include <gtest/gtest.h>

#include "core/data/status_text.h"
#include "core/records/message_textblock_bank.h"
#include "core/tools/backup.h"
#include "tool_world.h"

namespace qst::core {
namespace {

using test::ToolWorld;
namespace bt = qst::btrieve;

class DeleterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Open();
    // Go's question is answered Yes unless a test says otherwise.
    w.prompter.setFallback(Answer::Yes);
  }

  // Checks one row of the form. The choice stays in the form until it is overwritten or the form
  // is reset, so calls add up. From and To are text, as typed, because parsing them is part of
  // what is tested.
  DeleterChoice& Choose(DeleterFile file, bool all = true, std::string from = "0", std::string to = "9999") {
    DeleterChoice& c = ChoiceOf(form, file);
    c.checked = true;
    c.all = all;
    c.from = std::move(from);
    c.to = std::move(to);
    return c;
  }
  // Passes the form as it stands, so a second call repeats the earlier choices on whatever the
  // first run left.
  ToolOutcome Go() { return RunDatabaseDeleter(*w.files, w.host, form); }
  // Every store's bytes, by file.
  std::map<GameFileId, std::string> Stores() {
    // Whole files are compared rather than rows, so even a write that left the same rows behind
    // would show if it altered a byte.
    std::map<GameFileId, std::string> bytes;
    for (const auto& info : GameFileTable()) bytes[info.id] = qst::test::ReadAll(w.store(info.id));
    return bytes;
  }
  bool HasTextblock(std::int16_t number, std::int16_t part) {
    // Starts from the file set's own key, so that fields other than number and part keep the
    // values they have there. The key is then written out as bytes for an exact lookup, where
    // status 0 means found.
    TextblockKey key = w.files->textblockKey;
    key.Number = number;
    key.PartNumber = part;
    std::uint8_t bytes[TextblockKey::kSize];
    key.Write(bytes);
    return w.file(GameFileId::Textblock).CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes) == 0;
  }

  ToolWorld w;
  DeleterForm form{};
};

// Two orders are fixed here: the table's own order is the order of work, while the window lists
// the same twelve files differently. Other tests rely on both.
TEST_F(DeleterTest, TheRowsOfTheWindowAndTheOrderOfWork) {
  std::vector<std::string> work, window;
  for (const auto& row : DeleterRows()) work.push_back(row.name);
  for (DeleterFile f : DeleterWindowOrder()) window.push_back(DeleterRowOf(f).name);
  EXPECT_EQ(work, (std::vector<std::string>{"Messages", "Items", "Spells", "Classes", "Races", "Shops", "Rooms",
                                            "Actions", "Monsters", "Users", "Bankbooks", "Textblocks"}));
  EXPECT_EQ(window, (std::vector<std::string>{"Items", "Monsters", "Spells", "Shops", "Races", "Classes", "Messages",
                                              "Textblocks", "Rooms", "Actions", "Users", "Bankbooks"}));
  for (const auto& row : DeleterRows()) {
    EXPECT_EQ(DeleterFileNamed(row.name), row.file);
    // Compares addresses: the lookup must return the table's own entry, not a copy of it.
    EXPECT_EQ(&DeleterRowOf(row.file), &row);
    // These four files have no key to give a range on, so they can only be emptied whole.
    const bool fixed = row.file == DeleterFile::Rooms || row.file == DeleterFile::Actions ||
                       row.file == DeleterFile::Users || row.file == DeleterFile::Bankbooks;
    EXPECT_EQ(row.key == DeleterRowInfo::Key::None, fixed) << row.name;
  }
  // Lookup by name accepts lower case but not a shortened name.
  EXPECT_EQ(DeleterFileNamed("textblocks"), DeleterFile::Textblocks);
  EXPECT_EQ(DeleterFileNamed("Text"), std::nullopt);
  const DeleterChoice initial;
  EXPECT_FALSE(initial.checked);
  EXPECT_TRUE(initial.all);
  EXPECT_EQ(initial.from, "0");
  EXPECT_EQ(initial.to, "9999");
}

// An empty form is not an error: the run still goes busy and back, closes the window once and
// reports completion.
TEST_F(DeleterTest, NothingCheckedDeletesNothingAndStillCompletes) {
  const auto before = Stores();
  const ToolOutcome out = Go();
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Deletetion Complete."});
  EXPECT_EQ(w.prompter.shown()[0].icon, Icon::Information);
  EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));  // the progress bar is hidden again
  EXPECT_EQ(w.windowsClosed, 1);
  EXPECT_EQ(w.progress.panels[1], "");
  EXPECT_EQ(w.progress.panels[2], "");
  EXPECT_TRUE(out.changed.empty());
  EXPECT_TRUE(out.backup.empty());
  EXPECT_TRUE(Stores() == before);
}

TEST_F(DeleterTest, AnItemRangeDeletesThoseNumbersOnly) {
  ASSERT_TRUE(w.Read(GameFileId::Item, 11));
  // Deletes the row that the read above has just made current, so the two calls must stay in this
  // order.
  ASSERT_EQ(w.file(GameFileId::Item).Call(bt::op::kDelete), 0);
  // Counted after item 11 is gone. The range 10 to 12 then has a hole, which the run must step
  // over without stopping: it deletes 10 and 12, hence two rows below and not three.
  const long items = w.Count(GameFileId::Item);
  Choose(DeleterFile::Items, false, "10", "12");
  const ToolOutcome out = Go();
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Deletetion Complete."});
  for (std::int32_t n : {10, 11, 12}) EXPECT_FALSE(w.Read(GameFileId::Item, n)) << n;
  for (std::int32_t n : {9, 13}) EXPECT_TRUE(w.Read(GameFileId::Item, n)) << n;
  EXPECT_EQ(w.Count(GameFileId::Item), items - 2);
  ASSERT_EQ(out.changed.size(), 1u);
  // The outcome names the file by its .dat name and counts the rows really deleted, not the
  // numbers in the range.
  EXPECT_EQ(out.changed[0], (std::pair<std::string, long>{"wccitem2.dat", 2}));

  // From above To deletes nothing.
  w.prompter.clear();
  Choose(DeleterFile::Items, false, "20", "13");
  EXPECT_TRUE(Go().completed);
  EXPECT_EQ(w.Count(GameFileId::Item), items - 2);
}

TEST_F(DeleterTest, ATextblockRangeDeletesPartsZeroToTen) {
  // Thirteen parts, 0 to 12, so that two lie beyond the last part a range delete reaches.
  for (std::int16_t part = 0; part <= 12; ++part) {
    w.Insert(GameFileId::Textblock, w.files->Textblock, [&](TextblockRecord& t) {
      t.Number = 777;
      t.PartNumber = part;
      t.Reserved2 = kTextblockKeyFiller;
    });
  }
  // Proves the rows can be found beforehand; otherwise the checks for absence below could pass on
  // a faulty lookup.
  ASSERT_TRUE(HasTextblock(777, 12));
  ASSERT_TRUE(HasTextblock(5, 0));
  const long blocks = w.Count(GameFileId::Textblock);
  Choose(DeleterFile::Textblocks, false, "777", "777");
  ASSERT_TRUE(Go().completed);
  for (std::int16_t part = 0; part <= 10; ++part) EXPECT_FALSE(HasTextblock(777, part)) << part;
  EXPECT_TRUE(HasTextblock(777, 11));
  EXPECT_TRUE(HasTextblock(777, 12));
  EXPECT_TRUE(HasTextblock(5, 0));
  // Parts 0 to 10 are eleven rows; parts 11 and 12 of the same number stay.
  EXPECT_EQ(w.Count(GameFileId::Textblock), blocks - 11);
  // Textblock numbers travel in 16 bits: 32768 is beyond the key.
  w.prompter.clear();
  // From still fits, being the largest signed 16-bit value, yet To alone is enough to refuse the
  // run.
  Choose(DeleterFile::Textblocks, false, "32767", "32768");
  EXPECT_FALSE(Go().completed);
  EXPECT_EQ(w.Told(), std::vector<std::string>{"Error 6, Overflow -- One of your values is too large"});
}

TEST_F(DeleterTest, DeletingAllRoomsLeavesEveryOtherFile) {
  const auto before = Stores();
  ChoiceOf(form, DeleterFile::Rooms).all = false;  // the Rooms row has no range: all rows go
  ChoiceOf(form, DeleterFile::Rooms).checked = true;
  const ToolOutcome out = Go();
  ASSERT_TRUE(out.completed);
  EXPECT_EQ(w.Count(GameFileId::Room), 0);
  EXPECT_EQ(out.changed[0], (std::pair<std::string, long>{"wccmp002.dat", 50}));
  const auto after = Stores();
  for (const auto& [id, bytes] : before) {
    // The emptied store is left out, as its bytes are meant to differ.
    if (id == GameFileId::Room) continue;
    EXPECT_TRUE(after.at(id) == bytes) << InfoOf(id).suffix;
  }
  // The bar moves in equal steps, one more than there are checked files: one file gives 100 / 2 =
  // 50, then 100.
  EXPECT_EQ(w.progress.values, (std::vector<int>{50, 100}));
}

TEST_F(DeleterTest, AnOverflowStopsTheRunBeforeAnythingIsDeleted) {
  const auto before = Stores();
  Choose(DeleterFile::Messages);
  Choose(DeleterFile::Items);
  // 40000 is over the 16-bit limit of 32767, and the monsters' 3000000000 is over the 32-bit limit
  // of 2147483647. Messages and Items are valid and come earlier in the order of work, so their
  // being untouched shows that the ranges are read before any deleting starts.
  Choose(DeleterFile::Races, false, "0", "40000");
  Choose(DeleterFile::Monsters, false, "0", "3000000000");
  const ToolOutcome out = Go();
  EXPECT_FALSE(out.completed);
  // One message for two bad ranges: the first one found ends the run.
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"Error 6, Overflow -- One of your values is too large"});
  // Before the question: no window closed, no work started.
  EXPECT_FALSE(out.started);
  EXPECT_TRUE(w.busy.empty());
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_TRUE(Stores() == before);
  // Within its key a range is read: -32768 and 32767 for races, 32 bits for monsters.
  w.prompter.clear();
  // Without the reset, Messages and Items would still be checked and be emptied as well.
  form = {};
  Choose(DeleterFile::Races, false, "-32768", "32767");
  // The range ends at the largest 32-bit value, 648 numbers in all. A loop that counted past To in
  // 32 bits would overflow here instead of ending.
  Choose(DeleterFile::Monsters, false, "2147483000", "2147483647");
  EXPECT_TRUE(Go().completed) << w.Told().front();
  EXPECT_EQ(w.Count(GameFileId::Race), 0);
}

TEST_F(DeleterTest, EveryCheckedFileInTheOrderOfWorkWithItsMessages) {
  // An empty file's first read reports the end of file; the run goes on.
  Choose(DeleterFile::Textblocks);
  Choose(DeleterFile::Spells, false, "1", "3");
  Choose(DeleterFile::Users);
  Choose(DeleterFile::Messages);
  // The first run only empties the files; the second, with the same form, is the one examined.
  ASSERT_TRUE(Go().completed);
  EXPECT_EQ(w.Count(GameFileId::Message), 0);
  w.prompter.clear();
  // Drops the first run's values, so that the list checked below is the second run's alone.
  w.progress = {};
  const ToolOutcome out = Go();
  EXPECT_TRUE(out.completed);
  // Spells adds no line although its rows 1 to 3 are gone too: a number missing from a range is
  // passed over silently, while an empty file read from its start is reported.
  EXPECT_EQ(w.Told(),
            (std::vector<std::string>{"GETFIRST Messages, Error: " + StatusText(9),
                                      "User, BGETFIRST, Error: " + StatusText(9),
                                      "GETFIRST Textblock, Error: " + StatusText(9), "Deletetion Complete."}));
  // Four files make five steps of 20.
  EXPECT_EQ(w.progress.values, (std::vector<int>{20, 40, 60, 80, 100}));
  std::vector<std::string> files;
  for (const auto& [name, rows] : out.changed) files.push_back(name);
  // Files are listed in the order of work, not the order they were checked in, and also when the
  // run found no row to delete.
  EXPECT_EQ(files, (std::vector<std::string>{"wccmsg2.dat", "wccspel2.dat", "wccuser2.dat", "wcctext2.dat"}));
  EXPECT_FALSE(w.Read(GameFileId::Spell, 2));
  EXPECT_TRUE(w.Read(GameFileId::Spell, 4));
}

// A row the buffer cannot take makes the step to it fail: the run ends there
// naming the status, and every file is as it was, the deletions before the
// failure undone too.
TEST_F(DeleterTest, AFailedStepEndsTheRunWithItsStatus) {
  // The rows are copied out while the world is open, because the store is closed and built anew
  // from them below.
  std::vector<bt::RecordBytes> rows;
  for (const auto& r : w.AllRows(GameFileId::Item)) rows.push_back(r);
  w.Close();
  auto spec = GameFileSpec(GameFileId::Item);
  // A variable-length store can hold the one row that is longer than the others.
  spec.variableLength = true;
  rows[5].resize(2100, 0);  // item 6
  std::string message;
  ASSERT_EQ(bt::DbFile::Create(w.store(GameFileId::Item), spec, 3, message, &rows), 0) << message;
  w.Open();
  const auto before = Stores();
  Choose(DeleterFile::Items);
  Choose(DeleterFile::Monsters);
  const ToolOutcome out = Go();
  EXPECT_FALSE(out.completed);
  ASSERT_EQ(w.Told().size(), 1u);
  const std::string text = w.Told()[0];
  // A prefix check: the text goes on after the status with the state of each file. The run gets
  // through items 1 to 5 and fails on the step to 6.
  EXPECT_EQ(text.rfind("GETNEXT Items, Error: " + StatusText(22), 0), 0u) << text;
  // Monsters is named as well, though its turn comes after Items and was never reached.
  EXPECT_TRUE(text.ends_with("Nothing was changed:\r\nWCCITEM2.DB: as it was\r\nWCCKNMS2.DB: as it was")) << text;
  // These five had been deleted before the failure, so finding them shows the undo. Item 6 is not
  // read back, since its row is the one too long for the buffer.
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_TRUE(w.Read(GameFileId::Item, n)) << n;
  EXPECT_TRUE(w.Read(GameFileId::Item, 7));
  EXPECT_TRUE(Stores().at(GameFileId::Monster) == before.at(GameFileId::Monster));
  EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));
  // The copy the run made of its two files is gone with it.
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
  EXPECT_TRUE(out.backup.empty());
}

TEST_F(DeleterTest, TheCopyHoldsEveryCheckedFile) {
  w.host.backUp = true;
  // Taken before the run, since the copy must match the files as they were before the delete.
  const auto before = Stores();
  Choose(DeleterFile::Shops);
  Choose(DeleterFile::Bankbooks);
  const ToolOutcome out = Go();
  ASSERT_TRUE(out.completed);
  EXPECT_EQ(w.Told().back(), "Deletetion Complete." + BackupNote(out.backup));
  // Skips the first 16 characters of the folder's name; what follows tells which tool made the
  // copy.
  EXPECT_EQ(out.backup.filename().string().substr(16), "delete");
  EXPECT_TRUE(qst::test::ReadAll(out.backup / "WCCSHOP2.DB") == before.at(GameFileId::Shop));
  EXPECT_TRUE(qst::test::ReadAll(out.backup / "WCCBANK2.DB") == before.at(GameFileId::Bank));
  // A file that was not checked is not copied.
  EXPECT_FALSE(std::filesystem::exists(out.backup / "WCCMP002.DB"));
  std::string why;
  EXPECT_TRUE(BackupIsComplete(out.backup, why)) << why;
}

// Go asks once, before anything: the files in the window's order with their
// ranges, and the folder the copy will be kept in; No is the default, and a
// No closes no window and changes nothing.
TEST_F(DeleterTest, GoAsksOnceNamingTheFilesTheRangesAndTheCopyFolder) {
  w.host.backUp = true;
  const auto before = Stores();
  Choose(DeleterFile::Rooms);
  Choose(DeleterFile::Items, false, "10", "12");
  Choose(DeleterFile::Textblocks);
  // Rooms was checked first but is listed last, as in the window; the order of work would put it
  // before Textblocks. The text stops where the folder's path begins, as that part is read out
  // separately.
  const std::string lead =
      "Delete these rows?\r\n\r\nItems (wccitem2.dat): numbers 10 to 12\r\nTextblocks (wcctext2.dat): every "
      "row\r\nRooms (wccmp002.dat): every row\r\n\r\nA copy of the files as they are now will be kept in ";
  // Checks the question and returns the folder it names, or an empty path when the first thing
  // shown was no question.
  auto named = [&]() -> std::filesystem::path {
    const auto& shown = w.prompter.shown();
    if (shown.empty() || shown[0].kind != ScriptedPrompter::Shown::Kind::Question) return {};
    EXPECT_EQ(shown[0].title, "Database Deleter");
    EXPECT_EQ(shown[0].buttons, Buttons::YesNo);
    EXPECT_EQ(shown[0].preferred, Answer::No);
    EXPECT_EQ(shown[0].text.rfind(lead, 0), 0u) << shown[0].text;
    // The min keeps substr from throwing when the text is shorter than expected, so the test
    // reports a mismatch instead.
    return shown[0].text.substr(std::min(lead.size(), shown[0].text.size()));
  };

  // A queued answer is used before the fallback Yes set in SetUp.
  w.prompter.queueAnswer(Answer::No);
  ToolOutcome out = Go();
  EXPECT_FALSE(out.started);
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  const std::filesystem::path first = named();
  EXPECT_EQ(first.parent_path(), w.dir / "backups");
  EXPECT_TRUE(test::IsBackupFolderName(first.filename().string(), "delete")) << first;
  EXPECT_TRUE(Stores() == before);
  // Naming the folder in the question does not create it.
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_TRUE(w.busy.empty());

  // Yes: the copy is kept in the very folder the question named.
  w.prompter.clear();
  // Clearing the prompter leaves the fallback in place, so this run is answered Yes.
  out = Go();
  ASSERT_TRUE(out.completed) << w.Told().front();
  const std::filesystem::path second = named();
  EXPECT_EQ(out.backup, second);
  EXPECT_TRUE(std::filesystem::is_directory(second));
  EXPECT_EQ(w.prompter.texts().size(), 2u);  // one question, one closing message
  EXPECT_EQ(w.Count(GameFileId::Room), 0);
}

// Without copies the question says that none will be kept, and none is.
TEST_F(DeleterTest, TheQuestionSaysWhenNoCopyWillBeKept) {
  Choose(DeleterFile::Shops);
  Choose(DeleterFile::Bankbooks);
  const ToolOutcome out = Go();
  ASSERT_TRUE(out.completed);
  ASSERT_FALSE(w.prompter.shown().empty());
  // The whole text is compared, so nothing may follow the sentence about the copy.
  EXPECT_EQ(w.prompter.shown()[0].text,
            "Delete these rows?\r\n\r\nShops (wccshop2.dat): every row\r\nBankbooks (wccbank2.dat): every "
            "row\r\n\r\nNo copy of the files will be kept.");
  EXPECT_TRUE(out.backup.empty());
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
}

}  // namespace
}  // namespace qst::core
