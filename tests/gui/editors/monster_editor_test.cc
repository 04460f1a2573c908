#include "gui/editors/monster_editor.h"

#include <QTabWidget>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/lookups.h"
#include "core/data/runtime_error.h"
#include "core/records/monster.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

// Row offsets of the monster fields the tests change.
constexpr std::size_t kExperience = 116, kHitPoints = 120, kEnergy = 122, kActive = 168,
                      kType = 170, kUndead = 173, kDateKilled = 180, kTimeKilled = 182, kDropItem = 192,
                      kAttackType = 296;

// What a display shows for a looked-up text: up to its first NUL.
QString Displayed(const std::string& stored) {
  return QString::fromStdString(core::Cp437ToUtf8(core::TextOf(stored.data(), stored.size())));
}

using MonsterEditorTest = Editor<MonsterEditor>;

TEST(MonsterEditor, ShowsEveryTabAndTheNamesOfWhatTheMonsterRefersTo) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 1, [](auto& row) {
      SetValueAt<std::int32_t>(row, kDropItem + 4 * 3, 999);  // no such item
    });
  });
  EXPECT_EQ(e.editor->windowTitle(), "Monster Editor");
  QTabWidget* tabs = e.editor->tabs();
  ASSERT_EQ(tabs->count(), 5);
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Drop");
  EXPECT_EQ(tabs->tabText(2), "Spells/Attacks");
  EXPECT_EQ(tabs->tabText(3), "Msg/Abilities");
  EXPECT_EQ(tabs->tabText(4), "Used by");
  auto* attacks = e.editor->findChild<QTabWidget*>("SSTab2");
  ASSERT_NE(attacks, nullptr);
  ASSERT_EQ(attacks->count(), 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(attacks->tabText(k), QString::number(k + 1));
  ASSERT_EQ(e.editor->list()->count(), 30);
  EXPECT_EQ(e.editor->list()->item(1)->text(), "2   Grand Old Wyrm of the Eastern");
  EXPECT_EQ(e.box("txtExperience")->text(), "3000000000");  // read unsigned
  EXPECT_EQ(e.box("txtHitPoints")->text(), "40000");
  EXPECT_EQ(e.box("txtExperience")->maxLength(), 10);
  EXPECT_EQ(e.box("txtEnergy")->maxLength(), 5);
  EXPECT_EQ(e.box("txtName")->maxLength(), 29);
  EXPECT_EQ(e.box("txtDescLine1")->maxLength(), 70);

  // Each display shows its lookup for the stored number.
  e.files().file(GameFileId::Monster).GetEqual(1);
  e.files().file(GameFileId::Monster).ToRecord();
  const core::MonsterRecord m = e.files().Monster;
  core::ScriptedPrompter quiet;
  core::GameFileSet& f = e.files();
  EXPECT_EQ(e.box("txtWeaponName")->text(), Displayed(core::GetItemName(f, quiet, m.Weapon)));
  EXPECT_EQ(e.box("txtItemName0")->text(), Displayed(core::GetItemName(f, quiet, m.DropItem[0])));
  EXPECT_EQ(e.box("txtItemName3")->text(), "ITEM NOT IN DATABASE!");
  EXPECT_EQ(e.box("txtItemName9")->text(), "none");
  EXPECT_EQ(e.box("txtSpellName0")->text(), Displayed(core::GetSpellName(f, quiet, m.SpellNumber[0])));
  EXPECT_EQ(e.box("txtMoveMsgDisplay")->text(), Displayed(core::GetMessageName(f, quiet, m.MoveMsg, 1)));
  EXPECT_EQ(e.box("txtDeathMsgDisplay")->text(), Displayed(core::GetMessageName(f, quiet, m.DeathMsg, 3)));
  EXPECT_EQ(e.box("txtAttackHitMsgDisplay1")->text(),
            Displayed(core::GetMessageName(f, quiet, m.AttackHitMsg[1], 1)));
  EXPECT_EQ(e.box("txtAttackMissMsgDisplay1")->text(),
            Displayed(core::GetMessageName(f, quiet, m.AttackMissMsg[1], 2)));
  EXPECT_EQ(e.box("txtGreetTxtDisplay")->text(), Displayed(core::GetTextblock(f, quiet, m.GreetTxt)));
  EXPECT_FALSE(e.box("txtGreetTxtDisplay")->text().isEmpty());
  EXPECT_EQ(e.box("txtTalkTxtDisplay")->text(), "none");
  EXPECT_EQ(e.dropDown("cmbAttackType1")->currentText(), "Spell");
  EXPECT_TRUE(quiet.shown().empty());
  EXPECT_TRUE(e.prompter().shown().empty());

  // A display changes only when a record is shown: after Save, not while typing.
  const QString before = e.box("txtWeaponName")->text();
  e.retype("txtWeaponNumber", "0");
  EXPECT_EQ(e.box("txtWeaponName")->text(), before);
  e.click("cmdSave");
  EXPECT_EQ(e.box("txtWeaponName")->text(), "none");
}

