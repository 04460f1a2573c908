#include "gui/editors/race_class_editors.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

#include "core/data/conversions.h"
#include "core/data/name_lists.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

TEST(RaceEditor, OpensWithEveryRaceListedAndTheFirstShown) {
  Editor<RaceEditor> e;
  EXPECT_EQ(e.editor->windowTitle(), "Race Editor");
  ASSERT_EQ(e.editor->list()->count(), 6);
  EXPECT_EQ(e.editor->list()->item(0)->text(), "1   Human");
  EXPECT_EQ(e.editor->list()->item(3)->text(), "4   Half-Elf");
  EXPECT_EQ(e.editor->list()->currentRow(), 0);
  EXPECT_EQ(e.editor->tabs()->tabText(0), "General");
  EXPECT_EQ(e.editor->tabs()->tabText(1), "Abilities");
  EXPECT_FALSE(e.box("txtNumber")->isEnabled());
  // The name field is bytes 2 to 30 of the row, 29 in all, so the box takes no more than the field
  // can hold.
  EXPECT_EQ(e.box("txtName")->maxLength(), 29);
  // Five characters still let in 99999, which a signed 16-bit field cannot hold, so this limit
  // does not replace the overflow check on saving.
  EXPECT_EQ(e.box("txtHpBonus")->maxLength(), 5);
  const core::RaceRecord human = e.race(1);
  EXPECT_EQ(e.box("txtName")->text(), "Human");
  EXPECT_EQ(e.box("txtExpChart")->text(), QString::number(human.ExpChart));
  EXPECT_EQ(e.box("txtMaxCharm")->text(), QString::number(human.MaxCharm));
  EXPECT_EQ(e.box("txtAbilityA0")->text(), "135");
  EXPECT_EQ(e.box("txtAbilityB0")->text(), "1");
  EXPECT_TRUE(e.prompter().shown().empty());

  // "Jump to Last" takes the last entry on the next filling.
  e.editor->jumpLast()->setChecked(true);
  e.editor->Fill();
  EXPECT_EQ(e.editor->list()->currentRow(), 5);
  EXPECT_EQ(e.box("txtName")->text(), "Halfling");
}

TEST(RaceEditor, ChangingTheSelectionSavesAndDiscardRestores) {
  Editor<RaceEditor> e;
  e.retype("txtHpBonus", "7");
  e.retype("txtMinCharm", "-12");
  // pick counts list rows from 0 while race() takes record numbers from 1, so this selects race 2.
  // The edits are written to race 1 on the way, without a click on Save.
  e.pick(1);
  EXPECT_EQ(e.box("txtName")->text(), "Dwarf");
  EXPECT_EQ(e.race(1).HpBonus, 7);
  EXPECT_EQ(e.race(1).MinCharm, -12);

  const std::int16_t stored = e.race(2).HpBonus;
  e.retype("txtHpBonus", "99");
  // Discard shows the stored row again and writes nothing, so both the box and the file must give
  // the earlier number.
  e.click("cmdDiscard");
  EXPECT_EQ(e.box("txtHpBonus")->text(), QString::number(stored));
  EXPECT_EQ(e.race(2).HpBonus, stored);
  EXPECT_TRUE(e.prompter().shown().empty());
}

