#include "core/map/room_map.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "support/demo_world.h"
#include "support/room_rows.h"

namespace qst::core {
namespace {

using test::RoomRow;
using Kind = ScriptedPrompter::Shown::Kind;

// The small demo world lays each map out as a 5 x 5 grid: room n has north
// n - 5, south n + 5, east n + 1 and west n - 1 where those lie on the grid;
// room 1 of map 1 leads down to room 1 of map 2 by a "Map Change" exit.
constexpr std::size_t kExitAt = 824, kTypeAt = 864, kPara1At = 884;

// A text field of a row as an editor stores it: its characters before the
// first NUL without trailing blanks, one NUL, blanks to the width.
void Retrim(RoomRow& row, std::size_t at, std::size_t width) {
  std::size_t end = 0;
  while (end < width && row[at + end] != 0) ++end;
  while (end > 0 && row[at + end - 1] == ' ') --end;
  for (std::size_t i = end; i < width; ++i) row[at + i] = i == end ? 0 : ' ';
}

std::size_t Slot(ExitDirection d) { return static_cast<std::size_t>(d); }

class RoomMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Room 10 (east edge) gets no exit to the north.
    ASSERT_EQ(test::EditRoom(files, {1, 10}, [](RoomRecord& r) { r.Exit[Slot(ExitDirection::N)] = 0; }), 0);
    world.prompter.clear();
    map.DrawAt({1, 10});
  }
  MapOptions Options(std::initializer_list<MapOption> checked, std::string next = "100") {
    MapOptions o;
    for (MapOption c : checked) SetMapOption(o, c, true);
    o.nextNewRoom = std::move(next);
    return o;
  }
  RoomRow Row(std::int32_t m, std::int32_t r) { return test::RowOf(files, {m, r}); }

  test::OpenDemoWorld world;
  GameFileSet& files = *world.files;
  int shown = 0;
  RoomKey lastShown;
  RoomMap map{files, world.prompter, [this] {
                ++shown;
                lastShown = RoomKey::Of(files.Room);
              }};
};

TEST_F(RoomMapTest, DrawsTheNeighboursNamesAndExits) {
  const MapView& v = map.DrawAt({1, 1});
  ASSERT_TRUE(v.found);
  EXPECT_EQ(std::string(v.name.c_str()), "Town Square of Map 1");
  EXPECT_EQ(v.name.size(), 53u);  // all stored characters
  EXPECT_EQ(MapBoxTitle(v.centre), "Map: 1 Room: 1");
  EXPECT_EQ(MapExitsLine(v), "Exits: south, east, down.");
  const MapNeighbour& down = v.slots[Slot(ExitDirection::D)];
  EXPECT_EQ(down.target, (RoomKey{2, 1}));
  EXPECT_EQ(std::string(down.name.c_str()), "Town Square of Map 2");
  EXPECT_EQ(MapExitTypeLine(down.exitType), "Exit Type: Map Change");
  EXPECT_EQ(v.slots[Slot(ExitDirection::E)].target, (RoomKey{1, 2}));
  EXPECT_EQ(MapExitTypeLine(v.slots[Slot(ExitDirection::E)].exitType), "Exit Type: Normal");
  EXPECT_EQ(v.slots[Slot(ExitDirection::N)].exitRoom, 0);
  EXPECT_TRUE(v.slots[Slot(ExitDirection::N)].name.empty());

  // An exit to a room that is not there, and a room without exits.
  ASSERT_EQ(test::EditRoom(files, {1, 7}, [](RoomRecord& r) { r.Exit[Slot(ExitDirection::E)] = 99; }), 0);
  EXPECT_TRUE(map.DrawAt({1, 7}).slots[Slot(ExitDirection::E)].missing());
  EXPECT_EQ(map.view().slots[Slot(ExitDirection::E)].name, "ROOM DOESN'T EXIST");
  ASSERT_EQ(test::EditRoom(files, {1, 7}, [](RoomRecord& r) { r.Exit.fill(0); }), 0);
  EXPECT_EQ(MapExitsLine(map.DrawAt({1, 7})), "Exits.");
  EXPECT_EQ(shown, 0);  // drawing shows nothing in the room editor
}

