/*
 * Runs the room-map command in process against a fresh demo world and checks its tab-separated
 * output, exit code and error text. The fixture writes the world for each test, and its runner
 * puts the command name and world folder before the words of the case. Since changes go to the
 * world's files, one run can lay out rooms and later runs in the same test can read them back.
 * Failures must leave standard output empty.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

using Result = test::CliResult;

// The small demo world: two maps of 5 x 5 rooms with their north, south, east
// and west neighbours; room 1 of map 1 leads down to room 1 of map 2.
class CliRoomMap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0) << message;
  }
  Result Run(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"room-map", world.path().string()};
    args.insert(args.end(), words.begin(), words.end());
      return test::RunCliCaptured(args);
  }
  // Without a newline `find` gives npos, and `substr` then returns the whole text.
  std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

  test::TempDir world;
};

TEST_F(CliRoomMap, PrintsTheRoomAndWhatLiesBehindItsExits) {
  const Result r = Run({"1", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string expectedStart = "1\t1\tTown Square of Map 1\tExits: south, east, down.\nS\t1\t6\t";
  EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart);
  EXPECT_NE(r.out.find("\nD\t2\t1\tTown Square of Map 2\tExit Type: Map Change\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty());

  // Down leads to room 1 of map 2, east to room 2, and south adds a row of 5, which gives room 7.
  const Result walked = Run({"1", "1", "d", "east", "s"});
  ASSERT_EQ(walked.code, 0) << walked.err;
  EXPECT_EQ(FirstLine(walked.out).substr(0, 4), "2\t7\t");
}

// Room 3 lies on the north edge, so the two steps north need two new rooms, numbered 300 and 301
// from the start value. The walk ends in 301, and 302 is reported as the next number.
TEST_F(CliRoomMap, LaysOutNewRoomsWhereThereIsNoExit) {
  const Result r = Run({"1", "3", "n", "n", "--new-rooms-from", "300"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(FirstLine(r.out).find("1\t301\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nS\t1\t300\t"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("next\t302\n")) << r.out;
  // Fresh runs read the links from disk: each new room must lead back south as well as north, and
  // room 3 must have gained its exit to 300.
  const Result middle = Run({"1", "300"});
  ASSERT_EQ(middle.code, 0) << middle.err;
  EXPECT_NE(middle.out.find("\nN\t1\t301\t"), std::string::npos) << middle.out;
  EXPECT_NE(middle.out.find("\nS\t1\t3\t"), std::string::npos) << middle.out;
  EXPECT_NE(Run({"1", "3"}).out.find("\nN\t1\t300\t"), std::string::npos);
}

TEST_F(CliRoomMap, FailuresGoToStandardErrorWithExitTwo) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // Each text is compared as a prefix, since the record-manager errors go on after "Error: ".
  // Starting new rooms from 8 fails because room 8 is already on the map of 25 rooms, so the
  // insert is refused.
  const Case cases[] = {
      {{"1", "3", "n"}, "quillstone-cli: room-map: no exit north from room 3 of map 1\n"},
      {{"9", "9"}, "quillstone-cli: room-map: cmdGoto_Click(), BGETEQUAL, Room, Error: "},
      {{"1", "3", "n", "--new-rooms-from", "8"}, "quillstone-cli: room-map: Error inserting new room!, BINSERT Error: "},
      {{"1", "x"}, "quillstone-cli: room-map: ROOM 'x': not a whole number\n"},
      {{"1", "1", "up2"}, "quillstone-cli: room-map: no direction 'up2'\n"},
      {{"1", "1", "--new-rooms-from", "0"}, "quillstone-cli: room-map: --new-rooms-from '0': out of range (1 to 2147483647)\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.words);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace
}  // namespace qst::cli
