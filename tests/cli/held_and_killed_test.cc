// Jobs of the command line beside another program: one that keeps a read of
// a game file going (as the host's record manager does while it has a file
// open) makes every job say so before any work, naming the program, and
// change nothing; a job over several files killed between two files' commits
// is whole again once the world is next opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "btrieve/record_manager.h"
#include "core/demo/demo_world.h"
#include "core/tools/backup.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

fs::path MakeWorld(const test::TempDir& dir) {
  const fs::path w = dir / "world";
  std::string message;
  EXPECT_EQ(core::WriteDemoWorld(w, "cc", core::DemoSize::Small, message), 0) << message;
  return w;
}

// The rows of one store (0 when it cannot be read).
long RowCount(const fs::path& store) {
  sqlite3* db = nullptr;
  long n = -1;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data_t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return n;
}

struct HeldJob {
  const char* name;
  const char* store;  // the file the other program keeps reading
  std::vector<std::string> args;  // after the command, WORLD is inserted second
};

TEST(HeldOpen, EveryJobSaysWhichProgramHoldsTheFileAndChangesNothing) {
  const std::vector<HeldJob> jobs = {
      {"bulk", "WCCKNMS2.DB", {"bulk", "divide-exp", "2"}},
      {"bulk without a copy", "WCCKNMS2.DB", {"bulk", "divide-exp", "2", "--no-backup"}},
      {"delete of two files", "WCCTEXT2.DB", {"delete", "Items", "Textblocks"}},
      {"copy-user", "WCCUSER2.DB", {"copy-user", "Player 3", "Somebody New"}},
      {"the room map's create-and-link", "WCCMP002.DB", {"room-map", "1", "5", "e", "--new-rooms-from", "100"}},
  };
  for (const HeldJob& job : jobs) {
    SCOPED_TRACE(job.name);
    test::TempDir dir;
    const fs::path w = MakeWorld(dir);
    const auto before = test::FilesIn(w);
    test::ChildProcess host;
    ASSERT_TRUE(host.Start([&](const std::function<void()>& ready) {
      sqlite3* db = nullptr;
      if (sqlite3_open((w / job.store).c_str(), &db) != SQLITE_OK) _exit(1);
      if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM data_t", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(1);
      ready();
      for (;;) ::pause();
    }));
    std::vector<std::string> args = job.args;
    args.insert(args.begin() + 1, w.string());
    const auto r = test::RunCliCaptured(args);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(job.store) + " is held open by another program"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(process "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing can be saved to the file until that program closes it"), std::string::npos) << r.err;
    host.Kill();
    EXPECT_EQ(test::FilesIn(w), before);
  }
}

// Another job holding a file's write lock for longer than a job waits for it
// (three seconds): the second job refuses, naming the program writing, and
// changes nothing.
TEST(HeldOpen, AJobBesideAnotherWriterWaitsAndThenRefusesNamingIt) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  const auto before = test::FilesIn(w);
  test::ChildProcess writer;
  ASSERT_TRUE(writer.Start([&](const std::function<void()>& ready) {
    sqlite3* db = nullptr;
    if (sqlite3_open((w / "WCCKNMS2.DB").c_str(), &db) != SQLITE_OK) _exit(1);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(1);
    ready();
    for (;;) ::pause();
  }));
  const auto r = test::RunCliCaptured({"bulk", w.string(), "divide-exp", "2", "--no-backup"});
  writer.Kill();
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("WCCKNMS2.DB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is writing to it: try again once it is done"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << r.err;
  EXPECT_EQ(test::FilesIn(w), before);
}