TEST_F(RoomMapTest, WalkingThroughExitsIncludingAMapChange) {
  MapOptions o;
  map.DrawAt({1, 1});
  map.Walk(ExitDirection::D, o);
  EXPECT_EQ(map.current(), (RoomKey{2, 1}));
  EXPECT_EQ(lastShown, (RoomKey{2, 1}));
  EXPECT_EQ(MapBoxTitle(map.view().centre), "Map: 2 Room: 1");
  map.Walk(ExitDirection::E, o);
  map.Walk(ExitDirection::S, o);
  EXPECT_EQ(map.current(), (RoomKey{2, 7}));
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(world.prompter.shown().empty());
}

// Creating north of room 10 of map 1 on the same map with "Next New RM #"
// 100, however the choices are made, gives the same two rows.
TEST_F(RoomMapTest, CreatingNorthOfRoomTenGivesRoomHundredWithExitsBothWays) {
  struct Case {
    const char* name;
    std::initializer_list<MapOption> options;
    std::vector<Answer> answers;
    std::vector<std::optional<std::string>> inputs;
    std::vector<std::string> asked;
  };
  const std::string createOrSelect = "There is no exit to the north\r\n\r\nWould you like to create or select one?";
  const Case cases[] = {
      {"same map, next room, auto create",
       {MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate},
       {Answer::No},
       {},
       {"Will this be an existing room?"}},
      {"auto new", {MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate, MapOption::AutoNew}, {}, {}, {}},
      {"asking everything",
       {},
       {Answer::Yes, Answer::No},
       {"1", "100"},
       {createOrSelect, "Will this be an existing room?", "New Map Number:", "New Room Number:"}},
  };
  const RoomRow room10 = Row(1, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::OpenDemoWorld fresh;
    GameFileSet& f = *fresh.files;
    ASSERT_EQ(test::EditRoom(f, {1, 10}, [](RoomRecord& r) { r.Exit[Slot(ExitDirection::N)] = 0; }), 0);
    fresh.prompter.clear();
    for (Answer a : c.answers) fresh.prompter.queueAnswer(a);
    for (const auto& i : c.inputs) fresh.prompter.queueInput(i);
    RoomKey last;
    RoomMap m(f, fresh.prompter, [&] { last = RoomKey::Of(f.Room); });
    m.DrawAt({1, 10});
    MapOptions o = Options(c.options);
    m.Walk(ExitDirection::N, o);

    std::vector<std::string> asked;
    for (const auto& s : fresh.prompter.shown()) asked.push_back(s.text);
    EXPECT_EQ(asked, c.asked);
    for (const auto& s : fresh.prompter.shown()) {
      if (s.kind == Kind::Question) {
        EXPECT_EQ(s.preferred, Answer::No);
      }
      if (s.kind == Kind::Input) {
        EXPECT_EQ(s.title, "Creating New Room");
      }
    }
    if (c.inputs.size() == 2) {
      EXPECT_EQ(fresh.prompter.shown()[2].proposed, "1");
      EXPECT_EQ(fresh.prompter.shown()[3].proposed, "100");
    }
    EXPECT_EQ(o.nextNewRoom, "101");
    EXPECT_EQ(m.current(), (RoomKey{1, 100}));
    EXPECT_EQ(last, (RoomKey{1, 100}));
    EXPECT_EQ(m.view().slots[Slot(ExitDirection::S)].target, (RoomKey{1, 10}));

    // Room 10 as it was, with its north exit to 100.
    RoomRow expected10 = room10;
    test::PutInt32At(expected10, kExitAt + 4 * Slot(ExitDirection::N), 100);
    EXPECT_EQ(test::RowOf(f, {1, 10}), expected10);
    // Room 100: room 10's row with the new key, nothing in it, and only the
    // exit south back to room 10.
    RoomRow expected100 = expected10;
    test::PutInt32At(expected100, 4, 100);
    for (auto [at, width] : std::initializer_list<std::pair<std::size_t, std::size_t>>{
             {824, 200}, {1024, 30}, {1104, 68}, {1208, 60}, {1300, 20}, {1364, 64}, {1448, 44}}) {
      std::fill_n(expected100.begin() + static_cast<std::ptrdiff_t>(at), width, 0);
    }
    test::PutInt32At(expected100, kExitAt + 4 * Slot(ExitDirection::S), 10);
    Retrim(expected100, 261, 53);
    for (std::size_t k = 0; k < 7; ++k) Retrim(expected100, 314 + 71 * k, 71);
    Retrim(expected100, 811, 13);
    EXPECT_EQ(test::RowOf(f, {1, 100}), expected100);
  }
}

