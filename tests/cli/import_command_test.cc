// quillstone-cli import: the summary of what the text files change, then
// the writing (or not: --dry-run, lines refused), its exit codes, and the
// command lines it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/world.h"
#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

// Every file under `root` with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // A folder is entered under a fixed marker instead of bytes, so a folder that appears or goes
  // makes two trees differ even when it is empty. Comparing the tree before and after a run thus
  // also catches a new backups folder.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(e.path(), root).string()] = e.is_directory() ? std::string("<folder>") : test::ReadAll(e.path());
  }
  return tree;
}

// Cuts `text` at each `by` and keeps empty pieces: "a\r\nb\r\n" cut at "\r\n" gives "a", "b" and
// "". Join with the same separator therefore gives back the same bytes, the last line end
// included. `by` must not be empty, or the loop would find it at `from` for ever.
std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size()) {
    parts.push_back(text.substr(from, at - from));
  }
  // What follows the last separator is pushed even when empty, so there is at least one part, also
  // for an empty text.
  parts.push_back(text.substr(from));
  return parts;
}

// Puts `by` between the parts and none after the last; a file's final line end comes from the
// empty last part that Split leaves.
std::string Join(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? by : "") + parts[i];
  return out;
}

// The small demo world in D/world, exported into D/text.
class ImportCommand : public ::testing::Test {
 protected:
  // Runs before each test, so a test may edit the text files and the world freely. A fatal failure
  // here keeps the test's body from running on a world half made.
  void SetUp() override {
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(world(), "cc", core::DemoSize::Small, message), 0) << message;
    const test::CliResult r = test::RunCliCaptured({"export", world().string(), text().string()});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  fs::path world() const { return dir / "world"; }
  fs::path text() const { return dir / "text"; }

  // Sets a value of a text file: line `line` (0 the header), column
  // `column` (from 0).
  void SetCell(const std::string& file, std::size_t line, std::size_t column, const std::string& value) {
    std::vector<std::string> lines = Split(test::ReadAll(text() / file), "\r\n");
    std::vector<std::string> cells = Split(lines.at(line), "\t");
    cells.at(column) = value;
    lines[line] = Join(cells, "\t");
    // Binary mode keeps the "\r\n" as joined, and the unnamed stream is closed at the end of this
    // statement, so the import that follows reads the full file.
    std::ofstream(text() / file, std::ios::binary) << Join(lines, "\r\n");
  }
  std::string Cell(const std::string& file, std::size_t line, std::size_t column) {
    return Split(Split(test::ReadAll(text() / file), "\r\n").at(line), "\t").at(column);
  }
  test::CliResult Import(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"import", world().string(), text().string()};
    args.insert(args.end(), more.begin(), more.end());
    return test::RunCliCaptured(args);
  }

  test::TempDir dir;
};

