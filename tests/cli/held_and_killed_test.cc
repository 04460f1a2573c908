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
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

// Every store's bytes, by name.
std::map<std::string, std::string> Stores(const fs::path& world) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(world)) {
    if (e.path().extension() == ".DB") all[e.path().filename().string()] = test::ReadAll(e.path());
  }
  return all;
}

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
  };
  for (const HeldJob& job : jobs) {
    SCOPED_TRACE(job.name);
    test::TempDir dir;
    const fs::path w = MakeWorld(dir);
    const auto before = Stores(w);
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
    EXPECT_EQ(Stores(w), before);
  }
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
    EXPECT_FALSE(fs::exists(w / "backups")) << "a commit record is left";
  }
}

}  // namespace
}  // namespace qst::cli
