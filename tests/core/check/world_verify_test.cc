/*
 * Tests VerifyWorld, which examines the store files of a world folder for damage instead of
 * checking the game data in them. Each test writes a small demo world into its own temporary
 * folder, may damage or remove a file there, and reads the verdict. The verdict keeps damage in
 * faults and files that could not be examined in errors, and whole() is true for neither of these,
 * nor for a run that was stopped.
 */
#include "core/check/world_verify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/store_damage.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

// Writes the world and returns its folder, which lives no longer than the caller's TempDir. A
// failed write is recorded with its message, but the path is still returned and the test goes on.
fs::path DemoWorld(const test::TempDir& dir) {
  std::string message;
  EXPECT_EQ(WriteDemoWorld(dir.path(), "cc", DemoSize::Small, message), 0) << message;
  return dir.path();
}

// Serves both faults and errors, since the verdict holds them in the same type.
std::vector<std::string> Lines(const std::vector<StoreFault>& faults) {
  std::vector<std::string> out;
  for (const auto& f : faults) out.push_back(f.file + ": " + f.fault);
  return out;
}

TEST(VerifyWorld, AGeneratedWorldIsWholeAndEveryFileIsChecked) {
  test::TempDir dir;
  test::RecordingProgress progress;
  const WorldVerdict v = VerifyWorld(DemoWorld(dir), "cc", progress);
  EXPECT_TRUE(v.whole()) << ::testing::PrintToString(Lines(v.faults)) << ::testing::PrintToString(Lines(v.errors));
  // A world has twelve game files. The count, the final 100 percent and the bank file as the last
  // one shown together prove that the run went through to the end.
  EXPECT_EQ(v.checked, 12);
  EXPECT_EQ(progress.values.back(), 100);
  EXPECT_EQ(progress.panels[1], "wccbank2.dat");
}

// Each kind of damage, to one file of the world, is named with that file as
// it is on disk; the other files are still checked.
TEST(VerifyWorld, NamesEachDamagedFileAndItsFault) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& world)> damage;
    std::string line;  // the start of the fault's line
  };
  // Each expected line is only the beginning of the real one, so details such as sizes or the
  // wording of the integrity check are not fixed here.
  const std::vector<Case> cases = {
      {"cut by one byte", [](const fs::path& w) { test::CutShort(w / "WCCKNMS2.DB"); },
       "WCCKNMS2.DB: the file is cut short: its "},
      {"a page of random bytes",
       [](const fs::path& w) { test::OverwritePage(w / "WCCITEM2.DB", test::LeafPageOfRow(w / "WCCITEM2.DB", 20)); },
       "WCCITEM2.DB: SQLite's integrity check: "},
      {"an empty file", [](const fs::path& w) { fs::resize_file(w / "WCCSPEL2.DB", 0); },
       "WCCSPEL2.DB: the file is empty (0 bytes): it is not a record-manager store"},
      {"a folder in its place",
       [](const fs::path& w) {
         // The store has to go first, because a folder cannot be created where a file of that name
         // exists.
         fs::remove(w / "WCCRACE2.DB");
         fs::create_directory(w / "WCCRACE2.DB");
       },
       "WCCRACE2.DB: is a folder, where a record-manager store should be"},
      {"a .DAT that is no record-manager file",
       [](const fs::path& w) {
         // With the store removed, the .dat is what is left to examine, so the fault carries the
         // .dat name and not the .DB name.
         fs::remove(w / "WCCCLAS2.DB");
         std::ofstream(w / "wccclas2.dat") << std::string(4096, 'x');
       },
       "wccclas2.dat: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path world = DemoWorld(dir);
    c.damage(world);
    SilentProgress progress;
    const WorldVerdict v = VerifyWorld(world, "cc", progress);
    EXPECT_FALSE(v.whole());
    EXPECT_TRUE(v.errors.empty()) << ::testing::PrintToString(Lines(v.errors));
    const auto lines = Lines(v.faults);
    // Must stop the test here, since the next line reads the first element.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().find(c.line), 0u) << lines.front();
    // Cuts the expected line after its first ": ", which for "WCCRACE2.DB: is a folder" leaves
    // "WCCRACE2.DB: ". Every fault has to begin with that, so no undamaged file is blamed.
    const std::string file = c.line.substr(0, c.line.find(": ") + 2);
    for (const auto& line : lines) EXPECT_EQ(line.find(file), 0u) << line;
    EXPECT_EQ(v.checked, 12);  // the damaged file too: its faults are its verdict
  }
}

// A missing file has no contents to judge, so it is listed under errors and faults stays empty.
// The world is still not whole. The message names both the store and the .dat that could have
// stood in for it.
TEST(VerifyWorld, AMissingFileIsAnErrorNotDamage) {
  test::TempDir dir;
  const fs::path world = DemoWorld(dir);
  fs::remove(world / "WCCUSER2.DB");
  SilentProgress progress;
  const WorldVerdict v = VerifyWorld(world, "cc", progress);
  EXPECT_TRUE(v.faults.empty());
  EXPECT_EQ(Lines(v.errors), std::vector<std::string>{"WCCUSER2.DB: no such file (nor wccuser2.dat)"});
  EXPECT_FALSE(v.whole());
}

TEST(VerifyWorld, StopsWhenTheOperatorAsksAndSaysSo) {
  test::TempDir dir;
  const fs::path world = DemoWorld(dir);
  test::RecordingProgress progress;
  progress.cancelAfterPumps = 4;  // two pumps per file
  // Four pumps at two per file let two files finish. The world is undamaged, yet whole() is false,
  // so a stopped run cannot pass for a good verdict.
  const WorldVerdict v = VerifyWorld(world, "cc", progress);
  EXPECT_TRUE(v.cancelled);
  EXPECT_EQ(v.checked, 2);
  EXPECT_FALSE(v.whole());
}

}  // namespace
}  // namespace qst::core