// A selection whose read fails leaves the previous record's values in the
// controls; they must never be written into the entry now selected.
TEST(RaceEditor, AFailedReadNeverSavesTheShownValuesIntoTheSelectedEntry) {
  Editor<RaceEditor> e;
  const auto dwarf = e.row(GameFileId::Race, 2);
  e.retype("txtHpBonus", "5");
  e.click("cmdSave");
  // Shows that saving works before the lock is taken. Otherwise the unchanged row at the end could
  // come from an editor that cannot write at all.
  ASSERT_EQ(e.race(1).HpBonus, 5);
  // Another program holds the file while race 2 is chosen: the read fails.
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open((e.world.dir / "WCCRACE2.DB").string().c_str(), &host), SQLITE_OK);
  // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, so the editor's read on
  // its own connection fails with status 85.
  ASSERT_EQ(sqlite3_exec(host, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  e.prompter().clear();
  e.pick(1);
  // The lock must be gone before the next pick. If it were still held, a wrong write into race 2
  // would fail too and the unchanged row would prove nothing.
  sqlite3_exec(host, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(host);
  ASSERT_FALSE(e.prompter().texts().empty());
  // Only the last text is compared, which leaves room for messages from the save that comes before
  // the read.
  EXPECT_EQ(e.prompter().texts().back(), "Error on BGETEQUAL: " + core::StatusText(85));
  EXPECT_EQ(e.box("txtName")->text(), "Human");  // the controls still show race 1
  // Moving on must not write race 1's values into race 2.
  e.pick(2);
  // The whole row is compared with the copy taken at the start, so any field carried over from
  // race 1, such as the bonus of 5, would show.
  EXPECT_EQ(e.row(GameFileId::Race, 2), dwarf);
  EXPECT_EQ(e.box("txtName")->text(), "Elf");
}

TEST(RaceEditor, AValueTooLargeIsRefusedAndTheNextRaceStillShows) {
  Editor<RaceEditor> e;
  const auto before = e.row(GameFileId::Race, 1);
  // The new name would fit by itself. It is changed to show that one refused value, 40000 against
  // a limit of 32767, keeps the whole record from being written.
  e.retype("txtName", "Changed");
  e.retype("txtMaxStrength", "40000");
  e.pick(2);
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  EXPECT_EQ(e.row(GameFileId::Race, 1), before);
  EXPECT_EQ(e.box("txtName")->text(), "Elf");
  // The refused edit is gone: going back shows the stored race.
  e.pick(0);
  EXPECT_EQ(e.box("txtName")->text(), "Human");
}

TEST(RaceEditor, InsertAsksForNumberAndName) {
  const std::string thirty(30, 'x');
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> expected;  // texts shown, in order
    int newNumber;                      // 0: nothing inserted
    const char* newName;
  };
  const std::string numberQuestion = "New Race Number:\r\n\r\nEnter 0 for the next highest #";
  const std::string tooLong = "Name may not be more than 29 characters.";
  const Case cases[] = {
      {"0 takes the next number", {"0", "  Orc  "}, {numberQuestion, "New Race Name:"}, 7, "Orc"},
      {"a given number", {"20", "Troll"}, {numberQuestion, "New Race Name:"}, 20, "Troll"},
      {"30 characters ask again", {"0", thirty, "Ogre"},
       {numberQuestion, "New Race Name:", tooLong, "New Race Name:"}, 7, "Ogre"},
      {"cancelled number", {std::nullopt}, {numberQuestion}, 0, ""},
      {"empty name", {"0", ""}, {numberQuestion, "New Race Name:"}, 0, ""},
      {"number too large", {"40000", "Giant"}, {numberQuestion, "New Race Name:", kOverflow}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own editor, so an insert in one does not raise the next number in
    // another: with races 1 to 6, an answer of 0 means 7.
    Editor<RaceEditor> e;
    // Row 2 is Elf. Starting from a race other than the first lets the copy check below tell the
    // shown race from race 1, which is selected again after the insert.
    e.pick(2);
    // Each input box uses up one answer, and nullopt stands for Cancel. The warning about length
    // is a plain message and uses none, so in the 30-character case three answers serve four
    // texts.
    for (const auto& a : c.answers) e.prompter().queueInput(a);
    e.click("cmdInsert");
    // The order counts as well: 40000 is refused only after the name has been asked for.
    EXPECT_EQ(e.prompter().texts(), c.expected);
    EXPECT_EQ(e.prompter().shown()[0].title, "Insert");
    if (c.newNumber == 0) {
      EXPECT_EQ(e.editor->list()->count(), 6);
      continue;
    }
    ASSERT_EQ(e.editor->list()->count(), 7);
    // The list was filled again and its first entry is selected.
    EXPECT_EQ(e.editor->list()->currentRow(), 0);
    EXPECT_EQ(e.box("txtName")->text(), "Human");
    EXPECT_EQ(e.editor->list()->item(6)->text(), QString("%1   %2").arg(c.newNumber).arg(c.newName));
    // A copy of the race shown when Insert was clicked.
    const core::RaceRecord elf = e.race(3);
    const core::RaceRecord added = e.race(c.newNumber);
    EXPECT_EQ(added.ExpChart, elf.ExpChart);
    // The field holds the text, one NUL and then spaces up to 29 bytes: "Orc" takes 3, the NUL 1
    // and the fill 28 - 3 = 25. The blanks typed around "  Orc  " are not stored.
    EXPECT_EQ(std::string(added.Name.data(), 29), std::string(c.newName) + '\0' +
                                                       std::string(28 - std::strlen(c.newName), ' '));
    // The list in memory is indexed by race number, so it has one slot more than the highest
    // number. Adding race 20 makes 21 slots, and those from 7 to 19 have no race.
    EXPECT_EQ(e.files().raceList.size(), static_cast<std::size_t>(c.newNumber) + 1);
  }
}

TEST(RaceEditor, TheProposedAnswersGiveTheNextNumberAndTheDefaultName) {
  Editor<RaceEditor> e([](core::GameFileSet& files) {
    // Races 1 to 6 and 9: the next number follows the highest.
    core::GameFile& f = files.file(GameFileId::Race);
    // Race 6 serves as the template. GetEqual reads its row into the buffer, ToRecord unpacks it
    // into files.Race, and FromRecord packs it again with the new number. Without FromRecord the
    // insert would send a second row numbered 6.
    ASSERT_EQ(f.GetEqual(6), 0);
    f.ToRecord();
    files.Race.Number = 9;
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kInsert), 0);
  });
  // Slots 0 to 9. The size follows the highest number and not the count of seven races, which is
  // why 10 is proposed below and not 8.
  ASSERT_EQ(e.files().raceList.size(), 10u);
  e.click("cmdInsert");  // nothing queued: every input box takes its proposed answer
  EXPECT_EQ(e.prompter().shown()[0].proposed, "10");  // the highest listed number + 1
  EXPECT_EQ(e.prompter().shown()[1].title, "Race Name");
  ASSERT_EQ(e.editor->list()->count(), 8);
  EXPECT_EQ(e.editor->list()->item(7)->text(), "10   New Race");
}

