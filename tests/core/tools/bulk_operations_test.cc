/*
 * Runs the five bulk commands on monster and item records against a test world holding real record
 * files, and checks the prompts, the rows written and the outcome returned. A test queues its
 * scripted replies first, then calls Run, then reads back the shown prompts, the progress state
 * and the rows. All of these live in the fixture's one ToolWorld, and a read leaves its row in the
 * shared record buffers, so a later read replaces what an earlier one put there. Replies are used
 * in the order the command asks: the factor, then the cap when multiplying, then the yes/no
 * question.
 */
#include "core/tools/bulk_operations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/data/conversions.h"
#include "core/tools/backup.h"
#include "tool_world.h"

namespace qst::core {
namespace {

using test::ToolWorld;
using Kind = ScriptedPrompter::Shown::Kind;

// The largest unsigned 32-bit value: both the default cap when multiplying and the highest
// experience a row can hold.
constexpr std::uint32_t kMaxExp = 4294967295u;

// The record field is a signed 32-bit integer, but experience is meant as unsigned. Values above
// 2147483647 are therefore stored as negative numbers: 4294967295 goes in as -1, and ExperienceOf
// casts it back.
std::int32_t Stored(std::uint32_t v) { return static_cast<std::int32_t>(v); }

class BulkTest : public ::testing::Test {
 protected:
  void SetUp() override { w.Open(); }

  // The kill date and time get non-zero values so that the reset command has something to clear in
  // these rows.
  void AddMonster(std::int32_t number, std::uint32_t experience) {
    w.Insert(GameFileId::Monster, w.files->Monster, [&](MonsterRecord& m) {
      m.Number = number;
      m.Experience = Stored(experience);
      m.DateKilled = 1234;
      m.TimeKilled = 4321;
    });
  }
  // Reads the row into the shared Monster buffer. The check does not stop the test, because a
  // fatal assertion cannot be used in a function that returns a value; the number in the message
  // tells which row was missing.
  std::uint32_t ExperienceOf(std::int32_t number) {
    EXPECT_TRUE(w.Read(GameFileId::Monster, number)) << number;
    return static_cast<std::uint32_t>(w.files->Monster.Experience);
  }
  void AddItem(std::int32_t number, std::int16_t limit) {
    w.Insert(GameFileId::Item, w.files->Item, [&](ItemRecord& i) {
      i.Number = number;
      i.GameLimit = limit;
    });
  }
  // Replies and host settings must be in place before this call, since the command asks its
  // questions while it runs.
  ToolOutcome Run(BulkOperation op) { return RunBulkOperation(op, *w.files, w.host); }
  // The rows of `file` (in key order) that differ between two dumps: the rows
  // a run writes, since it writes no row it leaves as it was.
  static long RowsChanged(const ToolWorld::Dump& a, const ToolWorld::Dump& b, GameFileId file) {
    // Rows are compared position by position, which works because the commands edit fields in
    // place and leave the row numbers alone. If the dumps differ in length, the surplus rows are
    // not counted.
    const auto& x = a.at(file);
    const auto& y = b.at(file);
    long n = 0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) n += x[i] != y[i];
    return n;
  }

  ToolWorld w;
};

// The quotient is rounded to the nearest whole number, with exact halves going to the even
// neighbour, and the result is then raised to 1 if it came out as 0.
TEST_F(BulkTest, DivideRoundsHalvesToEvenAndKeepsAtLeastOne) {
  // With a factor of 2, 5 gives 2.5 and rounds to 2, while 7 gives 3.5 and rounds to 4. 1 gives
  // 0.5, which rounds to 0 and is lifted to 1, as is 0 itself. The two largest values show that
  // the field is divided as unsigned: read as signed, 2147483648 would be negative.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {5, 2}, {7, 4}, {1, 1}, {0, 1}, {kMaxExp, 2147483648u}, {6, 3}, {2147483648u, 1073741824u}};
  for (std::size_t i = 0; i < cases.size(); ++i) AddMonster(900 + static_cast<int>(i), cases[i].first);
  w.prompter.queueInput("2");
  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::DivideExp);
  EXPECT_TRUE(out.completed);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ExperienceOf(900 + static_cast<int>(i)), cases[i].second) << cases[i].first;
  }
}

