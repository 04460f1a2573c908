/*
 * Checks how the spell editor turns stored bytes into text and back: computed values, message
 * styles, numbers above 32767 and saves that must leave a row untouched. The tests plant values in
 * a row, work the widgets, then read the row again at fixed offsets. A save writes the whole row
 * or, if one text is refused, none of it.
 */
#include "gui/editors/spell_editor.h"

#include "core/data/runtime_error.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

// Row offsets of the spell fields the tests change.
constexpr std::size_t kLevelCap = 162, kMsgStyle = 164, kLevel = 190, kMin = 192, kMax = 194, kDuration = 206,
                      kMaxIncrease = 242, kLevelsMaxIncrease = 243, kMinIncrease = 246, kLevelsMinIncrease = 247,
                      kDurIncrease = 248, kLevelsDurIncrease = 249;

using SpellEditorTest = Editor<SpellEditor>;

TEST(SpellEditor, TheComputedBoxesShowMinMaxAndDurationAtTheLevelAndTheCap) {
  SpellEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Spell, 1, [](auto& row) {
      // A value grows as value + level * increase / levels. The minimum is 10 + 10 * 1 / 3 = 13.33
      // at level 10 and 10 + 20 * 1 / 3 = 16.67 at the cap of 20. The duration is -4 + 10 * 2 / 4
      // = 1, then -4 + 20 * 2 / 4 = 6. With 0 levels per step there is nothing to divide by, and
      // the maximum stays 25.
      SetValueAt<std::int16_t>(row, kMin, 10);
      row[kMinIncrease] = 1;
      row[kLevelsMinIncrease] = 3;
      SetValueAt<std::int16_t>(row, kLevel, 10);
      row[kLevelCap] = 20;
      SetValueAt<std::int16_t>(row, kMax, 25);
      row[kMaxIncrease] = 9;
      row[kLevelsMaxIncrease] = 0;  // does not grow
      SetValueAt<std::int16_t>(row, kDuration, -4);
      row[kDurIncrease] = 2;
      row[kLevelsDurIncrease] = 4;
    });
  });
  EXPECT_EQ(e.editor->windowTitle(), "Spell Editor");
  struct Case {
    const char* box;
    const char* shown;
  };
  const Case cases[] = {
      {"txtMin", "10"},     {"txtMinMin", "13.3333333333333"}, {"txtMinMax", "16.6666666666667"},
      {"txtMax", "25"},     {"txtMaxMin", "25"},               {"txtMaxMax", "25"},
      {"txtDuration", "-4"}, {"txtDurMin", "1"},                {"txtDurMax", "6"},
  };
  for (const Case& c : cases) EXPECT_EQ(e.box(c.box)->text(), c.shown) << c.box;
  EXPECT_TRUE(e.box("txtMinMin")->isReadOnly());
  // They change only when a spell is shown.
  e.retype("txtLVLSMinIncr", "1");
  EXPECT_EQ(e.box("txtMinMin")->text(), "13.3333333333333");
  e.click("cmdSave");
  // With an increase at every level the results become 10 + 10 = 20 and 10 + 20 = 30. The save
  // refreshes the boxes; typing did not.
  EXPECT_EQ(e.box("txtMinMin")->text(), "20");
  EXPECT_EQ(e.box("txtMinMax")->text(), "30");
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(SpellEditor, MessageStylesReadAsYesOrNoAndOthersAreKept) {
  struct Case {
    std::uint8_t stored;
    const char* shown;
    std::uint8_t saved;
  };
  // Several stored codes read as the same word, and saving replaces them with 0 or 1 even when
  // nothing was edited: 114 shows Yes and is saved as 0. A code with no word, such as 7, is
  // written back as it was.
  const Case cases[] = {{0, "Yes", 0}, {1, "No", 1}, {32, "Yes", 0}, {114, "Yes", 0},
                        {33, "No", 1}, {115, "No", 1}, {7, "(stored 7)", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SpellEditorTest e([&c](core::GameFileSet& files) {
      ChangeRow(files, GameFileId::Spell, 1, [&c](auto& row) { row[kMsgStyle] = c.stored; });
    });
    EXPECT_EQ(e.dropDown("cmbMsgStyle")->currentText(), c.shown);
    e.click("cmdSave");
    EXPECT_EQ(e.row(GameFileId::Spell, 1)[kMsgStyle], c.saved);
    EXPECT_TRUE(e.prompter().shown().empty());
  }
  // Typing a style stores its entry.
  SpellEditorTest e;
  QComboBox* style = e.dropDown("cmbMsgStyle");
  style->lineEdit()->selectAll();
  QTest::keyClicks(style->lineEdit(), "No");
  e.click("cmdSave");
  EXPECT_EQ(e.row(GameFileId::Spell, 1)[kMsgStyle], 1);
}

// A typed style that is neither "Yes" nor "No" makes the save fail with the
// overflow message: nothing of the row is written, the other edits neither.
TEST(SpellEditor, ATypedStyleThatIsNoEntryFailsTheSaveAndWritesNothing) {
  SpellEditorTest e;
  const std::vector<std::uint8_t> before = e.row(GameFileId::Spell, 1);
  e.retype("txtName", "Renamed");
  e.retype("txtLevel", "12");
  QComboBox* style = e.dropDown("cmbMsgStyle");
  style->lineEdit()->selectAll();
  QTest::keyClicks(style->lineEdit(), "Maybe");
  e.click("cmdSave");
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  EXPECT_EQ(e.row(GameFileId::Spell, 1), before);
  // The same texts with "No": the whole row is written.
  e.prompter().clear();
  e.retype("txtName", "Renamed");
  style->lineEdit()->selectAll();
  QTest::keyClicks(style->lineEdit(), "No");
  e.click("cmdSave");
  // The prompter was cleared after the refusal, so this speaks for the second save alone.
  EXPECT_TRUE(e.prompter().shown().empty());
  EXPECT_EQ(e.row(GameFileId::Spell, 1)[kMsgStyle], 1);
  EXPECT_EQ(e.box("txtName")->text(), "Renamed");
}

TEST(SpellEditor, TheAbilitiesButtonSwitchesPagesAndItsCaption) {
  SpellEditorTest e;
  auto* button = e.editor->findChild<QPushButton*>("cmdOther");
  ASSERT_NE(button, nullptr);
  QLineEdit* level = e.box("txtLevel");
  QLineEdit* slot = e.box("txtAbilityA0");
  EXPECT_EQ(button->text(), "&Abilities");
  EXPECT_TRUE(level->isVisible());
  EXPECT_FALSE(slot->isVisible());
  e.click("cmdOther");
  // The caption names the page the button leads to, not the one on show.
  EXPECT_EQ(button->text(), "&General");
  EXPECT_FALSE(level->isVisible());
  EXPECT_TRUE(slot->isVisible());
  e.click("cmdOther");
  EXPECT_EQ(button->text(), "&Abilities");
  EXPECT_TRUE(level->isVisible());
}

TEST(SpellEditor, NumbersAreListedUnsignedAndInsertTakesASixteenBitNumber) {
  SpellEditorTest e([](core::GameFileSet& files) {
    // Copies spell 2 under a new key: read it, unpack it, change the number, pack it and insert.
    // The number is a signed 16-bit field, so 40000 is stored as -25536. A failed ASSERT in here
    // leaves only this callback, not the test.
    core::GameFile& f = files.file(GameFileId::Spell);
    ASSERT_EQ(f.GetEqual(2), 0);
    f.ToRecord();
    files.Spell.Number = static_cast<std::int16_t>(40000 - 65536);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kInsert), 0);
  });
  QListWidget* list = e.editor->list();
  ASSERT_EQ(list->count(), 31);
  const auto found = list->findItems("40000   spell of the", Qt::MatchStartsWith);
  ASSERT_EQ(found.size(), 1);
  const int row = list->row(found.front());
  e.pick(row);
  EXPECT_EQ(e.box("txtNumber")->text(), "40000");
  e.retype("txtEnergy", "321");
  // Leaving the spell is what saves it, so the pick has to be a different row, whichever place
  // 40000 has in the list.
  e.pick(row == 0 ? 1 : 0);
  core::GameFile& f = e.files().file(GameFileId::Spell);
  ASSERT_EQ(f.GetEqual(40000 - 65536), 0);
  EXPECT_EQ(ValueAt<std::int16_t>(f.data, 188), 321);

  e.prompter().clear();
  // A number above 32767 can be listed but not given to a new spell: the insert is refused as an
  // overflow.
  e.prompter().queueInput("40000");
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().texts(), (std::vector<std::string>{"New Spell Number:\r\n\r\nEnter 0 for the next highest #",
                                                            kOverflow}));
  EXPECT_EQ(list->count(), 31);
  e.prompter().queueInput("77");
  e.click("cmdInsert");
  ASSERT_EQ(list->count(), 32);
  EXPECT_EQ(list->findItems("77   New Spell", Qt::MatchExactly).size(), 1);
}

TEST(SpellEditor, AnUntouchedSaveLeavesTheRowAsItWas) {
  SpellEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Spell, 2, [](auto& row) {
      FillRanges(row, {{31, 32}, {82, 83}, {133, 136}, {140, 162}, {163, 164}, {165, 168}, {255, 260}});
      // Byte 253 ends the name and byte 254 lies behind it. Rewriting the name from its shown text
      // alone would lose the 'q'.
      row[250 + 3] = 0;  // a short name of three letters, then NUL
      row[250 + 4] = 'q';
      SetValueAt<std::int16_t>(row, 202, -7);      // Undefined01
      SetValueAt<std::int16_t>(row, 210, 31000);   // Undefined02
    });
  });
  e.pick(1);
  const auto before = e.row(GameFileId::Spell, 2);
  e.click("cmdSave");
  e.click("cmdOther");
  e.pick(2);
  e.pick(1);
  e.editor->close();
  EXPECT_EQ(e.row(GameFileId::Spell, 2), before);
  EXPECT_TRUE(e.prompter().shown().empty());
}

}  // namespace
}  // namespace qst::gui
