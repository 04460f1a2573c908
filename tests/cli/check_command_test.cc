/*
 * Runs the check command in process on demo worlds and compares its exit status and its text, TSV
 * and JSON output with exact expectations. A test opens a world, damages chosen rooms through that
 * world's own file set, then points the command at the same folder. An edit therefore has to reach
 * the store before the command runs. Status 0 stands for a pass, 1 for findings at or above the
 * severity asked for, and 2 for a run that could not be done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "cli/commands.h"
#include "core/records/records.h"
#include "support/demo_world.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Check(const test::OpenDemoWorld& world, std::vector<std::string> options) {
  std::vector<std::string> args = {"check", world.dir.path().string()};
  args.insert(args.end(), options.begin(), options.end());
  std::ostringstream out, err;
  const int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

// The get by key fills the file's buffer and makes the record current, ToRecord unpacks it into
// files.Room, and FromRecord packs the changed fields back for the update. The update writes to
// the current record, so it must follow a successful get. A failed ASSERT leaves only this helper;
// the calling test goes on.
void ChangeRoom(core::GameFileSet& files, std::int32_t map, std::int32_t room,
                const std::function<void(core::RoomRecord&)>& change) {
  core::GameFile& f = files.file(core::GameFileId::Room);
  std::uint8_t key[core::RoomKey::kSize];
  core::RoomKey{map, room}.Write(key);
  ASSERT_EQ(f.CallWithKey(bt::op::kGetEqual, key, sizeof key), 0);
  f.ToRecord();
  change(files.Room);
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

TEST(CliCheck, ACleanWorldPassesInEveryFormat) {
  test::OpenDemoWorld world;
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // With nothing found, TSV still prints both header rows with a blank line between them, and the
  // strictest setting, "any", still passes.
  const std::vector<Case> cases = {
      {{}, "no findings\n"},
      {{"--format", "tsv", "--fail-on", "any"}, "File\tRecord\tField\tValue\tKind\tSeverity\n\nKind\tSeverity\tCount\n"},
      {{"--format", "json"}, "{\"findings\": [],\n\"summary\": [],\n\"total\": 0}\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = Check(world, c.options);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// The severity asked for decides the exit status: suspicious exits and
// out-of-list values fail only "--fail-on any"; a broken reference fails both.
TEST(CliCheck, ListsTheFindingsAndFailsOnTheSeverityAsked) {
  test::OpenDemoWorld world;
  // Room 3 of map 1 now leads to itself through exit 5, which the text format calls Northwest.
  ChangeRoom(*world.files, 1, 3, [](core::RoomRecord& r) { r.Exit[5] = 3; });
  ChangeRoom(*world.files, 2, 4, [](core::RoomRecord& r) { r.RoomType = 9; });
  EXPECT_EQ(Check(world, {}).code, 0);
  EXPECT_EQ(Check(world, {"--fail-on", "broken"}).code, 0);
  EXPECT_EQ(Check(world, {"--fail-on", "any"}).code, 1);

  // Text counts list fields from one, so HiddenItem[1] is reported as "Hidden Item 2".
  ChangeRoom(*world.files, 2, 1, [](core::RoomRecord& r) {
    r.Exit[0] = 99;
    r.HiddenItem[1] = -5;
  });
  const Outcome text = Check(world, {});
  EXPECT_EQ(text.code, 1);
  // Findings come in room order, not edit order: 2/1 was changed last yet precedes 2/4. The
  // summary puts broken references first.
  EXPECT_EQ(text.out,
            "Room 1/3: Exit Northwest = 1/3: exit to itself (suspicious)\n"
            "Room 2/1: Exit North = 2/99: missing room (broken reference)\n"
            "Room 2/1: Hidden Item 2 = -5: missing item (broken reference)\n"
            "Room 2/4: Room Type = 9: value not in the list (out-of-list value)\n"
            "\n"
            "missing room (broken reference): 1\n"
            "missing item (broken reference): 1\n"
            "value not in the list (out-of-list value): 1\n"
            "exit to itself (suspicious): 1\n"
            "4 findings\n");
  const Outcome tsv = Check(world, {"--format", "tsv"});
  EXPECT_EQ(tsv.code, 1);
  EXPECT_NE(tsv.out.find("Room\t2/1\tExit[0]\t2/99\tmissing room\tbroken reference\n"), std::string::npos) << tsv.out;
  EXPECT_NE(tsv.out.find("\nmissing item\tbroken reference\t1\n"), std::string::npos);
  const Outcome json = Check(world, {"--format", "json"});
  EXPECT_NE(json.out.find("  {\"file\": \"Room\", \"record\": \"1/3\", \"field\": \"Exit[5]\", \"value\": \"1/3\", "
                          "\"kind\": \"exit to itself\", \"severity\": \"suspicious\"},\n"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"total\": 4}"), std::string::npos);
}

TEST(CliCheck, WrongArgumentsAndUnreadableWorldsExitTwo) {
  test::OpenDemoWorld world;
  // The last case is well formed, but the world has no files with those letters.
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "xml"}, {"--fail-on", "some"}, {"--strict"}, {"--call-letters", "zz"}};
  for (const auto& options : cases) {
    const Outcome r = Check(world, options);
    EXPECT_EQ(r.code, 2) << options[0];
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("quillstone-cli: check: ", 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace qst::cli