// The test answers No whenever the question comes up, so the same rows serve for every case and no
// run changes them.
TEST_F(BulkTest, TheFactorIsAskedReadAndHeldToTwoToTwenty) {
  struct Case {
    std::optional<std::string> answer;
    std::optional<int> factor;  // none: the command stops without asking
  };
  // The text is read as a leading number, so "7abc" counts as 7, and fractions round halves to
  // even: 2.5 becomes 2 and 3.5 becomes 4. Zero, negative, empty, unreadable or cancelled input
  // stops the command, whereas 1 is raised to 2, and 50 and 32767 are lowered to 20. The stop has
  // to be decided before the range is applied, or 0 and -3 would turn into 2.
  const std::vector<Case> cases = {
      {"2", 2},  {"1", 2},         {"50", 20},       {"20", 20},       {"7abc", 7},
      {"2.5", 2}, {"3.5", 4},      {"0", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
      {"-3", std::nullopt}, {"x", std::nullopt}, {"32767", 20},
  };
  for (const auto& c : cases) {
    for (BulkOperation op : {BulkOperation::DivideExp, BulkOperation::MultiplyExp}) {
      w.prompter.clear();
      w.prompter.queueInput(c.answer);
      // Replies are queued for just the prompts this run will reach, so none is left over to
      // answer a prompt of the next run.
      if (c.factor) {
        if (op == BulkOperation::MultiplyExp) w.prompter.queueInput("0");
        w.prompter.queueAnswer(Answer::No);
      }
      const ToolOutcome out = Run(op);
      EXPECT_FALSE(out.started);
      const auto& shown = w.prompter.shown();
      ASSERT_FALSE(shown.empty());
      if (!c.factor) {
        // The factor prompt is the single thing shown: the command ends without a message or a
        // question.
        EXPECT_EQ(shown.size(), 1u) << c.answer.value_or("(cancel)");
        continue;
      }
      const std::string n = std::to_string(*c.factor);
      const std::string question = op == BulkOperation::DivideExp
                                       ? "Are you sure you want to DIVIDE monster EXP by " + n + "?"
                                       : "Are you sure you want to increase monster EXP by " + n +
                                             "x, and cap the experience at 4294967295?";
      EXPECT_EQ(shown.back().text, question) << c.answer.value_or("(cancel)");
    }
  }
  // A factor beyond 16 bits is the overflow failure: its message, no question.
  w.prompter.clear();
  const auto before = w.AllRows(GameFileId::Monster);
  w.prompter.queueInput("99999");
  // Yes is queued although no question is expected: if one did appear, the run would go on and the
  // comparison of the rows would catch it.
  w.prompter.queueAnswer(Answer::Yes);
  EXPECT_FALSE(Run(BulkOperation::DivideExp).started);
  ASSERT_EQ(w.prompter.shown().size(), 2u);
  EXPECT_EQ(w.prompter.shown()[1].text, "Error 6, Overflow -- One of your values is too large");
  EXPECT_TRUE(w.AllRows(GameFileId::Monster) == before);
}

// Each product is compared with the cap, and the smaller of the two is rounded and stored. Unlike
// dividing, there is no minimum of 1, so 0 stays 0.
TEST_F(BulkTest, MultiplyStopsAtTheCap) {
  struct Case {
    std::optional<std::string> cap;
    std::string capText;  // as the question writes it
    std::vector<std::pair<std::uint32_t, std::uint32_t>> experience;
  };
  // All cases multiply by 20. 300000000 would give 6000000000 and is held to the cap, while
  // 214748364 gives 4294967280, just under it. A cap of 0, a cancelled prompt, a negative number
  // or one above 32 bits all mean the full maximum. A fractional cap is shown as typed and rounded
  // to even on storing: 1000.5 becomes 1000, but 1001.5 becomes 1002, slightly above the cap
  // itself.
  const std::vector<Case> cases = {
      {"0", "4294967295", {{300000000, kMaxExp}, {60, 1200}, {214748364, 4294967280u}}},
      {std::nullopt, "4294967295", {{300000000, kMaxExp}}},
      {"-5", "4294967295", {{300000000, kMaxExp}}},
      {"5000000000", "4294967295", {{300000000, kMaxExp}}},
      {"1000", "1000", {{60, 1000}, {40, 800}, {0, 0}}},
      {"1000.5", "1000.5", {{60, 1000}, {50, 1000}}},
      {"1001.5", "1001.5", {{60, 1002}}},
  };
  // Counts on across the cases, so no monster number is used twice; the first one added is 901.
  std::int32_t number = 900;
  for (const auto& c : cases) {
    std::vector<std::int32_t> numbers;
    for (const auto& [before, after] : c.experience) {
      numbers.push_back(++number);
      AddMonster(number, before);
    }
    w.prompter.clear();
    w.prompter.queueInput("20");
    w.prompter.queueInput(c.cap);
    w.prompter.queueAnswer(Answer::Yes);
    EXPECT_TRUE(Run(BulkOperation::MultiplyExp).completed);
    // The factor prompt, the cap prompt and the question come first, so the question is at index
    // 2. The assertion keeps that index valid.
    ASSERT_GE(w.prompter.shown().size(), 3u);
    EXPECT_EQ(w.prompter.shown()[2].text,
              "Are you sure you want to increase monster EXP by 20x, and cap the experience at " + c.capText + "?");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(ExperienceOf(numbers[i]), c.experience[i].second) << c.capText << " " << c.experience[i].first;
    }
    // Later runs multiply these rows again: take them out.
    for (auto n : numbers) {
      // Delete works on the file's current record, so the read has to come first to position on
      // the right row.
      ASSERT_TRUE(w.Read(GameFileId::Monster, n));
      ASSERT_EQ(w.file(GameFileId::Monster).Call(btrieve::op::kDelete), 0);
    }
  }
}

