// A transaction that wrote to several stores commits through a commit
// record: a run killed between two stores' commits is finished when the
// world is opened next, a row another program changed meanwhile keeps that
// change, and a record whose run is still going, or that was cut short
// while it was written, finishes nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "btrieve/commit_record.h"
#include "btrieve/record_manager.h"
#include "support/btrieve_handle.h"
#include "support/child_process.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

namespace fs = std::filesystem;
using test::Handle;

constexpr int kRows = 20;

// Each store's rows by id, read by a connection of its own.
std::map<std::int64_t, std::string> Rows(const fs::path& store) {
  std::shared_ptr<DbFile> file;
  std::string why;
  EXPECT_EQ(DbFile::Open(store, true, file, why), status::kSuccess) << why;
  std::map<std::int64_t, std::string> rows;
  if (!file) return rows;
  DbFile::RowBatch batch;
  EXPECT_EQ(file->Query(0, Seek::First, KeyValue{}, 0, 100000, batch), status::kSuccess) << file->message();
  for (std::size_t i = 0; i < batch.size; ++i) {
    rows[batch[i].id] = std::string(batch[i].data.begin(), batch[i].data.end());
  }
  return rows;
}

struct TwoStores {
  test::TempDir dir;
  fs::path a = dir / "A.DB";
  fs::path b = dir / "B.DB";
  TwoStores() {
    for (const fs::path& p : {a, b}) {
      std::vector<RecordBytes> rows;
      for (int i = 1; i <= kRows; ++i) rows.push_back(test::DamageStoreRow(i));
      std::string why;
      EXPECT_EQ(DbFile::Create(p, test::DamageStoreSpec(), 3, why, &rows), status::kSuccess) << why;
    }
  }
};

RecordBytes Changed(const RecordBytes& row) {
  RecordBytes r = row;
  r.back() = static_cast<std::uint8_t>(r.back() ^ 0x5a);
  return r;
}

// In this process: a transaction updating every row of both stores, adding
// a row to A and deleting row 7 of B, ended with `hook` hearing each commit.
Status RunAcrossBoth(const TwoStores& s, const std::function<void(std::size_t)>& hook) {
  RecordManager rm;
  Handle a(rm), b(rm);
  if (a.Open(s.a) != 0 || b.Open(s.b) != 0) return status::kIoError;
  std::uint16_t length = 0;
  rm.Call(op::kBeginTransaction, nullptr, nullptr, &length, nullptr, 0, 0);
  for (Handle* h : {&a, &b}) {
    std::vector<RecordBytes> rows;
    for (Status st = h->Call(op::kGetFirst); st == 0; st = h->Call(op::kGetNext)) rows.push_back(h->Record());
    for (const RecordBytes& row : rows) {
      std::string key(reinterpret_cast<const char*>(row.data()), 4);
      if (h->Get(op::kGetEqual, 0, key) != 0 || h->Put(op::kUpdate, Changed(row)) != 0) return status::kIoError;
    }
  }
  if (a.Put(op::kInsert, test::DamageStoreRow(kRows + 1)) != 0) return status::kIoError;
  const RecordBytes seventh = test::DamageStoreRow(7);
  if (b.Get(op::kGetEqual, 0, std::string(reinterpret_cast<const char*>(seventh.data()), 4)) != 0 ||
      b.Call(op::kDelete) != 0) {
    return status::kIoError;
  }
  rm.setCommitHook(hook);
  return rm.Call(op::kEndTransaction, nullptr, nullptr, &length, nullptr, 0, 0);
}

// What both stores hold once the run is whole.
std::pair<std::map<std::int64_t, std::string>, std::map<std::int64_t, std::string>> Whole(
    std::map<std::int64_t, std::string> a, std::map<std::int64_t, std::string> b) {
  for (auto* rows : {&a, &b}) {
    for (auto& [id, row] : *rows) row.back() = static_cast<char>(row.back() ^ 0x5a);
  }
  const RecordBytes added = test::DamageStoreRow(kRows + 1);
  a[kRows + 1] = std::string(added.begin(), added.end());
  b.erase(7);
  return {a, b};
}

