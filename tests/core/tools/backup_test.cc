#include "core/tools/backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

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

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = qst::test::ReadAll(e.path());
  }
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

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original = Contents(w.dir.path());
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

  ToolWorld w;
  std::map<std::string, std::string> original;
};

TEST_F(BackupTest, ACopyAndItsRestoreGiveBackEveryFileByteForByte) {
  fs::path folder;
  const auto ids = AllIds();
  ASSERT_TRUE(BackUpGameFiles(*w.files, ids, "delete", w.prompter, folder)) << w.prompter.texts().back();
  EXPECT_TRUE(w.prompter.shown().empty());
  EXPECT_TRUE(Differing(Contents(folder), original).empty());

  ChangeEverything();
  w.Close();
  EXPECT_EQ(Differing(Contents(w.dir.path()), original).size(), 12u);

  std::vector<std::string> restored;
  std::string message;
  ASSERT_EQ(RestoreBackup(w.dir.path(), folder, restored, message), 0) << message;
  EXPECT_EQ(restored.size(), 12u);
  auto now = Contents(w.dir.path());
  EXPECT_EQ(Differing(now, original), std::vector<std::string>{}) << "files not given back as they were";
  // The copy is still there, and the restored world opens and reads.
  EXPECT_TRUE(Differing(Contents(folder), original).empty());
  w.Open();
  EXPECT_EQ(w.Count(GameFileId::Room), 50);
}

TEST_F(BackupTest, ARestoreIsRefusedWhileAFileIsOpenAndChangesNothing) {
  fs::path folder;
  const GameFileId ids[] = {GameFileId::Monster, GameFileId::Item};
  ASSERT_TRUE(BackUpGameFiles(*w.files, ids, "no-item-limits", w.prompter, folder));
  ChangeEverything();
  const auto changed = Contents(w.dir.path());
  std::vector<std::string> restored;
  std::string message;

  // This program still has the world open.
  EXPECT_EQ(RestoreBackup(w.dir.path(), folder, restored, message), btrieve::status::kFileInUse);
  EXPECT_NE(message.find("is open in"), std::string::npos) << message;
  EXPECT_NE(message.find("process " + std::to_string(getpid())), std::string::npos) << message;
  w.Close();

  // Another program holds the item file open.
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open((w.dir / "WCCITEM2.DB").c_str(), &host), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(host, "SELECT count(*) FROM data_t", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(RestoreBackup(w.dir.path(), folder, restored, message), btrieve::status::kFileInUse);
  EXPECT_EQ(message.rfind("WCCITEM2.DB is open in ", 0), 0u) << message;
  EXPECT_TRUE(restored.empty());
  EXPECT_TRUE(Differing(Contents(w.dir.path()), changed).empty());
  sqlite3_close(host);

  ASSERT_EQ(RestoreBackup(w.dir.path(), folder, restored, message), 0) << message;
  EXPECT_EQ(restored, (std::vector<std::string>{"WCCITEM2.DB", "WCCKNMS2.DB"}));
  const auto now = Contents(w.dir.path());
  EXPECT_EQ(now.at("WCCITEM2.DB") == original.at("WCCITEM2.DB"), true);
  EXPECT_EQ(now.at("WCCKNMS2.DB") == original.at("WCCKNMS2.DB"), true);
  EXPECT_EQ(now.at("WCCMP002.DB") == changed.at("WCCMP002.DB"), true);
}

TEST_F(BackupTest, ARestoreNeedsAFolderOfGameFileCopies) {
  w.Close();
  fs::create_directories(w.dir / "empty");
  fs::create_directories(w.dir / "bad");
  { std::ofstream(w.dir / "bad" / "WCCITEM2.DB") << "not a store"; }
  struct Case {
    fs::path folder;
    std::string words;
  };
  const std::vector<Case> cases = {
      {w.dir / "missing", "no such folder"},
      {w.dir / "empty", "holds no copies of game files"},
      {w.dir / "bad", "not a copy of a game file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> restored;
    std::string message;
    EXPECT_NE(RestoreBackup(w.dir.path(), c.folder, restored, message), 0);
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
  }
  EXPECT_TRUE(Differing(Contents(w.dir.path()), original).empty());
}

}  // namespace
}  // namespace qst::core