// What each command asks and shows, in order, and what its progress says.
TEST_F(BulkTest, EachCommandAsksShowsAndCountsAsItsWindowDoes) {
  struct Case {
    BulkOperation op;
    std::vector<std::optional<std::string>> inputs;
    // The closing message is kept apart in `completion`, which is why the run must show one entry
    // more than this list holds.
    std::vector<ScriptedPrompter::Shown> asked;  // inputs and the question
    std::string title, caption, fileName, completion;
    GameFileId file;
  };
  auto input = [](std::string text, std::string title, std::string proposed) {
    return ScriptedPrompter::Shown{Kind::Input, std::move(text), std::move(title), Icon::None,
                                   Buttons::OkCancel, Answer::Ok, std::move(proposed)};
  };
  // The expected question has an empty title and No as its preferred button, and both are compared
  // below.
  auto question = [](std::string text) {
    return ScriptedPrompter::Shown{Kind::Question, std::move(text), "", Icon::Question, Buttons::YesNo,
                                   Answer::No, {}};
  };
  const std::vector<Case> cases = {
      {BulkOperation::DivideExp,
       {"3"},
       {input("Divide monster exp by how many times (2-20)?\r\n(Minimum exp will be 1)", "Monster EXP Divider",
              "2"),
        question("Are you sure you want to DIVIDE monster EXP by 3?")},
       "Dividing Monster EXP",
       "Dividing Monster EXP ...",
       "wccknms2.dat",
       "Monster experience successfully divided by 3",
       GameFileId::Monster},
      {BulkOperation::MultiplyExp,
       {"4", "77"},
       {input("Multiply monster exp by how many times (2-20)?", "Monster EXP multiplier", "2"),
        input("Do you want to place a cap on the monster exp?\r\n(enter 0 for a max of 4,294,967,295)",
              "Monster EXP multiplier", "0"),
        question("Are you sure you want to increase monster EXP by 4x, and cap the experience at 77?")},
       "Multiplying Monster EXP",
       "Multiplying Monster EXP ...",
       "wccknms2.dat",
       "Monster experience successfully multiplied by 4",
       GameFileId::Monster},
      {BulkOperation::ResetKillTimes,
       {},
       {question("Are you sure you want to reset the monster's Last killed times?")},
       "Reseting Monster Last Killed Date/Time",
       "Reseting Monster Last Killed Date/Time ...",
       "wccknms2.dat",
       "Complete!",
       GameFileId::Monster},
      {BulkOperation::NoItemLimits,
       {},
       {question("Are you sure you want to remove the game limits from all items?")},
       "Removing Limits on Items",
       "Removing Limits on Items...",
       "wccitem2.dat",
       "Only the items listed in the general help are now limited.",
       GameFileId::Item},
      {BulkOperation::NoLevelRestrictions,
       {},
       {question("Are you sure you remove the level restrictions from all items?")},
       "Removing Level Restrictions on Items",
       "Removing Level Restrictions on Items...",
       "wccitem2.dat",
       "Complete!",
       GameFileId::Item},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BulkOperationName(c.op)));
    // The world is shared by all the cases, and the busy flags and closed windows pile up from run
    // to run. Without this reset the exact comparisons below would fail from the second case on.
    w.prompter.clear();
    w.progress = {};
    w.busy.clear();
    w.windowsClosed = 0;
    for (const auto& i : c.inputs) w.prompter.queueInput(i);
    w.prompter.queueAnswer(Answer::Yes);
    const long rows = w.Count(c.file);
    // Taken anew for each case, because the commands build on each other's results: the
    // multiplication starts from experience that the division has already changed.
    const auto before = w.DumpAll();
    const ToolOutcome out = Run(c.op);
    EXPECT_TRUE(out.completed);
    const auto& shown = w.prompter.shown();
    ASSERT_EQ(shown.size(), c.asked.size() + 1);
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
      EXPECT_EQ(shown[i].kind, c.asked[i].kind);
      EXPECT_EQ(shown[i].text, c.asked[i].text);
      EXPECT_EQ(shown[i].title, c.asked[i].title);
      EXPECT_EQ(shown[i].proposed, c.asked[i].proposed);
      if (c.asked[i].kind == Kind::Question) {
        EXPECT_EQ(shown[i].icon, Icon::Question);
        EXPECT_EQ(shown[i].buttons, Buttons::YesNo);
        EXPECT_EQ(shown[i].preferred, Answer::No);
      }
    }
    EXPECT_EQ(shown.back().kind, Kind::Message);
    EXPECT_EQ(shown.back().text, c.completion);
    EXPECT_EQ(shown.back().icon, Icon::Information);
    EXPECT_EQ(w.progress.title, c.title);
    EXPECT_EQ(w.progress.label, c.caption);
    EXPECT_EQ(w.progress.panels[1], c.fileName);
    // The counter ends one past the number of rows, so a file of 50 rows leaves it at 51.
    EXPECT_EQ(w.progress.panels[2], std::to_string(rows + 1));
    // The bar is set just twice, to 1 and to 100, however many rows there are; the pump count
    // checked next is what grows with the rows.
    EXPECT_EQ(w.progress.values, (std::vector<int>{1, 100}));
    EXPECT_GE(w.progress.pumps, rows);
    EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.windowsClosed, 1);
    ASSERT_EQ(out.changed.size(), 1u);
    EXPECT_EQ(out.changed[0].first, c.fileName);
    // The reported count covers rows whose bytes differ, not rows visited: a monster with
    // experience 1 is still 1 after dividing and does not count.
    EXPECT_EQ(out.changed[0].second, RowsChanged(before, w.DumpAll(), c.file));
    // No copy is made here because this test leaves the host's backUp setting alone.
    EXPECT_TRUE(out.backup.empty());
  }
}

