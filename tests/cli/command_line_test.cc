// What quillstone-cli takes from a command line: literally or not at all. A
// refused command line exits 2 with one line naming the argument, and writes
// nothing; "--help" gives a command's usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

using Result = test::CliResult;

// Every file and folder under `root`, by relative path: a file's bytes, or
// "<folder>".
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Folders are entries too, so a command that only creates an empty folder still changes the map.
  // Comparing two of these maps shows files added, removed or altered, but not a rewrite with the
  // same bytes.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    tree[name] = e.is_directory() ? std::string("<folder>") : test::ReadAll(e.path());
  }
  return tree;
}

// The records of a store as `dump` counts them.
std::string Records(const fs::path& store) {
  const Result r = test::RunCliCaptured({"dump", store.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  // The search runs from the end because the total closes the dump. The result keeps its line
  // break, as in "records=50\n". Without a total the whole output is returned, so the failed
  // comparison in the caller shows what was printed.
  const auto at = r.out.rfind("records=");
  return at == std::string::npos ? r.out : r.out.substr(at);
}

// A small world in D/world, a .DAT in D/dat (and another beside a folder
// where its store would go), a host folder holding only a .DAT of call
// letters cc, an empty folder, a plain file and an abilities home.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    // A fatal failure here keeps the test body from running on a half-built folder.
    ASSERT_EQ(core::WriteDemoWorld(dir / "world", "cc", core::DemoSize::Small, message), 0) << message;
    fs::create_directories(dir / "dat");
    fs::copy_file(test::Fixture("MBBSEMU.DAT"), dir / "dat" / "MBBSEMU.DAT");
    // A folder takes the name that convert would give the store when no OUT.DB is passed, so the
    // command has to refuse before writing.
    fs::create_directories(dir / "dat2" / "MBBSEMU.DB");
    fs::copy_file(test::Fixture("MBBSEMU.DAT"), dir / "dat2" / "MBBSEMU.DAT");
    fs::create_directories(dir / "host");
    // The content is no Btrieve file, so the refusal expected from demo-world has to rest on the
    // file's name. That name is in lower case, while the stores are written in capitals.
    std::ofstream(dir / "host" / "wccmp002.dat") << "not converted yet";
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "home");
    std::ofstream(dir / "file.txt") << "a plain file";
  }
  // Only builds the path and creates nothing. Names such as "new" and "out" stay absent unless a
  // command makes them, which the tests rely on.
  std::string P(const std::string& name) const { return (dir / name).string(); }

  test::TempDir dir;
};