// A delete of three files, killed right after the first file's commit (and,
// in further rounds, at moments chosen at random): once the world has been
// opened again, the three files are either all as they were or all empty.
TEST(KilledBetweenFiles, ADeleteOfThreeFilesIsWholeAfterTheNextOpen) {
  // In the order the delete commits them.
  const char* files[] = {"WCCMSG2.DB", "WCCITEM2.DB", "WCCTEXT2.DB"};
  std::mt19937 random(20270105);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::TempDir dir;
    const fs::path w = MakeWorld(dir);
    std::map<std::string, long> before;
    for (const char* f : files) before[f] = RowCount(w / f);
    const bool atTheCut = round < 2;
    test::ChildProcess job;
    ASSERT_TRUE(job.Start([&](const std::function<void()>& ready) {
      if (atTheCut) {
        btrieve::RecordManager::setCommitHook([&](std::size_t committed) {
          if (committed == static_cast<std::size_t>(round + 1)) ::raise(SIGKILL);
        });
      }
      ready();
      const auto r = test::RunCliCaptured({"delete", w.string(), "Items", "Textblocks", "Messages", "--no-backup"});
      _exit(r.code);
    }));
    if (!atTheCut) std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    const bool killed = atTheCut ? job.Wait() == -1 : job.Kill();
    if (atTheCut) {
      ASSERT_TRUE(killed) << "the delete was not killed between its files";
      EXPECT_EQ(RowCount(w / files[0]), 0) << "the first file had committed";
      EXPECT_EQ(RowCount(w / files[2]), before[files[2]]) << "the last file had not";
    }
    const auto opened = test::RunCliCaptured({"verify", w.string()});
    EXPECT_EQ(opened.code, 0) << opened.err;
    if (atTheCut) {
      EXPECT_NE(opened.err.find("A run was cut off"), std::string::npos) << opened.err;
    }
    int empty = 0, whole = 0;
    for (const char* f : files) {
      const long n = RowCount(w / f);
      empty += n == 0;
      whole += n == before[f];
    }
    EXPECT_TRUE(empty == 3 || whole == 3) << empty << " files empty, " << whole << " as they were";
    EXPECT_TRUE(test::BackupsIn(w).empty()) << "a commit record is left";
  }
}

// A restore of three files killed right after it replaced the first: the
// next open of the world finishes it, and the three files are as the copy
// holds them.
TEST(KilledBetweenFiles, ARestoreCutOffBetweenItsFilesIsFinishedAtTheNextOpen) {
  const char* files[] = {"WCCMSG2.DB", "WCCITEM2.DB", "WCCTEXT2.DB"};
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  std::map<std::string, long> full;
  for (const char* f : files) full[f] = RowCount(w / f);
  const auto deleted = test::RunCliCaptured({"delete", w.string(), "Items", "Textblocks", "Messages"});
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  const auto at = deleted.out.find("backup: ");
  ASSERT_NE(at, std::string::npos) << deleted.out;
  const std::string backup = deleted.out.substr(at + 8, deleted.out.find('\n', at) - at - 8);
  test::ChildProcess job;
  ASSERT_TRUE(job.Start([&](const std::function<void()>& ready) {
    core::SetRestoreHook([](std::size_t replaced) {
      if (replaced == 1) ::raise(SIGKILL);
    });
    ready();
    const auto r = test::RunCliCaptured({"restore", w.string(), backup});
    _exit(r.code);
  }));
  ASSERT_EQ(job.Wait(), -1) << "the restore was not killed between its files";
  int restored = 0;
  for (const char* f : files) restored += RowCount(w / f) == full[f];
  EXPECT_EQ(restored, 1) << "the cut: one file restored, the others not";
  const auto opened = test::RunCliCaptured({"verify", w.string()});
  EXPECT_EQ(opened.code, 0) << opened.err;
  EXPECT_NE(opened.err.find("A restore was cut off partway; it has been finished"), std::string::npos) << opened.err;
  for (const char* f : files) EXPECT_EQ(RowCount(w / f), full[f]) << f;
  const auto again = test::RunCliCaptured({"verify", w.string()});
  EXPECT_EQ(again.err.find("cut off"), std::string::npos) << again.err;
}

}  // namespace
}  // namespace qst::cli