// Cancel must act like No. The two experience commands need their inputs queued as well, or they
// would not get as far as the question.
TEST_F(BulkTest, AnythingButYesStopsBeforeAnyChange) {
  const auto monsters = w.AllRows(GameFileId::Monster);
  const auto items = w.AllRows(GameFileId::Item);
  for (BulkOperation op : {BulkOperation::DivideExp, BulkOperation::MultiplyExp, BulkOperation::ResetKillTimes,
                           BulkOperation::NoItemLimits, BulkOperation::NoLevelRestrictions}) {
    for (Answer a : {Answer::No, Answer::Cancel}) {
      if (op == BulkOperation::DivideExp || op == BulkOperation::MultiplyExp) w.prompter.queueInput("5");
      if (op == BulkOperation::MultiplyExp) w.prompter.queueInput("0");
      w.prompter.queueAnswer(a);
      // Cleared for each run so that the last entry shown is known to come from this run.
      w.prompter.clear();
      EXPECT_FALSE(Run(op).started);
      EXPECT_EQ(w.prompter.shown().back().kind, Kind::Question);
    }
  }
  // Checked once after all ten runs: a refusal comes before the busy flag is set and before there
  // is a window to close.
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_TRUE(w.busy.empty());
  EXPECT_TRUE(w.AllRows(GameFileId::Monster) == monsters);
  EXPECT_TRUE(w.AllRows(GameFileId::Item) == items);
}

