/*
 * Drives the item editor through its boxes, lists and buttons and compares the stored item rows
 * byte by byte. A test may first change rows through a function given to the fixture, so that the
 * editor opens on them. It then edits, picks another entry or clicks a button, and reads the row
 * back by its number. Picking another entry saves the item shown, so several tests store their
 * edits without clicking Save. List positions count from 0 and item numbers from 1, so `pick(1)`
 * shows item 2.
 */
#include "gui/editors/item_editor.h"

#include <QTabWidget>

#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

// Row offsets of the item fields the tests change.
constexpr std::size_t kName = 173, kNotDroppable = 1064, kCostType = 1065, kDestructMsg = 1048, kTail = 1070;

using ItemEditorTest = Editor<ItemEditor>;

// Takes all 29 bytes of the name, including the NUL and what lies behind it, so that the padding
// can be compared too.
std::string NameAt(const std::vector<std::uint8_t>& row) {
  return std::string(reinterpret_cast<const char*>(row.data()) + kName, 29);
}

TEST(ItemEditor, OpensWithItsTabsListsAndUnsignedDestructMessage) {
  ItemEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Item, 1, [](auto& row) {
      // 3000000000 - 4294967296 = -1294967296, the signed value with the same 32 bits as
      // 3000000000. The box must show it unsigned.
      SetValueAt<std::int32_t>(row, kDestructMsg, static_cast<std::int32_t>(3000000000LL - 4294967296LL));
    });
  });
  EXPECT_EQ(e.editor->windowTitle(), "Item Editor");
  const QStringList tabs = {"General", "Desc/Msg", "Race/Class/Negate", "Abilities p1", "Abilities p2", "Used by"};
  ASSERT_EQ(e.editor->tabs()->count(), tabs.size());
  for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(e.editor->tabs()->tabText(i), tabs[i]);
  EXPECT_EQ(e.editor->list()->item(2)->text(), "3   Rusty");
  // Each race and class list holds one entry per race or class, entry 0 "None".
  for (int k = 0; k < 10; ++k) {
    QComboBox* race = e.dropDown(QString("cmbRace%1").arg(k).toUtf8());
    QComboBox* klass = e.dropDown(QString("cmbClass%1").arg(k).toUtf8());
    ASSERT_EQ(race->count(), static_cast<int>(e.files().raceList.size()));
    ASSERT_EQ(klass->count(), static_cast<int>(e.files().classList.size()));
    EXPECT_EQ(race->itemText(0), "None");
    EXPECT_EQ(race->itemText(1), "Human");
    EXPECT_EQ(klass->itemText(2), "Witchunter");
  }
  EXPECT_NE(e.box("txtAbilityA19"), nullptr);
  EXPECT_EQ(e.box("txtSpeed")->maxLength(), 4);
  EXPECT_EQ(e.box("txtDistructMsg")->text(), "3000000000");
  EXPECT_EQ(e.box("txtNegateName0")->text(), "none");
  // A save without any edit must not change a byte, not even in the value above the signed range.
  const auto before = e.row(GameFileId::Item, 1);
  e.click("cmdSave");
  EXPECT_EQ(e.row(GameFileId::Item, 1), before);

  // Names and descriptions are stored without trailing spaces; lists and
  // check boxes store their choice.
  e.retype("txtName", "Long Sword   ");
  e.retype("txtDesc2", "Sharp.  ");
  e.retype("txtDistructMsg", "4294967296");  // clamped to 4294967295
  e.dropDown("cmbRace3")->setCurrentIndex(2);
  e.dropDown("cmbClass0")->setCurrentIndex(5);
  QTest::mouseClick(e.checkBox("chkNotDroppable"), Qt::LeftButton);
  // Leaving the item is what saves it here; Save is not clicked.
  e.pick(1);
  const auto row = e.row(GameFileId::Item, 1);
  // 10 letters, the NUL and 18 blanks make up the 29 bytes.
  EXPECT_EQ(NameAt(row), std::string("Long Sword") + '\0' + std::string(18, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()) + 264, 8), std::string("Sharp.") + '\0' + ' ');
  // The clamped 4294967295 has all 32 bits set, which reads as -1 when signed.
  EXPECT_EQ(ValueAt<std::int32_t>(row, kDestructMsg), -1);
  // The race numbers lie two bytes apart from offset 836, so list 3 is stored at 842.
  EXPECT_EQ(ValueAt<std::int16_t>(row, 836 + 2 * 3), 2);
  EXPECT_EQ(ValueAt<std::int16_t>(row, 804), 5);
  EXPECT_EQ(row[kNotDroppable], 1);
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(ItemEditor, ACurrencyOutsideTheListIsToldInHexadecimalAndKept) {
  struct Case {
    std::uint8_t stored;
    const char* told;
  };
  // The list has 5 entries, at indexes 0 to 4, so 5 is the first value outside it and 255 the
  // largest a byte can hold.
  for (const Case c : {Case{255, "FF"}, Case{5, "5"}}) {
    SCOPED_TRACE(c.told);
    ItemEditorTest e([&c](core::GameFileSet& files) {
      ChangeRow(files, GameFileId::Item, 1, [&c](auto& row) { row[kCostType] = c.stored; });
    });
    EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{c.told});
    QComboBox* costType = e.dropDown("txtCostType");
    EXPECT_EQ(costType->currentText(), QString("(stored %1)").arg(c.stored));
    e.prompter().clear();
    // Editing another field saves the item while its currency is still outside the list. The cost
    // must change and the currency byte must not.
    e.retype("txtCost", "77");
    e.pick(1);
    auto row = e.row(GameFileId::Item, 1);
    EXPECT_EQ(row[kCostType], c.stored);
    EXPECT_EQ(ValueAt<std::int16_t>(row, 802), 77);
    EXPECT_EQ(costType->count(), 5);
    // Choosing a currency stores it.
    e.pick(0);
    // Cleared after the item is shown again, so that the last check covers only the choice and its
    // save.
    e.prompter().clear();
    costType->setCurrentIndex(2);
    // Qt emits `activated` only when a user chooses an entry, not for `setCurrentIndex`, so the
    // test emits it itself.
    Q_EMIT costType->activated(2);
    e.click("cmdSave");
    EXPECT_EQ(e.row(GameFileId::Item, 1)[kCostType], 2);
    EXPECT_TRUE(e.prompter().shown().empty());
  }
}

