// Verifying one store: whole stores (ours and the emulator's of each
// version) have no fault; each kind of damage gives its fault in words; a
// store that cannot be read at all is no fault but a failure to check.
#include "btrieve/store_verify.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Ends each fault with a newline, so a search in the joined text cannot match words that run from
// one fault into the next.
std::string Joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += f + "\n";
  return out;
}

// Runs one or more statements, separated by semicolons, through a plain SQLite connection.
// sqlite3_exec takes them in order and stops at the first that fails. The function returns void
// because the ASSERT macros leave by a bare return; that return ends only this helper, and the
// calling test goes on.
void Exec(const fs::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.string().c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  // The text in error belongs to SQLite, so it must be printed before the free below. Freeing a
  // null pointer, the case when nothing went wrong, does nothing.
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(handle);
}

TEST(VerifyStore, WholeStoresHaveNoFault) {
  TempDir dir;
  const StoreVerdict ours = VerifyStore(test::MakeDamageStore(dir / "OURS.DB"));
  EXPECT_TRUE(ours.whole()) << Joined(ours.faults) << ours.message;
  // Two of the fixtures share a file name, so each is copied under a name of its own into the one
  // folder.
  const std::pair<const char*, const char*> fixtures[] = {
      {"v1/MBBSEMU.DB", "V1.DB"}, {"v2/MBBSEMU.DB", "V2.DB"}, {"MBBSEMU.DB", "V3.DB"}};
  for (const auto& [fixture, as] : fixtures) {
    const StoreVerdict v = VerifyStore(test::CopyFixture(fixture, dir, as));
    EXPECT_TRUE(v.whole()) << fixture << ":\n" << Joined(v.faults) << v.message;
  }
}