TEST_F(BulkTest, ResetClearsOnlyTheKillTimes) {
  AddMonster(900, 12345);
  const auto before = w.RowBytes(GameFileId::Monster, 900);
  w.prompter.queueAnswer(Answer::Yes);
  ASSERT_TRUE(Run(BulkOperation::ResetKillTimes).completed);
  ASSERT_TRUE(w.Read(GameFileId::Monster, 900));
  EXPECT_EQ(w.files->Monster.DateKilled, 0);
  EXPECT_EQ(w.files->Monster.TimeKilled, 0);
  EXPECT_EQ(w.files->Monster.Experience, 12345);
  // Only the two fields' bytes changed.
  const auto after = w.RowBytes(GameFileId::Monster, 900);
  int differing = 0;
  // 1234 is 0x04D2 and 4321 is 0x10E1, so clearing both fields turns four non-zero bytes to zero.
  // A fifth difference would mean that another field was touched.
  for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 4);  // 1234 and 4321 each have two non-zero bytes
}

TEST_F(BulkTest, NoLimitedItemsLeavesTheGanghouseItemsAndThePortals) {
  struct Case {
    std::int32_t number;
    std::int16_t limit;
    std::int16_t after;
  };
  // The numbers sit on the edges of the rules: 1007 and 1066 lie just outside the kept range 1008
  // to 1065 and lose their limit, as do 840 and 1077, the neighbours of skipped items 839 and
  // 1078.
  const std::vector<Case> cases = {
      {1000, 3, 0},  {1007, 2, 0},  {1008, 3, 3},  {1020, 3, 3},  {1065, 4, 4}, {1066, 3, 0},
      {1078, 5, 5},  {1326, 5, 5},  {1531, 5, 5},  {1643, 5, 5},  {1686, 5, 5}, {1749, 5, 5},
      {839, 5, 5},   {840, 5, 0},   {1077, 5, 0},
  };
  for (const auto& c : cases) AddItem(c.number, c.limit);
  // A portal is not even written: its row, mapped part and the bytes behind
  // it, stays as it is.
  w.Read(GameFileId::Item, 1078);
  // Marks two bytes in the record buffer that the read of item 1078 has just filled. The update
  // then writes that buffer back to the current row, so nothing may move the position in between.
  w.file(GameFileId::Item).data[1500] = 0x5a;
  w.file(GameFileId::Item).data[1947] = 0xa5;
  ASSERT_EQ(w.file(GameFileId::Item).Call(btrieve::op::kUpdate), 0);
  const auto portal = w.RowBytes(GameFileId::Item, 1078);
  // Dumped after the marking update, so that this edit is not counted among the rows the command
  // changed.
  const auto before = w.DumpAll();

  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::NoItemLimits);
  ASSERT_TRUE(out.completed);
  for (const auto& c : cases) {
    ASSERT_TRUE(w.Read(GameFileId::Item, c.number));
    EXPECT_EQ(w.files->Item.GameLimit, c.after) << c.number;
  }
  EXPECT_TRUE(w.RowBytes(GameFileId::Item, 1078) == portal);
  ASSERT_EQ(out.changed.size(), 1u);
  // Only the rows whose limit went to 0 were written: the portals and the
  // items whose limit stays are not.
  long lifted = 0;
  // Five of the cases lose their limit: 1000, 1007, 1066, 840 and 1077. The reported count may be
  // higher, because rows the world already held can lose theirs too.
  for (const auto& c : cases) lifted += c.limit != c.after;
  EXPECT_GE(out.changed[0].second, lifted);
  EXPECT_EQ(out.changed[0].second, RowsChanged(before, w.DumpAll(), GameFileId::Item));
  // Checks the two rules directly, also for negative numbers. They do not overlap: 1078 keeps its
  // limit because its row is skipped, not because it falls in the kept range, so both rules are
  // needed.
  for (std::int32_t n = -5; n < 2000; ++n) {
    const bool portalNumber = n == 839 || n == 1078 || n == 1326 || n == 1531 || n == 1643 || n == 1686 || n == 1749;
    EXPECT_EQ(NoLimitsSkipsItem(n), portalNumber) << n;
    EXPECT_EQ(NoLimitsKeepsLimit(n), n >= 1008 && n <= 1065) << n;
  }
}

