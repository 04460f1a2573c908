#include "core/find/world_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data/cp437.h"
#include "core/demo/demo_world.h"
#include "core/editors/field_text.h"
#include "core/records/records.h"
#include "core/refs/reference_index.h"
#include "support/demo_world.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;
using Id = GameFileId;

using ::qst::test::SetText;

RecordRef Ref(Id file, std::int64_t number, std::int64_t second = 0) {
  RecordRef r;
  r.file = file;
  r.number = number;
  r.second = second;
  return r;
}
RecordRef Named(Id file, const std::string& name) {
  RecordRef r;
  r.file = file;
  r.name = name;
  return r;
}

// Changes the shared record of the row of `record` (found by a walk) and
// writes it back.
void Change(GameFileSet& files, const RecordRef& record, const std::function<void(GameFileSet&)>& change) {
  GameFile& f = files.file(record.file);
  for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
    if (RecordOfRow(record.file, f.data.data()) != record) continue;
    f.ToRecord();
    change(files);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0) << RecordTitle(record, "");
    return;
  }
  FAIL() << "no row of " << RecordTitle(record, "");
}

// The small demo world, with a few texts of its own: a room name, a
// textblock's text with escape codes and a line break, a monster name with
// a letter of code page 437 above ASCII, a user's level.
class WorldFind : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new test::OpenDemoWorld();
    GameFileSet& w = *world_->files;
    Change(w, Ref(Id::Room, 1, 2), [](GameFileSet& f) { SetText(f.Room.Name, "Zyxquil Crossing"); });
    Change(w, Ref(Id::Textblock, 3, 0), [](GameFileSet& f) {
      const std::string stored = EncodeTextblockText("Intro\r\n\x1b[1mQuorbl\x1b[0m rests here.");
      std::memcpy(f.Textblock.Data.data(), stored.data(), f.Textblock.Data.size());
    });
    // "Knäckerbrot": ä is 0x84 in code page 437.
    Change(w, Ref(Id::Monster, 5, 0), [](GameFileSet& f) { SetText(f.Monster.Name, "Kn\x84" "ckerbrot"); });
    Change(w, Named(Id::User, "Sysop"), [](GameFileSet& f) { f.User.Level = 4242; });
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  static FindOutcome Run(const FindRequest& request, std::vector<FindHit>& hits,
                         const std::function<bool()>& keepGoing = {}) {
    bt::RecordManager reader;
    return FindInWorld(reader, *world_->files, request, [&](const FindHit& h) { hits.push_back(h); }, keepGoing);
  }

  static test::OpenDemoWorld* world_;
};

test::OpenDemoWorld* WorldFind::world_ = nullptr;

struct Expected {
  RecordRef record;
  std::string field;
  std::string context;  // empty: not compared
};

struct ExactCase {
  const char* what;
  FindRequest request;
  std::vector<Expected> hits;
};

// Searches whose every hit is known: each found where it is, in the field
// it is in, with the text around it as the editors show it, and nothing else.
TEST_F(WorldFind, FindsExactlyThePlacesThatShowTheText) {
  const RecordRef room = Ref(Id::Room, 1, 2);
  const RecordRef block = Ref(Id::Textblock, 3, 0);
  const RecordRef monster = Ref(Id::Monster, 5, 0);
  const RecordRef sysop = Named(Id::User, "Sysop");
  const std::vector<ExactCase> cases = {
      {"a room name, in another case", {"zyxQUIL", {}, {}}, {{room, "Name", "Zyxquil Crossing"}}},
      {"a textblock's text as decoded, not as stored", {"quorbl", {}, {}},
       {{block, "Data", "Intro \u2190[1mQuorbl\u2190[0m rests here."}}},
      {"the escape character as the box pictures it", {"\u2190[1mQ", {}, {}}, {{block, "Data", ""}}},
      {"a letter of code page 437, other case", {"KN\u00c4CKER", {}, {}}, {{monster, "Name", "Kn\u00e4ckerbrot"}}},
      {"the same letter as typed", {"kn\u00e4ckerbrot", {}, {}}, {{monster, "Name", ""}}},
      {"an action word and its messages", {"shrug", {}, {}},
       {{Named(Id::Action, "shrug"), "Name", "shrug"}, {Named(Id::Action, "shrug"), "SingleToUser", "You shrug."}}},
      {"a user name that fills its field", {"fairweather", {}, {}},
       {{Named(Id::User, "Sir Reginald Fairweather-Smyth"), "BbsName", "Sir Reginald Fairweather-Smyth"}}},
      {"a room by map and number", {"2/17", {}, {}}, {{Ref(Id::Room, 2, 17), "RoomNumber", "17"}}},
      {"a number in a named field", {"4242", {}, "Level"}, {{sysop, "Level", "4242"}}},
      {"a text in one element of a field", {"room 5 of map 1.", {}, "Desc[1]"}, {{Ref(Id::Room, 1, 5), "Desc[1]", ""}}},
      {"the same in every element", {"room 5 of map 1.", {}, "desc"}, {{Ref(Id::Room, 1, 5), "Desc[1]", ""}}},
      {"only the files asked for", {"zyxquil", {Id::Monster, Id::Item}, {}}, {}},
      {"a text across a line break of the box", {"intro quorbl", {}, {}}, {}},
      {"a character the code page lacks", {"\u4e2d", {}, {}}, {}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FindHit> hits;
    const FindOutcome outcome = Run(c.request, hits);
    ASSERT_EQ(outcome.status, 0) << outcome.why;
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.hits, hits.size());
    ASSERT_EQ(hits.size(), c.hits.size()) << (hits.empty() ? "" : FindHitText(hits[0]));
    for (std::size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].record, c.hits[i].record) << FindHitText(hits[i]);
      EXPECT_EQ(hits[i].field, c.hits[i].field);
      EXPECT_EQ(FieldName(*hits[i].entry), hits[i].field);
      if (!c.hits[i].context.empty()) {
        EXPECT_EQ(hits[i].context, c.hits[i].context);
      }
    }
  }
}

