#include "btrieve/db_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

namespace fs = std::filesystem;

// The schema objects of a store, as text, in name order.
std::string Schema(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(("file:" + path.string() + "?immutable=1").c_str(), &db,
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name", -1, &stmt, nullptr);
  std::string out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < 3; ++c) {
      const auto* t = sqlite3_column_text(stmt, c);
      out += t != nullptr ? reinterpret_cast<const char*>(t) : "";
      out += c < 2 ? " | " : "\n";
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

std::int64_t StoredVersion(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT version FROM metadata_t", -1, &stmt, nullptr);
  sqlite3_step(stmt);
  const auto v = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return v;
}

// A store we create is laid out exactly as the host emulator's stores of the
// same version are, to the spelling of every table, index and trigger.
TEST(DbFileSchema, NewStoresMatchTheEmulatorsOfEachVersion) {
  const std::pair<int, const char*> versions[] = {{1, "v1/MBBSEMU.DB"}, {2, "v2/MBBSEMU.DB"}, {3, "MBBSEMU.DB"}};
  for (const auto& [version, fixture] : versions) {
    std::shared_ptr<DbFile> reference;
    std::string why;
    ASSERT_EQ(DbFile::Open(test::Fixture(fixture), true, reference, why), status::kSuccess) << why;
    EXPECT_EQ(reference->schemaVersion(), version);
    test::TempDir dir;
    ASSERT_EQ(DbFile::Create(dir / "NEW.DB", reference->spec(), version, why), status::kSuccess) << why;
    EXPECT_EQ(Schema(dir / "NEW.DB"), Schema(test::Fixture(fixture))) << fixture;
    std::shared_ptr<DbFile> created;
    ASSERT_EQ(DbFile::Open(dir / "NEW.DB", false, created, why), status::kSuccess) << why;
    EXPECT_EQ(created->spec(), reference->spec());
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "NEW.DB");  // no temporary left
  }
}

// Writing to a store keeps its version: nothing is upgraded behind the
// emulator's back.
TEST(DbFileSchema, WritingKeepsTheVersionTheFileHas) {
  for (const char* fixture : {"v1/MBBSEMU.DB", "v2/MBBSEMU.DB", "MBBSEMU.DB"}) {
    test::TempDir dir;
    const auto path = test::CopyFixture(fixture, dir);
    const std::string schema = Schema(path);
    const auto version = StoredVersion(path);
    {
      std::shared_ptr<DbFile> file;
      std::string why;
      ASSERT_EQ(DbFile::Open(path, false, file, why), status::kSuccess) << why;
      RecordBytes record(74, 0);
      std::memcpy(record.data() + 2, "Guest", 5);
      record[34] = 42;
      std::int64_t id = 0;
      ASSERT_EQ(file->Insert(record, id), status::kSuccess) << file->message();
      EXPECT_EQ(id, 5);
      EXPECT_EQ(record[70], 5);  // the autoincrement key was given the next number
      ASSERT_EQ(file->Delete(1), status::kSuccess);
    }
    EXPECT_EQ(Schema(path), schema) << fixture;
    EXPECT_EQ(StoredVersion(path), version) << fixture;
  }
}

// A store made with its rows at once (as a conversion makes it, the indexes
// built after the rows) has the same tables, indexes and trigger as an empty
// store of its version, leaves out and counts a row that repeats a unique
// key, keeps the others in the order given, and leaves no other file behind.
TEST(DbFileSchema, AStoreMadeWithItsRowsMatchesAnEmptyOneAndSkipsRepeatedUniqueKeys) {
  std::shared_ptr<DbFile> reference;
  std::string why;
  ASSERT_EQ(DbFile::Open(test::Fixture("v2/MBBSEMU.DB"), true, reference, why), status::kSuccess) << why;
  // Key 0: a name with duplicates; key 1: a unique number; key 3: a unique
  // number that may not change.
  auto row = [](const char* name, std::uint8_t number, std::uint8_t counter) {
    RecordBytes record(74, 0);
    std::memcpy(record.data() + 2, name, std::strlen(name));
    record[34] = number;
    record[70] = counter;
    return record;
  };
  std::vector<RecordBytes> rows = {row("alpha", 1, 1), row("beta", 2, 2), row("alpha", 1, 3),
                                   row("alpha", 3, 4), row("gamma", 4, 4)};
  test::TempDir dir;
  std::size_t skipped = 0;
  ASSERT_EQ(DbFile::Create(dir / "LOADED.DB", reference->spec(), 2, why, &rows, &skipped), status::kSuccess)
      << why;
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(Schema(dir / "LOADED.DB"), Schema(test::Fixture("v2/MBBSEMU.DB")));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"LOADED.DB"});

  std::shared_ptr<DbFile> loaded;
  ASSERT_EQ(DbFile::Open(dir / "LOADED.DB", false, loaded, why), status::kSuccess) << why;
  DbFile::RowBatch batch;
  ASSERT_EQ(loaded->Query(0, Seek::First, KeyValue{}, 0, 10, batch), status::kSuccess);
  ASSERT_EQ(batch.size, 3u);
  EXPECT_EQ(batch[0].data, rows[0]);
  EXPECT_EQ(batch[1].data, rows[3]);  // the second alpha kept, after the first
  EXPECT_EQ(batch[2].data, rows[1]);
  // The guard on the key that may not change is there.
  sqlite3* db = nullptr;
  sqlite3_open((dir / "LOADED.DB").string().c_str(), &db);
  EXPECT_NE(sqlite3_exec(db, "UPDATE data_t SET key_3 = 9 WHERE key_3 = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(DbFileSchema, DamagedKeyDefinitionsAreRefused) {
  const char* damage[] = {
      "UPDATE keys_t SET segment = 5 WHERE number = 1",
      "UPDATE keys_t SET number = 7 WHERE number = 3",
      "UPDATE keys_t SET length = 0 WHERE number = 0",
      "UPDATE metadata_t SET version = 9",
      "UPDATE metadata_t SET acs = x'0102'",
      "ALTER TABLE data_t RENAME COLUMN key_3 TO other",
      "DELETE FROM metadata_t",
  };
  for (const char* sql : damage) {
    test::TempDir dir;
    const auto path = test::CopyFixture("v2/MBBSEMU.DB", dir);
    sqlite3* db = nullptr;
    sqlite3_open(path.string().c_str(), &db);
    sqlite3_exec(db, "DROP TRIGGER non_modifiable; DROP INDEX key_3_index", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE keys_t SET attributes = 0x120 WHERE number = 0", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    sqlite3_close(db);
    std::shared_ptr<DbFile> file;
    std::string why;
    EXPECT_EQ(DbFile::Open(path, true, file, why), status::kNotBtrieveFile) << sql;
    EXPECT_NE(why.find("MBBSEMU.DB"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace qst::btrieve
