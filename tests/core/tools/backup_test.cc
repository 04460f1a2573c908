#include "core/tools/backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "btrieve/store_copy.h"
#include "core/data/game_files.h"
#include "core/tools/bulk_operations.h"
#include "tool_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
using test::ToolWorld;

std::vector<GameFileId> AllIds() {
  std::vector<GameFileId> ids;
  for (const auto& info : GameFileTable()) ids.push_back(info.id);
  return ids;
}

// The copies in a backup folder, without its list.
std::map<std::string, std::string> Copies(const fs::path& folder) {
  auto files = qst::test::FilesIn(folder);
  files.erase(kBackupList);
  return files;
}

// The names of the files whose bytes differ, or that only one side has.
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b) {
    if (a.count(name) == 0) names.push_back(name);
  }
  return names;
}

// The folders under a world's backups folder.
std::vector<std::string> BackupFolders(const fs::path& world) {
  return ::qst::test::BackupsIn(world);
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original = qst::test::FilesIn(w.dir.path());
    ASSERT_EQ(original.size(), 12u);
    w.Open();
  }
  // Changes every file: a row rewritten, a row deleted.
  void ChangeEverything() {
    for (auto id : AllIds()) {
      GameFile& f = w.file(id);
      ASSERT_EQ(f.Call(btrieve::op::kGetFirst), 0) << f.Path;
      f.data[f.data.size() - 1] ^= 0x5a;
      ASSERT_EQ(f.Call(btrieve::op::kUpdate), 0) << f.Path;
      ASSERT_EQ(f.Call(btrieve::op::kGetLast), 0) << f.Path;
      ASSERT_EQ(f.Call(btrieve::op::kDelete), 0) << f.Path;
    }
  }
  // A complete copy of the item, monster and room files; then every file changed.
  fs::path ThreeFilesCopiedThenChanged() {
    fs::path folder;
    const GameFileId ids[] = {GameFileId::Monster, GameFileId::Item, GameFileId::Room};
    EXPECT_TRUE(BackUpGameFiles(*w.files, ids, "delete", w.prompter, folder));
    ChangeEverything();
    return folder;
  }

  ToolWorld w;
  std::map<std::string, std::string> original;
};

TEST_F(BackupTest, ACopyAndItsRestoreGiveBackEveryFileByteForByte) {
  fs::path folder;
  const auto ids = AllIds();
  ASSERT_TRUE(BackUpGameFiles(*w.files, ids, "delete", w.prompter, folder)) << w.prompter.texts().back();
  EXPECT_TRUE(w.prompter.shown().empty());
  EXPECT_TRUE(Differing(Copies(folder), original).empty());
  std::string why;
  EXPECT_TRUE(BackupIsComplete(folder, why)) << why;

  ChangeEverything();
  w.Close();
  const auto changed = qst::test::FilesIn(w.dir.path());
  EXPECT_EQ(Differing(changed, original).size(), 12u);

  const RestoreResult r = RestoreBackup(w.dir.path(), folder);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.restored.size(), 12u);
  auto now = qst::test::FilesIn(w.dir.path());
  EXPECT_EQ(Differing(now, original), std::vector<std::string>{}) << "files not given back as they were";
  // The copy is still there; the files the restore replaced were kept first,
  // in a complete copy of their own; the restored world opens and reads.
  EXPECT_TRUE(Differing(Copies(folder), original).empty());
  EXPECT_TRUE(test::IsBackupFolderName(r.kept.filename().string(), "restore")) << r.kept;
  EXPECT_EQ(r.kept.parent_path(), w.dir / "backups");
  EXPECT_TRUE(Differing(Copies(r.kept), changed).empty());
  EXPECT_TRUE(BackupIsComplete(r.kept, why)) << why;
  w.Open();
  EXPECT_EQ(w.Count(GameFileId::Room), 50);
}