TEST_F(RoomMapTest, CreatingIntoAnotherMapMakesMapChangeExitsBothWays) {
  world.prompter.queueInput("2");
  world.prompter.queueInput("100");
  MapOptions o = Options({MapOption::AutoCreate, MapOption::AutoNew});
  map.Walk(ExitDirection::N, o);
  const RoomRow from = Row(1, 10);
  EXPECT_EQ(test::Int32At(from, kExitAt), 100);
  EXPECT_EQ(from[kTypeAt], kExitTypeMapChange);
  EXPECT_EQ(test::Int32At(from, kPara1At), 2);
  const RoomRow to = Row(2, 100);
  ASSERT_FALSE(to.empty());
  const std::size_t s = Slot(ExitDirection::S);
  EXPECT_EQ(test::Int32At(to, kExitAt + 4 * s), 10);
  EXPECT_EQ(to[kTypeAt + 2 * s], kExitTypeMapChange);
  EXPECT_EQ(test::Int32At(to, kPara1At + 4 * s), 1);
  EXPECT_EQ(map.current(), (RoomKey{2, 100}));
  EXPECT_EQ(map.view().slots[s].target, (RoomKey{1, 10}));
  EXPECT_EQ(o.nextNewRoom, "101");
}

TEST_F(RoomMapTest, LinkingSetsTheWayBackOnlyWhereTheRoomHasNone) {
  // Room 3 already has an exit south (to 8): it stays as it was.
  const RoomRow room3 = Row(1, 3);
  world.prompter.queueInput("3");
  MapOptions o = Options({MapOption::AutoUseSameMap, MapOption::AutoCreate, MapOption::AutoExisting});
  map.Walk(ExitDirection::N, o);
  ASSERT_EQ(world.prompter.shown().size(), 1u);
  EXPECT_EQ(world.prompter.shown()[0].text, "Enter Existing Room Number:");
  EXPECT_EQ(world.prompter.shown()[0].title, "Enter Existing Room Number");
  EXPECT_EQ(world.prompter.shown()[0].proposed, "11");
  EXPECT_EQ(Row(1, 3), room3);
  EXPECT_EQ(test::Int32At(Row(1, 10), kExitAt), 3);
  EXPECT_EQ(map.current(), (RoomKey{1, 3}));

  // Room 25 has no exit south: it gets one to room 10.
  ASSERT_EQ(test::EditRoom(files, {1, 10}, [](RoomRecord& r) { r.Exit[Slot(ExitDirection::N)] = 0; }), 0);
  RoomRow expected25 = Row(1, 25);
  test::PutInt32At(expected25, kExitAt + 4 * Slot(ExitDirection::S), 10);
  map.DrawAt({1, 10});
  world.prompter.queueInput("25");
  map.Walk(ExitDirection::N, o);
  EXPECT_EQ(Row(1, 25), expected25);
  EXPECT_EQ(map.current(), (RoomKey{1, 25}));
  EXPECT_EQ(o.nextNewRoom, "100");  // a link uses no new number
}

