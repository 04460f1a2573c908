#include "btrieve/db_file.h"
#include "btrieve/converter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "support/store_damage.h"
#include "support/child_process.h"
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

// A second process that runs `body` as the unprivileged user nobody and
// sends back what it writes to `out`; skipped (nullopt) when the tests do not
// run as root.
std::optional<std::string> AsNobody(const std::function<void(std::ostream& out)>& body) {
  if (::geteuid() != 0) return std::nullopt;
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  test::ChildProcess child;
  const bool started = child.Start([&](const std::function<void()>& ready) {
    ::close(fds[0]);
    ready();
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    std::ostringstream out;
    body(out);
    const std::string text = out.str();
    if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    _exit(0);
  });
  ::close(fds[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; started && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(child.Wait(), 0);
  return got;
}

// Leaves the store with a journal ("hot") of a writer killed partway through
// rewriting every row, some of its changed pages already in the file.
void LeaveHotJournal(const fs::path& db) {
  test::ChildProcess writer;
  ASSERT_TRUE(writer.Start([&](const std::function<void()>& ready) {
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.string().c_str(), &handle) != SQLITE_OK) _exit(1);
    // A small cache: changed pages reach the file before the commit.
    if (sqlite3_exec(handle, "PRAGMA cache_size = 2; BEGIN; UPDATE data_t SET data = zeroblob(100)", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
      _exit(2);
    }
    ready();
    ::pause();
    _exit(4);
  }));
  ASSERT_TRUE(writer.Kill());
  ASSERT_TRUE(fs::exists(db.string() + "-journal"));
}

// A read-only open (dump, export) of a store whose writer was killed rolls
// the journal back, as the next writer would: the file reads as it was.
TEST(DbFileRecovery, AReadOnlyOpenRollsBackAJournalLeftByAKilledWriter) {
  test::TempDir dir;
  const fs::path db = test::MakeDamageStore(dir / "HOT.DB");
  const std::string before = test::ReadAll(db);
  LeaveHotJournal(db);
  ASSERT_NE(test::ReadAll(db), before) << "the writer's changes did not reach the file";

  std::shared_ptr<DbFile> file;
  std::string why;
  ASSERT_EQ(DbFile::Open(db, true, file, why), status::kSuccess) << why;
  DbFile::RowBatch rows;
  ASSERT_EQ(file->Query(0, Seek::First, KeyValue{}, 0, 1000, rows), status::kSuccess) << file->message();
  ASSERT_EQ(rows.size, static_cast<std::size_t>(test::kDamageStoreRows));
  for (std::size_t i = 0; i < rows.size; ++i) EXPECT_EQ(rows[i].data, test::DamageStoreRow(static_cast<int>(i + 1)));
  EXPECT_FALSE(fs::exists(db.string() + "-journal"));
  file.reset();
  EXPECT_EQ(test::ReadAll(db), before);
}

// Where this user may not write the folder, the journal cannot be rolled
// back: the open says what happened and what to do, and changes nothing.
TEST(DbFileRecovery, AJournalThatCannotBeRolledBackIsExplained) {
  test::TempDir dir;
  const fs::path db = test::MakeDamageStore(dir / "HOT.DB");
  LeaveHotJournal(db);
  const std::string damaged = test::ReadAll(db);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const auto said = AsNobody([&](std::ostream& out) {
    std::shared_ptr<DbFile> file;
    std::string why;
    out << DbFile::Open(db, true, file, why) << "\n" << why;
  });
  if (!said) GTEST_SKIP() << "needs root to run a second process as another user";
  EXPECT_EQ(said->substr(0, said->find('\n')), std::to_string(status::kAccessDenied)) << *said;
  for (const char* words : {"HOT.DB: a program that was writing the file stopped partway and left HOT.DB-journal",
                            "cannot be written: Permission denied", "as a user who may write the file and its folder",
                            "Do not remove HOT.DB-journal."}) {
    EXPECT_NE(said->find(words), std::string::npos) << words << " in " << *said;
  }
  EXPECT_TRUE(fs::exists(db.string() + "-journal"));
  EXPECT_EQ(test::ReadAll(db), damaged);
}

// A store that may be read but not written (a file without write permission,
// a folder where the journal cannot be made) refuses writes in the operating
// system's words.
TEST(DbFileWrite, AStoreThatMayNotBeWrittenSaysWhyInTheSystemsWords) {
  test::TempDir dir;
  const fs::path folder = dir / "shared";
  fs::create_directory(folder);
  const fs::path readOnlyFile = test::MakeDamageStore(folder / "RO.DB");
  const fs::path inClosedFolder = test::MakeDamageStore(folder / "RW.DB");
  fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(inClosedFolder, fs::perms::all);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const auto said = AsNobody([&](std::ostream& out) {
    for (const fs::path& db : {readOnlyFile, inClosedFolder}) {
      std::shared_ptr<DbFile> file;
      std::string why;
      if (DbFile::Open(db, false, file, why) != status::kSuccess) {
        out << "open: " << why << "\n";
        continue;
      }
      RecordBytes row = test::DamageStoreRow(401);
      std::int64_t id = 0;
      out << file->Insert(row, id) << " " << file->message() << "\n";
    }
  });
  if (!said) GTEST_SKIP() << "needs root to run a second process as another user";
  const std::string denied = std::to_string(status::kAccessDenied);
  EXPECT_EQ(said->substr(0, said->find('\n') + 1), denied + " RO.DB: the file cannot be written: Permission denied\n");
  const std::string second = said->substr(said->find('\n') + 1);
  EXPECT_EQ(second.find(denied + " RW.DB: insert failed: "), 0u) << second;
  EXPECT_NE(second.find("(the folder " + folder.string() + " cannot be written: Permission denied)"), std::string::npos)
      << second;
}

TEST(DbFileCreate, TemporaryStoreNamesCarryTheirMaker) {
  const std::pair<const char*, std::optional<long>> names[] = {
      {".WCCMP002.DB.new-4242.1", 4242},          {".WCCMP002.DB.new-4242.17-journal", 4242},
      {".X.DB.new-7.3-wal", 7},                   {".WCCMP002.DB.new-4242", std::nullopt},
      {".WCCMP002.DB.new-x.1", std::nullopt},     {"WCCMP002.DB.new-4242.1", std::nullopt},
      {".WCCMP002.DB.new-0.1", std::nullopt},     {".WCCMP002.DB.new-12.0", std::nullopt},
      {".WCCMP002.DB.converting", std::nullopt},  {".new-12.1", std::nullopt},
  };
  for (const auto& [name, maker] : names) EXPECT_EQ(DbFile::TempStoreMaker(name), maker) << name;
}

// A create builds its store under a hidden name with this process's number,
// and first removes such files left by processes that are gone (a conversion
// killed partway), keeping those of processes still running.
TEST(DbFileCreate, RemovesTheTemporaryStoresOfDeadMakersAndNamesItsOwn) {
  test::TempDir dir;
  pid_t dead = ::fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> gone = {".NEW.DB.new-" + std::to_string(dead) + ".1",
                                         ".NEW.DB.new-" + std::to_string(dead) + ".1-journal",
                                         ".OTHER.DB.new-" + std::to_string(dead) + ".5"};
  const std::vector<std::string> kept = {".NEW.DB.new-" + self + ".3999999999", ".NEW.DB.new-1.1", ".NEW.DB.new-123456",
                                         "NOTES.TXT"};
  for (const auto& name : gone) std::ofstream(dir / name) << "x";
  for (const auto& name : kept) std::ofstream(dir / name) << "x";

  std::vector<RecordBytes> rows = {test::DamageStoreRow(1), test::DamageStoreRow(2)};
  std::vector<std::string> whileLoading;
  std::string why;
  ASSERT_EQ(DbFile::Create(dir / "NEW.DB", test::DamageStoreSpec(), 3, why, &rows, nullptr,
                           [&](std::size_t, std::size_t) {
                             if (!whileLoading.empty()) return;
                             for (const auto& e : fs::directory_iterator(dir.path())) {
                               const std::string name = e.path().filename().string();
                               if (DbFile::TempStoreMaker(name) == ::getpid() && name != kept[0]) {
                                 whileLoading.push_back(name);
                               }
                             }
                           }),
            status::kSuccess)
      << why;
  ASSERT_EQ(whileLoading.size(), 1u);
  EXPECT_TRUE(whileLoading[0].starts_with(".NEW.DB.new-" + self + ".")) << whileLoading[0];
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(fs::exists(dir / whileLoading[0]));
  EXPECT_TRUE(fs::exists(dir / "NEW.DB"));
}


// Every store a create or a conversion makes is synced to the disk before it
// takes its name: each sync is seen as it happens, with the bytes synced and
// what the store's own name held at that moment.
struct SyncSeen {
  std::string name;         // the file synced
  std::string bytes;        // its bytes then
  std::string targetBytes;  // what the store's name held then ("<none>": nothing)
};
std::vector<SyncSeen> syncsSeen;
fs::path syncTarget;
int syncFails = 0;  // the system error a sync gives, or 0

int SeeSync(const fs::path& file) {
  std::error_code ec;
  syncsSeen.push_back({file.filename().string(), test::ReadAll(file),
                       fs::exists(syncTarget, ec) ? test::ReadAll(syncTarget) : std::string("<none>")});
  return syncFails != 0 ? syncFails : SyncStoreFile(file);
}

// Puts SeeSync in place for its lifetime.
struct SyncSpy {
  StoreSync previous;
  SyncSpy(const fs::path& target, int fails) : previous(SetStoreSync(SeeSync)) {
    syncsSeen.clear();
    syncTarget = target;
    syncFails = fails;
  }
  ~SyncSpy() { SetStoreSync(previous); }
};

struct MakeCase {
  const char* name;
  bool replacing;  // an older store holds the name already
  std::function<Status(const test::TempDir&, const fs::path& target, std::string& why)> make;
};

std::vector<MakeCase> MakeCases() {
  auto create = [](bool withRows) {
    return [withRows](const test::TempDir&, const fs::path& target, std::string& why) {
      std::vector<RecordBytes> rows = {test::DamageStoreRow(1), test::DamageStoreRow(2)};
      return DbFile::Create(target, test::DamageStoreSpec(), 3, why, withRows ? &rows : nullptr);
    };
  };
  auto convert = [](const test::TempDir& dir, const fs::path& target, std::string& why) {
    Conversion done;
    return ConvertDat(test::CopyFixture("MBBSEMU.DAT", dir), target, done, why);
  };
  return {{"an empty store", false, create(false)},
          {"a store with its rows", false, create(true)},
          {"a store in place of an older one", true, create(true)},
          {"a store converted from a .DAT", false, convert}};
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(DbFileCreate, EveryNewStoreIsSyncedBeforeItTakesItsName) {
  for (const MakeCase& c : MakeCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path target = dir / "NEW.DB";
    if (c.replacing) std::ofstream(target) << "the older store";
    std::string why;
    {
      SyncSpy spy(target, 0);
      ASSERT_EQ(c.make(dir, target, why), status::kSuccess) << why;
    }
    ASSERT_EQ(syncsSeen.size(), 1u);
    // A file of its own was synced, holding the store's bytes as they are
    // now, while the name still held what it held before.
    EXPECT_NE(syncsSeen[0].name, "NEW.DB");
    EXPECT_EQ(syncsSeen[0].bytes, test::ReadAll(target));
    EXPECT_EQ(syncsSeen[0].targetBytes, c.replacing ? "the older store" : "<none>");
    EXPECT_FALSE(fs::exists(dir / syncsSeen[0].name));
  }
}

TEST(DbFileCreate, AFailedSyncLeavesTheNameAsItWasAndNothingBeside) {
  for (const MakeCase& c : MakeCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path target = dir / "NEW.DB";
    if (c.replacing) std::ofstream(target) << "the older store";
    std::string why;
    Status s;
    {
      SyncSpy spy(target, EIO);
      s = c.make(dir, target, why);
    }
    EXPECT_EQ(s, status::kCreateIoError);
    EXPECT_NE(why.find("cannot write it to the disk: " + std::string(std::strerror(EIO))), std::string::npos) << why;
    EXPECT_EQ(syncsSeen.size(), 1u);
    if (c.replacing) {
      EXPECT_EQ(test::ReadAll(target), "the older store");
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    // Only what was there: the older store, or the .DAT a conversion read.
    for (const auto& name : Names(dir.path())) {
      EXPECT_TRUE(name == "NEW.DB" || name == "MBBSEMU.DAT") << name << " left behind";
    }
  }
}

// A layout without keys makes no store: none could be opened.
TEST(DbFileCreate, ALayoutWithoutKeysIsRefused) {
  test::TempDir dir;
  FileSpec spec = test::DamageStoreSpec();
  spec.keys.clear();
  std::string why;
  EXPECT_EQ(DbFile::Create(dir / "NOKEYS.DB", spec, 3, why), status::kNumberOfKeys);
  EXPECT_NE(why.find("NOKEYS.DB: cannot create: the file layout defines no key"), std::string::npos) << why;
  EXPECT_TRUE(Names(dir.path()).empty());
  std::shared_ptr<DbFile> memory;
  why.clear();
  EXPECT_EQ(DbFile::CreateInMemory(spec, memory, why), status::kNumberOfKeys);
  EXPECT_NE(why.find("defines no key"), std::string::npos) << why;
}

}  // namespace
}  // namespace qst::btrieve
