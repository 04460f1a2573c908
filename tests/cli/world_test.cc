#include "cli/world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/demo/demo_world.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

void WriteWorld(const fs::path& folder, const std::string& letters) {
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(folder.string(), letters, core::DemoSize::Small, message), 0) << message;
}

TEST(CliWorld, FindsTheOneSetOfGameFilesWithoutCallLetters) {
  test::TempDir dir;
  WriteWorld(dir.path(), "qx");
  std::ostringstream err;
  CliWorld world;
  ASSERT_TRUE(world.Open("check", dir.path().string(), std::nullopt, err)) << err.str();
  EXPECT_EQ(world.callLetters, "qx");
  EXPECT_TRUE(world.files.file(core::GameFileId::Room).open);
  EXPECT_FALSE(world.files.raceList.empty());
  EXPECT_EQ(world.folder.back(), fs::path::preferred_separator);
}

TEST(CliWorld, NamesTheCauseWhenTheWorldCannotBeChosenOrOpened) {
  test::TempDir dir;
  fs::create_directories(dir / "empty");
  WriteWorld(dir / "two", "aa");
  WriteWorld(dir / "two", "bb");
  WriteWorld(dir / "broken", "cc");
  fs::remove(dir / "broken" / "WCCITEM2.DB");
  struct Case {
    fs::path folder;
    std::optional<std::string> letters;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {dir / "missing", std::nullopt, {"missing: no such folder"}},
      {dir / "empty", std::nullopt, {"no game files here"}},
      {dir / "two", std::nullopt, {"several sets", "aa bb", "--call-letters"}},
      {dir / "broken", std::nullopt, {"wccitem2.dat: File Not Found (12)"}},
      {dir / "two", std::string("zz"), {"wzzrace2.dat: File Not Found (12)", "wzzbank2.dat"}},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    CliWorld world;
    EXPECT_FALSE(world.Open("check", c.folder.string(), c.letters, err)) << c.folder;
    for (const auto& w : c.words) EXPECT_NE(err.str().find(w), std::string::npos) << err.str();
    EXPECT_EQ(err.str().rfind("quillstone-cli: check: ", 0), 0u) << err.str();
  }
  std::ostringstream err;
  CliWorld chosen;
  EXPECT_TRUE(chosen.Open("check", (dir / "two").string(), std::string("bb"), err)) << err.str();
}

TEST(CliArgs, SplitsPositionalWordsOptionsAndFlags) {
  std::string error;
  const auto parsed = ParseArgs({"export", "W", "--only", "Items", "OUT", "--access", "--call-letters", "cc"},
                                {"--only"}, {"--access"}, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->positional, (std::vector<std::string>{"W", "OUT"}));
  EXPECT_EQ(parsed->value("--only"), "Items");
  EXPECT_EQ(parsed->value("--call-letters"), "cc");
  EXPECT_TRUE(parsed->has("--access"));
  EXPECT_FALSE(ParseArgs({"export", "--only"}, {"--only"}, {}, error));
  EXPECT_EQ(error, "--only needs a value");
  EXPECT_FALSE(ParseArgs({"export", "--frob"}, {}, {}, error));
  EXPECT_EQ(error, "unknown option --frob");
}

}  // namespace
}  // namespace qst::cli
