// Every read-modify-write of core's editors (copy-user, the room map's create
// and link) re-reads its rows and writes them inside one record-manager
// transaction, shows nothing while it is open, and tells a failed end of the
// transaction as a failed write, with nothing written.
#include "core/data/write_transaction.h"

#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/data/status_text.h"
#include "core/editors/user_copy.h"
#include "core/map/room_map.h"
#include "core/records/records.h"
#include "support/room_rows.h"
#include "support/tracing_record_manager.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;
using test::TracedDemoWorld;

std::string Key(const std::string& name) { return *UserKeyFor(name); }

// The user's row as the file holds it; empty when there is none.
std::vector<std::uint8_t> UserRow(GameFileSet& files, const std::string& name) {
  GameFile& f = files.file(GameFileId::User);
  const std::string key = Key(name);
  if (f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()) != 0) {
    return {};
  }
  return f.data;
}

TEST(WriteTransaction, KeepsWhatItWroteOnlyWhenEnded) {
  TracedDemoWorld world;
  GameFileSet& files = *world.files;
  ASSERT_EQ(ReadRoom(files, {1, 3}), 0);
  const std::int32_t gold = files.Room.Gold;
  for (const bool end : {false, true}) {
    SCOPED_TRACE(end ? "ended" : "dropped");
    {
      WriteTransaction transaction(world.manager);
      ASSERT_TRUE(transaction.begun());
      EXPECT_TRUE(world.manager.inTransaction());
      ASSERT_EQ(test::EditRoom(files, {1, 3}, [](RoomRecord& r) { r.Gold = 4321; }), 0);
      if (end) {
        EXPECT_EQ(transaction.End(), 0);
        EXPECT_FALSE(world.manager.inTransaction());
      }
    }
    EXPECT_FALSE(world.manager.inTransaction());
    ASSERT_EQ(ReadRoom(files, {1, 3}), 0);
    EXPECT_EQ(files.Room.Gold, end ? 4321 : gold);
  }
  const std::string room = world.manager.StoreOf(files.file(GameFileId::Room));
  EXPECT_EQ(world.manager.InsideTransactions(),
            (std::vector<std::string>{"begin", "get-equal " + room, "update " + room, "abort", "begin",
                                      "get-equal " + room, "update " + room, "end"}));
}

TEST(WriteTransaction, InsideATransactionGoingOnItsRowsGoWithThatOne) {
  TracedDemoWorld world;
  std::uint16_t length = 0;
  ASSERT_EQ(world.manager.Call(bt::op::kBeginTransaction, nullptr, nullptr, &length, nullptr, 0, 0), 0);
  {
    WriteTransaction inner(world.manager);
    EXPECT_TRUE(inner.begun());
    ASSERT_EQ(test::EditRoom(*world.files, {1, 3}, [](RoomRecord& r) { r.Gold = 77; }), 0);
    EXPECT_EQ(inner.End(), 0);
    EXPECT_TRUE(world.manager.inTransaction());  // still the outer one
  }
  EXPECT_TRUE(world.manager.inTransaction());
  ASSERT_EQ(world.manager.Call(bt::op::kAbortTransaction, nullptr, nullptr, &length, nullptr, 0, 0), 0);
  ASSERT_EQ(ReadRoom(*world.files, {1, 3}), 0);
  EXPECT_NE(world.files->Room.Gold, 77);
  const std::string room = world.manager.StoreOf(world.files->file(GameFileId::Room));
  EXPECT_EQ(world.manager.trace(),
            (std::vector<std::string>{"begin", "get-equal " + room, "update " + room, "abort", "get-equal " + room}));
}