TEST(CommitRecord, ARunKilledBetweenTwoStoresIsFinishedAtTheNextOpen) {
  for (const bool otherWriter : {false, true}) {
    SCOPED_TRACE(otherWriter ? "another program changed a row before the next open" : "nobody wrote in between");
    TwoStores s;
    const auto oldA = Rows(s.a), oldB = Rows(s.b);
    test::ChildProcess child;
    ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
      ready();
      RunAcrossBoth(s, [](std::size_t committed) {
        if (committed == 1) ::raise(SIGKILL);
      });
      _exit(0);
    }));
    EXPECT_EQ(child.Wait(), -1) << "the run was not killed between the stores";
    auto [wholeA, wholeB] = Whole(oldA, oldB);
    // Cut off: the first store is new, the second as it was.
    ASSERT_EQ(Rows(s.a), wholeA);
    ASSERT_EQ(Rows(s.b), oldB);
    if (otherWriter) {
      std::shared_ptr<DbFile> other;
      std::string why;
      ASSERT_EQ(DbFile::Open(s.b, false, other, why), status::kSuccess) << why;
      RecordBytes row(oldB.at(3).begin(), oldB.at(3).end());
      row[50] = 'X';
      ASSERT_EQ(other->Update(3, row), status::kSuccess) << other->message();
      wholeB[3] = std::string(row.begin(), row.end());
    }
    std::vector<std::string> report;
    EXPECT_EQ(FinishCutOffRuns(CommitRecordFolder(s.dir.path()), report), status::kSuccess)
        << (report.empty() ? std::string() : report[0]);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("B.DB: " + std::to_string(otherWriter ? kRows - 1 : kRows) + " rows written"),
              std::string::npos)
        << report[0];
    EXPECT_NE(report[0].find("A.DB: 0 rows written, " + std::to_string(kRows + 1) + " rows were so already"),
              std::string::npos)
        << report[0];
    EXPECT_EQ(report[0].find("changed since by another program") != std::string::npos, otherWriter) << report[0];
    EXPECT_EQ(Rows(s.a), wholeA);
    EXPECT_EQ(Rows(s.b), wholeB);
    EXPECT_TRUE(::qst::test::BackupsIn(s.dir.path()).empty()) << "the record is gone once the run is whole";
    report.clear();
    EXPECT_EQ(FinishCutOffRuns(CommitRecordFolder(s.dir.path()), report), status::kSuccess);
    EXPECT_TRUE(report.empty()) << "a second open finishes nothing";
  }
}

TEST(CommitRecord, AWholeRunLeavesNoRecordAndBothStoresNew) {
  TwoStores s;
  const auto [wholeA, wholeB] = Whole(Rows(s.a), Rows(s.b));
  std::size_t heard = 0;
  EXPECT_EQ(RunAcrossBoth(s, [&](std::size_t n) { heard = n; }), status::kSuccess);
  EXPECT_EQ(heard, 2u);
  EXPECT_EQ(Rows(s.a), wholeA);
  EXPECT_EQ(Rows(s.b), wholeB);
  EXPECT_TRUE(::qst::test::BackupsIn(s.dir.path()).empty());
}

// A record whose writer still holds it belongs to a run going on; one cut
// short while it was written (no store had committed yet) is set aside.
TEST(CommitRecord, ARunGoingOnOrARecordCutShortFinishesNothing) {
  TwoStores s;
  const auto oldA = Rows(s.a);
  std::shared_ptr<DbFile> a;
  std::string why;
  ASSERT_EQ(DbFile::Open(s.a, false, a, why), status::kSuccess) << why;
  ASSERT_EQ(a->BeginTransaction(), status::kSuccess);
  RecordBytes row(oldA.at(2).begin(), oldA.at(2).end());
  RecordBytes changed = Changed(row);
  ASSERT_EQ(a->Update(2, changed), status::kSuccess);
  const fs::path folder = CommitRecordFolder(s.dir.path());
  {
    CommitRecord held;
    ASSERT_EQ(held.Write(folder, {a.get()}, why), status::kSuccess) << why;
    a->AbortTransaction();
    std::vector<std::string> report;
    EXPECT_EQ(FinishCutOffRuns(folder, report), status::kSuccess);
    EXPECT_TRUE(report.empty());
    EXPECT_EQ(Rows(s.a), oldA) << "a run going on was finished by somebody else";
    // The same bytes cut short, as a writer killed while writing leaves them.
    const std::string bytes = test::ReadAll(held.path());
    std::ofstream(folder / ".commit-1-1", std::ios::binary) << bytes.substr(0, bytes.size() - 6);
    held.Remove();
  }
  std::vector<std::string> report;
  EXPECT_EQ(FinishCutOffRuns(folder, report), status::kSuccess);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("cut short"), std::string::npos) << report[0];
  EXPECT_EQ(Rows(s.a), oldA);
  EXPECT_TRUE(fs::exists(folder / ".commit-1-1.damaged"));
}

}  // namespace
}  // namespace qst::btrieve
