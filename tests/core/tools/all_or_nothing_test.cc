// Every tool run is all or nothing across its files: a failed read or write,
// a failed end of transaction, a copy that cannot be made or the operator's
// Cancel leaves every file as it was, and the operator is told so (file by
// file for a run over several files), never "Complete!".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>

#include "btrieve/store_copy.h"
#include "core/data/status_text.h"
#include "core/tools/backup.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"
#include "core/tools/mass_room_edit.h"
#include "tool_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using test::ToolWorld;

using Dump = ToolWorld::Dump;
Dump DumpAll(ToolWorld& w) { return w.DumpAll(); }

// The files of a dump that differ from another.
std::vector<std::string> Changed(const Dump& a, const Dump& b) {
  std::vector<std::string> names;
  for (const auto& [id, rows] : a) {
    if (b.at(id) != rows) names.push_back(InfoOf(id).suffix);
  }
  return names;
}

struct Job {
  const char* name;
  std::vector<std::string> stores;  // the files it writes, as on disk
  std::function<ToolOutcome(ToolWorld&)> run;
};

void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

ToolOutcome DivideExp(ToolWorld& w) {
  w.prompter.queueInput("2");
  w.prompter.queueAnswer(Answer::Yes);
  return RunBulkOperation(BulkOperation::DivideExp, *w.files, w.host);
}

ToolOutcome Delete(ToolWorld& w, std::initializer_list<DeleterFile> which) {
  DeleterForm form{};
  for (DeleterFile f : which) ChoiceOf(form, f).checked = true;
  w.prompter.queueAnswer(Answer::Yes);
  return RunDatabaseDeleter(*w.files, w.host, form);
}

ToolOutcome MassRooms(ToolWorld& w, bool remove) {
  RoomRecord scratch{};
  const auto groups = MassRoomGroups(scratch);
  MassRoomForm form = MassRoomForm::Initial(groups);
  form.map = "1";
  form.fromRoom = "1";
  form.toRoom = "25";
  form.checked[static_cast<std::size_t>(MassRoomForm::IndexOf(groups, "chkLight"))] = true;
  form.values[static_cast<std::size_t>(MassRoomForm::IndexOf(groups, "chkLight"))][0] = "7";
  w.prompter.queueAnswer(Answer::Yes);
  if (!remove) return RunMassRoomEdit(*w.files, w.host, form);
  return RunMassRoomDelete(*w.files, w.host, form);
}

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"DivideExp", {"WCCKNMS2.DB"}, DivideExp},
      {"DeleteOneFile", {"WCCITEM2.DB"}, [](ToolWorld& w) { return Delete(w, {DeleterFile::Items}); }},
      {"DeleteThreeFiles",
       {"WCCMSG2.DB", "WCCITEM2.DB", "WCCKNMS2.DB"},
       [](ToolWorld& w) { return Delete(w, {DeleterFile::Messages, DeleterFile::Items, DeleterFile::Monsters}); }},
      {"MassRoomEdit", {"WCCMP002.DB"}, [](ToolWorld& w) { return MassRooms(w, false); }},
      {"MassRoomDelete", {"WCCMP002.DB"}, [](ToolWorld& w) { return MassRooms(w, true); }},
  };
  return jobs;
}

class EveryJob : public ::testing::TestWithParam<Job> {
 protected:
  void SetUp() override { w.Open(); }
  // No text shown says the work was done.
  void ExpectNoCompletion() {
    for (const auto& text : w.Told()) {
      EXPECT_EQ(text.find("Complete"), std::string::npos) << text;
      EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
    }
  }
  // Every store of the job named in `text`, each with `state`.
  void ExpectEachFile(const std::string& text, const std::string& state) {
    const auto& stores = GetParam().stores;
    if (stores.size() == 1) return;
    for (const auto& store : stores) EXPECT_NE(text.find("\r\n" + store + ": " + state), std::string::npos) << text;
  }