TEST(MonsterEditor, UnsignedValuesRoundTripClampAndRefuse) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 1, [](auto& row) { SetValueAt<std::int32_t>(row, kExperience, -1); });
  });
  EXPECT_EQ(e.box("txtExperience")->text(), "4294967295");
  e.retype("txtHitPoints", "70000");
  e.click("cmdSave");
  auto row = e.row(GameFileId::Monster, 1);
  EXPECT_EQ(ValueAt<std::int32_t>(row, kExperience), -1);  // 4294967295 back unchanged
  EXPECT_EQ(ValueAt<std::int16_t>(row, kHitPoints), -1);   // 70000 clamped to 65535
  EXPECT_EQ(e.box("txtHitPoints")->text(), "65535");
  EXPECT_EQ(e.box("txtExperience")->text(), "4294967295");
  EXPECT_TRUE(e.prompter().shown().empty());

  // An energy too large for its field: nothing of the monster is written,
  // and the next monster is shown.
  e.retype("txtName", "Changed");
  e.retype("txtEnergy", "40000");
  e.pick(2);
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  EXPECT_EQ(e.row(GameFileId::Monster, 1), row);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kEnergy), 1000);
  EXPECT_EQ(e.editor->currentIndex(), 2);
  EXPECT_EQ(e.box("txtNumber")->text(), "3");
}

TEST(MonsterEditor, LastKilledThroughTheGameDateAndTime) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 1, [](auto& row) {
      SetValueAt<std::int16_t>(row, kDateKilled, 11511);
      SetValueAt<std::int16_t>(row, kTimeKilled, static_cast<std::int16_t>(34336 - 65536));
    });
  });
  EXPECT_EQ(e.box("txtDateKilled")->text(), "07/23/2002");
  EXPECT_EQ(e.box("txtTimeKilled")->text(), "16:49:00");
  EXPECT_EQ(e.box("txtDateKilled")->maxLength(), 10);
  EXPECT_EQ(e.box("txtTimeKilled")->maxLength(), 8);
  struct Case {
    const char* date;
    const char* time;
    std::int16_t storedDate;
    std::int16_t storedTime;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // Text that is no date keeps the stored date; the operator is told why.
      {"7/23/2002", "16:49:01", 11511, 34336 - 65536, {"Incorrect Date format!"}},
      {"07/23/20xx", "16:49:00", 11511, 34336 - 65536,
       {"Incorrect Date format!", core::RuntimeErrorText(core::failure::kTypeMismatch)}},
      {"12/31/2005", "1:2", 25 * 512 + 12 * 32 + 31, 34336 - 65536, {"Incorrect time format!"}},
      {"00/00/0000", "00:00:00", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    e.prompter().clear();
    e.retype("txtDateKilled", c.date);
    e.retype("txtTimeKilled", c.time);
    e.click("cmdSave");
    const auto row = e.row(GameFileId::Monster, 1);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kDateKilled), c.storedDate);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kTimeKilled), c.storedTime);
    EXPECT_EQ(e.prompter().texts(), c.shown);
  }
}

