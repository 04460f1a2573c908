// The journal itself: every kind of row image comes back byte for byte; the
// bounds take the oldest whole jobs; a job whose writer died before marking
// it done is settled against the store.
#include "btrieve/change_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <random>

#include "support/child_process.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

namespace fs = std::filesystem;

RecordBytes Bytes(const std::string& s) { return RecordBytes(s.begin(), s.end()); }

std::unique_ptr<ChangeJournal> OpenJournal(const fs::path& path) {
  std::unique_ptr<ChangeJournal> journal;
  std::string message;
  EXPECT_EQ(ChangeJournal::Open(path, true, journal, message), status::kSuccess) << message;
  return journal;
}

std::int64_t Put(ChangeJournal& journal, const std::vector<DbFile::Change>& changes, const std::string& file = "T.DB") {
  std::int64_t job = 0;
  EXPECT_EQ(journal.Begin({"test", "job"}, {{file, nullptr, &changes}}, job), status::kSuccess) << journal.message();
  EXPECT_EQ(journal.Finish(job, {}), status::kSuccess) << journal.message();
  journal.Release(job);
  return job;
}

// Row images of every shape come back as they went in: inserted, deleted,
// changed in scattered bytes, changed in length, long runs of one byte, no
// run at all, runs at the very end.
TEST(ChangeJournal, EveryRowImageComesBackByteForByte) {
  std::mt19937 random(7);
  RecordBytes noise(3000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  RecordBytes padded(2000, ' ');
  padded[0] = 'R';
  padded[1999] = 0;
  RecordBytes scattered = padded;
  for (std::size_t i = 5; i < scattered.size(); i += 97) scattered[i] = static_cast<std::uint8_t>(i);
  RecordBytes runsAtTheEnd(300, 0);
  runsAtTheEnd.back() = 1;
  // Runs of every length from 1 to 140, each starting at another place in
  // an eight-byte word.
  RecordBytes everyRun;
  for (std::size_t len = 1; len <= 140; ++len) everyRun.insert(everyRun.end(), len, static_cast<std::uint8_t>(len));
  const std::vector<DbFile::Change> changes = {
      {1, std::nullopt, padded},
      {2, padded, std::nullopt},
      {3, padded, scattered},
      {4, Bytes("short"), Bytes("a longer row than it was")},
      {5, noise, padded},
      {6, padded, noise},
      {7, runsAtTheEnd, RecordBytes(300, 0)},
      {8, RecordBytes(1, 9), RecordBytes(1, 10)},
  };
  test::TempDir dir;
  auto journal = OpenJournal(dir / "history.db");
  const std::int64_t job = Put(*journal, changes);
  std::vector<JournalRow> rows;
  ASSERT_EQ(journal->Rows(job, rows), status::kSuccess);
  ASSERT_EQ(rows.size(), changes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].row, changes[i].id);
    EXPECT_EQ(rows[i].before, changes[i].before);
    EXPECT_EQ(rows[i].after, changes[i].after);
  }
  // What is kept is far smaller than the images for rows of padding.
  std::optional<JournalJob> kept;
  ASSERT_EQ(journal->Job(job, kept), status::kSuccess);
  ASSERT_TRUE(kept);
  EXPECT_LT(kept->bytes, 3000 * 3);

  const std::vector<DbFile::Change> runs = {{9, everyRun, noise}, {10, noise, everyRun}, {11, std::nullopt, everyRun}};
  ASSERT_EQ(journal->Rows(Put(*journal, runs), rows), status::kSuccess);
  ASSERT_EQ(rows.size(), runs.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(runs[i].id);
    EXPECT_EQ(rows[i].before, runs[i].before);
    EXPECT_EQ(rows[i].after, runs[i].after);
  }
}

