// Damaged stores at the record manager: every open and every walk over every
// key ends, either refused or failing with a status whose message names the
// file, or whole where the damage lies outside what the walk reads. A walk
// never ends early as though the file were shorter (or empty).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "btrieve/record_manager.h"
#include "support/store_damage.h"
#include "support/btrieve_handle.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

using test::Handle;
using test::TempDir;
namespace fs = std::filesystem;

constexpr int kRows = test::kDamageStoreRows;

fs::path MakeStore(const TempDir& dir) { return test::MakeDamageStore(dir / "DAMAGE.DB"); }

std::int32_t IdOf(const Handle& h) {
  std::int32_t id;
  std::memcpy(&id, h.data.data() + 28, 4);
  return id;
}

struct WalkResult {
  std::vector<std::int32_t> ids;  // rows served, by their number in the record
  Status end = 0;                 // the status that ended the walk
  std::string message;
  // Going on after a failure: the rows served then, and how that ended.
  std::vector<std::int32_t> after;
  Status endAfter = 0;
};

// Walks key `key` from its first row forward (or its last backward) until a
// status other than 0, and after a failure once more from where it stopped;
// a walk that serves more rows than the file has twice over is going round
// and is cut off.
WalkResult Walk(RecordManager& rm, Handle& h, std::int8_t key, bool forward) {
  WalkResult w;
  const std::uint16_t step = forward ? op::kGetNext : op::kGetPrevious;
  Status s = h.Call(forward ? op::kGetFirst : op::kGetLast, key);
  while (s == status::kSuccess && w.ids.size() <= 2 * kRows) {
    w.ids.push_back(IdOf(h));
    s = h.Call(step, key);
  }
  w.end = s;
  w.message = rm.lastMessage();
  if (s != status::kSuccess && s != status::kEndOfFile && !w.ids.empty()) {
    while ((s = h.Call(step, key)) == status::kSuccess && w.after.size() <= 2 * kRows) w.after.push_back(IdOf(h));
    w.endAfter = s;
  }
  return w;
}

struct DamageCase {
  const char* name;
  std::function<void(const fs::path&)> damage;
  Status openStatus;              // 0: the store opens
  std::string openWords;          // in the open's message
  // The walks ("KEY forward", "KEY backward") that fail, with words of their
  // message; the others end at the end of the file, having served every row.
  std::map<std::string, std::string> failing;
};