TEST(MonsterEditor, InsertCopiesTheShownMonsterAsNewMonsterWithActiveZero) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 3, [](auto& row) { SetValueAt<std::int16_t>(row, kActive, 7); });
  });
  e.pick(2);
  e.retype("txtGameLimit", "12");  // saved before the copy is made
  e.prompter().queueInput("0");
  e.click("cmdInsert");
  ASSERT_EQ(e.prompter().shown().size(), 1u);
  EXPECT_EQ(e.prompter().shown()[0].text, "New Monster Number:\r\n\r\nEnter 0 for the next highest #");
  EXPECT_EQ(e.prompter().shown()[0].title, "Insert");
  EXPECT_EQ(e.prompter().shown()[0].proposed, "0");
  ASSERT_EQ(e.editor->list()->count(), 31);
  EXPECT_EQ(e.editor->list()->item(30)->text(), "31   New Monster");
  EXPECT_EQ(e.editor->list()->currentRow(), 0);
  // Every field but number, name and Active as the monster shown before.
  auto shown = e.row(GameFileId::Monster, 3);
  EXPECT_EQ(ValueAt<std::int16_t>(shown, 166), 12);
  auto added = e.row(GameFileId::Monster, 31);
  EXPECT_EQ(ValueAt<std::int16_t>(added, kActive), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(added.data()) + 54, 29),
            std::string("New Monster") + '\0' + std::string(17, ' '));
  SetValueAt<std::int32_t>(shown, 0, 31);
  SetValueAt<std::int16_t>(shown, kActive, 0);
  std::copy(added.begin() + 54, added.begin() + 83, shown.begin() + 54);
  EXPECT_EQ(added, shown);

  // An answer that is not a number is refused; nothing is inserted.
  e.prompter().clear();
  e.prompter().queueInput("twelve");
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().texts().back(), core::RuntimeErrorText(core::failure::kTypeMismatch));
  EXPECT_EQ(e.editor->list()->count(), 31);
}

// Values the window cannot show as one of its choices stay as stored, shown
// for what they are, until the operator changes the control.
TEST(MonsterEditor, StoredValuesOutsideTheirChoicesAreShownAndKept) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 1, [](auto& row) {
      row[kUndead] = 5;
      row[kAttackType] = 7;
      SetValueAt<std::int16_t>(row, kType, 9);
    });
  });
  EXPECT_TRUE(e.prompter().shown().empty());
  QCheckBox* undead = e.checkBox("chkUndead");
  EXPECT_EQ(undead->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(undead->text(), "Undead (stored 5)");
  EXPECT_EQ(e.dropDown("cmbAttackType0")->currentText(), "(stored 7)");
  EXPECT_EQ(e.dropDown("txtType")->currentText(), "(stored 9)");
  const auto stored = e.row(GameFileId::Monster, 1);
  e.click("cmdSave");
  EXPECT_EQ(e.row(GameFileId::Monster, 1), stored);
  // The next monster shows the lists and the box as they are.
  e.pick(1);
  EXPECT_EQ(e.dropDown("txtType")->count(), 4);
  EXPECT_EQ(undead->text(), "Undead");
  EXPECT_EQ(undead->checkState(), Qt::Unchecked);
  // Changing the controls stores the operator's choice.
  e.pick(0);
  QTest::mouseClick(undead, Qt::LeftButton);
  EXPECT_EQ(undead->text(), "Undead");
  QComboBox* type = e.dropDown("txtType");
  type->setCurrentIndex(3);
  Q_EMIT type->activated(3);
  e.click("cmdSave");
  const auto row = e.row(GameFileId::Monster, 1);
  EXPECT_EQ(row[kUndead], 1);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kType), 3);
  EXPECT_EQ(row[kAttackType], 7);
  EXPECT_TRUE(e.prompter().shown().empty());
}

