/*
 * Compiles a small demo world into one update file and checks the counts, the total and the path
 * printed. The same folder then serves command lines that must fail with exit 2, a message and no
 * output.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "core/demo/demo_world.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliCompile, WritesTheUpdateFileAndCountsTheRecordsPerSource) {
  test::TempDir dir;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(dir.path(), "qx", core::DemoSize::Small, message), 0) << message;
  std::ostringstream out, err;
  // No call letters are passed, so the command has to find qx from the files in the folder.
  ASSERT_EQ(RunCli({"compile", dir.path().string()}, out, err), 0) << err.str();
  // Small world: every tenth textblock has a second part.
  EXPECT_EQ(out.str(),
            "wqxmsg2.dat\t40\nwqxtext2.dat\t33\nwqxrace2.dat\t6\nwqxclas2.dat\t8\nwqxspel2.dat\t30\n"
            "wqxitem2.dat\t40\nwqxshop2.dat\t8\nwqxknms2.dat\t30\nwqxmp002.dat\t50\nwqxacts2.dat\t12\n"
            "total\t257\nupdate file: " +
                (dir / "WQXUPDA2.DB").string() + "\n");
  EXPECT_TRUE(fs::exists(dir / "WQXUPDA2.DB"));
  // Nothing may remain under the .NEW name once the command has succeeded.
  EXPECT_FALSE(fs::exists(dir / "WQXUPDA2.NEW.DB"));

  struct Case {
    std::vector<std::string> args;
    std::string words;
  };
  const std::vector<Case> failures = {
      {{"compile"}, "usage:"},
      {{"compile", dir.path().string(), "--fast"}, "unknown option --fast"},
      {{"compile", (dir / "missing").string()}, "missing: no such folder"},
      {{"compile", dir.path().string(), "--call-letters", "zz"}, "wzzrace2.dat: File Not Found (12)"},
  };
  for (const auto& c : failures) {
    // Fresh streams for each case, so the check for empty output sees this run alone.
    std::ostringstream o, e;
    EXPECT_EQ(RunCli(c.args, o, e), 2);
    EXPECT_NE(e.str().find(c.words), std::string::npos) << e.str();
    EXPECT_TRUE(o.str().empty());
  }
}

}  // namespace
}  // namespace qst::cli
