/*
 * Tests the conversion of .DAT files into SQLite stores, called directly, through opens by the
 * record manager and through the command line. Converted stores are compared with fixture files by
 * walking their keys with the dump command, and in one test by their table definitions too. The
 * other tests follow the files in a folder: when a store is made, kept, replaced or refused, and
 * that the .DAT keeps its bytes. Each test works in a temporary folder of its own, so the fixtures
 * are only read.
 */
#include "btrieve/converter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "btrieve/record_manager.h"
#include "cli/commands.h"
#include "support/btrieve_handle.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

namespace fs = std::filesystem;
using test::Handle;
using test::TempDir;

// A failed dump comes back as text with its reason, so that a comparison with an expected walk
// fails and shows why.
std::string Dump(const fs::path& path, int key) {
  std::ostringstream out, err;
  const int code = cli::RunCli({"dump", path.string(), "--key", std::to_string(key)}, out, err);
  return code == 0 ? out.str() : "failed: " + err.str();
}

// Joins the definitions of the table and its indexes in name order, so the order in which they
// were created does not matter. Indexes SQLite makes by itself have no SQL, and group_concat
// passes over them.
std::string DataTableSql(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE "
                         "tbl_name = 'data_t' ORDER BY name)", -1, &stmt, nullptr);
  sqlite3_step(stmt);
  std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return sql;
}

struct FixtureFile {
  const char* name;
  int keys;
};
// The count is the number of keys to walk, numbered from 0: for MBBSEMU.DAT these are keys 0 to 3.
const FixtureFile kFiles[] = {{"MBBSEMU.DAT", 4}, {"VARIABLE.DAT", 2}, {"GALTELA.DAT", 3}};

// Each real .DAT, read directly and converted, walks every key exactly as the
// independent reference walk does; the .DAT is never changed.
TEST(ConvertDat, EveryFixtureMatchesTheReferenceWalksDirectAndConverted) {
  for (const auto& f : kFiles) {
    TempDir dir;
    const fs::path dat = test::Fixture(f.name);
    const std::string before = test::ReadAll(dat);
    Conversion done;
    std::string message;
    ASSERT_EQ(ConvertDat(dat, dir / "OUT.DB", done, message), status::kSuccess) << message;
    // A skipped record would also be missing from the walks; this tells the cause first.
    EXPECT_EQ(done.skipped, 0u) << f.name;
    for (int key = 0; key < f.keys; ++key) {
      const std::string expected = test::ReadAll(
          test::Fixture(std::string("expected/") + f.name + ".key" + std::to_string(key) + ".txt"));
      EXPECT_EQ(Dump(dat, key), expected) << f.name << " read directly, key " << key;
      EXPECT_EQ(Dump(dir / "OUT.DB", key), expected) << f.name << " converted, key " << key;
    }
    EXPECT_EQ(test::ReadAll(dat), before);
  }
}

TEST(ConvertDat, MakesTheKeysAndColumnsTheEmulatorMakes) {
  TempDir dir;
  Conversion done;
  std::string message;
  ASSERT_EQ(ConvertDat(test::Fixture("MBBSEMU.DAT"), dir / "MBBSEMU.DB", done, message), status::kSuccess);
  EXPECT_EQ(done.records, 4u);
  std::shared_ptr<DbFile> ours, theirs;
  ASSERT_EQ(DbFile::Open(dir / "MBBSEMU.DB", true, ours, message), status::kSuccess);
  ASSERT_EQ(DbFile::Open(test::Fixture("MBBSEMU.DB"), true, theirs, message), status::kSuccess);
  // Both stores are opened read-only, so the comparison cannot alter the fixture.
  EXPECT_EQ(ours->spec(), theirs->spec());
  EXPECT_EQ(ours->schemaVersion(), 2);
  EXPECT_EQ(DataTableSql(dir / "MBBSEMU.DB"), DataTableSql(test::Fixture("MBBSEMU.DB")));
  // The stored rows are the emulator's, byte for byte and in the same order.
  for (int key = 0; key < 4; ++key) EXPECT_EQ(Dump(dir / "MBBSEMU.DB", key), Dump(test::Fixture("MBBSEMU.DB"), key));
}

