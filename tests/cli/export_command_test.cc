// quillstone-cli export: the same files as the exporter, one line per file.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "core/data/scripted_prompter.h"
#include "core/export/database_export.h"
#include "support/export_world.h"

#include "support/cli_run.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

using CliRun = test::CliResult;

CliRun Cli(std::vector<std::string> args) {
  return test::RunCliCaptured(args);
}

// The names of a folder's entries, files and subfolders alike, without descending into them. They
// are sorted because directory_iterator gives them in no set order, and the tests compare the
// lists with ==. A folder that does not exist makes the iterator throw, so the call also needs the
// folder to be there.
std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Exports one world twice, through the command and through core::ExportTextFiles, and compares the
// two folders byte for byte. The expected output also fixes the order of the lines, which is the
// order of work and not that of the alphabet.
TEST(ExportCommand, WritesWhatTheExporterWritesWithOneLinePerFile) {
  test::ExportWorld w;
  const CliRun run = Cli({"export", w.world.string(), w.out.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string out = w.out.string() + "/";
  EXPECT_EQ(run.out, out + "QST-Messages.txt: 2 rows\n" + out + "QST-Items.txt: 2 rows\n" + out +
                         "QST-Spells.txt: 2 rows\n" + out + "QST-Classes.txt: 2 rows\n" + out +
                         "QST-Races.txt: 2 rows\n" + out + "QST-Shops.txt: 2 rows\n" + out + "QST-Rooms.txt: 2 rows\n" +
                         out + "QST-Actions.txt: 2 rows\n" + out + "QST-Monsters.txt: 2 rows\n" + out +
                         "QST-Users.txt: 2 rows\n" + out + "QST-Bankbooks.txt: 2 rows\n" + out +
                         "QST-Textblocks.txt: 3 rows\nExport Complete.\n");
  // "Export Complete." is no error: it ends the output, and stderr stays empty.
  EXPECT_EQ(run.err, "");

  // The same bytes as the core function writes for the window.
  fs::create_directories(w.dir / "direct");
  core::SilentProgress progress;
  // The command was given no --only, so the direct run has to ask for every file in ExportFiles()
  // to match it.
  std::vector<core::GameFileId> all;
  for (const auto& f : core::ExportFiles()) all.push_back(f.id);
  ASSERT_TRUE(core::ExportTextFiles(*w.files, {w.dir / "direct", "cc", all}, w.prompter, progress).complete);
  // Comparing the names first, and stopping on a mismatch, lets the loop walk one folder only: a
  // file missing from either side has already failed here.
  ASSERT_EQ(FolderNames(w.out), FolderNames(w.dir / "direct"));
  for (const auto& name : FolderNames(w.out)) {
    EXPECT_EQ(test::ReadAll(w.out / name), test::ReadAll(w.dir / "direct" / name)) << name;
  }
}

// The option says "textblocks,Items", yet the Items line comes first: --only picks files without
// regard to case, and its order does not change the order of the run.
TEST(ExportCommand, OnlyTheNamedFilesInTheOrderOfWork) {
  test::ExportWorld w;
  const CliRun run = Cli({"export", w.world.string(), w.out.string(), "--only", "textblocks,Items", "--call-letters", "cc"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, w.out.string() + "/QST-Items.txt: 2 rows\n" + w.out.string() +
                         "/QST-Textblocks.txt: 3 rows\nExport Complete.\n");
  EXPECT_EQ(FolderNames(w.out), (std::vector<std::string>{"QST-Items.txt", "QST-Textblocks.txt"}));
}

// The world is built with no monsters, so one of the ten tables has no rows. That table still gets
// its line, "0 rows (empty)", and the run still exits 0 with "Export Complete." at the end.
TEST(ExportCommand, AccessWritesTheTenTables) {
  test::ExportWorld w({{core::GameFileId::Monster}, {}});
  const CliRun run = Cli({"export", w.world.string(), w.out.string(), "--access"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string db = (w.out / "QST-DataExport.mdb").string();
  EXPECT_EQ(run.out, db + " Messages: 2 rows\n" + db + " Items: 2 rows\n" + db + " Spells: 2 rows\n" + db +
                         " Classes: 2 rows\n" + db + " Races: 2 rows\n" + db + " Shops: 2 rows\n" + db +
                         " Rooms: 2 rows\n" + db + " Actions: 2 rows\n" + db + " Monsters: 0 rows (empty)\n" +
                         db + " Textblocks: 3 rows\nExport Complete.\n");
  // The error shown on the way stays on stderr.
  EXPECT_TRUE(run.err.starts_with("quillstone-cli: export: GETFIRST Monsters, Error: End-Of-File (9)")) << run.err;
  // The closing message belongs to stdout alone, even when stderr has something to show.
  EXPECT_EQ(run.err.find("Export Complete."), std::string::npos) << run.err;
  EXPECT_EQ(FolderNames(w.out), std::vector<std::string>{"QST-DataExport.mdb"});
}

TEST(ExportCommand, RefusesWhatItCannotDo) {
  test::ExportWorld w;
  const struct {
    std::vector<std::string> args;
    // A part of the expected stderr text, looked up with find; it also labels the case when a
    // check fails.
    std::string error;
  } cases[] = {
      {{"export", w.world.string()}, "give the world folder and the output folder"},
      {{"export", w.world.string(), w.out.string(), "--only", "Items,Potions"}, "no export named 'Potions'"},
      {{"export", w.world.string(), w.out.string(), "--only", ","}, "--only ',': names no export"},
      {{"export", w.world.string(), w.out.string(), "--access", "--only", "Users"}, "Users have no Access table"},
      {{"export", w.world.string(), (w.world / "WCCITEM2.DB" / "out").string()}, "WCCITEM2.DB/out': not a folder"},
      {{"export", (w.dir / "nowhere").string(), w.out.string()}, "nowhere: no such folder"},
      {{"export", w.world.string(), w.out.string(), "--frob"}, "unknown option --frob"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.code, 2) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Looked at once for all the refusals: none of them may leave an entry behind. This has to come
  // before the next step, which puts a folder there itself.
  EXPECT_TRUE(FolderNames(w.out).empty());

  // An export that fails names the file and the cause, and exits 2.
  fs::create_directories(w.out / "QST-Races.txt");
  // A folder already bears the name of the output file, so the file cannot be created whatever
  // rights the user running the test has. Unlike the refusals above, the export has started by
  // then: stdout carries the file's line with "(not written)" and no "Export Complete.".
  const CliRun run = Cli({"export", w.world.string(), w.out.string(), "--only", "Races"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("QST-Races.txt, Error: cannot create the file"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, w.out.string() + "/QST-Races.txt: 0 rows (not written)\n");
}

}  // namespace
}  // namespace qst::cli