// A textblock number above 32767 cannot be looked up: its display stays
// empty, every other control shows the monster, and the failure is told once.
TEST(MonsterEditor, ATextblockThatCannotBeLookedUpLeavesItsDisplayEmpty) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 2, [](auto& row) { SetValueAt<std::int32_t>(row, 284, 40000); });
  });
  e.pick(1);
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  EXPECT_EQ(e.box("txtGreetTxt")->text(), "40000");
  EXPECT_TRUE(e.box("txtGreetTxtDisplay")->text().isEmpty());
  EXPECT_EQ(e.box("txtName")->text(), "Grand Old Wyrm of the Eastern");
  EXPECT_FALSE(e.box("txtDescTxtDisplay")->text().isEmpty());
  EXPECT_EQ(e.dropDown("cmbAttackType0")->currentText(), "Normal");
  // The monster is still saved as shown.
  e.prompter().clear();
  e.retype("txtIndex", "4");
  e.pick(0);
  const auto row = e.row(GameFileId::Monster, 2);
  EXPECT_EQ(ValueAt<std::int32_t>(row, 92), 4);
  EXPECT_EQ(ValueAt<std::int32_t>(row, 284), 40000);
}

TEST(MonsterEditor, AnUntouchedSaveLeavesTheRowAsItWas) {
  MonsterEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 2, [](auto& row) {
      FillRanges(row, {{4, 54}, {83, 84}, {88, 92}, {96, 100}, {108, 110}, {114, 116}, {172, 173}, {176, 178},
                       {262, 264}, {290, 292}, {301, 302}, {317, 318}, {338, 340}, {410, 412}, {416, 420},
                       {432, 446}, {538, 539}, {609, 610}, {680, 681}, {751, 752}, {753, 756}});
      // A description with spaces before its NUL and bytes behind it.
      const char desc[] = "Old and grey  \0zz";
      std::copy(desc, desc + sizeof desc - 1, row.begin() + 468);
      SetValueAt<std::int16_t>(row, kDateKilled, 11511);
      SetValueAt<std::int16_t>(row, kTimeKilled, 1);
    });
  });
  e.pick(1);
  const auto before = e.row(GameFileId::Monster, 2);
  e.click("cmdSave");
  e.pick(2);
  e.pick(1);
  e.editor->close();
  EXPECT_EQ(e.row(GameFileId::Monster, 2), before);
  EXPECT_TRUE(e.prompter().shown().empty());
}

// A stored negative ability number shows without its sign (the slot takes
// minus signs out); an untouched save keeps the stored number, and a number
// typed into the slot is written.
TEST(MonsterEditor, AStoredNegativeAbilityNumberSurvivesAnUntouchedSave) {
  const core::FieldMap map = core::MonsterFieldMap();
  const core::FieldEntry* ability = map.Find("Ability", 0);
  ASSERT_NE(ability, nullptr);
  ASSERT_EQ(ability->width, 2);
  MonsterEditorTest e([&](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Monster, 2,
              [&](auto& row) { SetValueAt<std::int16_t>(row, ability->rowOffset, -5); });
  });
  e.pick(1);
  EXPECT_EQ(e.box("txtAbilityA0")->text(), "5");
  const auto before = e.row(GameFileId::Monster, 2);
  ASSERT_EQ(ValueAt<std::int16_t>(before, ability->rowOffset), -5);
  e.click("cmdSave");
  EXPECT_EQ(e.row(GameFileId::Monster, 2), before);
  e.retype("txtAbilityA0", "12");
  e.click("cmdSave");
  EXPECT_EQ(ValueAt<std::int16_t>(e.row(GameFileId::Monster, 2), ability->rowOffset), 12);
  // The number it first showed, typed in, is written as typed.
  e.retype("txtAbilityA0", "5");
  e.click("cmdSave");
  EXPECT_EQ(ValueAt<std::int16_t>(e.row(GameFileId::Monster, 2), ability->rowOffset), 5);
  EXPECT_TRUE(e.prompter().shown().empty());
}

}  // namespace
}  // namespace qst::gui