// The list is written last, naming each copy with its size: a folder whose
// list is missing or disagrees with the copies is incomplete and no restore
// takes it.
TEST_F(BackupTest, ACopyWithoutAWholeListIsIncompleteAndNotRestored) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"no list (a run killed while copying)", [](const fs::path& f) { fs::remove(f / kBackupList); },
       "has no list of its copies"},
      {"a copy cut short", [](const fs::path& f) { fs::resize_file(f / "WCCKNMS2.DB", fs::file_size(f / "WCCKNMS2.DB") - 1); },
       "WCCKNMS2.DB is "},
      {"a copy missing", [](const fs::path& f) { fs::remove(f / "WCCMP002.DB"); }, "WCCMP002.DB, named in its list, is missing"},
      {"a copy the list does not name",
       [this](const fs::path& f) { fs::copy_file(w.dir / "WCCSHOP2.DB", f / "WCCSHOP2.DB"); },
       "WCCSHOP2.DB is not named in its list"},
      {"a damaged list",
       [](const fs::path& f) { std::ofstream(f / kBackupList, std::ios::trunc) << "file WCCITEM2.DB 12\n"; },
       "is damaged"},
  };
  const fs::path good = ThreeFilesCopiedThenChanged();
  w.Close();
  const auto changed = qst::test::FilesIn(w.dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = w.dir / "backups" / (std::string("copy-") + std::to_string(&c - cases.data()));
    fs::copy(good, folder);
    c.damage(folder);
    std::string why;
    EXPECT_FALSE(BackupIsComplete(folder, why));
    EXPECT_NE(why.find(c.words), std::string::npos) << why;
    const RestoreResult r = RestoreBackup(w.dir.path(), folder);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.message.rfind(folder.string() + ": ", 0), 0u) << r.message;
    EXPECT_NE(r.message.find(c.words), std::string::npos) << r.message;
    EXPECT_TRUE(r.restored.empty());
    EXPECT_TRUE(r.kept.empty());
  }
  EXPECT_TRUE(Differing(qst::test::FilesIn(w.dir.path()), changed).empty());
  // No restore began: no copy of the current files was made.
  for (const auto& name : BackupFolders(w.dir.path())) EXPECT_EQ(name.find("restore"), std::string::npos) << name;
}

// A copy that cannot be made (another program holds the store exclusively)
// leaves no folder behind that could be taken for a copy of the files.
TEST_F(BackupTest, ACopyThatFailsLeavesNoFolder) {
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((w.dir / "WCCKNMS2.DB").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  fs::path folder;
  const GameFileId ids[] = {GameFileId::Item, GameFileId::Monster, GameFileId::Room};
  EXPECT_FALSE(BackUpGameFiles(*w.files, ids, "delete", w.prompter, folder));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_TRUE(folder.empty());
  EXPECT_EQ(BackupFolders(w.dir.path()), std::vector<std::string>{});
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  const std::string& text = w.prompter.shown()[0].text;
  EXPECT_EQ(text.rfind("The files could not be copied before the change, so nothing was changed:\r\nWCCKNMS2.DB: ", 0),
            0u)
      << text;
  EXPECT_NE(text.find("locked"), std::string::npos) << text;
}

// Every file is checked before any is replaced: the file held here is the
// one that sorts last, so a restore that replaced the earlier files before
// meeting it would be seen.
TEST_F(BackupTest, ARestoreIsRefusedWhileAnyFileIsHeldAndReplacesNothing) {
  const fs::path folder = ThreeFilesCopiedThenChanged();
  const auto changed = qst::test::FilesIn(w.dir.path());

  // This program still has the world open.
  RestoreResult r = RestoreBackup(w.dir.path(), folder);
  EXPECT_EQ(r.status, btrieve::status::kFileInUse);
  EXPECT_NE(r.message.find("is open in"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("process " + std::to_string(getpid())), std::string::npos) << r.message;
  w.Close();

  // Another program holds the room file open: it sorts after the item and
  // monster files.
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open((w.dir / "WCCMP002.DB").c_str(), &host), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(host, "SELECT count(*) FROM data_t", nullptr, nullptr, nullptr), SQLITE_OK);
  r = RestoreBackup(w.dir.path(), folder);
  EXPECT_EQ(r.status, btrieve::status::kFileInUse);
  EXPECT_EQ(r.message.rfind("WCCMP002.DB is open in ", 0), 0u) << r.message;
  EXPECT_TRUE(r.message.ends_with("\nNothing was replaced:\nWCCITEM2.DB: as it was\nWCCKNMS2.DB: as it was\n"
                                  "WCCMP002.DB: as it was"))
      << r.message;
  EXPECT_TRUE(r.restored.empty());
  EXPECT_EQ(Differing(qst::test::FilesIn(w.dir.path()), changed), std::vector<std::string>{});
  EXPECT_EQ(BackupFolders(w.dir.path()).size(), 1u);  // no copy of the current files either
  sqlite3_close(host);

  r = RestoreBackup(w.dir.path(), folder);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.restored, (std::vector<std::string>{"WCCITEM2.DB", "WCCKNMS2.DB", "WCCMP002.DB"}));
  const auto now = qst::test::FilesIn(w.dir.path());
  for (const char* name : {"WCCITEM2.DB", "WCCKNMS2.DB", "WCCMP002.DB"}) EXPECT_TRUE(now.at(name) == original.at(name)) << name;
  EXPECT_TRUE(now.at("WCCSHOP2.DB") == changed.at("WCCSHOP2.DB"));
}