  ToolWorld w;
};

// The commit does not go through: the run says so with its status and that
// nothing was kept, never that it is complete.
TEST_P(EveryJob, AFailedEndOfTransactionIsReportedAndNothingIsKept) {
  const Dump before = DumpAll(w);
  w.manager.failEnd = bt::status::kDiskFull;
  const ToolOutcome out = GetParam().run(w);
  w.manager.failEnd.reset();
  EXPECT_EQ(w.manager.ends, 1);  // the run got as far as its end
  EXPECT_TRUE(out.started);
  EXPECT_FALSE(out.completed);
  ExpectNoCompletion();
  const std::string& text = w.prompter.shown().back().text;
  EXPECT_EQ(text.rfind("End transaction, Error: " + StatusText(bt::status::kDiskFull), 0), 0u) << text;
  EXPECT_NE(text.find("not kept"), std::string::npos) << text;
  ExpectEachFile(text, "as it was");
  EXPECT_EQ(Changed(DumpAll(w), before), std::vector<std::string>{});
  for (const auto& [file, rows] : out.changed) EXPECT_EQ(rows, 0) << file;
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
}

// Cancel in the middle: the run stops at the next row, undoes what it wrote
// and says so.
TEST_P(EveryJob, ACancelInTheMiddleChangesNothing) {
  const Dump before = DumpAll(w);
  w.progress.cancelAfterPumps = 12;
  const ToolOutcome out = GetParam().run(w);
  EXPECT_EQ(w.progress.pumps, 12);  // not a row further
  EXPECT_TRUE(out.started);
  EXPECT_TRUE(out.cancelled);
  EXPECT_FALSE(out.completed);
  ExpectNoCompletion();
  EXPECT_EQ(w.prompter.shown().back().text, "The run was cancelled; nothing was changed.");
  EXPECT_EQ(Changed(DumpAll(w), before), std::vector<std::string>{});
  EXPECT_EQ(w.busy.back(), false);
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
}

// The same run left alone completes and changes its files (so the two tests
// above stop a run that would have changed something).
TEST_P(EveryJob, LeftAloneTheRunChangesItsFiles) {
  const Dump before = DumpAll(w);
  const ToolOutcome out = GetParam().run(w);
  EXPECT_TRUE(out.completed) << w.Told().back();
  EXPECT_EQ(Changed(DumpAll(w), before).size(), GetParam().stores.size());
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());  // a copy made only for the run is removed
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryJob, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<Job>& p) { return std::string(p.param.name); });

class AcrossFiles : public ::testing::Test {
 protected:
  void SetUp() override { w.Open(); }
  ToolWorld w;
};