// Abilities 135 and 136 are cleared together with their values, in whichever of the 20 slots they
// stand.
TEST_F(BulkTest, NoLevelRestrictionsClearsTheLevelSlotsOnly) {
  w.Insert(GameFileId::Item, w.files->Item, [](ItemRecord& i) {
    i.Number = 900;
    i.Ability[0] = 135;
    i.AbilityValue[0] = 10;
    i.Ability[4] = 136;
    i.AbilityValue[4] = 20;
    // Sits right behind a cleared slot and holds the same value as slot 0, so it shows that the
    // ability number decides and that later slots do not move up.
    i.Ability[5] = 5;
    i.AbilityValue[5] = 10;
    // The last slot, with a negative value: the loop must reach the end of the array, and the sign
    // of the value must not matter.
    i.Ability[19] = 135;
    i.AbilityValue[19] = -3;
    // One below the cleared numbers, so it has to stay.
    i.Ability[7] = 134;
    i.AbilityValue[7] = 7;
    i.GameLimit = 2;
  });
  w.prompter.queueAnswer(Answer::Yes);
  ASSERT_TRUE(Run(BulkOperation::NoLevelRestrictions).completed);
  ASSERT_TRUE(w.Read(GameFileId::Item, 900));
  // Refers to the shared Item buffer rather than a copy, so no other item may be read before the
  // checks are done.
  const ItemRecord& i = w.files->Item;
  // Starts with all slots at zero, which is what a cleared slot must hold in both arrays.
  std::array<std::int16_t, 20> abilities{}, values{};
  abilities[5] = 5;
  values[5] = 10;
  abilities[7] = 134;
  values[7] = 7;
  EXPECT_EQ(i.Ability, abilities);
  EXPECT_EQ(i.AbilityValue, values);
  EXPECT_EQ(i.GameLimit, 2);
}