TEST_F(CommandLine, RefusalsNameTheArgumentExitTwoAndWriteNothing) {
  const std::string W = P("world");
  const std::string dat = P("dat/MBBSEMU.DAT");
  struct Row {
    std::vector<std::string> args;
    std::string named;  // in the one line of stderr
  };
  // Many rows sit one step past a limit: -2147483649 for Items, 4294967296 for the cap, 128 for
  // the key. Races and Textblocks take a narrower range than Items, and when Items and Textblocks
  // are given together, the narrower range decides and is the one named. For room-map the number
  // after the last new room must also fit: from 2147483646, two steps would leave 2147483648, one
  // above the largest value. Account names are compared without the leading space, so " Player 3"
  // is still "Player 3".
  const std::vector<Row> rows = {
      // Numbers are whole, in the field's range, From <= To.
      {{"delete", W, "Items", "--from", "abc", "--to", "5"}, "--from 'abc': not a whole number"},
      {{"delete", W, "Items", "--from", "2.5", "--to", "3.5"}, "--from '2.5': not a whole number"},
      {{"delete", W, "Items", "--from", "1", "--to", "3.5"}, "--to '3.5': not a whole number"},
      {{"delete", W, "Items", "--from", " 1", "--to", "3"}, "--from ' 1': not a whole number"},
      {{"delete", W, "Items", "--from", "1x", "--to", "3"}, "--from '1x': not a whole number"},
      {{"delete", W, "Items", "--from", "5", "--to", "3"}, "--from '5' is above --to '3'"},
      {{"delete", W, "Races", "--from", "0", "--to", "40000"}, "--to '40000': out of range (-32768 to 32767) for Races"},
      {{"delete", W, "Items", "Textblocks", "--from", "1", "--to", "40000"}, "--to '40000': out of range (-32768 to 32767) for Textblocks"},
      {{"delete", W, "Items", "--from", "-2147483649", "--to", "0"}, "--from '-2147483649': out of range (-2147483648 to 2147483647) for Items"},
      {{"delete", W, "Items", "--from", "1", "--to", "99999999999999999999"}, "--to '99999999999999999999': out of range"},
      {{"delete", W, "Items", "--from", "1", "--from", "2", "--to", "3"}, "--from given twice"},
      {{"delete", W, "Items", "--from", "--to", "3"}, "--from needs a value"},
      {{"delete", W, "Items", "--bogus"}, "unknown option --bogus"},
      {{"delete", W, "Items", "-f"}, "unknown option -f"},
      {{"bulk", W, "multiply-exp", "--cap", "abc"}, "--cap 'abc': not a whole number"},
      {{"bulk", W, "multiply-exp", "--cap", "-5"}, "--cap '-5': out of range (1 to 4294967295)"},
      {{"bulk", W, "multiply-exp", "--cap", "0"}, "--cap '0': out of range (1 to 4294967295)"},
      {{"bulk", W, "multiply-exp", "--cap", "4294967296"}, "--cap '4294967296': out of range (1 to 4294967295)"},
      {{"bulk", W, "divide-exp", "21"}, "N '21': out of range (2 to 20)"},
      {{"bulk", W, "divide-exp", "2.5"}, "N '2.5': not a whole number"},
      {{"bulk", W, "divide-exp", "1"}, "N '1': out of range (2 to 20)"},
      {{"bulk", W, "multiply-exp", "0x10"}, "N '0x10': not a whole number"},
      {{"bulk", W, "divide-exp", "--bogus"}, "unknown option --bogus"},
      // Output never goes over a folder; unknown options are never names.
      {{"convert", dat, P("folder")}, "OUT.DB '" + P("folder") + "': is a folder"},
      {{"convert", P("dat2/MBBSEMU.DAT")}, "IN.DAT '" + P("dat2/MBBSEMU.DAT") + "': its store"},
      {{"convert", dat, dat}, "OUT.DB '" + dat + "': is IN.DAT itself"},
      {{"convert", dat, "--bogus"}, "unknown option --bogus"},
      {{"convert", dat, "-o"}, "unknown option -o"},
      {{"convert", P("folder")}, "IN.DAT '" + P("folder") + "': is a folder"},
      {{"demo-world", W}, "DIR '" + W + "': holds game files of these call letters"},
      {{"demo-world", P("host")}, "DIR '" + P("host") + "': holds game files of these call letters (wccmp002.dat)"},
      {{"demo-world", P("file.txt")}, "DIR '" + P("file.txt") + "': not a folder"},
      {{"demo-world", P("new"), "--size", "huge"}, "--size 'huge': small or full"},
      {{"demo-world", P("new"), "--call-letters", "abc"}, "--call-letters 'abc': one or two letters or digits"},
      {{"demo-world", P("new"), "--call-letters", "a/"}, "--call-letters 'a/': one or two letters or digits"},
      {{"demo-world", P("new"), "--bogus"}, "unknown option --bogus"},
      {{"copy-user", W, "Player 3", "Player 3"}, "TO 'Player 3': the same account as FROM 'Player 3'"},
      {{"copy-user", W, "Player 3", " Player 3"}, "TO ' Player 3': the same account as FROM 'Player 3'"},
      {{"copy-user", W, "Player 3", "Player 4", "--bogus"}, "unknown option --bogus"},
      {{"room-map", W, "1", "3", "n", "--new-rooms-from", "2147483647"}, "--new-rooms-from '2147483647': the rooms of 1 step"},
      {{"room-map", W, "1", "3", "n", "n", "--new-rooms-from", "2147483646"}, "--new-rooms-from '2147483646': the rooms of 2 steps"},
      {{"room-map", W, "1", "3", "n", "--new-rooms-from", "2147483648"}, "--new-rooms-from '2147483648': out of range"},
      {{"room-map", W, "1", "3", "n", "--new-rooms-from", "1e3"}, "--new-rooms-from '1e3': not a whole number"},
      {{"room-map", W, "1", "x"}, "ROOM 'x': not a whole number"},
      {{"room-map", W, "1.0", "1"}, "MAP '1.0': not a whole number"},
      {{"room-map", W, "1", "1", "--bogus"}, "unknown option --bogus"},
      {{"export", W, P("file.txt")}, "OUTDIR '" + P("file.txt") + "': not a folder"},
      {{"export", W, P("file.txt/sub")}, "OUTDIR '" + P("file.txt/sub") + "': not a folder"},
      {{"export", W, P("out"), "--bogus"}, "unknown option --bogus"},
      {{"export", W, P("out"), "--only", "Items,Potions"}, "--only: no export named 'Potions'"},
      {{"info", dat, "--bogus"}, "unknown option --bogus"},
      {{"info", dat, "--call-letters", "cc"}, "unknown option --call-letters"},
      {{"dump", dat, "--key", "1.5"}, "--key '1.5': not a whole number"},
      {{"dump", dat, "--key", "128"}, "--key '128': out of range (0 to 127)"},
      {{"dump", dat, "--key", "-1"}, "--key '-1': out of range (0 to 127)"},
      {{"dump", dat, "--bogus"}, "unknown option --bogus"},
      {{"abilities", "--home", P("home"), "--bogus"}, "unknown option --bogus"},
      {{"abilities", "--home", P("home"), "extra"}, "'extra': abilities takes no PATH"},
      {{"ansi", "--bogus"}, "unknown option --bogus"},
      {{"ansi", "--call-letters", "cc"}, "unknown option --call-letters"},
      {{"compile", W, "--bogus"}, "unknown option --bogus"},
      {{"compile", W, "--call-letters", "c/"}, "--call-letters 'c/'"},
      {{"check", W, "--format", "xml"}, "--format 'xml': text, tsv or json"},
      {{"check", W, "--fail-on", "some"}, "--fail-on 'some': broken or any"},
      {{"check", W, "--bogus"}, "unknown option --bogus"},
  };
  // One snapshot serves all rows because no row may change anything. If one does write, the rows
  // after it fail this comparison as well, so the first failure is the one to look at.
  const auto before = Tree(dir.path());
  for (const Row& row : rows) {
    std::string line;
    // Brackets around each argument make stray spaces, as in " 1", visible in the failure trace.
    for (const auto& a : row.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    const Result r = test::RunCliCaptured(row.args);
    EXPECT_EQ(r.code, kExitError);
    EXPECT_EQ(r.out, "");
    // If the error text has no line break, find returns npos and the whole text becomes `first`.
    // The min below then clamps the start of `rest` to the end of the text, where substr would
    // otherwise throw.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("quillstone-cli: " + row.args[0] + ": ", 0), 0u) << r.err;
    EXPECT_NE(first.find(row.named), std::string::npos) << r.err;
    // After the one line, at most the command's usage.
    const std::string rest = r.err.substr(std::min(r.err.size(), first.size() + 1));
    // The lookup result is used without a null check, so the first word of each row must be an
    // existing command. Bad command names are tested elsewhere.
    EXPECT_TRUE(rest.empty() || rest == std::string("usage:\n") + FindCommand(row.args[0])->usage) << r.err;
    // A plain truth check keeps the bytes of all the files out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(Tree(dir.path()) == before) << "something was written";
  }
}

TEST_F(CommandLine, HelpPrintsTheUsageOfEveryCommandAndRunsNothing) {
  std::set<std::string> names;
  for (const CommandEntry* c : AllCommands()) {
    SCOPED_TRACE(c->name);
    names.insert(c->name);
    const std::string usage = std::string("usage:\n") + c->usage;
    // The three forms show that help wins over missing arguments, over an unknown option placed
    // before it, and over a complete command line. The last form would let demo-world create "new"
    // if the command ran.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {c->name, "--help"}, {c->name, P("world"), "--bogus", "--help"}, {c->name, P("new"), "--help"}}) {
      const Result r = test::RunCliCaptured(args);
      EXPECT_EQ(r.code, kExitDone);
      EXPECT_EQ(r.out, usage);
      EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(usage.find(std::string("  ") + c->name + " "), std::string::npos) << usage;
  }
  // The loop above follows whatever AllCommands returns, so it could not notice a command dropping
  // out of that list. These fixed names do; further commands may exist without failing the test.
  for (const char* name : {"info", "dump", "demo-world", "convert", "abilities", "ansi", "compile", "check", "bulk",
                           "delete", "restore", "export", "room-map", "copy-user"}) {
    EXPECT_TRUE(names.count(name) != 0) << name;
  }
  // Checked once after all commands have been asked for help, so it covers each of them.
  EXPECT_FALSE(fs::exists(dir / "new"));
  // The whole list names the way to one command's usage.
  const Result all = test::RunCliCaptured({"--help"});
  EXPECT_EQ(all.code, kExitDone);
  EXPECT_NE(all.out.find("COMMAND --help"), std::string::npos);
}

TEST_F(CommandLine, ExportMakesAMissingOutputFolderOnceTheWorldIsOpen) {
  // None of the three levels exists yet, so the command has to create the parents as well as the
  // folder itself.
  const fs::path out = dir / "made" / "for" / "export";
  const Result r = test::RunCliCaptured({"export", P("world"), out.string(), "--only", "Items"});
  ASSERT_EQ(r.code, kExitDone) << r.err;
  // The whole output is compared, including the 40 items of the small demo world and the full path
  // of the file written.
  EXPECT_EQ(r.out, (out / "QST-Items.txt").string() + ": 40 rows\nExport Complete.\n");
  EXPECT_TRUE(fs::is_regular_file(out / "QST-Items.txt"));

  // A world that cannot be opened leaves no folder behind.
  const Result failed = test::RunCliCaptured({"export", P("world"), P("never/made"), "--call-letters", "zz"});
  // The world has no files with the letters zz, so opening fails with status 12. Because the
  // output folder is made only after the world is open, even the parent "never" must be absent.
  EXPECT_EQ(failed.code, kExitError);
  EXPECT_NE(failed.err.find("wzzrace2.dat: File Not Found (12)"), std::string::npos) << failed.err;
  EXPECT_FALSE(fs::exists(dir / "never"));
}

TEST_F(CommandLine, DemoWorldWritesOverGameFilesOnlyWithForce) {
  const fs::path rooms = dir / "world" / "WCCMP002.DB";
  // Without a range, delete removes all the rooms. The empty store then serves as a marker: a
  // demo-world run that wrote over it would bring back 50 records.
  ASSERT_EQ(test::RunCliCaptured({"delete", P("world"), "Rooms", "--no-backup"}).code, kExitDone);
  ASSERT_EQ(Records(rooms), "records=0\n");
  const auto emptied = Tree(dir / "world");

  const Result refused = test::RunCliCaptured({"demo-world", P("world")});
  EXPECT_EQ(refused.code, kExitError);
  // The whole folder is compared, not just the rooms, so a refusal that came after some files had
  // been written would fail here.
  EXPECT_TRUE(Tree(dir / "world") == emptied);

  // Other call letters beside them are no game files of this world.
  const Result beside = test::RunCliCaptured({"demo-world", P("world"), "--call-letters", "qx"});
  ASSERT_EQ(beside.code, kExitDone) << beside.err;
  EXPECT_TRUE(fs::exists(dir / "world" / "WQXMP002.DB"));
  // The new world's files lie beside the old ones, and the rooms store of cc must still hold the
  // emptied bytes. The at call throws if the snapshot has no entry of that name, so the file name
  // has to match the one on disk exactly.
  EXPECT_EQ(test::ReadAll(rooms), emptied.at("WCCMP002.DB"));

  const Result forced = test::RunCliCaptured({"demo-world", P("world"), "--force"});
  ASSERT_EQ(forced.code, kExitDone) << forced.err;
  // The count going from 0 back to 50 proves that the forced run replaced the store.
  EXPECT_EQ(Records(rooms), "records=50\n");

  // A host folder with its .DAT files only is refused the same way.
  EXPECT_EQ(test::RunCliCaptured({"demo-world", P("host")}).code, kExitError);
  // Forcing goes ahead although the folder still holds the old .dat, and the finished store is
  // read back under its capital name.
  ASSERT_EQ(test::RunCliCaptured({"demo-world", P("host"), "--force"}).code, kExitDone);
  EXPECT_EQ(Records(dir / "host" / "WCCMP002.DB"), "records=50\n");
}

TEST_F(CommandLine, NumbersTakenLiterallyReachTheCommand) {
  // A sign and leading zeros are still the number written.
  const Result r = test::RunCliCaptured({"delete", P("world"), "Items", "--from", "+0010", "--to", "012", "--no-backup"});
  ASSERT_EQ(r.code, kExitDone) << r.err;
  // The bounds are read as 10 and 12 and both ends are included, so items 10, 11 and 12 go.
  EXPECT_EQ(r.out, "wccitem2.dat: 3 rows deleted\n");
  // The largest start accepted for one step: the new room takes 2147483646, and the next free
  // number, 2147483647, still fits. Starting one higher is refused in the table of refusals above,
  // so the two tests pin the limit from both sides.
  const Result map = test::RunCliCaptured({"room-map", P("world"), "1", "3", "n", "--new-rooms-from", "2147483646"});
  ASSERT_EQ(map.code, kExitDone) << map.err;
  EXPECT_TRUE(map.out.ends_with("next\t2147483647\n")) << map.out;
}

}  // namespace
}  // namespace qst::cli