// Only a complete copy made for this world is taken; anything else is
// refused naming the folder and why, before anything is replaced.
TEST_F(BackupTest, ARestoreTakesOnlyACopyOfThisWorld) {
  const fs::path good = ThreeFilesCopiedThenChanged();
  w.Close();
  const auto changed = qst::test::FilesIn(w.dir.path());

  // A copy of another world: call letters zz.
  qst::test::TempDir other;
  std::string message;
  ASSERT_EQ(WriteDemoWorld(other.path(), "zz", DemoSize::Small, message), 0) << message;
  fs::path otherCopy;
  ASSERT_EQ(CopyStoresAside({other / "WZZITEM2.DB", other / "WZZKNMS2.DB"}, "delete", otherCopy, message), 0)
      << message;
  fs::create_directories(w.dir / "empty");
  const fs::path stray = w.dir / "backups" / "stray";
  fs::copy(good, stray);
  { std::ofstream(stray / "notes.txt") << "kept for later"; }
  const fs::path garbage = w.dir / "backups" / "garbage";
  fs::copy(good, garbage);
  {
    const auto size = fs::file_size(garbage / "WCCITEM2.DB");
    std::ofstream(garbage / "WCCITEM2.DB", std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  }
  struct Case {
    fs::path folder;
    std::string words;
  };
  const std::vector<Case> cases = {
      {w.dir / "missing", "no such folder"},
      {w.dir.path(), "is the world folder itself, not a copy of its files"},
      {otherCopy, ".DB is a game file of call letters zz, not of this world's cc"},
      {w.dir / "empty", "holds no copies of game files"},
      {stray, "notes.txt is not a copy of a game file"},
      {garbage, "not a copy of a game file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const RestoreResult r = RestoreBackup(w.dir.path(), c.folder);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.message.find(c.folder.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.words), std::string::npos) << r.message;
    EXPECT_TRUE(r.restored.empty());
  }
  // Named call letters are those the copy must carry.
  const RestoreResult named = RestoreBackup(w.dir.path(), good, "zz");
  EXPECT_NE(named.message.find(".DB is a game file of call letters cc, not of this world's zz"),
            std::string::npos)
      << named.message;
  EXPECT_TRUE(Differing(qst::test::FilesIn(w.dir.path()), changed).empty());
  for (const auto& name : BackupFolders(w.dir.path())) EXPECT_EQ(name.find("restore"), std::string::npos) << name;
}

// A file that may not be written, or a folder in a store's place, is refused
// before anything is replaced, with the system's words.
TEST_F(BackupTest, ARestoreRefusesAFileItMayNotReplace) {
  const fs::path folder = ThreeFilesCopiedThenChanged();
  w.Close();
  const fs::path room = w.dir / "WCCMP002.DB";
  fs::rename(room, w.dir / "moved.DB");
  fs::create_directory(room);
  const auto changed = qst::test::FilesIn(w.dir.path());
  const RestoreResult r = RestoreBackup(w.dir.path(), folder);
  EXPECT_EQ(r.status, btrieve::status::kAccessDenied);
  EXPECT_EQ(r.message.rfind("WCCMP002.DB: Is a directory", 0), 0u) << r.message;
  EXPECT_TRUE(Differing(qst::test::FilesIn(w.dir.path()), changed).empty());
}

// The folder a run names before it runs: under backups beside the stores,
// named for the time and the operation, never one already there; the copy
// then goes into that folder, or the next free name when it was taken since.
TEST_F(BackupTest, TheFolderNamedBeforeARunIsTheOneItsCopyGets) {
  const fs::path next = NextBackupFolder(w.dir.path(), "delete");
  EXPECT_EQ(next.parent_path(), w.dir / "backups");
  EXPECT_TRUE(test::IsBackupFolderName(next.filename().string(), "delete")) << next;
  EXPECT_FALSE(fs::exists(next));
  fs::create_directories(next);
  const fs::path after = NextBackupFolder(w.dir.path(), "delete");
  EXPECT_NE(after, next);
  EXPECT_FALSE(fs::exists(after));

  const std::vector<fs::path> stores = {w.store(GameFileId::Item), w.store(GameFileId::Shop)};
  const fs::path planned = w.dir / "backups" / "20000101-000000-delete";
  fs::path folder;
  std::string why;
  ASSERT_EQ(CopyStoresAside(stores, "delete", folder, why, planned), 0) << why;
  EXPECT_EQ(folder, planned);
  EXPECT_TRUE(BackupIsComplete(folder, why)) << why;
  // Taken meanwhile: the next name after it.
  ASSERT_EQ(CopyStoresAside(stores, "delete", folder, why, planned), 0) << why;
  EXPECT_EQ(folder, w.dir / "backups" / "20000101-000000-delete-2");
  // A name from elsewhere is not used: the copy stays beside the stores.
  ASSERT_EQ(CopyStoresAside(stores, "delete", folder, why, w.dir / "elsewhere" / "x"), 0) << why;
  EXPECT_EQ(folder.parent_path(), w.dir / "backups");
  EXPECT_FALSE(fs::exists(w.dir / "elsewhere"));
}

}  // namespace
}  // namespace qst::core