// The bounds: by size the oldest whole jobs go, the newest always stays; by
// age every job older than the days kept goes. No job is left with part of
// its rows.
TEST(ChangeJournal, TheBoundsTakeTheOldestWholeJobs) {
  test::TempDir dir;
  auto journal = OpenJournal(dir / "history.db");
  std::mt19937 random(11);
  auto rowsOf = [&](int n) {
    std::vector<DbFile::Change> changes;
    for (int i = 0; i < n; ++i) {
      RecordBytes noise(4096);
      for (auto& b : noise) b = static_cast<std::uint8_t>(random());
      changes.push_back({i + 1, std::nullopt, noise});
    }
    return changes;
  };
  std::vector<std::int64_t> jobs;
  for (int j = 0; j < 6; ++j) jobs.push_back(Put(*journal, rowsOf(100)));  // about 0.4 MB each
  ASSERT_EQ(journal->Prune({30, 1}), status::kSuccess);
  std::vector<JournalJob> left;
  ASSERT_EQ(journal->Jobs({}, 0, left), status::kSuccess);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, jobs[5]);
  EXPECT_EQ(left[1].id, jobs[4]);
  for (const auto& j : left) {
    std::vector<JournalRow> rows;
    ASSERT_EQ(journal->Rows(j.id, rows), status::kSuccess);
    EXPECT_EQ(rows.size(), 100u);
  }
  // A job bigger than the bound alone is kept: it is the newest.
  const std::int64_t big = Put(*journal, rowsOf(400));
  ASSERT_EQ(journal->Prune({30, 1}), status::kSuccess);
  ASSERT_EQ(journal->Jobs({}, 0, left), status::kSuccess);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, big);

  // Age: a job made forty days ago goes, the one of today stays.
  const std::int64_t today = Put(*journal, rowsOf(1));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "history.db").c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE jobs SET time = time - 40 * 86400000 WHERE id = " + std::to_string(big);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(journal->Prune({30, 200}), status::kSuccess);
  ASSERT_EQ(journal->Jobs({}, 0, left), status::kSuccess);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, today);
  std::vector<JournalRow> rows;
  ASSERT_EQ(journal->Rows(big, rows), status::kSuccess);
  EXPECT_TRUE(rows.empty());
}

// A writer that put a job in and died before marking it done: the job is
// not listed while it goes on, and the next open settles it by the store: a
// store showing the job's rows keeps the job, one still as it was drops it.
TEST(ChangeJournal, AJobCutOffIsSettledByTheStore) {
  for (const bool landed : {true, false}) {
    SCOPED_TRACE(landed ? "the store committed" : "the store did not commit");
    test::TempDir dir;
    const fs::path store = test::MakeDamageStore(dir / "T.DB");
    const RecordBytes before = test::DamageStoreRow(1);
    RecordBytes after = before;
    after[50] = 'Z';
    const std::vector<DbFile::Change> changes = {{1, before, after}};
    test::ChildProcess writer;
    ASSERT_TRUE(writer.Start([&](const std::function<void()>& ready) {
      auto journal = OpenJournal(ChangeJournal::PathFor(dir.path()));
      std::int64_t job = 0;
      if (journal->Begin({"cut off", ""}, {{"T.DB", nullptr, &changes}}, job) != status::kSuccess) _exit(3);
      ready();
      _exit(0);
    }));
    writer.Wait();
    if (landed) {
      std::shared_ptr<DbFile> file;
      std::string message;
      ASSERT_EQ(DbFile::Open(store, false, file, message), status::kSuccess) << message;
      RecordBytes bytes = after;
      ASSERT_EQ(file->Update(1, bytes), status::kSuccess) << file->message();
    }
    auto journal = OpenJournal(ChangeJournal::PathFor(dir.path()));
    std::vector<JournalJob> jobs;
    ASSERT_EQ(journal->Jobs({}, 0, jobs), status::kSuccess);
    EXPECT_TRUE(jobs.empty()) << "a job going on is not listed";
    ASSERT_EQ(journal->CutOff(jobs), status::kSuccess);
    ASSERT_EQ(jobs.size(), 1u);

    std::vector<std::string> report;
    ASSERT_EQ(SettleCutOffJobs(dir.path(), report), status::kSuccess);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find(landed ? "is kept in the history" : "was taken out of the history"), std::string::npos)
        << report[0];
    ASSERT_EQ(journal->Jobs({}, 0, jobs), status::kSuccess);
    EXPECT_EQ(jobs.size(), landed ? 1u : 0u);
    ASSERT_EQ(journal->CutOff(jobs), status::kSuccess);
    EXPECT_TRUE(jobs.empty());
  }
}

}  // namespace
}  // namespace qst::btrieve