TEST_F(ImportCommand, AnUnchangedExportHasNothingToDo) {
  const auto before = Tree(world());
  // With --delete-missing a row that the export had left out would be counted as deleted, so this
  // also shows that each row has its line.
  const test::CliResult r = Import({"--delete-missing"});
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_NE(r.out.find("QST-Rooms.txt (code page 437): 50 rows; no change\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("0 rows changed (0 fields), 0 new, 0 deleted: nothing to do\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Tree(world()) == before);
}

TEST_F(ImportCommand, ListsTheChangeThenWritesItWithACopyFirst) {
  const std::string weight = Cell("QST-Items.txt", 1, 9);
  const std::string name = Cell("QST-Items.txt", 1, 1);
  // The new weight is made from the old one, so it is a change whatever the demo world holds: 8
  // would become 13.
  SetCell("QST-Items.txt", 1, 9, std::to_string(std::stoi(weight) + 5));
  const std::string listed = "QST-Items.txt (code page 437): 40 rows; 1 row changed (1 field), 0 new, 0 deleted\n"
                             "  Item 1: changed\n"
                             "    Weight: " + weight + " -> " + std::to_string(std::stoi(weight) + 5) + "\n";

  const auto before = Tree(world());
  const test::CliResult dry = Import({"--dry-run", "--only", "Items"});
  EXPECT_EQ(dry.code, kExitDone) << dry.err;
  // Compared whole: with --only Items no other file may be mentioned, and nothing may follow the
  // totals.
  EXPECT_EQ(dry.out, listed + "1 row changed (1 field), 0 new, 0 deleted\n");
  EXPECT_TRUE(Tree(world()) == before) << "a dry run writes nothing";

  // Without --only the other files are reported too, so the listing is searched for in the output,
  // not compared with all of it.
  const test::CliResult run = Import();
  ASSERT_EQ(run.code, kExitDone) << run.err;
  EXPECT_NE(run.out.find(listed), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wccitem2.dat: 1 rows written\nbackup: " + (world() / "backups").string()), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("quillstone-cli: import: Import complete: 1 row written"), std::string::npos) << run.err;
  // Written: the text and the world agree, and a new export writes the
  // same file.
  const test::CliResult again = Import();
  EXPECT_EQ(again.code, kExitDone);
  EXPECT_TRUE(again.out.ends_with(": nothing to do\n")) << again.out;
  const std::string edited = test::ReadAll(text() / "QST-Items.txt");
  // Exported to a folder of its own, because an export into text/ would overwrite the edited file
  // it is to be compared with.
  ASSERT_EQ(test::RunCliCaptured({"export", world().string(), (dir / "again").string(), "--only", "Items"}).code, 0);
  EXPECT_EQ(test::ReadAll(dir / "again" / "QST-Items.txt"), edited);
  // The edited file was just found equal to the new export, so an unchanged name here means that
  // the name in the world is unchanged too: only the weight moved.
  EXPECT_EQ(Cell("QST-Items.txt", 1, 1), name);
}

TEST_F(ImportCommand, LinesThatCannotBeReadExitOneAndWriteNothing) {
  SetCell("QST-Items.txt", 1, 9, "heavy");
  SetCell("QST-Rooms.txt", 3, 2, "A new name");  // a good change beside, not written either
  const auto before = Tree(world());
  const test::CliResult r = Import();
  EXPECT_EQ(r.code, kExitFaults) << r.err;
  // A file with an error shows its error count in place of the counts of changes; the good change
  // in the rooms is still counted in the totals at the end.
  EXPECT_NE(r.out.find("QST-Items.txt (code page 437): 40 rows; 1 error\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("errors:\n  QST-Items.txt, line 2, column 10 \"Weight\": \"heavy\" is not a whole number\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("1 row changed (1 field), 0 new, 0 deleted; 1 error: nothing is written\n")) << r.out;
  EXPECT_TRUE(Tree(world()) == before);
}

TEST_F(ImportCommand, DeleteMissingDeletesTheRowsNoLineNames) {
  std::vector<std::string> lines = Split(test::ReadAll(text() / "QST-Messages.txt"), "\r\n");
  const std::string number = Split(lines.at(3), "\t").at(0);
  lines.erase(lines.begin() + 3);
  std::ofstream(text() / "QST-Messages.txt", std::ios::binary) << Join(lines, "\r\n");

  // Without the option a row that no line names is left alone and is not even counted as a change.
  const test::CliResult kept = Import();
  EXPECT_EQ(kept.code, kExitDone);
  EXPECT_TRUE(kept.out.ends_with(": nothing to do\n")) << kept.out;

  const test::CliResult deleted = Import({"--delete-missing"});
  ASSERT_EQ(deleted.code, kExitDone) << deleted.err;
  EXPECT_NE(deleted.out.find("QST-Messages.txt (code page 437): 39 rows; 0 rows changed (0 fields), 0 new, 1 deleted\n"
                             "  Message " + number + ": deleted (no line names it)\n"),
            std::string::npos)
      << deleted.out;
  EXPECT_NE(deleted.out.find("wccmsg2.dat: 1 rows written\n"), std::string::npos) << deleted.out;
  // Asks the store itself and not the import's own report: 40 messages less one leave 39.
  const test::CliResult dump = test::RunCliCaptured({"dump", (world() / "WCCMSG2.DB").string()});
  EXPECT_NE(dump.out.find("records=39"), std::string::npos) << dump.out;
}

TEST_F(ImportCommand, ReadsAFileASpreadsheetSavedWithQuotedCellsAndLineFeeds) {
  // As a spreadsheet saves the messages: LF line ends, the cell holding
  // quotes in quotes with its quotes doubled, the text in UTF-8.
  std::vector<std::string> lines = Split(test::ReadAll(text() / "QST-Messages.txt"), "\r\n");
  std::vector<std::string> cells = Split(lines.at(1), "\t");
  // Without the C++ escapes the cell reads "He said ""─ go""". Of the three quotes at its end, two
  // stand for one quote of the text and the last closes the cell.
  cells.at(1) = "\"He said \"\"\xE2\x94\x80 go\"\"\"";  // He said "─ go"
  lines[1] = Join(cells, "\t");
  std::ofstream(text() / "QST-Messages.txt", std::ios::binary) << Join(lines, "\n");

  // The name is given in lower case on purpose of the check: --only takes it as it takes
  // "Messages".
  const test::CliResult r = Import({"--only", "messages"});
  ASSERT_EQ(r.code, kExitDone) << r.err;
  EXPECT_NE(r.out.find("QST-Messages.txt (UTF-8): 40 rows; 1 row changed (1 field), 0 new, 0 deleted\n"
                       "  Message " + cells[0] + ": changed\n"
                       "    Line1: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" -> He said \"\xE2\x94\x80 go\"\n"), std::string::npos) << r.out;
  // Stored in code page 437, exported back as the byte it is there.
  ASSERT_EQ(test::RunCliCaptured({"export", world().string(), (dir / "again").string(), "--only", "Messages"}).code, 0);
  // The three UTF-8 bytes E2 94 80 have become the single byte C4, the same character in code page
  // 437. The export ends its lines with "\r\n" again and writes the cell without the outer quotes
  // or the doubling.
  EXPECT_EQ(Split(Split(test::ReadAll(dir / "again" / "QST-Messages.txt"), "\r\n").at(1), "\t").at(1),
            "He said \"\xC4 go\"");
}

TEST_F(ImportCommand, RefusesWhatItCannotDoAndWritesNothing) {
  const std::string W = world().string();
  const std::string T = text().string();
  fs::create_directories(dir / "empty");
  struct Row {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Row> rows = {
      {{"import", W}, "give the world folder and the folder of the text files"},
      {{"import", W, T, "--only", "Items,Potions"}, "--only: no export named 'Potions'"},
      {{"import", W, T, "--bogus"}, "unknown option --bogus"},
      {{"import", W, T, "--dry-run", "--dry-run"}, "--dry-run given twice"},
      {{"import", W, (dir / "missing").string()}, (dir / "missing").string() + ": no such folder"},
      {{"import", W, (dir / "empty").string()}, (dir / "empty").string() + ": none of the text files of the export"},
  };
  // Taken of the whole temporary folder, after "empty" is made, so a refused run may neither touch
  // the text files nor create the "missing" folder.
  const auto before = Tree(dir.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    const test::CliResult r = test::RunCliCaptured(row.args);
    EXPECT_EQ(r.code, kExitError);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the program and the command.
    EXPECT_EQ(r.err.rfind("quillstone-cli: import: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
    EXPECT_TRUE(Tree(dir.path()) == before);
  }
  // A file named that the folder lacks.
  fs::remove(text() / "QST-Spells.txt");
  // The same missing file is an error when --only asks for it by name, and only a remark when it
  // does not.
  const test::CliResult r = test::RunCliCaptured({"import", W, T, "--only", "Spells"});
  EXPECT_EQ(r.code, kExitError);
  EXPECT_NE(r.err.find((text() / "QST-Spells.txt").string() + ": no such file"), std::string::npos) << r.err;
  // Without --only, a file the folder lacks is passed over and said so.
  const test::CliResult all = Import();
  EXPECT_EQ(all.code, kExitDone) << all.err;
  EXPECT_NE(all.out.find("QST-Spells.txt: not in the folder, not read\n"), std::string::npos) << all.out;
}

// A text file of the export that is there as something other than a file
// (a FIFO, a folder, a loop of links, a link to nothing) is an error naming
// it, found before anything is read or written, even with changes in the
// other files.
TEST_F(ImportCommand, ATextFileThatIsNoFileIsAnErrorAndNothingIsWritten) {
  SetCell("QST-Items.txt", 1, 9, "77");
  const fs::path spells = text() / "QST-Spells.txt";
  // `what` serves twice, as the trace label and as the words the error must use for the thing that
  // `make` puts at `spells`.
  struct Kind {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Kind> kinds = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(spells.c_str(), 0600), 0); }},
      {"a folder", [&] { fs::create_directory(spells); }},
      {"a loop of symbolic links",
       [&] {
         // Each link points to the other. The first can be made before its target exists, since
         // creating a link does not look at the target.
         fs::create_symlink(text() / "loop-b", spells);
         fs::create_symlink(spells, text() / "loop-b");
       }},
      {"a symbolic link to nothing", [&] { fs::create_symlink(text() / "gone.txt", spells); }},
  };
  // Only the world is read: Tree over text/ would meet the FIFO and the broken links and try to
  // read them as files.
  const auto before = Tree(world());
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // Takes away the exported file the first time and the previous kind after that. For a link it
    // removes the link itself, and it does not mind finding nothing.
    fs::remove_all(spells);
    fs::remove(text() / "loop-b");
    kind.make();
    // Once with all files and once with the bad one named beside a good one; both must end in the
    // same single error, with nothing listed on the output.
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--only", "Spells,Items"}}) {
      const test::CliResult r = Import(more);
      EXPECT_EQ(r.code, kExitError);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "quillstone-cli: import: " + spells.string() + ": " + kind.what +
                           ", not a text file that can be read\n");
      EXPECT_TRUE(Tree(world()) == before);
    }
  }
}

// What a file holds is shown, never handed to the terminal: its control
// characters (an escape sequence, a NUL) are written as \x1b and the like,
// in the changes listed and in the errors.
TEST_F(ImportCommand, ControlCharactersOfTheFilesAreShownEscaped) {
  SetCell("QST-Items.txt", 1, 1, "Red\x1b[31mSword");
  const test::CliResult changed = Import({"--dry-run", "--only", "Items"});
  EXPECT_EQ(changed.code, kExitDone) << changed.err;
  EXPECT_NE(changed.out.find(" -> Red\\x1b[31mSword\n"), std::string::npos) << changed.out;
  // The first six bytes are 3, ESC, [, 2, J and BEL; the NUL is added with a length of its own, as
  // a plain literal would end before it. The leading 3 must not make the cell pass as a number.
  SetCell("QST-Items.txt", 1, 9, std::string("3\x1b[2J\x07", 6) + std::string(1, '\0'));
  const test::CliResult refused = Import({"--only", "Items"});
  EXPECT_EQ(refused.code, kExitFaults) << refused.err;
  EXPECT_NE(refused.out.find("column 10 \"Weight\": \"3\\x1b[2J\\x07\\x00\" is not a whole number\n"),
            std::string::npos)
      << refused.out;
  for (const std::string* out : {&changed.out, &refused.out, &changed.err, &refused.err}) {
    for (char c : *out) {
      // Where char is signed, a byte from 0x80 up would be negative and fail the comparison with
      // 0x20, so it is made unsigned first. The line feed is the one control character allowed, as
      // it ends the lines of the report.
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 0x20 || c == '\n') << "byte " << int{b};
    }
  }
}

}  // namespace
}  // namespace qst::cli