TEST(ConvertDat, OpeningADatMakesItsStoreOnceAndAgainWhenTheDatIsNewer) {
  TempDir dir;
  const fs::path dat = test::CopyFixture("MBBSEMU.DAT", dir, "wccmp002.dat");
  const std::string datBytes = test::ReadAll(dat);
  RecordManager rm;
  {
    // Reading only: nothing is written beside the .DAT.
    Handle h(rm);
    ASSERT_EQ(h.Open(dat, mode::kReadOnly), status::kSuccess) << rm.lastMessage();
    EXPECT_EQ(h.Call(op::kGetFirst, 3), status::kSuccess);
    h.Close();
    EXPECT_FALSE(fs::exists(dir / "WCCMP002.DB"));
  }
  Handle h(rm);
  // The file on disk is wccmp002.dat: the open finds it whatever the case of the name, and the
  // store takes the name in upper case.
  ASSERT_EQ(h.Open(dir / "WCCMP002.DAT"), status::kSuccess) << rm.lastMessage();
  ASSERT_TRUE(fs::exists(dir / "WCCMP002.DB"));
  // An edit lands in the store; the next open keeps it.
  ASSERT_EQ(h.Call(op::kGetFirst, 3), status::kSuccess);
  // GetFirst has left the whole record in the buffer and made it the current one, so only the
  // changed bytes need writing before the update. The seven bytes are the six letters and the
  // closing NUL; they fall in the field of key 2, by which the edit is looked up below.
  std::memcpy(h.data.data() + 38, "edited\0", 7);
  ASSERT_EQ(h.CallWithLength(op::kUpdate, 74, 3), status::kSuccess) << rm.lastMessage();
  h.Close();
  ASSERT_EQ(h.Open(dat), status::kSuccess);
  // Found only if this open used the existing store: one converted again would hold the old text.
  EXPECT_EQ(h.Get(op::kGetEqual, 2, "edited"), status::kSuccess);
  h.Close();
  // The edit went to the store alone.
  EXPECT_EQ(test::ReadAll(dat), datBytes);

  // The .DAT changes after the store was made: the store is made again from
  // it, and the edited one is kept aside, not deleted.
  fs::last_write_time(dat, fs::last_write_time(dir / "WCCMP002.DB") + std::chrono::seconds(5));
  ASSERT_EQ(h.Open(dat), status::kSuccess) << rm.lastMessage();
  EXPECT_EQ(h.Get(op::kGetEqual, 2, "edited"), status::kKeyNotFound);
  h.Close();
  fs::path aside;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    // Only the start of the name is fixed, so the folder is searched for it.
    if (e.path().filename().string().starts_with("WCCMP002.DB.replaced-")) aside = e.path();
  }
  ASSERT_FALSE(aside.empty());
  // The copy has a plain .DB name and no .DAT of that name beside it, so the edit found in it can
  // only come from the store kept aside.
  fs::copy_file(aside, dir / "ASIDE.DB");
  ASSERT_EQ(h.Open(dir / "ASIDE.DB"), status::kSuccess);
  EXPECT_EQ(h.Get(op::kGetEqual, 2, "edited"), status::kSuccess);
}

// A conversion tells how far it is: from nothing, never backwards, up to all
// of its records.
TEST(ConvertDat, ReportsTheRecordsStoredUpToAll) {
  TempDir dir;
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  Conversion done;
  std::string message;
  ASSERT_EQ(ConvertDat(test::Fixture("VARIABLE.DAT"), dir / "VARIABLE.DB", done, message,
                       [&heard](std::size_t stored, std::size_t total) { heard.emplace_back(stored, total); }),
            status::kSuccess)
      << message;
  // At least the report at the start and the one at the end.
  ASSERT_GE(heard.size(), 2u);
  // Skipped records count towards the total too, so the progress still reaches its end when some
  // cannot be stored.
  const std::size_t total = done.records + done.skipped;
  EXPECT_EQ(heard.front(), std::make_pair(std::size_t{0}, total));
  EXPECT_EQ(heard.back(), std::make_pair(total, total));
  for (std::size_t i = 1; i < heard.size(); ++i) {
    // Equal counts may follow each other; only a step back is wrong.
    EXPECT_GE(heard[i].first, heard[i - 1].first);
    EXPECT_EQ(heard[i].second, total);
  }
}