TEST_F(BulkTest, AFailedUpdateShowsItsMessageAndEndsTheRun) {
  // The monster file open for reading only refuses the first update.
  GameFile& f = w.file(GameFileId::Monster);
  // The file has to be closed before it can be opened again in another mode through the same
  // block.
  ASSERT_EQ(f.Call(btrieve::op::kClose), 0);
  // Open takes the file's path from the key buffer. Zeroing it first removes any earlier, longer
  // key that would otherwise trail behind the path.
  f.key.fill(0);
  std::memcpy(f.key.data(), f.Path.data(), f.Path.size());
  ASSERT_EQ(f.Call(btrieve::op::kOpen, btrieve::mode::kReadOnly), 0);
  const auto before = w.AllRows(GameFileId::Monster);
  w.prompter.queueInput("2");
  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::DivideExp);
  // Started but not completed tells a run that failed after the Yes from one that was refused at
  // the question, where started stays false.
  EXPECT_TRUE(out.started);
  EXPECT_FALSE(out.completed);
  // The status, the store as it is on disk with the cause, and that nothing was kept.
  const std::string& text = w.prompter.shown().back().text;
  // Searching backwards from position 0 can match at the very start alone, so this tests the
  // beginning of the message.
  EXPECT_EQ(text.rfind("Update record Error, Access To File Denied (46)\r\n\r\nWCCKNMS2.DB: ", 0), 0u) << text;
  EXPECT_NE(text.find("reading only"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\n\r\nNothing was changed.")) << text;
  EXPECT_TRUE(w.AllRows(GameFileId::Monster) == before);
  // The busy flag is released on the failure path as well.
  EXPECT_EQ(w.busy, (std::vector<bool>{true, false}));
}

// A row the buffer cannot take makes the step to it fail with status 22:
// the run ends there, naming the status, instead of working on the previous
// row again, and the rows it wrote before are undone.
TEST_F(BulkTest, AFailedStepToTheNextRowEndsTheRunWithItsStatus) {
  std::vector<btrieve::RecordBytes> rows;
  for (const auto& r : w.AllRows(GameFileId::Monster)) rows.push_back(r);
  // The store is rebuilt on disk below, so the world must let go of it first and open it again
  // afterwards.
  w.Close();
  auto spec = GameFileSpec(GameFileId::Monster);
  spec.variableLength = true;
  // Index 10 is monster 11, as the rows come in key order from monster 1. A row this much longer
  // than the others needs the variable-length setting made above.
  rows[10].resize(900, 0);  // monster 11
  std::string message;
  ASSERT_EQ(btrieve::DbFile::Create(w.store(GameFileId::Monster), spec, 3, message, &rows), 0) << message;
  w.Open();
  std::vector<std::uint32_t> before;
  // Monster 11 no longer fits the buffer, so reading it would fail the test here. The 0 is a
  // filler that keeps monster n at index n - 1, and the loop below leaves it out as well.
  for (std::int32_t n = 1; n <= 30; ++n) before.push_back(n == 11 ? 0 : ExperienceOf(n));

  w.prompter.queueInput("2");
  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::DivideExp);
  EXPECT_FALSE(out.completed);
  const std::string& text = w.prompter.shown().back().text;
  EXPECT_EQ(text.rfind("mnuExp_Click BGETNEXT, Error: Data Buffer Length (22)", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("Nothing was changed.")) << text;
  for (std::int32_t n = 1; n <= 30; ++n) {
    if (n != 11) {
      EXPECT_EQ(ExperienceOf(n), before[n - 1]) << n;
    }
  }
  // The file is still listed after the failure, but with a count of 0, since the rows written
  // before it were put back.
  EXPECT_EQ(out.changed[0].second, 0);
}

TEST_F(BulkTest, TheCopyComesFirstAndTheClosingMessageNamesIt) {
  w.host.backUp = true;
  // The raw bytes of the store are read before the run, to be compared with the copy after the
  // store itself has changed.
  const std::string before = qst::test::ReadAll(w.store(GameFileId::Monster));
  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::ResetKillTimes);
  ASSERT_TRUE(out.completed);
  ASSERT_FALSE(out.backup.empty());
  EXPECT_EQ(out.backup.parent_path(), w.dir / "backups");
  EXPECT_TRUE(test::IsBackupFolderName(out.backup.filename().string(), "reset-kill-times")) << out.backup;
  EXPECT_EQ(w.prompter.shown().back().text, "Complete!" + BackupNote(out.backup));
  EXPECT_NE(BackupNote(out.backup).find(out.backup.string()), std::string::npos);
  // Only the file the run writes is kept, as it was before the run.
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(out.backup)) kept.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared with
  // the expected list.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"WCCKNMS2.DB", kBackupList}));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
  EXPECT_TRUE(qst::test::ReadAll(out.backup / "WCCKNMS2.DB") == before);
}

// The copy is made after the Yes and before the first write, so if it fails there is nothing to
// undo.
TEST_F(BulkTest, ACopyThatCannotBeWrittenStopsTheRunBeforeAnyChange) {
  w.host.backUp = true;
  { std::ofstream blocker(w.dir / "backups"); }  // a file where the folder should go
  const auto before = w.AllRows(GameFileId::Item);
  w.prompter.queueAnswer(Answer::Yes);
  const ToolOutcome out = Run(BulkOperation::NoItemLimits);
  EXPECT_FALSE(out.completed);
  EXPECT_TRUE(out.backup.empty());
  EXPECT_EQ(w.prompter.shown().back().text.rfind(
                "The files could not be copied before the change, so nothing was changed:\r\n", 0),
            0u)
      << w.prompter.shown().back().text;
  EXPECT_EQ(w.prompter.shown().back().icon, Icon::Critical);
  // The busy flag was not set at all, unlike in a failed update, which sets and releases it: the
  // run stops at the copy, before that point.
  EXPECT_TRUE(w.busy.empty());
  EXPECT_TRUE(w.AllRows(GameFileId::Item) == before);
}

}  // namespace
}  // namespace qst::core
