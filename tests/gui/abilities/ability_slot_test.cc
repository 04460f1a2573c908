/*
 * Exercises an ability slot, a number box and a name box that follow each other, by sending key
 * presses and changes of focus. A number looks up its name at once, while a typed name is
 * completed first and changes the number only on Enter or when the box loses focus. Escape, or a
 * name that matches nothing, brings back the ability the slot already held.
 */
#include "gui/abilities/ability_slot.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace qst::gui {
namespace {

// Rows 1 and 2 share the prefix \"St\", so the third letter decides between them; the rows left
// alone keep names such as \"Ability 8\".
core::AbilityTable Table() {
  core::AbilityTable t = core::AbilityTable::Defaults();
  t.rows()[1].Name = "Strength";
  t.rows()[1].Red = 200;
  t.rows()[2].Name = "Stealth";
  t.rows()[2].Description = "moves unseen";
  return t;
}

// The window owns both child widgets and is declared after the table, so the slot is gone before
// the table it was given. The second line edit gives focus somewhere to go.
struct Slot {
  core::AbilityTable table = Table();
  QWidget window;
  AbilitySlot* slot = new AbilitySlot(table, 0, &window);
  QLineEdit* other = new QLineEdit(&window);
  Slot() {
    window.resize(400, 60);
    other->move(0, 30);
    window.show();
    QApplication::setActiveWindow(&window);
  }
};

TEST(AbilitySlot, SteppingAndClearing) {
  Slot s;
  s.slot->numberBox()->setText("5");
  s.slot->numberBox()->setFocus();
  QTest::keyClicks(s.slot->numberBox(), "+++");
  EXPECT_EQ(s.slot->numberBox()->text(), "8");
  EXPECT_EQ(s.slot->nameBox()->text(), "Ability 8");
  s.slot->numberBox()->setText("0");
  // Minus at 0 lands on 1, whereas emptying the box gives 0, selected so that the next digit
  // replaces it.
  QTest::keyClick(s.slot->numberBox(), '-');
  EXPECT_EQ(s.slot->numberBox()->text(), "1");
  EXPECT_EQ(s.slot->nameBox()->text(), "Strength");
  s.slot->numberBox()->clear();
  EXPECT_EQ(s.slot->numberBox()->text(), "0");
  EXPECT_EQ(s.slot->numberBox()->selectedText(), "0");
  EXPECT_EQ(s.slot->nameBox()->text(), "Ability 0");
  s.slot->numberBox()->setText("999");
  EXPECT_EQ(s.slot->nameBox()->text(), "UNKNOWN");
  EXPECT_TRUE(s.slot->nameBox()->font().italic());
}

TEST(AbilitySlot, NameCompletionEnterAndEscape) {
  Slot s;
  s.slot->numberBox()->setText("7");
  s.slot->nameBox()->setFocus();
  s.slot->nameBox()->clear();
  // The completed tail \"alth\" stays selected, so further typing overwrites it.
  QTest::keyClicks(s.slot->nameBox(), "ste");
  EXPECT_EQ(s.slot->nameBox()->text(), "Stealth");
  EXPECT_EQ(s.slot->nameBox()->selectedText(), "alth");
  EXPECT_EQ(s.slot->nameBox()->toolTip(), "moves unseen");
  QTest::keyClick(s.slot->nameBox(), Qt::Key_Return);
  EXPECT_EQ(s.slot->numberBox()->text(), "2");

  // Escape restores the slot's own ability.
  s.slot->nameBox()->clear();
  QTest::keyClicks(s.slot->nameBox(), "str");
  EXPECT_EQ(s.slot->nameBox()->text(), "Strength");
  QTest::keyClick(s.slot->nameBox(), Qt::Key_Escape);
  EXPECT_EQ(s.slot->numberBox()->text(), "2");
  EXPECT_EQ(s.slot->nameBox()->text(), "Stealth");

  // Completing and leaving the box puts the completed ability in the slot.
  s.slot->nameBox()->clear();
  // Many default names begin this way; the first, row 0, is taken.
  QTest::keyClicks(s.slot->nameBox(), "abil");
  s.other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(s.slot->numberBox()->text(), "0");
}

// Completion runs on typed text only: select-all and End leave the box as it
// is, so typing after them replaces the name; a completion that finds
// nothing says so and leaves the slot's own ability in place.
TEST(AbilitySlot, CompletesOnlyTypedTextAndAFailedCompletionKeepsTheSlot) {
  Slot s;
  s.slot->numberBox()->setText("2");
  QLineEdit* name = s.slot->nameBox();
  name->setFocus();
  // Lets pending focus events run before the keys are sent.
  QApplication::processEvents();
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "Stealth");
  EXPECT_EQ(name->selectedText(), "Stealth");
  QTest::keyClicks(name, "str");
  EXPECT_EQ(name->text(), "Strength");

  name->selectAll();
  QTest::keyClicks(name, "zq");
  EXPECT_EQ(name->text(), "zq");
  EXPECT_TRUE(name->font().italic());
  EXPECT_NE(name->toolTip().indexOf("No ability name begins with \"zq\""), -1);
  // Enter on an unmatched name restores ability 2; leaving the box, tried below with \"qq\", does
  // the same.
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(s.slot->numberBox()->text(), "2");
  EXPECT_EQ(name->text(), "Stealth");

  name->selectAll();
  QTest::keyClicks(name, "qq");
  s.other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(s.slot->numberBox()->text(), "2");
  EXPECT_EQ(name->text(), "Stealth");
}

}  // namespace
}  // namespace qst::gui