// One kind of damage. The function gets the path of a freshly made store and may alter, empty or
// replace what is there.
struct VerifyCase {
  const char* name;
  std::function<void(const fs::path&)> damage;
  std::vector<std::string> words;  // each in some fault
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyStoreDamage : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyStoreDamage, NamesTheFault) {
  const VerifyCase& c = GetParam();
  TempDir dir;
  const fs::path db = test::MakeDamageStore(dir / "DAMAGE.DB");
  c.damage(db);
  const StoreVerdict v = VerifyStore(db);
  // A damaged store still gives success: the status says whether the check could be made, and the
  // faults say what it found.
  EXPECT_EQ(v.status, status::kSuccess) << v.message;
  ASSERT_FALSE(v.faults.empty());
  EXPECT_FALSE(v.whole());
  const std::string all = Joined(v.faults);
  // The words are looked for in all the faults together, so several may come from one fault and
  // their order does not matter. Faults beyond those listed do not fail the case.
  for (const auto& words : c.words) EXPECT_NE(all.find(words), std::string::npos) << words << " in:\n" << all;
  // The caller names the file; the advice for damaged stores is not repeated.
  EXPECT_EQ(all.find("DAMAGE.DB"), std::string::npos) << all;
  EXPECT_EQ(all.find("quillstone-cli verify"), std::string::npos) << all;
  // The one above the limit is the closing line that counts the faults left out.
  EXPECT_LE(v.faults.size(), kFaultsListed + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, VerifyStoreDamage,
    ::testing::Values(
        VerifyCase{"CutByOneByte", [](const fs::path& db) { test::CutShort(db); },
                   {"the file is cut short: its", "are not a whole number of its 4096-byte pages"}},
        VerifyCase{"AnEmptyFile", [](const fs::path& db) { fs::resize_file(db, 0); }, {"the file is empty"}},
        VerifyCase{"AFolderInItsPlace",
                   [](const fs::path& db) {
                     // The file has to go first, since a directory cannot be created where a
                     // regular file stands.
                     fs::remove(db);
                     fs::create_directory(db);
                   },
                   {"is a folder"}},
        VerifyCase{"NotADatabase",
                   [](const fs::path& db) {
                     fs::remove(db);
                     // 8192 bytes are two whole 4096-byte pages, so this is not the cut-short
                     // case; the content lacks the header every SQLite database starts with.
                     std::ofstream(db) << std::string(8192, 'x');
                   },
                   {"not a record-manager store"}},
        VerifyCase{"ATablePageOfRandomBytes",
                   [](const fs::path& db) { test::OverwritePage(db, test::LeafPageOfRow(db, 200)); },
                   {"SQLite's integrity check"}},
        VerifyCase{"AnIndexOutOfOrder", [](const fs::path& db) { ASSERT_GT(test::SetIndexEntry(db, 100, 3995), 0); },
                   {"SQLite's integrity check", "key_0_index"}},
        // The table's key column changed, its index not: SQLite sees the
        // index lacking the row, we see the column disagree with the record.
        VerifyCase{"AKeyColumnChangedBehindItsIndex",
                   [](const fs::path& db) {
                     // Row 100 takes the key 2 of row 1. The key is two little-endian 32-bit
                     // numbers: the column then holds 1 and 1, while the record still gives 2 and
                     // 100 (hex 64).
                     test::ChangeRowBehindTheIndexes(
                         db, 100, "UPDATE data_t SET key_2 = (SELECT key_2 FROM data_t WHERE id = 1) WHERE id = 100");
                   },
                   {"missing from index key_2_index",
                    "row 100: its key 2 column holds x'0100000001000000' where its record gives "
                    "x'0200000064000000'"}},
        VerifyCase{"AnEmptyKeyTable", [](const fs::path& db) { test::ExecOnStore(db, "DELETE FROM keys_t"); },
                   {"keys_t holds no key definition (every record-manager store has at least one key)"}},
        // Rows of another length than the file's records, their keys kept.
        VerifyCase{"AShortRow",
                   [](const fs::path& db) { test::ExecOnStore(db, "UPDATE data_t SET data = substr(data, 1, 2) WHERE id = 200"); },
                   {"row 200: its record is 2 bytes long where the file's records are 100 bytes"}},
        VerifyCase{"ALongRow",
                   [](const fs::path& db) { test::ExecOnStore(db, "UPDATE data_t SET data = data || x'00' WHERE id = 200"); },
                   {"row 200: its record is 101 bytes long where the file's records are 100 bytes"}},
        VerifyCase{"AnIndexMissingARow",
                   [](const fs::path& db) { test::LeaveRowsOutOfIndex(db, "key_1_index", "key_1", "id <> 100"); },
                   {"row 100 missing from index key_1_index"}},
        // A key column changed with its index, as another program that got
        // the key wrong would: only our check finds it.
        VerifyCase{"AKeyColumnThatDisagreesWithItsRecord",
                   [](const fs::path& db) {
                     // The trigger is gone before the updates run. Ordinary updates keep SQLite's
                     // own indexes in step with the columns, so only the comparison with the
                     // record can tell: row 9 holds 3 in the column and 90 in the record.
                     Exec(db, "DROP TRIGGER non_modifiable; UPDATE data_t SET key_1 = 'Other' WHERE id = 7;"
                              "UPDATE data_t SET key_0 = 3 WHERE id = 9");
                   },
                   {"row 7: its key 1 column holds 'Other' where its record gives 'Name 259'",
                    "row 9: its key 0 column holds 3 where its record gives 90"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VerifyStore, ListsAtMostItsLimitOfFaultsAndCountsTheRest) {
  TempDir dir;
  const fs::path db = test::MakeDamageStore(dir / "MANY.DB");
  // With no WHERE clause every row gets the same key 1, which gives one fault for each row of the
  // store.
  Exec(db, "DROP TRIGGER non_modifiable; UPDATE data_t SET key_1 = 'x'");
  const StoreVerdict v = VerifyStore(db);
  // This must stop the test when it fails, because back() on an empty vector is undefined.
  ASSERT_EQ(v.faults.size(), kFaultsListed + 1);
  EXPECT_EQ(v.faults.back(), "and " + std::to_string(test::kDamageStoreRows - kFaultsListed) + " more faults");
}

TEST(VerifyStore, AStoreThatCannotBeReadIsNotCheckedAndSaysWhy) {
  TempDir dir;
  // No faults does not mean a whole store: here the list is empty because nothing was checked, so
  // a caller has to look at the status as well.
  const StoreVerdict missing = VerifyStore(dir / "MISSING.DB");
  EXPECT_EQ(missing.status, status::kFileNotFound);
  EXPECT_TRUE(missing.faults.empty());
  EXPECT_EQ(missing.message, "MISSING.DB: no such file");

  // Held by another program past the wait: no verdict either way.
  const fs::path db = test::MakeDamageStore(dir / "HELD.DB");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.string().c_str(), &other), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading the store as well as from
  // writing it. It stays open across the whole VerifyStore call, so waiting cannot help.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const StoreVerdict held = VerifyStore(db);
  // The verdict is already held in a variable, so the lock can go before the checks below.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(held.status, status::kFileInUse) << held.message;
  EXPECT_TRUE(held.faults.empty());
  EXPECT_NE(held.message.find("HELD.DB: "), std::string::npos) << held.message;
}

}  // namespace
}  // namespace qst::btrieve