// The search box says what it takes, and finds a record by the start of its
// name first, then by its number, then by any part of its name; the right
// arrow steps through the matches of the same kind.
TEST(RaceEditor, SearchFindsANumberTheStartOfANameOrAPartOfIt) {
  Editor<RaceEditor> e;
  QLineEdit* search = e.editor->searchBox();
  EXPECT_EQ(search->placeholderText(), "number or name");
  struct Case {
    const char* typed;
    const char* found;
  };
  const Case cases[] = {
      {"elf", "3   Elf"},           // the start of a name, before "Half-Elf"
      {"5", "5   Gnome"},           // a number
      {"warf", "2   Dwarf"},        // inside a name
      {"LING", "6   Halfling"},     // inside, whatever the case
      {"ha", "4   Half-Elf"},       // the start of a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    search->setFocus();
    search->clear();
    QTest::keyClicks(search, c.typed);
    ASSERT_NE(e.editor->list()->currentItem(), nullptr);
    EXPECT_EQ(e.editor->list()->currentItem()->text(), c.found);
  }
  // Inside a name, the right arrow goes on to the next name holding it.
  search->clear();
  QTest::keyClicks(search, "f");
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "2   Dwarf");
  QTest::keyClick(search, Qt::Key_Right);
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "3   Elf");
  // Nothing holds it: the record shown stays.
  search->clear();
  QTest::keyClicks(search, "xq");
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "3   Elf");
}