// The room behind an exit that the file cannot give (its row is damaged) is
// never made or linked anew: the walk says why and writes nothing.
TEST_F(RoomMapTest, AnExitToARoomTheFileCannotGiveMakesNothing) {
  const RoomRow east = Row(1, 2);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((world.dir / "WCCMP002.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* cut = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE data_t SET data = substr(data, 1, 100) WHERE data = ?1", -1, &cut, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(cut, 1, east.data(), static_cast<int>(east.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(cut), SQLITE_DONE);
  ASSERT_EQ(sqlite3_changes(db), 1);
  sqlite3_finalize(cut);
  sqlite3_close(db);

  ASSERT_TRUE(map.DrawAt({1, 1}).slots[Slot(ExitDirection::E)].missing());
  const RoomRow here = Row(1, 1);
  world.prompter.clear();
  MapOptions o = Options({MapOption::AutoUseSameMap, MapOption::AutoCreate, MapOption::AutoExisting});
  map.Walk(ExitDirection::E, o);
  ASSERT_EQ(world.prompter.texts().size(), 1u);
  EXPECT_EQ(world.prompter.texts()[0].rfind("cmdGoto_Click(), BGETEQUAL, Room, Error: " +
                                                StatusText(btrieve::status::kIoError), 0),
            0u)
      << world.prompter.texts()[0];
  EXPECT_NE(world.prompter.texts()[0].find("WCCMP002.DB"), std::string::npos) << world.prompter.texts()[0];
  EXPECT_EQ(Row(1, 1), here);
  EXPECT_EQ(shown, 0);
}

TEST_F(RoomMapTest, DontAskAnythingDoesNothingAtAll) {
  const auto before = test::AllRoomRows(files);
  map.DrawAt({1, 10});
  MapOptions o = Options({MapOption::DontAskAnything, MapOption::AutoUseSameMap});
  map.Walk(ExitDirection::N, o);
  map.Walk(ExitDirection::E, o);
  EXPECT_TRUE(world.prompter.shown().empty());
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(map.current(), (RoomKey{1, 10}));
  EXPECT_EQ(test::AllRoomRows(files), before);
}

TEST_F(RoomMapTest, DeclinedQuestionsAndEmptyAnswersWriteNothing) {
  ASSERT_EQ(test::EditRoom(files, {1, 10}, [](RoomRecord& r) { r.Exit[Slot(ExitDirection::W)] = 77; }), 0);
  map.DrawAt({1, 10});
  const auto before = test::AllRoomRows(files);
  MapOptions o;
  // No to the first question; Cancel to the second; an empty map number; a
  // cancelled room number; room 0, which is no exit at all.
  world.prompter.queueAnswer(Answer::No);
  map.Walk(ExitDirection::W, o);
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueAnswer(Answer::Cancel);
  map.Walk(ExitDirection::N, o);
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueAnswer(Answer::No);
  world.prompter.queueInput("");
  map.Walk(ExitDirection::N, o);
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueInput("1");
  world.prompter.queueInput(std::nullopt);
  map.Walk(ExitDirection::N, o);
  MapOptions autoNew = Options({MapOption::AutoUseSameMap, MapOption::AutoCreate, MapOption::AutoNew});
  world.prompter.queueInput("0");
  map.Walk(ExitDirection::N, autoNew);
  EXPECT_EQ(test::AllRoomRows(files), before);
  const auto& s = world.prompter.shown();
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s[0].text, "The room to the west doesn't exist.\r\n\r\nWould you like to create or select one?");
  EXPECT_EQ(s[0].icon, Icon::Question);
  EXPECT_EQ(s[2].buttons, Buttons::YesNoCancel);
  EXPECT_EQ(s[7].text, "Will this be an existing room?");
  EXPECT_EQ(s[8].text, "New Map Number:");
  EXPECT_EQ(s[8].title, "Enter Existing Map Number");
  EXPECT_EQ(s[10].text, "New Room Number:");
  EXPECT_EQ(s[11].text, "Room number 0 stands for no exit; nothing was written.");
  EXPECT_EQ(autoNew.nextNewRoom, "100");

  // A number too large for its field ends the step with the overflow message.
  world.prompter.queueInput("99999999999");
  map.Walk(ExitDirection::N, autoNew);
  EXPECT_EQ(world.prompter.texts().back(), RuntimeErrorText(failure::kOverflow));
  EXPECT_EQ(test::AllRoomRows(files), before);
}

TEST_F(RoomMapTest, CreatingOntoAnExistingNumberStillUsesItUpAndSaysWhatWasWritten) {
  const RoomRow room11 = Row(1, 11);
  MapOptions o = Options({MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate,
                          MapOption::AutoNew}, "11");
  map.Walk(ExitDirection::N, o);
  EXPECT_EQ(world.prompter.texts(),
            std::vector<std::string>{"Error inserting new room!, BINSERT Error: " + StatusText(5) +
                                     "\r\n\r\nWritten: the north exit of room 10 of map 1, to room 11 of map 1."
                                     "\r\nNot written: the new room 11 of map 1."});
  EXPECT_EQ(o.nextNewRoom, "12");
  EXPECT_EQ(Row(1, 11), room11);
  EXPECT_EQ(test::Int32At(Row(1, 10), kExitAt), 11);  // the exit stays, to the room that has the number
  EXPECT_EQ(map.current(), (RoomKey{1, 10}));
  EXPECT_EQ(map.view().slots[0].target, (RoomKey{1, 11}));
  EXPECT_FALSE(map.view().slots[0].missing());
}

TEST_F(RoomMapTest, ALinkThatFailsHalfwaySaysWhichWriteFailed) {
  MapOptions o = Options({MapOption::AutoUseSameMap, MapOption::AutoCreate, MapOption::AutoExisting});
  // The room linked to is not there.
  world.prompter.queueInput("99");
  map.Walk(ExitDirection::N, o);
  EXPECT_EQ(world.prompter.texts().back(),
            "That room doesn't exist!, BGETEQUAL Error: " + StatusText(4) +
                "\r\n\r\nWritten: the north exit of room 10 of map 1, to room 99 of map 1."
                "\r\nNot written: the way back, as room 99 of map 1 could not be read.");
  EXPECT_EQ(test::Int32At(Row(1, 10), kExitAt), 99);
  map.DrawAt({1, 10});
  EXPECT_TRUE(map.view().slots[0].missing());

  // The room linked to is there, but the host refuses to write it.
  const RoomRow room25 = Row(1, 25);
  ASSERT_EQ(test::RefuseRoomWrites(files, {1, 25}, "UPDATE"), "");
  world.prompter.clear();
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueAnswer(Answer::Yes);
  world.prompter.queueInput("25");
  MapOptions asking = Options({MapOption::AutoUseSameMap});
  map.Walk(ExitDirection::N, asking);  // the exit leads to a missing room: the question first
  const std::string status = StatusText(btrieve::status::kModifiableKeyValue);
  ASSERT_EQ(world.prompter.texts().size(), 4u);
  EXPECT_EQ(world.prompter.texts()[3], "Error Saving room, BUPDATE: " + status +
                                           "\r\n\r\nWritten: the north exit of room 10 of map 1, to room 25 of map 1."
                                           "\r\nNot written: the south exit of room 25 of map 1, to room 10 of map 1.");
  EXPECT_EQ(Row(1, 25), room25);
  EXPECT_EQ(test::Int32At(Row(1, 10), kExitAt), 25);

  // When the first write is refused, nothing is written and nothing more is said.
  ASSERT_EQ(test::RefuseRoomWrites(files, {1, 10}, "UPDATE"), "");
  const auto before = test::AllRoomRows(files);
  world.prompter.clear();
  map.DrawAt({1, 10});
  MapOptions autoNew = Options({MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate,
                                MapOption::AutoNew});
  map.Walk(ExitDirection::NE, autoNew);
  EXPECT_EQ(world.prompter.texts(), std::vector<std::string>{"Error Saving room, BUPDATE: " + status});
  EXPECT_EQ(test::AllRoomRows(files), before);
  EXPECT_EQ(autoNew.nextNewRoom, "100");
}

TEST(RoomMapExits, PointingAnExitKeepsItsTypeUnlessTheMapsSayOtherwise) {
  struct Case {
    std::int16_t type;
    std::int32_t para1;
    std::int32_t toMap;
    std::int16_t expectedType;
    std::int32_t expectedPara1;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0},                                    // same map, normal: as it was
      {3, 7, 1, 3, 7},                                    // same map, an item exit keeps its item
      {kExitTypeMapChange, 2, 1, 0, 0},                   // a map change to the own map is a normal exit
      {0, 0, 3, kExitTypeMapChange, 3},                   // another map: a map change to it
      {kExitTypeMapChange, 2, 3, kExitTypeMapChange, 3},  // another map again: the new one
  };
  for (const Case& c : cases) {
    RoomRecord r{};
    r.MapNumber = 1;
    r.ExitType[4] = c.type;
    r.Para1[4] = c.para1;
    r.Para2[4] = 5;
    SetExit(r, 4, 1, c.toMap, 42);
    EXPECT_EQ(r.Exit[4], 42);
    EXPECT_EQ(r.ExitType[4], c.expectedType);
    EXPECT_EQ(r.Para1[4], c.expectedPara1);
    EXPECT_EQ(r.Para2[4], 5);
    EXPECT_EQ(ExitTarget(r, 4), (RoomKey{c.toMap, 42}));
  }
}

TEST(MapOptionsTest, DependenciesFollowEveryChange) {
  MapOptions o;
  EXPECT_FALSE(MapOptionEnabled(o, MapOption::AutoNew));
  SetMapOption(o, MapOption::AutoNew, true);  // not enabled: stays clear
  EXPECT_FALSE(o[MapOption::AutoNew]);
  SetMapOption(o, MapOption::AutoCreate, true);
  SetMapOption(o, MapOption::AutoNew, true);
  SetMapOption(o, MapOption::AutoExisting, true);
  EXPECT_FALSE(o[MapOption::AutoNew]);
  EXPECT_TRUE(o[MapOption::AutoExisting]);
  SetMapOption(o, MapOption::AutoUseSameMap, true);
  SetMapOption(o, MapOption::AutoUseNextRoom, true);
  SetMapOption(o, MapOption::DontAskAnything, true);
  EXPECT_TRUE(o[MapOption::AutoUseSameMap]);  // locked, but kept
  for (MapOption cleared : {MapOption::AutoUseNextRoom, MapOption::AutoCreate, MapOption::AutoNew,
                            MapOption::AutoExisting}) {
    EXPECT_FALSE(o[cleared]);
    EXPECT_FALSE(MapOptionEnabled(o, cleared));
  }
  EXPECT_FALSE(MapOptionEnabled(o, MapOption::AutoUseSameMap));
  SetMapOption(o, MapOption::DontAskAnything, false);
  EXPECT_TRUE(MapOptionEnabled(o, MapOption::AutoCreate));
  EXPECT_FALSE(MapOptionEnabled(o, MapOption::AutoNew));
}

TEST(MapOptionsTest, LoadingTakesTheStoredKeysInOrder) {
  FixedSettings s;
  s.Set("Options", "MiniMapAutoSame", "1");
  s.Set("Options", "MiniMapAutoCreate", "1");
  s.Set("Options", "MiniMapAutoNew", "1");
  s.Set("Options", "MiniMapAutoExisting", "1");  // loaded after Auto New: it wins
  s.Set("Options", "MiniMapNextNewRoom", "250");
  MapOptions o = LoadMapOptions(s, "11");
  EXPECT_TRUE(o[MapOption::AutoUseSameMap]);
  EXPECT_TRUE(o[MapOption::AutoCreate]);
  EXPECT_FALSE(o[MapOption::AutoNew]);
  EXPECT_TRUE(o[MapOption::AutoExisting]);
  EXPECT_EQ(o.nextNewRoom, "250");
  // "Dont Ask Anything" first locks what would act without asking.
  s.Set("Options", "MiniMapDontAskAnything", "1");
  s.Set("Options", "MiniMapNextNewRoom", "0");
  o = LoadMapOptions(s, "11");
  EXPECT_TRUE(o[MapOption::DontAskAnything]);
  EXPECT_TRUE(o[MapOption::AutoUseSameMap]);
  EXPECT_FALSE(o[MapOption::AutoCreate]);
  EXPECT_FALSE(o[MapOption::AutoExisting]);
  EXPECT_EQ(o.nextNewRoom, "11");  // never set: the room after the one shown
  EXPECT_STREQ(MapOptionKey(MapOption::AutoUseNextRoom), "MiniMapAutoNext");
}

}  // namespace
}  // namespace qst::core
