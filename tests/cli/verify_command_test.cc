// quillstone-cli verify WORLD: one line per fault naming the file as it is on
// disk; exit 0 when every store is whole, 1 on damage, 2 when something could
// not be checked or the command line is wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/store_damage.h"
#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;
using test::RunCliCaptured;

// Uses EXPECT because ASSERT can only be used in a function returning void; a failed write is
// therefore reported, but the calling test goes on. Calling it twice on one folder with different
// letters puts two worlds side by side.
fs::path World(const test::TempDir& dir, const std::string& letters = "cc") {
  std::string message;
  EXPECT_EQ(core::WriteDemoWorld(dir.path(), letters, core::DemoSize::Small, message), 0) << message;
  return dir.path();
}

TEST(CliVerify, AWholeWorldExitsZero) {
  test::TempDir dir;
  const auto r = RunCliCaptured({"verify", World(dir).string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "every store is whole (12 files)\n");
  EXPECT_EQ(r.err, "");
}

// Damage is a finding, not a failure of the command, so the lines go to standard output and
// standard error stays empty.
TEST(CliVerify, ADamagedWorldExitsOneWithALinePerFault) {
  test::TempDir dir;
  const fs::path world = World(dir);
  test::CutShort(world / "WCCKNMS2.DB");
  fs::resize_file(world / "WCCSHOP2.DB", 0);
  const auto r = RunCliCaptured({"verify", world.string(), "--call-letters", "cc"});
  EXPECT_EQ(r.code, 1) << r.err;
  // Sizes are read after the damage was done, so the expected text follows whatever length the
  // shortened file has now.
  EXPECT_EQ(r.out, "WCCKNMS2.DB: the file is cut short: its " + std::to_string(fs::file_size(world / "WCCKNMS2.DB")) +
                       " bytes are not a whole number of its " +
                       std::to_string(test::StorePageSize(world / "WCCKNMS2.DB")) + "-byte pages\n" +
                       "WCCSHOP2.DB: the file is empty (0 bytes): it is not a record-manager store\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliVerify, WhatCannotBeCheckedExitsTwo) {
  test::TempDir dir;
  const fs::path world = World(dir);
  // One store is missing and another damaged: the missing one decides the exit code, 2 rather than
  // 1, yet the damage must still be listed on standard output.
  fs::remove(world / "WCCMSG2.DB");
  test::CutShort(world / "WCCKNMS2.DB");
  // `out` must match in full, while `err` is only the start of the text, because the usage follows
  // the message of a wrong command line.
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const std::string w = world.string();
  const std::vector<Case> cases = {
      {{"verify", w},
       "WCCKNMS2.DB: the file is cut short: its " + std::to_string(fs::file_size(world / "WCCKNMS2.DB")) +
           " bytes are not a whole number of its 4096-byte pages\n",
       "quillstone-cli: verify: WCCMSG2.DB: no such file (nor wccmsg2.dat)\n"},
      {{"verify", (dir / "nothing").string()}, "", "quillstone-cli: verify: " + (dir / "nothing").string() + ": no such folder\n"},
      {{"verify", w, "--bogus"}, "", "quillstone-cli: verify: unknown option --bogus\nusage:\n"},
      {{"verify"}, "", "quillstone-cli: verify: give the world folder, and nothing else\nusage:\n"},
      {{"verify", w, w}, "", "quillstone-cli: verify: give the world folder, and nothing else\nusage:\n"},
      {{"verify", w, "--call-letters"}, "", "quillstone-cli: verify: --call-letters needs a value\nusage:\n"},
  };
  // The cases share one world and run in turn, which works because verifying leaves the files as
  // they are.
  for (const auto& c : cases) {
    const auto r = RunCliCaptured(c.args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << ::testing::PrintToString(c.args);
  }
}

// With one set of game files the letters are found from the folder. A second set makes the choice
// ambiguous, and the command then asks for the letters instead of picking a set; naming one of
// them makes the same folder usable again.
TEST(CliVerify, FindsTheWorldsCallLettersOrAsksForThem) {
  test::TempDir dir;
  World(dir, "zz");
  const auto one = RunCliCaptured({"verify", dir.path().string()});
  EXPECT_EQ(one.code, 0) << one.err;
  // Written into the same folder as the zz world, whose files stay because their names differ.
  World(dir, "cc");
  const auto two = RunCliCaptured({"verify", dir.path().string()});
  EXPECT_EQ(two.code, 2);
  EXPECT_EQ(two.err, "quillstone-cli: verify: " + dir.path().string() +
                         ": several sets of game files; choose one with --call-letters\n");
  EXPECT_EQ(RunCliCaptured({"verify", dir.path().string(), "--call-letters", "zz"}).code, 0);
}

// Usage that was asked for goes to standard output with exit 0; after a wrong command line it goes
// to standard error with exit 2.
TEST(CliVerify, HelpPrintsTheUsageAndExitsZero) {
  const auto r = RunCliCaptured({"verify", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("usage:\n  verify WORLD [--call-letters CC]\n"), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace qst::cli