TEST(RaceEditor, SearchTypesAPrefixAndTheRightArrowFindsTheNextMatch) {
  Editor<RaceEditor> e;
  QLineEdit* search = e.editor->searchBox();
  search->setFocus();
  // Leaves an unsaved edit on race 1, so that the search has something to save when a match moves
  // the selection.
  e.retype("txtHpBonus", "3");
  search->setFocus();
  QTest::keyClick(search, 'h');
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "1   Human");
  QTest::keyClick(search, 'a');
  // The search text is now "ha", which Human does not begin with, so the selection moves on. Case
  // makes no difference.
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "4   Half-Elf");
  // Selecting by search saves the race that was shown.
  EXPECT_EQ(e.race(1).HpBonus, 3);
  // Right looks only below the current entry. From Half-Elf it reaches Halfling; pressed again
  // there it finds nothing more and stays, without wrapping round to Half-Elf.
  QTest::keyClick(search, Qt::Key_Right);
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "6   Halfling");
  EXPECT_EQ(e.box("txtName")->text(), "Halfling");
  QTest::keyClick(search, Qt::Key_Right);
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "6   Halfling");
  // Backspace drops the last character: "h" finds Human again.
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_EQ(search->text(), "h");
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "1   Human");
  // An empty search matches every entry.
  QTest::keyClick(search, 'z');
  // The text is "hz", which begins no name. A search without a match leaves the selection where it
  // was.
  EXPECT_EQ(e.editor->list()->currentItem()->text(), "1   Human");
  QTest::keyClick(search, Qt::Key_Backspace);
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_EQ(e.editor->list()->currentRow(), 0);
  // Down arrow hands the focus to the list.
  QTest::keyClick(search, Qt::Key_Down);
  EXPECT_TRUE(e.editor->list()->hasFocus());
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(RaceEditor, DeleteAsksFirst) {
  for (core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
    Editor<RaceEditor> e;
    e.pick(1);
    // The edit is left unsaved, so the answer No can show that Delete saves the record before it
    // asks.
    e.retype("txtCp", "321");
    e.prompter().queueAnswer(answer);
    e.click("cmdDelete");
    ASSERT_EQ(e.prompter().shown().size(), 1u);
    EXPECT_EQ(e.prompter().shown()[0].text, "Delete this record from database?");
    EXPECT_EQ(e.prompter().shown()[0].title, "Delete Record?");
    EXPECT_EQ(e.prompter().shown()[0].buttons, core::Buttons::YesNo);
    const bool deleted = answer == core::Answer::Yes;
    EXPECT_EQ(e.editor->list()->count(), deleted ? 5 : 6);
    core::GameFile& f = e.files().file(GameFileId::Race);
    // The file itself is asked as well, since an entry could vanish from the list while its row
    // stayed stored.
    EXPECT_EQ(f.GetEqual(2), deleted ? bt::status::kKeyNotFound : bt::status::kSuccess);
    if (!deleted) {
      EXPECT_EQ(e.race(2).Cp, 321);  // saved before the question
    }
    // Slots go by race number, so the later races do not move down after a delete. The slot of
    // race 2 stays and its number becomes 0.
    EXPECT_EQ(e.files().raceList[2].number, deleted ? 0 : 2);
  }
}

TEST(RaceEditor, AnEmptyFileLeavesTheListEmptyAndInsertStillWorks) {
  Editor<RaceEditor> e([](core::GameFileSet& files) {
    core::GameFile& f = files.file(GameFileId::Race);
    while (f.Call(bt::op::kGetFirst) == 0) ASSERT_EQ(f.Call(bt::op::kDelete), 0);
    // The list in memory is loaded again from the emptied file, so no deleted race stays in it.
    // Anything this load reports goes to its own prompter and stays out of the single text
    // expected below.
    core::ScriptedPrompter quiet;
    core::LoadRaceArray(files, quiet);
  });
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{"LoadRacees, BGETFIRST, Error: " + core::StatusText(9)});
  EXPECT_EQ(e.editor->list()->count(), 0);
  // With no record shown, Save, Discard and Delete have nothing to work on. They must do nothing,
  // without even the question before a delete.
  EXPECT_FALSE(e.editor->recordShown());
  e.prompter().clear();
  e.click("cmdSave");
  e.click("cmdDiscard");
  e.click("cmdDelete");
  EXPECT_TRUE(e.prompter().shown().empty());
  e.click("cmdInsert");  // the proposed answers: number 1, "New Race"
  ASSERT_EQ(e.editor->list()->count(), 1);
  EXPECT_EQ(e.editor->list()->item(0)->text(), "1   New Race");
  EXPECT_EQ(e.box("txtName")->text(), "New Race");
}

