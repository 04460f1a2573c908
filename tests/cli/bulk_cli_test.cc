// quillstone-cli bulk, delete and restore.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "cli/world.h"
#include "core/demo/demo_world.h"
#include "core/tools/tool_world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;

Result RunCommand(const std::vector<std::string>& args) { return test::RunCliCaptured(args); }

// Gives each test a small demo world of its own in a temporary folder, so that changes and backups
// from one test cannot reach another. The letters "cc" show up in the file names the tests expect,
// such as wccknms2.dat.
class BulkCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // half-written world.
    ASSERT_EQ(core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message), 0) << message;
    world = dir.path().string();
  }
  // A value read from a world through the game files.
  template <typename F>
  auto Look(F look) {
    // The world is open only for the length of this call, as an open world makes a restore fail.
    // The result is returned by value, so nothing points into the world after it closes. A failed
    // open is an EXPECT because ASSERT cannot be used in a function that returns a value.
    std::ostringstream err;
    CliWorld w;
    EXPECT_TRUE(w.Open("test", world, std::nullopt, err)) << err.str();
    return look(w.files);
  }

  test::TempDir dir;
  std::string world;
};

TEST_F(BulkCliTest, BulkRunsTheCommandAndPrintsRowsAndTheCopy) {
  const std::int32_t before = Look([](core::GameFileSet& f) {
    f.file(core::GameFileId::Monster).GetEqual(7);
    f.file(core::GameFileId::Monster).ToRecord();
    return f.Monster.Experience;
  });
  const auto r = RunCommand({"bulk", world, "divide-exp", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "wccknms2.dat: 30 rows\nbackup: ";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  // Takes what follows the head, less the newline that ends the output.
  const fs::path backup = r.out.substr(head.size(), r.out.size() - head.size() - 1);
  EXPECT_EQ(backup.parent_path(), dir / "backups");
  EXPECT_TRUE(core::test::IsBackupFolderName(backup.filename().string(), "divide-exp")) << r.out;
  EXPECT_TRUE(fs::exists(backup / "WCCKNMS2.DB"));
  // The operation's own messages go to the error stream even on success, which leaves only the row
  // counts and the backup path in the output.
  EXPECT_NE(r.err.find("Monster experience successfully divided by 3"), std::string::npos) << r.err;
  const std::int32_t after = Look([](core::GameFileSet& f) {
    f.file(core::GameFileId::Monster).GetEqual(7);
    f.file(core::GameFileId::Monster).ToRecord();
    return f.Monster.Experience;
  });
  // The quotient is rounded to the nearest whole number and never falls below 1: 100 gives 33, 101
  // gives 34, and 1 gives 0.33, which rounds to 0 and is raised to 1.
  EXPECT_EQ(after, std::max<std::int32_t>(1, static_cast<std::int32_t>(std::nearbyint(before / 3.0))));

  // The cap, and a run without a copy.
  const auto capped = RunCommand({"bulk", world, "multiply-exp", "20", "--cap", "1000", "--no-backup"});
  ASSERT_EQ(capped.code, 0) << capped.err;
  // One monster comes out of the multiplication as it was: its row is not
  // written, nor counted.
  EXPECT_EQ(capped.out, "wccknms2.dat: 29 rows\n");
  EXPECT_NE(capped.err.find("cap the experience at 1000?"), std::string::npos) << capped.err;
  EXPECT_EQ(Look([](core::GameFileSet& f) {
              f.file(core::GameFileId::Monster).GetEqual(7);
              f.file(core::GameFileId::Monster).ToRecord();
              return f.Monster.Experience;
            }),
            std::min(after * 20, 1000));
  // The single backup is the one from the first run; the run with --no-backup added none.
  EXPECT_EQ(test::BackupsIn(dir.path()).size(), 1u);
}

TEST_F(BulkCliTest, WrongCommandLinesAreRefusedBeforeAnyChange) {
  // Taken once for all the cases: the comparison at the end shows that none of them changed a
  // file.
  const auto before = test::FilesIn(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string words;
  };
  const std::vector<Case> cases = {
      {{"bulk", world}, "give the world folder and the operation"},
      {{"bulk", world, "halve-exp"}, "unknown operation 'halve-exp'"},
      {{"bulk", world, "reset-kill-times", "4"}, "reset-kill-times takes no number"},
      {{"bulk", world, "divide-exp", "2", "--cap", "5"}, "--cap goes with multiply-exp only"},
      {{"bulk", world, "divide-exp", "0"}, "N '0': out of range (2 to 20)"},
      {{"bulk", world, "divide-exp", "99999"}, "N '99999': out of range (2 to 20)"},
      {{"bulk", (dir / "nowhere").string(), "divide-exp"}, "no such folder"},
      {{"bulk", world, "divide-exp", "--call-letters", "zz"}, "wzzknms2.dat: File Not Found (12)"},
      {{"delete", world}, "give the world folder and at least one file"},
      {{"delete", world, "Things"}, "unknown file 'Things' (Messages, Items, Spells"},
      {{"delete", world, "Items", "Rooms", "--from", "1", "--to", "3"}, "Rooms are deleted whole"},
      {{"delete", world, "Items", "--from", "1"}, "--from and --to go together"},
      {{"delete", world, "Races", "--from", "0", "--to", "40000"}, "--to '40000': out of range (-32768 to 32767) for Races"},
      {{"restore", world}, "give the world folder and the backup folder"},
      {{"restore", world, "20000101-000000-delete"}, "no such folder"},
  };
  for (const auto& c : cases) {
    const auto r = RunCommand(c.args);
    EXPECT_EQ(r.code, kExitError) << c.args[1] << " " << c.words;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
  }
  // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of every file.
  EXPECT_TRUE(test::FilesIn(dir.path()) == before);
}

TEST_F(BulkCliTest, DeletePrintsTheRowsDeletedPerFile) {
  // File names are taken in any case, as "items" shows. Both ends of the range count: 10 to 12 is
  // three rows.
  const auto r = RunCommand({"delete", world, "items", "Textblocks", "--from", "10", "--to", "12"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string items, texts, backup;
  std::getline(lines, items);
  std::getline(lines, texts);
  std::getline(lines, backup);
  EXPECT_EQ(items, "wccitem2.dat: 3 rows deleted");
  EXPECT_EQ(texts.rfind("wcctext2.dat: ", 0), 0u) << r.out;
  EXPECT_TRUE(texts.ends_with(" rows deleted")) << r.out;
  ASSERT_EQ(backup.rfind("backup: ", 0), 0u) << r.out;
  // The prefix "backup: " is 8 characters long, and getline has already dropped the newline.
  EXPECT_TRUE(core::test::IsBackupFolderName(fs::path(backup.substr(8)).filename().string(), "delete")) << r.out;
  const auto all = RunCommand({"delete", world, "Rooms", "Users", "--no-backup"});
  ASSERT_EQ(all.code, 0) << all.err;
  // The whole output is compared, so this also shows that no backup line is printed.
  EXPECT_EQ(all.out, "wccmp002.dat: 50 rows deleted\nwccuser2.dat: 10 rows deleted\n");
  // The file itself is still there and can be read; its first row is simply not found.
  EXPECT_EQ(Look([](core::GameFileSet& f) { return f.file(core::GameFileId::Room).Call(btrieve::op::kGetFirst); }),
            btrieve::status::kEndOfFile);
}

// Several runs, then each copy put back, newest first: every file is again
// what it was, byte for byte.
TEST_F(BulkCliTest, RestoringTheCopiesGivesBackEveryFile) {
  const auto original = test::FilesIn(dir.path());
  std::vector<std::string> backups;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"bulk", world, "no-item-limits"},
           {"bulk", world, "no-level-restrictions"},
           {"delete", world, "Rooms", "Messages", "Items"},
           {"delete", world, "Spells", "Textblocks", "--from", "1", "--to", "5"}}) {
    const auto r = RunCommand(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto at = r.out.find("backup: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Skips the 8 characters of "backup: " and leaves out the final newline, hence 9 in the
    // length. This relies on the backup line being the last one.
    backups.push_back(r.out.substr(at + 8, r.out.size() - at - 9));
  }
  // Without this the test would also pass if the runs had changed nothing.
  EXPECT_FALSE(test::FilesIn(dir.path()) == original);
  // Each copy holds its files as they were just before its run, so earlier runs still show in
  // later copies. Put back oldest first, a later copy could bring those changes in again.
  for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
    // The folder's own path, or its name under the world's backups.
    const std::string given = it == backups.rbegin() ? *it : fs::path(*it).filename().string();
    const auto r = RunCommand({"restore", world, given});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("restored "), std::string::npos) << r.out;
  }
  const auto now = test::FilesIn(dir.path());
  ASSERT_EQ(now.size(), original.size());
  // With the sizes equal, finding each original name means the two sets of files are the same;
  // at() throws if a name is missing.
  for (const auto& [name, bytes] : original) EXPECT_TRUE(now.at(name) == bytes) << name;
}

TEST_F(BulkCliTest, ARestoreIsRefusedWhileTheWorldIsOpen) {
  const auto r = RunCommand({"bulk", world, "reset-kill-times"});
  ASSERT_EQ(r.code, 0) << r.err;
  // This still ends with the newline of the output, which is cut off where the path is passed to
  // restore.
  const std::string backup = r.out.substr(r.out.find("backup: ") + 8, std::string::npos);
  std::ostringstream err;
  // Must stay in scope until the restore has been tried, since it is what holds the files open.
  CliWorld open;
  ASSERT_TRUE(open.Open("test", world, std::nullopt, err));
  const auto refused = RunCommand({"restore", world, backup.substr(0, backup.size() - 1)});
  EXPECT_EQ(refused.code, kExitError);
  EXPECT_NE(refused.err.find("WCCKNMS2.DB is open in "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("close it there first"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace qst::cli