// Every walk, failing with the same words.
std::map<std::string, std::string> EveryWalk(const std::string& words) {
  std::map<std::string, std::string> walks;
  for (const char* key : {"0", "1", "2"}) {
    for (const char* way : {" forward", " backward"}) walks[std::string(key) + way] = words;
  }
  return walks;
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamageCase> DamageCases() {
  return {
      {"CutByOneByte", [](const fs::path& db) { test::CutShort(db); }, status::kIoError,
       "the file is cut short", {}},
      {"ATablePageOfRandomBytes", [](const fs::path& db) { test::OverwritePage(db, test::LeafPageOfRow(db, 200)); },
       status::kSuccess, "", EveryWalk("database disk image is malformed")},
      {"ATablePageOfZeros",
       [](const fs::path& db) { test::ZeroPage(db, test::LeafPageOfRow(db, 200)); },
       status::kSuccess, "", EveryWalk("database disk image is malformed")},
      // Every record-manager store has a key: one without is not an empty file.
      {"AnEmptyKeyTable", [](const fs::path& db) { test::ExecOnStore(db, "DELETE FROM keys_t"); }, status::kIoError,
       "keys_t holds no key definition", {}},
      {"AShortRow", [](const fs::path& db) { test::ExecOnStore(db, "UPDATE data_t SET data = x'0100' WHERE id = 200"); },
       status::kSuccess, "",
       EveryWalk("row 200: its record is 2 bytes long where the file's records are 100 bytes")},
      {"ALongRow",
       [](const fs::path& db) { test::ExecOnStore(db, "UPDATE data_t SET data = data || x'00' WHERE id = 200"); },
       status::kSuccess, "",
       EveryWalk("row 200: its record is 101 bytes long where the file's records are 100 bytes")},
      // The index of key 1 lacks row 100, or every row: its walks end early,
      // which the count of the table's rows shows.
      {"AnIndexMissingARow",
       [](const fs::path& db) { test::LeaveRowsOutOfIndex(db, "key_1_index", "key_1", "id <> 100"); },
       status::kSuccess, "",
       {{"1 forward", "the key index and the rows disagree (key 1 lists 399 rows, the table holds 400)"},
        {"1 backward", "the key index and the rows disagree (key 1 lists 399 rows, the table holds 400)"}}},
      {"AnEmptyIndex", [](const fs::path& db) { test::LeaveRowsOutOfIndex(db, "key_1_index", "key_1", "0"); },
       status::kSuccess, "",
       {{"1 forward", "the key index and the rows disagree (key 1 lists 0 rows, the table holds 400)"},
        {"1 backward", "the key index and the rows disagree (key 1 lists 0 rows, the table holds 400)"}}},
      {"AnIndexPageOfRandomBytes",
       [](const fs::path& db) { test::OverwritePage(db, test::RootPage(db, "key_1_index")); }, status::kSuccess, "",
       {{"1 forward", "database disk image is malformed"}, {"1 backward", "database disk image is malformed"}}},
      {"AnEmptyFile", [](const fs::path& db) { fs::resize_file(db, 0); }, status::kNotBtrieveFile,
       "the file is empty", {}},
      {"AFolderInItsPlace",
       [](const fs::path& db) {
         fs::remove(db);
         fs::create_directory(db);
       },
       status::kIoError, "is a folder", {}},
      // Row 100 (number 1000) listed as number 3995 between 990 and 1010:
      // walking forward the row after it lies before it; walking backward
      // SQLite's searches in the damaged index pass over rows, and the walk
      // ends having served fewer than the table holds.
      {"AnIndexOutOfOrder", [](const fs::path& db) { ASSERT_GT(test::SetIndexEntry(db, 100, 3995), 0); },
       status::kSuccess, "",
       {{"0 forward", "the key index and the rows disagree (key 0: the row after row 100 is row 101, out of key "
                      "order)"},
        {"0 backward", "the key index and the rows disagree (key 0 lists 348 rows, the table holds 400)"}}},
      // The table says row 100's key 2 is row 1's; its index still has it in
      // its own place, which the walks follow.
      {"AKeyColumnChangedBehindItsIndex",
       [](const fs::path& db) {
         test::ChangeRowBehindTheIndexes(db, 100,
                                         "UPDATE data_t SET key_2 = (SELECT key_2 FROM data_t WHERE id = 1) "
                                         "WHERE id = 100");
       },
       status::kSuccess, "", {}},
  };
}

class DamagedStoreTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStoreTest, EveryWalkEndsFailingInWordsOrWhole) {
  const DamageCase& c = GetParam();
  for (const std::int8_t openMode : {mode::kNormal, mode::kReadOnly}) {
    SCOPED_TRACE(openMode == mode::kNormal ? "open for writing" : "open for reading only");
    TempDir dir;
    const fs::path db = MakeStore(dir);
    c.damage(db);
    RecordManager rm;
    Handle h(rm);
    const Status opened = h.Open(db, openMode);
    ASSERT_EQ(opened, c.openStatus) << rm.lastMessage();
    if (opened != status::kSuccess) {
      EXPECT_NE(rm.lastMessage().find("DAMAGE.DB: "), std::string::npos) << rm.lastMessage();
      EXPECT_NE(rm.lastMessage().find(c.openWords), std::string::npos) << rm.lastMessage();
      continue;
    }
    for (std::int8_t key = 0; key < 3; ++key) {
      for (const bool forward : {true, false}) {
        const std::string walk = std::to_string(key) + (forward ? " forward" : " backward");
        SCOPED_TRACE(walk);
        const WalkResult w = Walk(rm, h, key, forward);
        ASSERT_LE(w.ids.size(), static_cast<std::size_t>(2 * kRows)) << "the walk goes round";
        // No row is served twice, and each row served is a row of the store.
        std::map<std::int32_t, int> seen;
        for (auto id : w.ids) {
          EXPECT_EQ(++seen[id], 1) << "row " << id;
          EXPECT_TRUE(id >= 1 && id <= kRows) << id;
        }
        const auto failing = c.failing.find(walk);
        if (failing == c.failing.end()) {
          EXPECT_EQ(w.end, status::kEndOfFile) << w.message;
          EXPECT_EQ(w.ids.size(), static_cast<std::size_t>(kRows));
          continue;
        }
        EXPECT_EQ(w.end, status::kIoError) << w.message;
        EXPECT_LT(w.ids.size(), static_cast<std::size_t>(kRows));
        EXPECT_NE(w.message.find("DAMAGE.DB: "), std::string::npos) << w.message;
        EXPECT_NE(w.message.find(failing->second), std::string::npos) << w.message;
        EXPECT_NE(w.message.find("the file is damaged"), std::string::npos) << w.message;
        // Going on from where it failed, the walk serves only rows it had not
        // served yet, and ends.
        EXPECT_LE(w.after.size(), static_cast<std::size_t>(kRows)) << "going on, the walk goes round";
        for (auto id : w.after) EXPECT_EQ(++seen[id], 1) << "row " << id << " again";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStoreTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A read that fails partway through a batch of rows serves none of them:
// after the failure the walk reads them again, and so sees what another
// program wrote to them since.
TEST(DamagedStore, RowsOfAReadThatFailedAreReadAgain) {
  TempDir dir;
  const fs::path db = MakeStore(dir);
  const fs::path whole = test::MakeDamageStore(dir / "WHOLE.DB");
  const std::uint32_t damaged = test::LeafPageOfRow(db, 200);
  test::OverwritePage(db, damaged);
  RecordManager rm;
  Handle h(rm);
  ASSERT_EQ(h.Open(db), status::kSuccess) << rm.lastMessage();
  Status s = h.Call(op::kGetFirst, 0);
  std::int32_t last = 0;
  for (; s == status::kSuccess; s = h.Call(op::kGetNext, 0)) last = IdOf(h);
  ASSERT_EQ(s, status::kIoError) << rm.lastMessage();
  // The row after the last one served lies before the damaged page: the
  // failing batch read it.
  ASSERT_NE(test::LeafPageOfRow(whole, last + 1), damaged);
  {
    RecordManager other;
    Handle o(other);
    ASSERT_EQ(o.Open(db), status::kSuccess);
    ASSERT_EQ(o.Get(op::kGetEqual, 0, std::string(reinterpret_cast<const char*>(test::DamageStoreRow(last + 1).data()), 4)),
              status::kSuccess);
    std::vector<std::uint8_t> row = o.Record();
    std::memcpy(row.data() + 40, "changed", 7);
    ASSERT_EQ(o.Put(op::kUpdate, row), status::kSuccess) << other.lastMessage();
  }
  ASSERT_EQ(h.Call(op::kGetNext, 0), status::kSuccess) << rm.lastMessage();
  EXPECT_EQ(IdOf(h), last + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data.data()) + 40, 7), "changed");
}

// A walk that rewrites every row as it goes (as the bulk tools do) over a row
// whose record says another key than its index: the row keeps its place in
// the walk, and the walk meets every row once and ends.
TEST(DamagedStore, AWalkRewritingEachRowEndsWhereARecordAndItsIndexDisagree) {
  TempDir dir;
  const fs::path db = MakeStore(dir);
  RecordBytes moved = test::DamageStoreRow(100);
  const std::int32_t five = 5;
  std::memcpy(moved.data(), &five, 4);
  std::string hex;
  for (auto b : moved) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  test::ChangeRowBehindTheIndexes(db, 100, "UPDATE data_t SET data = x'" + hex + "', key_0 = 5 WHERE id = 100");
  RecordManager rm;
  Handle h(rm);
  ASSERT_EQ(h.Open(db), status::kSuccess) << rm.lastMessage();
  std::map<std::int32_t, int> seen;
  Status s = h.Call(op::kGetFirst, 0);
  for (int steps = 0; s == status::kSuccess && steps < 3 * kRows; ++steps) {
    ++seen[IdOf(h)];
    ASSERT_EQ(h.Put(op::kUpdate, h.Record()), status::kSuccess) << rm.lastMessage();
    s = h.Call(op::kGetNext, 0);
  }
  EXPECT_EQ(s, status::kEndOfFile) << rm.lastMessage();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRows));
  for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << "row " << id;
}