TEST(ClassEditor, ShowsTheUnsignedReadingsAndStoresThroughTheWriters) {
  Editor<ClassEditor> e;
  EXPECT_EQ(e.editor->windowTitle(), "Classes Editor");
  const core::ClassRecord first = e.klass(1);
  EXPECT_EQ(e.box("txtMinHP")->text(), QString::number(first.MinHP));
  // The row stores no maximum, only the minimum and a range, and the box shows their sum. The
  // experience box likewise adds 100 to the stored value, and the combat box takes 2 off.
  EXPECT_EQ(e.box("txtMaxHP")->text(), QString::number(first.MinHP + first.HPRange));
  EXPECT_EQ(e.box("txtExp")->text(), QString::number(first.ExpPercent + 100));
  EXPECT_EQ(e.box("txtCombat")->text(), QString::number(first.Combat - 2));
  EXPECT_EQ(e.dropDown("txtArmour")->currentText(), "Robes");
  EXPECT_EQ(e.dropDown("txtWeapon")->currentText(), "2H Blunt");
  EXPECT_EQ(e.dropDown("txtMagicType")->currentText(), "Mage");

  struct Case {
    const char* box;
    const char* text;
    std::size_t offset;  // of the field in the row
    std::int16_t stored;
  };
  const Case cases[] = {
      {"txtMinHP", "10", 32, 10},          {"txtMaxHP", "15", 34, 5},  // range = max - min
      {"txtCombat", "3", 72, 5},           {"txtExp", "150", 36, 50},
      {"txtMagicLvL", "65535", 66, -1},    {"txtAbilityB3", "70000", 80, -1},  // clamped to 65535
      {"txtTitleText", "2.5", 100, 2},     // halves go to the even neighbour
  };
  // All the edits go in before one save because the values depend on each other: a maximum of 15
  // is stored as 15 - 10 = 5, counted from the newly typed minimum.
  for (const Case& c : cases) e.retype(c.box, c.text);
  e.click("cmdSave");
  const auto row = e.row(GameFileId::Class, 1);
  // The row is read as signed 16-bit numbers, so a stored 65535 comes back as -1.
  for (const Case& c : cases) EXPECT_EQ(Int16At(row, c.offset), c.stored) << c.box;
  // After Save the boxes show the stored row again: 10 + 5 gives 15, and the typed 70000 now reads
  // 65535.
  EXPECT_EQ(e.box("txtMaxHP")->text(), "15");
  EXPECT_EQ(e.box("txtAbilityB3")->text(), "65535");
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(ClassEditor, ListsStoreTheirPositionAndATypedTextThatIsNoEntryKeepsTheStoredValue) {
  Editor<ClassEditor> e;
  const std::int16_t storedMagic = e.klass(1).MagicType;
  e.dropDown("txtArmour")->setCurrentIndex(9);
  QComboBox* magic = e.dropDown("txtMagicType");
  magic->lineEdit()->selectAll();
  QTest::keyClicks(magic->lineEdit(), "Wizard");
  e.prompter().clear();
  e.click("cmdSave");  // the class editor saves twice: the operator is told once
  const core::ClassRecord first = e.klass(1);
  // The armour is still written. Text that is no entry holds back only its own field, while a
  // number that overflows holds back the whole record.
  EXPECT_EQ(first.Armour, 9);
  EXPECT_EQ(first.MagicType, storedMagic);
  EXPECT_EQ(e.prompter().texts(),
            std::vector<std::string>{"\"Wizard\" is not an entry of the list; the stored value is kept."});
  // The drop-down returns to the stored entry, so the refused text does not stay on show as if it
  // were the value.
  EXPECT_EQ(magic->currentIndex(), storedMagic);
  // Typing an entry's text stores its position.
  magic->lineEdit()->selectAll();
  QTest::keyClicks(magic->lineEdit(), magic->itemText(2));
  e.prompter().clear();
  e.pick(1);
  EXPECT_EQ(e.klass(1).MagicType, 2);
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(RaceEditor, ASavedRenameShowsInTheListAtOnce) {
  Editor<RaceEditor> e;
  e.retype("txtName", "Renamed Human");
  e.click("cmdSave");
  EXPECT_EQ(e.editor->list()->item(0)->text(), "1   Renamed Human");
  // The list stays wide enough for its entries.
  const QListWidget* list = e.editor->list();
  // The viewport leaves out the frame and any scroll bar, so this measures the room the text
  // really has.
  EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance("1   Renamed Human"));
}

TEST(RaceEditor, InsertOnAFileThatIsNotOpenProposesOne) {
  Editor<RaceEditor> e([](core::GameFileSet& files) {
    core::GameFile& f = files.file(GameFileId::Race);
    ASSERT_EQ(f.Call(bt::op::kClose), 0);
    // The close is called directly on the file, and the flag is cleared with it so that code which
    // looks at the flag also sees a closed file.
    f.open = false;
  });
  EXPECT_EQ(e.editor->list()->count(), 0);
  e.prompter().clear();
  e.prompter().queueInput(std::nullopt);  // Cancel at the number
  e.click("cmdInsert");
  ASSERT_EQ(e.prompter().shown().size(), 1u);
  // With no race listed the highest number counts as 0, and 0 + 1 is proposed.
  EXPECT_EQ(e.prompter().shown()[0].proposed, "1");
}

TEST(ClassEditor, AStoredPositionOutsideItsListShowsTheRestAndIsNeverOverwritten) {
  Editor<ClassEditor> e([](core::GameFileSet& files) {
    core::GameFile& f = files.file(GameFileId::Class);
    // Update writes to the record the file is positioned on, so GetEqual comes first. It also
    // fills the buffer, so that only the armour differs when the row goes back.
    ASSERT_EQ(f.GetEqual(2), 0);
    // The list has ten entries, positions 0 to 9, so 12 is a value that could not be chosen in the
    // window.
    f.data[70] = 12;  // Armour
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
  });
  const core::ClassRecord second = e.klass(2);
  e.pick(1);
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{"Error 380: Invalid property value"});
  // Every other control shows class 2.
  EXPECT_EQ(e.box("txtName")->text(), "Witchunter");
  EXPECT_EQ(e.box("txtCombat")->text(), QString::number(second.Combat - 2));
  EXPECT_EQ(e.dropDown("txtWeapon")->currentIndex(), second.Weapon);
  // The stored value shows as an extra entry of its own.
  EXPECT_EQ(e.dropDown("txtArmour")->currentText(), "(stored 12)");
  EXPECT_EQ(e.dropDown("txtArmour")->count(), 11);
  e.prompter().clear();
  e.retype("txtCombat", "9");
  e.pick(0);
  const core::ClassRecord saved = e.klass(2);
  EXPECT_EQ(saved.Armour, 12);
  // The typed 9 is stored as 9 + 2 = 11. This shows that the row was written, so the armour of 12
  // was kept by a save that did take place.
  EXPECT_EQ(saved.Combat, 11);
  EXPECT_EQ(saved.Weapon, second.Weapon);
  EXPECT_EQ(saved.MagicType, second.MagicType);
  // Another class shows the list without the extra entry.
  EXPECT_EQ(e.dropDown("txtArmour")->count(), 10);
  // Picking an entry gives the list a value of this class again.
  e.pick(1);
  e.prompter().clear();
  e.dropDown("txtArmour")->setCurrentIndex(3);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is sent
  // by hand to stand for the operator's pick.
  Q_EMIT e.dropDown("txtArmour")->activated(3);
  e.pick(0);
  EXPECT_EQ(e.klass(2).Armour, 3);
}