TEST(ConvertDat, ADamagedDatLeavesNoStoreBehind) {
  TempDir dir;
  std::string bytes = test::ReadAll(test::Fixture("MBBSEMU.DAT"));
  bytes[8] = 0x01;  // page length no longer a multiple of 512
  std::ofstream(dir / "wccmp002.dat", std::ios::binary) << bytes;
  RecordManager rm;
  Handle h(rm);
  // A normal open, which would make the store if the .DAT could be read.
  EXPECT_EQ(h.Open(dir / "wccmp002.dat"), status::kNotBtrieveFile);
  EXPECT_NE(rm.lastMessage().find("wccmp002.dat"), std::string::npos) << rm.lastMessage();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // The whole folder is compared, so a half-made store under any other name would show as well.
  EXPECT_EQ(left, std::vector<std::string>{"wccmp002.dat"});
}

// A folder where the store should be is never moved aside for the store
// converted from the .DAT: the conversion and the open refuse, saying so.
TEST(ConvertDat, AFolderInTheStoresPlaceIsRefusedAndKept) {
  TempDir dir;
  const fs::path dat = test::CopyFixture("MBBSEMU.DAT", dir, "wccmp002.dat");
  fs::create_directory(dir / "WCCMP002.DB");
  // A file inside shows at the end that this is still the same folder, not a new one under its
  // name.
  std::ofstream(dir / "WCCMP002.DB" / "keep.txt") << "kept";
  Conversion done;
  std::string message;
  EXPECT_EQ(ConvertDat(dat, dir / "WCCMP002.DB", done, message), status::kIoError);
  EXPECT_EQ(message, "WCCMP002.DB: is a folder, where a record-manager store should be");
  RecordManager rm;
  Handle h(rm);
  // Reading only is refused too, although such an open would not write a store.
  for (const std::int8_t mode : {mode::kNormal, mode::kReadOnly}) {
    EXPECT_EQ(h.Open(dat, mode), status::kIoError);
    EXPECT_EQ(rm.lastMessage(), "WCCMP002.DB: is a folder, where a record-manager store should be");
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // A folder is listed in no set order; sorted by bytes, upper case comes before lower.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"WCCMP002.DB", "wccmp002.dat"}));
  EXPECT_EQ(test::ReadAll(dir / "WCCMP002.DB" / "keep.txt"), "kept");
}

TEST(ConvertDat, TheCommandConvertsBesideOrToAGivenFile) {
  TempDir dir;
  const fs::path dat = test::CopyFixture("GALTELA.DAT", dir, "galtela.dat");
  std::ostringstream out, err;
  ASSERT_EQ(cli::RunCli({"convert", dat.string()}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("converted 73 records"), std::string::npos) << out.str();
  EXPECT_TRUE(fs::exists(dir / "GALTELA.DB"));
  // With a second argument the store goes to that file instead of beside the .DAT.
  ASSERT_EQ(cli::RunCli({"convert", dat.string(), (dir / "other.db").string()}, out, err), 0) << err.str();
  // Both stores come from the same .DAT, so their walks must agree.
  EXPECT_EQ(Dump(dir / "other.db", 1), Dump(dir / "GALTELA.DB", 1));
  // Fresh streams, so that the text looked for can only come from the failing command.
  std::ostringstream none, why;
  EXPECT_EQ(cli::RunCli({"convert", (dir / "missing.dat").string()}, none, why), 2);
  EXPECT_NE(why.str().find("File Not Found (12)"), std::string::npos);
}

}  // namespace
}  // namespace qst::btrieve
