/*
 * Covers the in-memory ability table, with its current row, and the slot view that turns typed
 * text into a number, name, colour and tooltip. Showing an ability also moves the table to the
 * matching row, or to no row when the number is unknown. Completion moves it too, so both share
 * the table's position and the tests check that along with what is returned.
 */
#include "core/abilities/ability_slot.h"
#include "core/abilities/ability_table.h"

#include <gtest/gtest.h>

namespace qst::core {
namespace {

// Each row's number equals its position, which lets the tests compare the two directly. Three
// names begin with "St", one of them in the last row, for the completion test.
AbilityTable Small() {
  return AbilityTable({{0, "None", "no ability", 255, 255, 255},
                       {1, "Strength", "adds strength", 200, 10, 10},
                       {2, "Stealth", "moves unseen", 10, 200, 10},
                       {3, "Fire Resist", "resists fire", 255, 128, 0},
                       {4, "Stone Skin", "the last row", 1, 2, 3}});
}

TEST(AbilityTable, DefaultsNameEveryNumberAndTheLevelRestrictions) {
  const AbilityTable t = AbilityTable::Defaults();
  ASSERT_EQ(t.size(), 200u);
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t.rows()[i].Number, static_cast<std::int32_t>(i));
  EXPECT_EQ(t.rows()[7].Name, "Ability 7");
  EXPECT_EQ(t.rows()[135].Name, "Minimum Level");
  EXPECT_EQ(t.rows()[136].Name, "Maximum Level");
  EXPECT_EQ(t.rows()[50].Red, 255);
  EXPECT_EQ(t.rows()[50].Blue, 255);
}

TEST(AbilitySlot, ShowsNameColourOrUnknown) {
  AbilityTable t = Small();
  struct Case {
    const char* text;
    const char* number;
    bool select;
    const char* name;
    bool italic;
    std::optional<std::size_t> position;
  };
  // Empty text becomes "0" and asks for it to be selected. A sign is dropped, so "3+" shows 3 and
  // "-1" shows 1. Text that is no number stays as typed but shows row 0, unlike the unknown number
  // 9, which leaves no current row.
  const Case cases[] = {
      {"2", "2", false, "Stealth", false, 2},
      {"", "0", true, "None", false, 0},
      {"3+", "3", false, "Fire Resist", false, 3},
      {"-1", "1", false, "Strength", false, 1},
      {"9", "9", false, "UNKNOWN", true, std::nullopt},
      {"abc", "abc", false, "None", false, 0},
  };
  // One table serves all the cases, so each starts from the position the last one left; "abc" must
  // reach row 0 although "9" left none.
  for (const auto& c : cases) {
    const AbilitySlotView v = ShowAbility(t, c.text);
    EXPECT_EQ(v.numberText, c.number) << c.text;
    EXPECT_EQ(v.selectNumber, c.select) << c.text;
    EXPECT_EQ(v.name, c.name) << c.text;
    EXPECT_EQ(v.italic, c.italic) << c.text;
    EXPECT_EQ(t.position(), c.position) << c.text;
  }
  const AbilitySlotView unknown = ShowAbility(t, "77");
  EXPECT_EQ(unknown.tooltip, "The Currently Value is unknown and could be incorrect!");
  EXPECT_EQ(std::make_tuple(unknown.red, unknown.green, unknown.blue), std::make_tuple(255, 0, 0));
  const AbilitySlotView known = ShowAbility(t, "1");
  EXPECT_EQ(known.tooltip, "adds strength");
  EXPECT_EQ(std::make_tuple(known.red, known.green, known.blue), std::make_tuple(200, 10, 10));
}

TEST(AbilitySlot, SteppingWithPlusEqualsAndMinus) {
  AbilityTable t = Small();
  std::string text = "5";
  // The typed key lands behind the stepped number: 5 becomes "6+", showing drops the sign and
  // gives 6, and two more rounds reach 8.
  for (int i = 0; i < 3; ++i) text = ShowAbility(t, StepAbilityNumber(text, '+') + "+").numberText;
  EXPECT_EQ(text, "8");
  EXPECT_EQ(ShowAbility(t, StepAbilityNumber("3", '=') + "=").numberText, "4");
  // Down from 0 gives -1, whose sign goes: ability 1.
  EXPECT_EQ(ShowAbility(t, StepAbilityNumber("0", '-') + "-").name, "Strength");
}

TEST(AbilitySlot, CompletionSkipsTheLastRowAndLeavesTheTableThereWithoutAMatch) {
  AbilityTable t = Small();
  // Both Strength and Stealth match; the earlier row wins.
  const AbilityRow* row = t.Complete("st");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Name, "Strength");
  // Matching ignores case.
  EXPECT_EQ(t.Complete("STE")->Name, "Stealth");
  EXPECT_EQ(t.Complete("stone"), nullptr);  // the last row is not offered
  EXPECT_EQ(t.position(), 4u);
  EXPECT_EQ(t.Complete("zz"), nullptr);
  EXPECT_EQ(t.current()->Number, 4);
}

TEST(AbilityTable, NavigationAndRemoval) {
  AbilityTable t = Small();
  // Moving on from the last row leaves no current row, whereas moving back from the first stays on
  // it. Removing the last row makes the new last row current, number 3 here.
  t.MoveLast();
  t.MoveNext();
  EXPECT_EQ(t.current(), nullptr);
  t.MoveFirst();
  t.MovePrevious();
  EXPECT_EQ(t.current()->Number, 0);
  t.RemoveLast();
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.current()->Number, 3);
  // With no rows, moving, completing, removing and showing must all work without a current row.
  AbilityTable empty;
  empty.MoveFirst();
  EXPECT_EQ(empty.current(), nullptr);
  EXPECT_EQ(empty.Complete("a"), nullptr);
  empty.RemoveLast();
  EXPECT_EQ(ShowAbility(empty, "1").name, "UNKNOWN");
}

}  // namespace
}  // namespace qst::core