TEST(ClassEditor, SaveWritesTwiceWhereTheRaceEditorWritesOnce) {
  {
    Editor<ClassEditor> e;
    e.retype("txtExp", "40000");  // 39900 does not fit
    e.click("cmdSave");
    // Both writes are tried and each reports the overflow. A drop-down text that is no entry is
    // told only once over the same two writes.
    EXPECT_EQ(e.prompter().texts(), (std::vector<std::string>{kOverflow, kOverflow}));
  }
  {
    Editor<RaceEditor> e;
    e.retype("txtCp", "99999");
    e.click("cmdSave");
    EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  }
}

// Reserved fields, the bytes behind a name's NUL and the class buffer's bytes
// 104 to 155 go back exactly as they were read.
TEST(RecordEditors, BytesTheWindowDoesNotShowSurviveEverySave) {
  // Fills half-open ranges with values that depend on the offset: byte 31 becomes 0xA0 + 31 =
  // 0xBF. None is zero or a space, so bytes that were cleared, blanked or shifted by a place would
  // not match.
  auto fill = [](std::vector<std::uint8_t>& row, std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    for (const auto& [from, to] : ranges) {
      for (std::size_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(0xA0 + i % 50);
    }
  };
  {
    Editor<RaceEditor> e;
    e.writeRow(GameFileId::Race, 1, [&](auto& row) {
      fill(row, {{31, 32}, {46, 50}, {92, 98}, {100, 102}, {114, 126}});
      row[2 + 6] = 'Q';  // behind "Human"'s NUL
    });
    // The row was changed behind the window, so it must be read again first. A save of what the
    // window held before would overwrite the new bytes.
    e.editor->Fill();
    auto expected = e.row(GameFileId::Race, 1);
    e.retype("txtHpBonus", "-2");
    e.click("cmdSave");
    e.pick(1);
    e.pick(0);
    e.editor->close();
    // -2 is 0xFFFE in 16 bits and is stored low byte first. These two bytes are the only ones
    // allowed to differ after a save, two changes of selection and the closing of the window.
    expected[44] = 0xFE;
    expected[45] = 0xFF;
    EXPECT_EQ(e.row(GameFileId::Race, 1), expected);
    EXPECT_TRUE(e.prompter().shown().empty());
  }
  {
    Editor<ClassEditor> e;
    e.writeRow(GameFileId::Class, 1, [&](auto& row) {
      fill(row, {{31, 32}, {38, 44}, {94, 100}, {104, 156}});
      row[2 + 9] = 'Q';  // behind "Warrior"'s NUL
    });
    e.editor->Fill();
    auto expected = e.row(GameFileId::Class, 1);
    e.retype("txtCombat", "4");
    e.click("cmdSave");
    e.pick(1);
    e.click("cmdDiscard");
    e.pick(0);
    e.editor->close();
    // The typed 4 is stored as 4 + 2 = 6, low byte first.
    expected[72] = 6;
    expected[73] = 0;
    EXPECT_EQ(e.row(GameFileId::Class, 1), expected);
    EXPECT_TRUE(e.prompter().shown().empty());
  }
}

// The list editors from the Edit menu of the program on a demo world, each
// with its shortcut.
TEST(RecordEditors, OpenFromTheEditMenuAndSaveAndStoreTheirPlaceOnClose) {
  test::TempDir home;
  test::TempDir world;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0) << message;
  core::SettingsStore store(home / "settings.ini", home.path());
  store.WriteDefaultSettings();
  store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
  store.WriteSetting("Windows", "RaceTop", std::to_string(ToTwips(20)));
  store.WriteSetting("Windows", "RaceLeft", std::to_string(ToTwips(30)));
  store.WriteSetting("Windows", "ClassTop", "0");
  store.WriteSetting("Windows", "ClassLeft", "0");
  // The window is built on the settings, the files and the prompter. Declared before it, they are
  // destroyed after it.
  StoreSettings settings(store);
  btrieve::RecordManager manager;
  core::GameFileSet files(manager);
  core::ScriptedPrompter prompter;
  auto window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
  window->StartUp(false);
  // Room for every editor whole (a window larger than the client area
  // would be made smaller, and scroll).
  window->resize(1400, 1000);
  window->show();
  // Qt matches shortcuts against the active window, so without this the Ctrl keys below might open
  // nothing.
  QApplication::setActiveWindow(window.get());
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(prompter.shown().empty()) << prompter.texts().front();

  struct Case {
    const char* name;
    Qt::Key key;  // with Ctrl
    const char* caption;
    const char* settingsKey;
    long widthTwips, heightTwips;
    const char* first;  // the first list entry
    GameFileId file;
    // A function and not a ready value, because the name must be read after GetEqual and ToRecord
    // have filled the record, long after this table is built.
    std::function<std::string_view()> storedName;  // of record 1, once read
  };
  const Case cases[] = {
      {"frmRace", Qt::Key_R, "Race Editor", "Race", 6255, 5295, "1   Human", GameFileId::Race,
       [&files] { return core::TextOf(files.Race.Name); }},
      {"frmClass", Qt::Key_L, "Classes Editor", "Class", 6255, 4980, "1   Warrior", GameFileId::Class,
       [&files] { return core::TextOf(files.Class.Name); }},
      {"frmMonster", Qt::Key_M, "Monster Editor", "Monster", 9600, 7200, "1   Crimson Wolf", GameFileId::Monster,
       [&files] { return core::TextOf(files.Monster.Name); }},
      {"frmItem", Qt::Key_I, "Item Editor", "Item", 9600, 7200, "1   Wild Wolf", GameFileId::Item,
       [&files] { return core::TextOf(files.Item.Name); }},
      {"frmSpell", Qt::Key_S, "Spell Editor", "Spell", 9600, 7200, "1   spell of the Crimson Wolf",
       GameFileId::Spell, [&files] { return core::TextOf(files.Spell.Name); }},
      {"frmShop", Qt::Key_H, "Shop Editor", "Shop", 9600, 6000, "1   The First Bank of the Realm",
       GameFileId::Shop, [&files] { return core::TextOf(files.Shop.Name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(window.get(), c.key, Qt::ControlModifier);
    QMdiSubWindow* sub = window->windows().find(c.name);
    ASSERT_NE(sub, nullptr);
    // Fixed, never smaller than the twips of its window table.
    EXPECT_GE(sub->width(), ToPixels(c.widthTwips));
    EXPECT_GE(sub->height(), ToPixels(c.heightTwips));
    // Equal minimum and maximum sizes mean that the operator cannot resize the window.
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* editor = qobject_cast<ListEditor*>(sub->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), c.caption);
    ASSERT_GT(editor->list()->count(), 0);
    EXPECT_EQ(editor->list()->item(0)->text(), c.first);
    // The race settings written above, Left 30 and Top 20, must come back as x and y in pixels.
    // Only this editor's opening place is compared.
    if (c.file == GameFileId::Race) {
      EXPECT_EQ(sub->pos(), QPoint(30, 20));
    }
    auto* name = editor->findChild<QLineEdit*>("txtName");
    name->selectAll();
    QTest::keyClicks(name, "Renamed");
    sub->move(40, 50);
    // Save is not clicked before this: closing must itself write the new name and store the place.
    // Pending events are then run before the window is looked for.
    sub->close();
    QApplication::processEvents();
    EXPECT_EQ(window->windows().find(c.name), nullptr);
    EXPECT_EQ(store.ReadSetting("Windows", std::string(c.settingsKey) + "Left"), std::to_string(ToTwips(40)));
    EXPECT_EQ(store.ReadSetting("Windows", std::string(c.settingsKey) + "Top"), std::to_string(ToTwips(50)));
    core::GameFile& f = files.file(c.file);
    ASSERT_EQ(f.GetEqual(1), 0);
    f.ToRecord();
    EXPECT_EQ(c.storedName(), "Renamed");
  }
  EXPECT_TRUE(prompter.shown().empty());
  window->ExitProgram();
}

// A record found elsewhere (the world check) opens in its list editor.
TEST(RecordEditors, EachListEditorOpensOnARecordGivenByNumber) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  struct Case {
    GameFileId file;
    const char* window;
    int number;
  };
  const Case cases[] = {{GameFileId::Race, "frmRace", 3},     {GameFileId::Class, "frmClass", 4},
                        {GameFileId::Monster, "frmMonster", 5}, {GameFileId::Item, "frmItem", 7},
                        {GameFileId::Spell, "frmSpell", 3},     {GameFileId::Shop, "frmShop", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    core::RecordRef record;
    record.file = c.file;
    record.number = c.number;
    ASSERT_TRUE(session.window().OpenRecord(record));
    QMdiSubWindow* sub = session.window().windows().find(c.window);
    ASSERT_NE(sub, nullptr);
    auto* editor = qobject_cast<ListEditor*>(sub->widget());
    ASSERT_NE(editor->list()->currentItem(), nullptr);
    // The entry carries its record number under Qt::UserRole, so the check depends neither on the
    // row nor on the displayed text.
    EXPECT_EQ(editor->list()->currentItem()->data(Qt::UserRole).toInt(), c.number);
    record.number = 9999;  // no such record
    // The editor for this kind of record is already open here, and an unknown number must still be
    // reported as not opened.
    EXPECT_FALSE(session.window().OpenRecord(record));
  }
}

}  // namespace
}  // namespace qst::gui