// A number finds the record of that number in every numbered file (a
// textblock once, by its first part), beside the texts that hold it.
TEST_F(WorldFind, NumberFindsTheRecordsOfThatNumber) {
  std::vector<FindHit> hits;
  ASSERT_EQ(Run({"17", {}, {}}, hits).status, 0);
  std::vector<RecordRef> numbered;
  for (const FindHit& h : hits) {
    if (h.field == "Number" || h.field == "RoomNumber") numbered.push_back(h.record);
    if (h.entry->type == FieldType::Text) {
      EXPECT_NE(h.context.find("17"), std::string::npos) << FindHitText(h);
    }
  }
  const std::vector<RecordRef> want = {Ref(Id::Spell, 17, 0),   Ref(Id::Monster, 17, 0), Ref(Id::Item, 17, 0),
                                       Ref(Id::Room, 1, 17),    Ref(Id::Room, 2, 17),    Ref(Id::Message, 17, 0),
                                       Ref(Id::Textblock, 17, 0)};
  EXPECT_EQ(numbered, want);
  // The second line of room 17 of either map.
  auto has = [&](const RecordRef& r, const char* field) {
    return std::any_of(hits.begin(), hits.end(), [&](const FindHit& h) { return h.record == r && h.field == field; });
  };
  EXPECT_TRUE(has(Ref(Id::Room, 1, 17), "Desc[1]"));
  EXPECT_TRUE(has(Ref(Id::Room, 2, 17), "Desc[1]"));
}

// A list field finds the records whose drop-down shows the entry: every
// shop room of the world, and nothing but them.
TEST_F(WorldFind, ListFieldFindsTheEntryShown) {
  std::vector<FindHit> hits;
  ASSERT_EQ(Run({"shop", {Id::Room}, "RoomType"}, hits).status, 0);
  const int perMap = CountsFor(DemoSize::Small).roomsPerMap;
  std::vector<RecordRef> want;
  for (int map = 1; map <= CountsFor(DemoSize::Small).maps; ++map) {
    for (int n = 2; n <= perMap; n += 10) want.push_back({Id::Room, map, n, {}});
  }
  std::vector<RecordRef> got;
  for (const FindHit& h : hits) {
    got.push_back(h.record);
    EXPECT_EQ(h.field, "RoomType");
    EXPECT_EQ(h.context, "Shop");
  }
  EXPECT_EQ(got, want);
}

// The search stops at the next look once told to, with fewer hits and rows
// than the whole search finds.
TEST_F(WorldFind, StopsWhenTold) {
  std::vector<FindHit> all;
  const FindOutcome whole = Run({"a", {}, {}}, all);
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.hits, 100U);
  std::vector<FindHit> some;
  int looks = 0;
  const FindOutcome stopped = Run({"a", {}, {}}, some, [&] { return ++looks < 3; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(looks, 3);
  EXPECT_LT(stopped.rows, whole.rows);
  EXPECT_LT(some.size(), all.size());
  ASSERT_FALSE(some.empty());
  EXPECT_EQ(some.front().record, all.front().record);
}

TEST_F(WorldFind, UnreadableStoreIsAnErrorNamingIt) {
  StorePathList paths;
  for (std::size_t i = 0; i < kGameFileCount; ++i) paths[i] = world_->files->file(static_cast<Id>(i)).Path;
  paths[static_cast<std::size_t>(Id::Room)] = world_->dir.path() / "missing" / "wccmp002.dat";
  bt::RecordManager reader;
  std::size_t told = 0;
  const FindOutcome outcome = FindInWorld(reader, paths, {"zyxquil", {}, {}}, [&](const FindHit&) { ++told; });
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.why.find("wccmp002"), std::string::npos) << outcome.why;
  EXPECT_EQ(told, 0U);
}

TEST(FindRequest, ProblemsAreToldBeforeReading) {
  struct Case {
    FindRequest request;
    std::string problem;
  };
  const Case cases[] = {
      {{"", {}, {}}, "no text to find"},
      {{"x", {}, "Nothing"}, "no file searched has a field 'Nothing'"},
      {{"x", {Id::Monster}, "RoomType"}, "no file searched has a field 'RoomType'"},
      {{"x", {Id::Room}, "roomtype"}, ""},
      {{"x", {}, "Desc[6]"}, ""},
      {{"x", {}, "Desc[7]"}, "no file searched has a field 'Desc[7]'"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindRequestProblem(c.request), c.problem) << c.request.field;
}

}  // namespace
}  // namespace qst::core
