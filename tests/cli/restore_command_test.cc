// quillstone-cli restore: only a complete copy made for this world is put
// back, and the files it replaces are kept first.
#include <gtest/gtest.h>

#include <map>

#include "cli/world.h"
#include "core/demo/demo_world.h"
#include "core/tools/backup.h"
#include "core/tools/tool_world.h"
#include "support/cli_run.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

class RestoreCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message), 0) << message;
    world = dir.path().string();
    original = test::FilesIn(dir.path());
    const auto r = test::RunCliCaptured({"delete", world, "Items", "Monsters", "Rooms"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto at = r.out.find("backup: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    backup = r.out.substr(at + 8, r.out.find('\n', at) - at - 8);
    changed = test::FilesIn(dir.path());
  }

  test::TempDir dir;
  std::string world, backup;
  std::map<std::string, std::string> original, changed;
};

TEST_F(RestoreCommandTest, PutsBackEveryFileAndKeepsThoseItReplaced) {
  const auto r = test::RunCliCaptured({"restore", world, backup});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "restored WCCITEM2.DB\nrestored WCCKNMS2.DB\nrestored WCCMP002.DB\nfrom " + backup +
                           "\nbackup: ";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  const fs::path kept = r.out.substr(head.size(), r.out.size() - head.size() - 1);
  EXPECT_TRUE(core::test::IsBackupFolderName(kept.filename().string(), "restore")) << kept;
  EXPECT_TRUE(test::FilesIn(dir.path()) == original);
  for (const char* name : {"WCCITEM2.DB", "WCCKNMS2.DB", "WCCMP002.DB"}) {
    EXPECT_TRUE(test::ReadAll(kept / name) == changed.at(name)) << name;
  }
  // The restore itself can be undone from what it kept.
  const auto undo = test::RunCliCaptured({"restore", world, kept.filename().string()});
  ASSERT_EQ(undo.code, 0) << undo.err;
  EXPECT_TRUE(test::FilesIn(dir.path()) == changed);
}

// A copy with a damaged page is refused before any file is replaced: put in
// place, it would lose the rows it cannot give.
TEST_F(RestoreCommandTest, ADamagedCopyIsRefusedAndNothingIsReplaced) {
  const fs::path copy = fs::path(backup) / "WCCMP002.DB";
  test::ZeroPage(copy, test::RootPage(copy, "data_t"));  // opens, but its rows cannot be read
  const auto r = test::RunCliCaptured({"restore", world, backup});
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("WCCMP002.DB: the copy is damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was replaced"), std::string::npos) << r.err;
  EXPECT_TRUE(test::FilesIn(dir.path()) == changed);
}

// What is not a complete copy of this world is refused plainly, naming the
// folder, and nothing is replaced or kept.
TEST_F(RestoreCommandTest, RefusesWhatIsNotACompleteCopyOfThisWorld) {
  test::TempDir other;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(other.path(), "zz", core::DemoSize::Small, message), 0) << message;
  const auto otherRun = test::RunCliCaptured({"bulk", other.path().string(), "no-item-limits"});
  ASSERT_EQ(otherRun.code, 0) << otherRun.err;
  const std::string otherCopy =
      otherRun.out.substr(otherRun.out.find("backup: ") + 8, otherRun.out.find('\n', otherRun.out.find("backup: ")) -
                                                                otherRun.out.find("backup: ") - 8);
  const fs::path unfinished = dir / "backups" / "unfinished";
  fs::copy(backup, unfinished);
  fs::remove(unfinished / core::kBackupList);
  const auto folders = test::BackupsIn(dir.path()).size();

  struct Case {
    std::string folder;
    std::string words;
  };
  const std::vector<Case> cases = {
      // The world itself: said plainly, not blamed on this program holding the files.
      {world, world + " is the world folder itself, not a copy of its files"},
      {otherCopy, "WZZITEM2.DB is a game file of call letters zz, not of this world's cc"},
      {unfinished.string(), unfinished.string() + ": it has no list of its copies"},
      {"unfinished", "incomplete"},
  };
  for (const auto& c : cases) {
    const auto r = test::RunCliCaptured({"restore", world, c.folder});
    EXPECT_EQ(r.code, kExitError) << c.folder;
    EXPECT_EQ(r.err.rfind("quillstone-cli: restore: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("is open in"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_TRUE(test::FilesIn(dir.path()) == changed);
  EXPECT_EQ(test::BackupsIn(dir.path()).size(), folders);
}

}  // namespace
}  // namespace qst::cli