TEST(ItemEditor, InsertThenDeleteKeepsOneListEntryPerRaceAndClass) {
  ItemEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Item, 2, [](auto& row) { FillRanges(row, {{kTail, row.size()}}); });
  });
  e.pick(1);
  // 0 asks for the next number: the list ends at 40, so the new item becomes 41.
  e.prompter().queueInput("0");
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().shown()[0].text, "New Item Number:\r\n\r\nEnter 0 for the next highest #");
  EXPECT_EQ(e.prompter().shown()[0].proposed, "0");
  ASSERT_EQ(e.editor->list()->count(), 41);
  EXPECT_EQ(e.editor->list()->item(40)->text(), "41   New Item");
  // The new row is a copy of the item shown, its unmapped bytes included.
  const auto copied = e.row(GameFileId::Item, 2);
  const auto added = e.row(GameFileId::Item, 41);
  EXPECT_EQ(NameAt(added), std::string("New Item") + '\0' + std::string(20, ' '));
  EXPECT_TRUE(std::equal(added.begin() + kTail, added.end(), copied.begin() + kTail));
  // This runs from 202, the end of the name (173 + 29), up to the tail at 1070. With the line
  // above, everything behind the name is compared.
  EXPECT_TRUE(std::equal(added.begin() + kName + 29, added.begin() + kTail, copied.begin() + kName + 29));

  e.pick(40);
  e.prompter().queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  ASSERT_EQ(e.editor->list()->count(), 40);
  EXPECT_EQ(e.files().file(GameFileId::Item).GetEqual(41), bt::status::kKeyNotFound);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(e.dropDown(QString("cmbRace%1").arg(k).toUtf8())->count(), static_cast<int>(e.files().raceList.size()));
    EXPECT_EQ(e.dropDown(QString("cmbClass%1").arg(k).toUtf8())->count(),
              static_cast<int>(e.files().classList.size()));
  }
}

TEST(ItemEditor, AnUntouchedSaveLeavesTheRowAsItWasAndFlagsOutsideZeroAndOneStay) {
  ItemEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Item, 3, [](auto& row) {
      // Each range leaves out its end: {202, 203} is the single byte behind the name. The filled
      // bytes would show any save that rebuilds the row instead of keeping it.
      FillRanges(row, {{4, 6}, {8, 173}, {202, 203}, {263, 264}, {324, 325}, {385, 386}, {446, 447}, {507, 508},
                       {568, 754}, {800, 802}, {824, 830}, {856, 876}, {886, 916}, {930, 990}, {992, 994},
                       {1034, 1036}, {1052, 1064}, {1066, 1068}, {1069, kTail}, {kTail, row.size()}});
      row[kNotDroppable] = 7;
      row[1068] = 2;                       // DestroyOnDeath
      SetValueAt<std::int16_t>(row, 926, -1);  // Gettable
      SetValueAt<std::int16_t>(row, 836, 40);  // a race that does not exist
    });
  });
  e.pick(2);
  EXPECT_EQ(e.box("txtName")->text(), "Rusty");  // the stored name goes on behind its NUL
  EXPECT_EQ(e.checkBox("chkNotDroppable")->text(), "Not Droppable (stored 7)");
  EXPECT_EQ(e.checkBox("chkGettable")->text(), "Gettable (stored -1)");
  EXPECT_EQ(e.dropDown("cmbRace0")->currentText(), "(stored 40)");
  // Read once the item is shown, then compared after all three ways of saving it: the button,
  // picking another entry and closing the window.
  const auto before = e.row(GameFileId::Item, 3);
  e.click("cmdSave");
  e.pick(3);
  e.click("cmdDiscard");
  e.pick(2);
  e.editor->close();
  EXPECT_EQ(e.row(GameFileId::Item, 3), before);
  EXPECT_TRUE(e.prompter().shown().empty());
}

}  // namespace
}  // namespace qst::gui