// Copy-user: both reads and the write in one transaction; a new account's
// name is asked with no transaction open, and the copied user is read again
// in the transaction that inserts.
TEST(WriteTransaction, CopyUserReadsAndWritesInsideOneTransaction) {
  struct Case {
    const char* name;
    std::string target;
    std::optional<std::string> firstName;  // the answer to the question, when asked
    UserCopyResult result;
    std::vector<std::string> inside;       // the calls inside transactions, with "@" for the user store
  };
  const Case cases[] = {
      {"an existing account", "Player 4", std::nullopt, UserCopyResult::Updated,
       {"begin", "get-equal @", "get-equal @", "update @", "end"}},
      {"a new account", "Brand New", "Fresh", UserCopyResult::Inserted,
       {"begin", "get-equal @", "get-equal @", "abort", "begin", "get-equal @", "insert @", "end"}},
      {"a new account, no name given", "Brand New", "", UserCopyResult::NotWritten,
       {"begin", "get-equal @", "get-equal @", "abort"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedDemoWorld world;
    const std::string store = world.manager.StoreOf(world.files->file(GameFileId::User));
    // Every question is asked with no transaction open.
    struct Watching : ScriptedPrompter {
      bt::RecordManager* manager = nullptr;
      int askedInside = 0;
      std::optional<std::string> input(const std::string& p, const std::string& t, const std::string& d) override {
        askedInside += manager->inTransaction() ? 1 : 0;
        return ScriptedPrompter::input(p, t, d);
      }
    } prompter;
    prompter.manager = &world.manager;
    if (c.firstName) prompter.queueInput(*c.firstName);
    EXPECT_EQ(CopyUser(*world.files, prompter, Key("Player 3"), Key(c.target)), c.result);
    EXPECT_EQ(prompter.askedInside, 0);
    std::vector<std::string> inside = c.inside;
    for (std::string& call : inside) {
      if (call.ends_with("@")) call = call.substr(0, call.size() - 1) + store;
    }
    EXPECT_EQ(world.manager.InsideTransactions(), inside);
    EXPECT_TRUE(world.manager.WritesOutside().empty());
    EXPECT_FALSE(world.manager.inTransaction());
  }
}

TEST(WriteTransaction, CopyUserTellsAFailedEndAsAFailedWriteAndWritesNothing) {
  struct Case {
    const char* name;
    std::string target;
    std::string message;
  };
  const Case cases[] = {
      {"update", "Player 4", "Record was found but BUPDATE had an error: "},
      {"insert", "Brand New", "Record wasn't found and BINSERT had an error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedDemoWorld world;
    const auto before = UserRow(*world.files, c.target);
    world.prompter.queueInput("Fresh");
    world.manager.FailNextEnd(bt::status::kTransactionError);
    EXPECT_EQ(CopyUser(*world.files, world.prompter, Key("Player 3"), Key(c.target)), UserCopyResult::Failed);
    EXPECT_EQ(world.prompter.texts().back(), c.message + StatusText(bt::status::kTransactionError));
    EXPECT_EQ(UserRow(*world.files, c.target), before);
    EXPECT_FALSE(world.manager.inTransaction());
  }
}

// The room map: each of the two writes of a creation or a link re-reads
// its row and writes it in a transaction of its own.
TEST(WriteTransaction, RoomMapCreateAndLinkWriteEachRowInsideATransaction) {
  struct Case {
    const char* name;
    std::initializer_list<MapOption> options;
    std::vector<std::optional<std::string>> inputs;
    std::vector<std::string> inside;
  };
  const Case cases[] = {
      {"create",
       {MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate, MapOption::AutoNew},
       {},
       {"begin", "get-equal @", "update @", "end", "begin", "insert @", "end"}},
      {"link",
       {MapOption::AutoUseSameMap, MapOption::AutoCreate, MapOption::AutoExisting},
       {"24"},
       {"begin", "get-equal @", "update @", "end", "begin", "get-equal @", "update @", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedDemoWorld world;
    GameFileSet& files = *world.files;
    const std::string store = world.manager.StoreOf(files.file(GameFileId::Room));
    // Room 10 gets no exit to the north; room 24 none to the south.
    ASSERT_EQ(test::EditRoom(files, {1, 10}, [](RoomRecord& r) { r.Exit[0] = 0; }), 0);
    ASSERT_EQ(test::EditRoom(files, {1, 24}, [](RoomRecord& r) { r.Exit[1] = 0; }), 0);
    for (const auto& i : c.inputs) world.prompter.queueInput(i);
    RoomMap map(files, world.prompter, {});
    map.DrawAt({1, 10});
    MapOptions o;
    for (MapOption option : c.options) SetMapOption(o, option, true);
    o.nextNewRoom = "100";
    world.manager.Clear();
    map.Walk(ExitDirection::N, o);
    for (const auto& shown : world.prompter.shown()) {
      EXPECT_NE(shown.kind, ScriptedPrompter::Shown::Kind::Message) << shown.text;
    }
    std::vector<std::string> inside = c.inside;
    for (std::string& call : inside) {
      if (call.ends_with("@")) call = call.substr(0, call.size() - 1) + store;
    }
    EXPECT_EQ(world.manager.InsideTransactions(), inside);
    EXPECT_TRUE(world.manager.WritesOutside().empty());
    EXPECT_EQ(test::Int32At(test::RowOf(files, {1, 10}), 824), c.inputs.empty() ? 100 : 24);
  }
}

// A failed end of either write is told as that write's failure; the row of
// that write is as it was.
TEST(WriteTransaction, RoomMapTellsAFailedEndAsAFailedWrite) {
  const std::string status = StatusText(bt::status::kTransactionError);
  struct Case {
    const char* name;
    int failEndAfter;  // ends that succeed before the one that fails
    std::string message;
    std::int32_t exitOfRoom10;  // its north exit afterwards
  };
  const Case cases[] = {
      {"the exit of the current room", 0, "Error Saving room, BUPDATE: " + status, 0},
      {"the new room", 1,
       "Error inserting new room!, BINSERT Error: " + status +
           "\r\n\r\nWritten: the north exit of room 10 of map 1, to room 100 of map 1."
           "\r\nNot written: the new room 100 of map 1.",
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedDemoWorld world;
    GameFileSet& files = *world.files;
    ASSERT_EQ(test::EditRoom(files, {1, 10}, [](RoomRecord& r) { r.Exit[0] = 0; }), 0);
    RoomMap map(files, world.prompter, {});
    world.manager.FailNextEnd(bt::status::kTransactionError, c.failEndAfter);
    map.DrawAt({1, 10});
    MapOptions o;
    for (MapOption option :
         {MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom, MapOption::AutoCreate, MapOption::AutoNew}) {
      SetMapOption(o, option, true);
    }
    o.nextNewRoom = "100";
    map.Walk(ExitDirection::N, o);
    EXPECT_EQ(world.prompter.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(test::Int32At(test::RowOf(files, {1, 10}), 824), c.exitOfRoom10);
    EXPECT_TRUE(test::RowOf(files, {1, 100}).empty());
    EXPECT_EQ(o.nextNewRoom, "100");  // no room took the number
    EXPECT_FALSE(world.manager.inTransaction());
  }
}

}  // namespace
}  // namespace qst::core
