/*
 * Runs the find command on a freshly written small demo world and checks its exit code, stdout and
 * stderr. Each test builds its own FindWorld, which writes the game files into a temporary folder
 * and puts the command and that folder in front of the words a test passes. A table of cases
 * covers text output, searches without a hit and refused command lines; the other tests compare
 * whole tsv and json outputs and search a world with a damaged store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

// A small world written, not held open: the command has it to itself.
struct FindWorld {
  // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be used
  // in a constructor. After a failed write the test therefore goes on, with the failure recorded.
  FindWorld() {
    std::string message;
    EXPECT_EQ(core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message), 0) << message;
  }
  test::CliResult Find(std::vector<std::string> words) const {
    std::vector<std::string> args = {"find", dir.path().string()};
    args.insert(args.end(), words.begin(), words.end());
    return test::RunCliCaptured(args);
  }
  test::TempDir dir;
};

TEST(CliFind, ExitsZeroWhenFoundOneWhenNotTwoOnErrors) {
  const FindWorld world;
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string out;  // a line the output holds (empty: nothing on stdout)
    std::string err;  // what stderr holds (empty: nothing)
  };
  // A case holds one piece of stdout, so the first search appears twice, once for each map's hit,
  // the second time with the count that ends the output. "shrug" appears twice to show that --only
  // narrows the search: no hit in Rooms and Monsters, one in actions.
  const Case cases[] = {
      {{"town SQUARE"}, 0, "Room 1/1 (Town Square of Map 1): Name: Town Square of Map 1\n", ""},
      {{"town SQUARE"}, 0, "Room 2/1 (Town Square of Map 2): Name: Town Square of Map 2\n2 places found\n", ""},
      {{"shrug", "--only", "Rooms,Monsters"}, 1, "nothing found\n", ""},
      {{"shrug", "--only", "actions"}, 0, "Action shrug (shrug): SingleToUser: You shrug.\n", ""},
      {{"Shop", "--field", "RoomType", "--only", "Rooms"}, 0, "Room 1/2 (", ""},
      {{"no such words anywhere"}, 1, "nothing found\n", ""},
      {{"x", "--colour"}, 2, "", "quillstone-cli: find: "},
      {{"x", "--only", "Rooms,Spels"}, 2, "", "unknown file 'Spels'"},
      {{"x", "--format", "xml"}, 2, "", "--format 'xml': text, tsv or json"},
      {{"x", "--field", "Colour"}, 2, "", "no file searched has a field 'Colour'"},
      {{""}, 2, "", "no text to find"},
      {{}, 2, "", "give the world folder and the text to find"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Brackets keep the words apart in the trace: an empty text shows as "[]", no words at all as
    // an empty line.
    for (const std::string& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    const test::CliResult r = world.Find(c.words);
    EXPECT_EQ(r.code, c.code) << r.err;
    // An empty expectation needs its own branch, since find("") succeeds on any output.
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST(CliFind, TsvAndJsonHoldOneEntryPerHit) {
  const FindWorld world;
  const test::CliResult tsv = world.Find({"town square of map 2", "--format", "tsv"});
  EXPECT_EQ(tsv.code, 0) << tsv.err;
  EXPECT_EQ(tsv.out, "File\tRecord\tName\tField\tText\nRooms\t2/1\tTown Square of Map 2\tName\tTown Square of Map 2\n");
  const test::CliResult json = world.Find({"fairweather", "--format", "json"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"hits\": [\n  {\"file\": \"Users\", \"record\": \"Sir Reginald Fairweather-Smyth\", \"name\": \"\", "
            "\"field\": \"BbsName\", \"text\": \"Sir Reginald Fairweather-Smyth\"}],\n\"total\": 1}\n");
  // No hit still gives a complete JSON object with a total of 0, and the exit code is 1 as in text
  // format.
  const test::CliResult none = world.Find({"zzzz", "--format", "json"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "{\"hits\": [],\n\"total\": 0}\n");
}

// A store that cannot be read must exit 2 and not 1, or a search that missed rows would pass for
// one that found nothing.
TEST(CliFind, UnreadableStoreIsExitTwoNamingTheFile) {
  const FindWorld world;
  test::OverwriteMiddlePage(world.dir / "WCCMP002.DB");
  const test::CliResult r = world.Find({"zyx"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("WCCMP002.DB"), std::string::npos) << r.err;
  // Called directly because Find() can only name the folder that exists.
  const test::CliResult missing = test::RunCliCaptured({"find", (world.dir / "nowhere").string(), "x"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("nowhere: no such folder"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qst::cli
