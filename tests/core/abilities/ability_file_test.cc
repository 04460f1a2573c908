/*
 * Saves ability tables to ability.mdb, loads them again, and runs the two users of that file:
 * program start-up and the abilities command. Both write the default table when the file does not
 * exist yet. A file that cannot be read leads to one message and an empty table, so start-up goes
 * on. Each test works in its own temporary folder.
 */
#include "core/abilities/ability_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "core/data/scripted_prompter.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

TEST(AbilityFile, SavesAndReadsBackEveryRowAsStored) {
  test::TempDir dir;
  // The rows probe the limits of storage: text beyond ASCII, a 50-character name with a
  // 255-character description, a negative number, and colours outside 0 to 255, which must come
  // back unclamped.
  AbilityTable table({{0, "None", "", 255, 255, 255},
                      {1, "Fire R\xc3\xa9sistance", "r\xc3\xa9siste au feu \xe2\x82\xac", 255, 64, 0},
                      {2, std::string(50, 'x'), std::string(255, 'd'), 0, 0, 0},
                      {-7, "Negative", "odd number", 300, -1, 128}});
  std::string error;
  ASSERT_TRUE(SaveAbilityFile(dir / "ability.mdb", table, error)) << error;
  AbilityTable back;
  ASSERT_TRUE(LoadAbilityFile(dir / "ability.mdb", back, error)) << error;
  EXPECT_EQ(back.rows(), table.rows());
  // Loading leaves the table on its first row.
  EXPECT_EQ(back.current()->Number, 0);
  // Replacing the file keeps no temporary beside it.
  table.Append({3, "Added", "", 1, 2, 3});
  ASSERT_TRUE(SaveAbilityFile(dir / "ability.mdb", table, error)) << error;
  ASSERT_TRUE(LoadAbilityFile(dir / "ability.mdb", back, error)) << error;
  // `back` already held four rows, so 5 rather than 9 shows that loading replaces the rows instead
  // of adding to them.
  EXPECT_EQ(back.size(), 5u);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(AbilityFile, StartUpWritesTheDefaultsOrGoesOnWithAnEmptyTable) {
  test::TempDir dir;
  ScriptedPrompter p;
  AbilityTable table;
  OpenAbilityTable(dir.path(), table, p);
  EXPECT_TRUE(p.shown().empty());
  EXPECT_EQ(table.rows(), AbilityTable::Defaults().rows());
  EXPECT_TRUE(fs::exists(dir / "ability.mdb"));

  // The table still holds the defaults from the first call; the unreadable file must empty it, not
  // leave those rows in place.
  std::ofstream(dir / "ability.mdb", std::ios::trunc) << std::string(4096, 'z');
  OpenAbilityTable(dir.path(), table, p);
  EXPECT_EQ(table.size(), 0u);
  ASSERT_EQ(p.shown().size(), 1u);
  EXPECT_NE(p.shown()[0].text.find("could not be opened"), std::string::npos);
}

TEST(AbilityFile, TheCommandListsTheTableAndWritesTheDefaultFirst) {
  test::TempDir dir;
  std::ostringstream out, err;
  // The home folder does not exist yet, so the command has to create it before it can write the
  // file.
  ASSERT_EQ(cli::RunCli({"abilities", "--home", (dir / "home").string()}, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Number\tName\tDescription\tRED\tGREEN\tBLUE");
  int rows = 0;
  std::string row135;
  // The header was read above, so only table rows are counted here.
  while (std::getline(lines, line)) {
    if (line.starts_with("135\t")) row135 = line;
    ++rows;
  }
  EXPECT_EQ(rows, 200);
  EXPECT_TRUE(row135.starts_with("135\tMinimum Level\t")) << row135;
  EXPECT_TRUE(fs::exists(dir / "home" / "ability.mdb"));
}

}  // namespace
}  // namespace qst::core
