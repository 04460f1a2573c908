/*
 * Drives the info, dump and demo-world commands through the captured runner and checks their
 * output, exit status and error text. Store reading is compared with expected walks kept as
 * fixtures, and the hex dump is checked against its own digests. The error cases build junk files
 * and folders in a temporary directory. The demo world test then generates a world and reads it
 * back with dump, so it exercises writing and reading together.
 */
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "btrieve/sha256.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;

Result RunCommand(const std::vector<std::string>& args) { return test::RunCliCaptured(args); }

// Every store version of the converted MBBSEMU file walks every key exactly as
// the independent reference walk does, and reading leaves the file as it was.
TEST(CliDump, StoresOfEveryVersionMatchTheReferenceWalks) {
  for (const char* file : {"MBBSEMU.DB", "v2/MBBSEMU.DB", "v1/MBBSEMU.DB"}) {
    const fs::path path = test::Fixture(file);
    // Both bytes and write time are taken before the first command and compared after four dumps
    // and an info. A rewrite with identical content would show only in the time.
    const std::string before = test::ReadAll(path);
    const auto modified = fs::last_write_time(path);
    for (int key = 0; key < 4; ++key) {
      const auto r = RunCommand({"dump", path.string(), "--key", std::to_string(key)});
      ASSERT_EQ(r.code, 0) << file << " key " << key << ": " << r.err;
      // One reference file per key serves all three store versions, so the output must not depend
      // on the version.
      EXPECT_EQ(r.out, test::ReadAll(test::Fixture("expected/MBBSEMU.DAT.key" + std::to_string(key) + ".txt")))
          << file << " key " << key;
    }
    EXPECT_EQ(RunCommand({"info", path.string()}).code, 0);
    EXPECT_EQ(test::ReadAll(path), before) << file;
    EXPECT_EQ(fs::last_write_time(path), modified) << file;
  }
}

TEST(CliDump, HexShowsTheBytesBehindTheDigest) {
  const auto r = RunCommand({"dump", test::Fixture("MBBSEMU.DB").string(), "--hex"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int rows = 0;
  // The loop stops at the summary line and leaves it in `line`, which is how the last check of the
  // test can still read it.
  while (std::getline(lines, line) && !line.starts_with("records=")) {
    std::istringstream fields(line);
    int ordinal = 0;
    std::size_t length = 0;
    std::string digest, hex;
    fields >> ordinal >> length >> digest >> hex;
    // Two digits stand for each byte, so a record of 3 bytes needs 6. This has to hold before the
    // loop below, where substr or stoi would throw on a string that is too short.
    ASSERT_EQ(hex.size(), length * 2) << line;
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    EXPECT_EQ(btrieve::Sha256Hex(bytes.data(), length), digest);
    // Ordinals start at 1 and rise without gaps; the same increment makes `rows` the record count
    // checked at the end.
    EXPECT_EQ(ordinal, ++rows);
  }
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(line, "records=4");
}

TEST(CliInfo, ShowsLengthsAndEveryKeySegment) {
  const auto r = RunCommand({"info", test::Fixture("v2/MBBSEMU.DB").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The numbers fit together: key 0 covers offsets 2 to 33, key 1 begins at 34, and key 3 takes
  // the 4 bytes from 70 up to the record length of 74.
  for (const char* expected : {"store version: 2\n", "record length: 74\n", "page size: 512\n", "records: 4\n",
                               "keys: 4\n",
                               "key 0 segment 0: offset 2 length 32 type zstring (11) flags 0x0101",
                               "key 1 segment 0: offset 34 length 4 type integer (1) flags 0x0102",
                               "key 3 segment 0: offset 70 length 4 type autoincrement (15) flags 0x0100"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  }
}

TEST(CliErrors, ReportTheStatusTextOnStandardErrorWithAFailingExit) {
  test::TempDir dir;
  // The names are written in capitals but asked for in lower case below, so the commands must find
  // a file whatever the case of its name. The files exist and are not empty, which makes the
  // expected answer status 30 and not 12.
  std::ofstream(dir / "JUNK.DB") << std::string(2048, 'j');
  std::ofstream(dir / "JUNK.DAT") << std::string(2048, 'j');
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* words;
  };
  // The MBBSEMU store has keys 0 to 3, so key 4 is the first number past the end.
  const std::vector<Case> cases = {
      {{"dump", (dir / "wccmp002.dat").string()}, 2, "File Not Found (12)"},
      {{"info", (dir / "WCCMP002.DB").string()}, 2, "File Not Found (12)"},
      {{"dump", test::Fixture("MBBSEMU.DB").string(), "--key", "4"}, 2, "Invalid Key Number (6)"},
      {{"dump", (dir / "junk.db").string()}, 2, "Not A Btrieve File (30)"},
      {{"info", (dir / "junk.dat").string()}, 2, "Not A Btrieve File (30)"},
      {{"dump"}, 2, "usage"},
      {{"dump", "x", "--key", "many"}, 2, "--key"},
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const auto& c : cases) {
    const auto r = RunCommand(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    // A failed command must not print a record total that could be taken for a finished dump.
    EXPECT_EQ(r.out.find("records="), std::string::npos);
  }
}

// A world folder given to info or dump (which read one game file) is named
// as a folder with what the command takes, not as a disk error.
TEST(CliErrors, AFolderGivenForOneGameFileIsNamedAsAFolder) {
  test::TempDir dir;
  const std::string world = (dir / "world").string();
  ASSERT_EQ(RunCommand({"demo-world", world}).code, 0);
  for (const char* command : {"info", "dump"}) {
    const auto r = RunCommand({command, world});
    EXPECT_EQ(r.code, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "quillstone-cli: " + std::string(command) + ": PATH '" + world + "': is a folder; " + command +
                         " takes one game file (a .DB store or a .DAT) of a world folder\n");
  }
  // One of its files reads as before.
  EXPECT_EQ(RunCommand({"info", (dir / "world" / "WCCMP002.DB").string()}).code, 0);
}

}  // namespace
}  // namespace qst::cli

namespace qst::cli {
namespace {

TEST(CliDemoWorld, WritesAWorldThatDumpsFieldByField) {
  test::TempDir dir;
  auto r = RunCommand({"demo-world", (dir / "world").string(), "--call-letters", "x"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One call letter: a space stands in for the second.
  const auto rooms = dir / "world" / "WX MP002.DB";
  ASSERT_TRUE(std::filesystem::exists(rooms));
  r = RunCommand({"dump", rooms.string(), "--fields"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first;
  std::getline(lines, first);
  // The tabs around a field keep the match exact: "Exit[1]=6" followed by a tab cannot match a
  // value of 60.
  for (const char* field : {"\tMapNumber=1\t", "\tRoomNumber=1\t", "\tName=Town Square of Map 1\t",
                            "\tExit[1]=6\t", "\tExitType[9]=8\t", "\tPara1[9]=2\t", "\tSpell=0"}) {
    EXPECT_NE(first.find(field), std::string::npos) << field << "\n" << first.substr(0, 400);
  }
  r = RunCommand({"dump", (dir / "world" / "WX ITEM2.DB").string(), "--fields"});
  EXPECT_NE(r.out.find("\tName=Rusty\t"), std::string::npos);
  // Not a game file name: --fields cannot know the layout.
  r = RunCommand({"dump", test::Fixture("MBBSEMU.DB").string(), "--fields"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("game file"), std::string::npos);
  // The size word is refused with status 2, like the other bad arguments.
  EXPECT_EQ(RunCommand({"demo-world", (dir / "w2").string(), "--size", "huge"}).code, 2);
}

}  // namespace
}  // namespace qst::cli