// The record manager commits the stores one after the other. Here the last
// one cannot commit (the game holds a read on it), after the first two did:
// those two are put back row by row as they were, and the message says so
// file by file.
TEST_F(AcrossFiles, ALaterFileThatCannotCommitPutsTheEarlierOnesBack) {
  const Dump before = DumpAll(w);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open((w.dir / "WCCKNMS2.DB").c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM data_t", nullptr, nullptr, nullptr), SQLITE_OK);
  const ToolOutcome out = Delete(w, {DeleterFile::Messages, DeleterFile::Items, DeleterFile::Monsters});
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);

  EXPECT_FALSE(out.completed);
  ASSERT_FALSE(w.prompter.shown().empty());
  const std::string& text = w.prompter.shown().back().text;
  EXPECT_EQ(text.rfind("End transaction, Error: ", 0), 0u) << text;
  EXPECT_NE(text.find("WCCKNMS2.DB"), std::string::npos) << text;
  EXPECT_NE(text.find("WCCMSG2.DB: saved, then put back as it was; WCCITEM2.DB: saved, then put back as it was"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("The rows written in this run were not kept:\r\n"
                             "WCCMSG2.DB: as it was\r\n"
                             "WCCITEM2.DB: as it was\r\n"
                             "WCCKNMS2.DB: as it was"))
      << text;
  EXPECT_EQ(Changed(DumpAll(w), before), std::vector<std::string>{});
  for (const auto& [file, rows] : out.changed) EXPECT_EQ(rows, 0) << file;
  EXPECT_TRUE(out.backup.empty());
  EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
}

// A delete that fails (the file open for reading only) stops the run with
// the file and the cause, and the deletions in the earlier file are undone.
TEST_F(AcrossFiles, AFailedDeleteStopsTheRunAndUndoesTheEarlierFiles) {
  GameFile& f = w.file(GameFileId::Monster);
  ASSERT_EQ(f.Call(bt::op::kClose), 0);
  f.key.fill(0);
  std::memcpy(f.key.data(), f.Path.data(), f.Path.size());
  ASSERT_EQ(f.Call(bt::op::kOpen, bt::mode::kReadOnly), 0);
  const Dump before = DumpAll(w);
  const ToolOutcome out = Delete(w, {DeleterFile::Items, DeleterFile::Monsters});
  EXPECT_FALSE(out.completed);
  ASSERT_EQ(w.Told().size(), 1u);
  const std::string text = w.Told()[0];
  EXPECT_EQ(text.rfind("DELETE monsters, Error: " + StatusText(bt::status::kAccessDenied) + "\r\n\r\nWCCKNMS2.DB: ", 0),
            0u)
      << text;
  EXPECT_NE(text.find("reading only"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("Nothing was changed:\r\nWCCITEM2.DB: as it was\r\nWCCKNMS2.DB: as it was")) << text;
  EXPECT_EQ(Changed(DumpAll(w), before), std::vector<std::string>{});
  for (const auto& [file, rows] : out.changed) EXPECT_EQ(rows, 0) << file;
}

// The copy comes after each file's first read inside the run (which is where
// the run takes the file's write lock) and before any write. Another program
// takes the monster file exclusively right after that read: where it gets
// the lock, the copy of that file fails, and the run stops before any change
// naming no copy; where the run's write lock keeps it out, the run goes on
// and its copy holds every file.
TEST_F(AcrossFiles, ACopyThatFailsStopsTheRunAndNamesNoCopy) {
  w.host.backUp = true;
  const Dump before = DumpAll(w);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((w.dir / "WCCKNMS2.DB").c_str(), &holder), SQLITE_OK);
  bool held = false, tried = false;
  w.manager.after = [&](std::uint16_t op, const bt::DbFile* file, bt::Status) {
    if (tried || op != bt::op::kGetFirst || file == nullptr || !w.manager.inTransaction() ||
        file->path().filename() != "WCCKNMS2.DB") {
      return;
    }
    tried = true;
    held = sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  const ToolOutcome out = Delete(w, {DeleterFile::Messages, DeleterFile::Items, DeleterFile::Monsters});
  w.manager.after = {};
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(tried);

  if (held) {
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(out.backup.empty());
    EXPECT_TRUE(::qst::test::BackupsIn(w.dir.path()).empty());
    ASSERT_EQ(w.Told().size(), 1u);
    const std::string text = w.Told()[0];
    EXPECT_EQ(text.rfind("The files could not be copied before the change, so nothing was changed:\r\nWCCKNMS2.DB: ", 0),
              0u)
        << text;
    EXPECT_EQ(Changed(DumpAll(w), before), std::vector<std::string>{});
  } else {
    ASSERT_TRUE(out.completed) << w.Told().back();
    std::string why;
    EXPECT_TRUE(BackupIsComplete(out.backup, why)) << why;
    for (const char* name : {"WCCMSG2.DB", "WCCITEM2.DB", "WCCKNMS2.DB"}) EXPECT_TRUE(fs::exists(out.backup / name)) << name;
  }
}

}  // namespace
}  // namespace qst::core