// Whole walks of a whole store beside writers: rows another program or
// another position block adds or deletes before a walk, or while it goes,
// are no damage. Each walk ends at the end of the file with the rows the
// file held, and none fails for serving more or fewer rows than the table
// held when its count was last taken.
TEST(DamagedStore, WholeWalksBesideWritersAreNoDamage) {
  TempDir dir;
  const fs::path db = MakeStore(dir);
  RecordManager rm, other;
  Handle h(rm), mine(rm), theirs(other);
  ASSERT_EQ(h.Open(db), status::kSuccess) << rm.lastMessage();
  ASSERT_EQ(mine.Open(db), status::kSuccess) << rm.lastMessage();
  ASSERT_EQ(theirs.Open(db), status::kSuccess) << other.lastMessage();
  int next = kRows;
  // Inserts a new row through `by`.
  auto insert = [&](Handle& by) { return by.Put(op::kInsert, test::DamageStoreRow(++next)); };
  auto wholeWalk = [&](const std::function<void(int served)>& during) {
    int served = 0;
    Status s = h.Call(op::kGetFirst, 0);
    for (; s == status::kSuccess; s = h.Call(op::kGetNext, 0)) during(++served);
    EXPECT_EQ(s, status::kEndOfFile) << rm.lastMessage();
    return served;
  };
  EXPECT_EQ(wholeWalk([](int) {}), kRows);
  ASSERT_EQ(insert(theirs), status::kSuccess) << other.lastMessage();
  EXPECT_EQ(wholeWalk([](int) {}), kRows + 1) << "another program's row";
  ASSERT_EQ(insert(mine), status::kSuccess) << rm.lastMessage();
  EXPECT_EQ(wholeWalk([](int) {}), kRows + 2) << "a row through another position block";
  // Rows added behind the walk (key 0 grows with the row number: each new
  // row lies ahead of it), by another program and by ourselves.
  EXPECT_EQ(wholeWalk([&](int served) {
              if (served == 10) {
                EXPECT_EQ(insert(theirs), status::kSuccess);
              }
            }),
            kRows + 3);
  EXPECT_EQ(wholeWalk([&](int served) {
              if (served == 10) {
                EXPECT_EQ(insert(mine), status::kSuccess);
              }
            }),
            kRows + 4);
  // A row deleted by another program ahead of the walk.
  EXPECT_EQ(wholeWalk([&](int served) {
              if (served != 10) return;
              ASSERT_EQ(theirs.Get(op::kGetEqual, 0, std::string(reinterpret_cast<const char*>(test::DamageStoreRow(300).data()), 4)),
                        status::kSuccess);
              EXPECT_EQ(theirs.Call(op::kDelete), status::kSuccess);
            }),
            kRows + 3);
  EXPECT_EQ(wholeWalk([](int) {}), kRows + 3);
}

}  // namespace
}  // namespace qst::btrieve
