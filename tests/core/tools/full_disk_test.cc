// A delete of three files and a restore of three files on a filesystem that
// is full, at every amount of free space from none up to what the job needs:
// at each, the job either completes or leaves every file as it was and names
// each of its files in its message. Needs root to mount a small tmpfs;
// skipped otherwise.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli/world.h"
#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/small_filesystem.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSize = 4u << 20;
constexpr std::uint64_t kStep = 8192;
constexpr std::uint64_t kMostFree = 2u << 20;
// Three files of different sizes, the largest in the middle by name, so
// that a restore can replace the first and then meet a full disk.
const std::vector<std::string> kFiles = {"Actions", "Textblocks", "Users"};
const std::vector<std::string> kStores = {"WCCACTS2.DB", "WCCTEXT2.DB", "WCCUSER2.DB"};

// Every row of every game file of a world, by file.
std::map<std::string, std::vector<std::vector<std::uint8_t>>> Rows(const fs::path& world) {
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> rows;
  std::ostringstream err;
  cli::CliWorld w;
  EXPECT_TRUE(w.Open("test", world.string(), std::nullopt, err)) << err.str();
  for (auto& f : w.files.files()) {
    auto& list = rows[f.info().suffix];
    for (auto s = f.Call(btrieve::op::kGetFirst); s == 0; s = f.Call(btrieve::op::kGetNext)) list.push_back(f.data);
  }
  return rows;
}


class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!small.mounted()) GTEST_SKIP() << "no small filesystem: " << small.why();
    world = small.path() / "world";
    fs::create_directory(world);
    std::string message;
    ASSERT_EQ(WriteDemoWorld(world, "cc", DemoSize::Small, message), 0) << message;
    original = Rows(world);
  }
  std::vector<std::string> Args(const std::string& command) {
    std::vector<std::string> args = {command, world.string()};
    args.insert(args.end(), kFiles.begin(), kFiles.end());
    return args;
  }

  qst::test::SmallFilesystem small{kSize};
  fs::path world;
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> original;
};

TEST_F(FullDiskTest, ADeleteOfThreeFilesIsAllOrNothing) {
  int failures = 0;
  bool completed = false;
  for (std::uint64_t free = 0; free <= kMostFree && !completed; free += kStep) {
    SCOPED_TRACE("bytes free: " + std::to_string(free));
    ASSERT_TRUE(small.leaveFree(free));
    const auto r = qst::test::RunCliCaptured(Args("delete"));
    small.unfill();
    if (r.code == 0) {
      completed = true;
      const auto now = Rows(world);
      for (const char* suffix : {"acts2.dat", "text2.dat", "user2.dat"}) EXPECT_TRUE(now.at(suffix).empty()) << suffix;
      continue;
    }
    ++failures;
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(Rows(world) == original) << r.err;
    for (const auto& store : kStores) EXPECT_NE(r.err.find(store), std::string::npos) << r.err;
    // No copy is left that could be taken for a whole one.
    EXPECT_EQ(::qst::test::BackupsIn(world), std::vector<std::string>{}) << r.err;
  }
  EXPECT_TRUE(completed) << "the delete never found room enough";
  EXPECT_GT(failures, 0) << "the disk was never too full for the delete";
}

TEST_F(FullDiskTest, ARestoreOfThreeFilesIsAllOrNothing) {
  // The copy to restore: the three files as they are, kept by a delete of
  // all their rows.
  const auto deleted = qst::test::RunCliCaptured(Args("delete"));
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  const auto at = deleted.out.find("backup: ");
  ASSERT_NE(at, std::string::npos) << deleted.out;
  const std::string backup = deleted.out.substr(at + 8, deleted.out.find('\n', at) - at - 8);
  const auto changed = qst::test::FilesIn(world);
  const auto folders = ::qst::test::BackupsIn(world);

  int failures = 0, putBack = 0;
  bool completed = false;
  for (std::uint64_t free = 0; free <= kMostFree && !completed; free += kStep) {
    SCOPED_TRACE("bytes free: " + std::to_string(free));
    ASSERT_TRUE(small.leaveFree(free));
    const auto r = qst::test::RunCliCaptured({"restore", world.string(), backup});
    small.unfill();
    if (r.code == 0) {
      completed = true;
      EXPECT_TRUE(Rows(world) == original);
      continue;
    }
    ++failures;
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(qst::test::FilesIn(world) == changed) << r.err;
    for (const auto& store : kStores) EXPECT_NE(r.err.find(store), std::string::npos) << r.err;
    if (r.err.find("put back as it was") != std::string::npos) ++putBack;
    EXPECT_EQ(::qst::test::BackupsIn(world), folders) << r.err;
  }
  EXPECT_TRUE(completed) << "the restore never found room enough";
  EXPECT_GT(failures, 0) << "the disk was never too full for the restore";
  EXPECT_GT(putBack, 0) << "no restore replaced a file before it met the full disk";
}

}  // namespace
}  // namespace qst::core
