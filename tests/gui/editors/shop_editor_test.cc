/*
 * Drives the shop editor through its buttons, boxes and lists, then checks the captions, the
 * prompter's messages and the stored bytes. A test that needs special data hands the fixture a
 * callback that patches rows before the editor shows them. List rows count from 0 and shops from
 * 1, so pick(1) shows shop 2. Picking another shop also saves the one being left, which is how
 * some edits reach the file without the save button.
 */
#include "gui/editors/shop_editor.h"

#include "core/data/runtime_error.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

// Row offsets of the shop fields the tests change.
constexpr std::size_t kMarkup = 210, kClassLimit = 214, kItem = 216, kRegenPercent = 456, kTail = 476;

using ShopEditorTest = Editor<ShopEditor>;

TEST(ShopEditor, ItemsSoldShowsTwoPagesOfTenSlotsWithTheirNames) {
  ShopEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Shop, 1, [](auto& row) {
      // Item numbers take four bytes each from offset 216, so slot 12 is at 216 + 48 = 264. Slots
      // 12 and 13 are on the second page, which shows indexes 10 to 19.
      SetValueAt<std::int32_t>(row, kItem + 4 * 12, 999);  // no such item
      SetValueAt<std::int32_t>(row, kItem + 4 * 13, 4);
    });
  });
  EXPECT_EQ(e.editor->windowTitle(), "Shop Editor");
  EXPECT_EQ(e.editor->tabs(), nullptr);
  auto* other = e.editor->findChild<QPushButton*>("cmdOther");
  auto* first = e.editor->findChild<QPushButton*>("cmdA");
  auto* second = e.editor->findChild<QPushButton*>("cmdB");
  EXPECT_EQ(other->text(), "Ite&ms Sold");
  EXPECT_EQ(first->text(), "1 - &10");
  EXPECT_EQ(second->text(), "11 - &20");
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(e.box("txtShopMarkup")->isVisible());
  EXPECT_EQ(e.box("txtShopItemNumber0")->maxLength(), 4);
  EXPECT_EQ(e.box("txtShopMarkup")->maxLength(), 5);
  EXPECT_EQ(e.box("txtName")->maxLength(), 39);

  e.click("cmdOther");
  EXPECT_EQ(other->text(), "&General");
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(e.box("txtShopMarkup")->isVisible());
  EXPECT_TRUE(e.box("txtShopItemNumber0")->isVisible());
  EXPECT_FALSE(e.box("txtShopItemNumber10")->isVisible());
  e.click("cmdB");
  EXPECT_FALSE(e.box("txtShopItemNumber0")->isVisible());
  for (int k = 10; k < 20; ++k) EXPECT_TRUE(e.box(QString("txtShopItemNumber%1").arg(k).toUtf8())->isVisible());
  EXPECT_EQ(e.box("txtShopItemName12")->text(), "ITEM NOT IN DATABASE!");
  EXPECT_EQ(e.box("txtShopItemName13")->text(), "Enchanted Longsword of Valour");
  EXPECT_EQ(e.box("txtShopItemName19")->text(), "none");
  e.click("cmdA");
  EXPECT_TRUE(e.box("txtShopItemNumber0")->isVisible());
  e.click("cmdOther");
  EXPECT_EQ(other->text(), "Ite&ms Sold");
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(e.box("txtShopMarkup")->isVisible());
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(ShopEditor, ValuesOutsideTheirFieldsAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* box;
    const char* text;
  };
  // The markup is a signed 16-bit field, so 40000 is past its 32767. A percentage is one byte, so
  // 300 and -1 both fall outside 0 to 255.
  const Case cases[] = {{"txtShopMarkup", "40000"}, {"txtRgnPercentage3", "300"}, {"txtRgnPercentage17", "-1"},
                        {"txtShopNormal2", "99999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ShopEditorTest e;
    const auto before = e.row(GameFileId::Shop, 1);
    // The new name is valid on its own. It shows that one refused box holds back the whole row,
    // not just its own field.
    e.retype("txtName", "Renamed");
    e.retype(c.box, c.text);
    e.pick(1);
    EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
    EXPECT_EQ(e.row(GameFileId::Shop, 1), before);
  }
  // In range they are stored, the slots in their own fields.
  ShopEditorTest e;
  e.retype("txtShopMarkup", "32767");
  e.retype("txtRgnPercentage3", "255");
  e.retype("txtShopItemNumber19", "7");
  e.pick(1);
  const auto row = e.row(GameFileId::Shop, 1);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kMarkup), 32767);
  EXPECT_EQ(row[kRegenPercent + 3], 255);
  EXPECT_EQ(ValueAt<std::int32_t>(row, kItem + 4 * 19), 7);
  EXPECT_TRUE(e.prompter().shown().empty());
}

TEST(ShopEditor, TheClassListKeepsAStoredClassOutsideItAndOneEntryPerClassAfterInsertAndDelete) {
  ShopEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Shop, 2, [](auto& row) { SetValueAt<std::int16_t>(row, kClassLimit, 300); });
  });
  QComboBox* classes = e.dropDown("cmbClasses");
  const int perClass = static_cast<int>(e.files().classList.size());
  ASSERT_EQ(classes->count(), perClass);
  e.pick(1);
  EXPECT_EQ(classes->currentText(), "(stored 300)");
  e.click("cmdSave");
  EXPECT_EQ(ValueAt<std::int16_t>(e.row(GameFileId::Shop, 2), kClassLimit), 300);
  // Qt does not emit activated for setCurrentIndex, only for a user's choice, so the test emits it
  // by hand.
  classes->setCurrentIndex(3);
  Q_EMIT classes->activated(3);
  e.click("cmdSave");
  EXPECT_EQ(ValueAt<std::int16_t>(e.row(GameFileId::Shop, 2), kClassLimit), 3);

  // With eight shops listed, 0 gives the new one number 9, at list row 8. The class list must not
  // grow with it.
  e.prompter().queueInput("0");
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().shown()[0].text, "New Shop Number:\r\n\r\nEnter 0 for the next highest #");
  ASSERT_EQ(e.editor->list()->count(), 9);
  EXPECT_EQ(e.editor->list()->item(8)->text(), "9   New Shop");
  EXPECT_EQ(classes->count(), perClass);
  e.pick(8);
  e.prompter().queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  ASSERT_EQ(e.editor->list()->count(), 8);
  EXPECT_EQ(classes->count(), perClass);
  // An answer that is not a number is refused.
  e.prompter().clear();
  e.prompter().queueInput("9x");
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().texts().back(), core::RuntimeErrorText(core::failure::kTypeMismatch));
  EXPECT_EQ(e.editor->list()->count(), 8);
}

TEST(ShopEditor, AnUntouchedSaveLeavesTheRowAsItWas) {
  ShopEditorTest e([](core::GameFileSet& files) {
    ChangeRow(files, GameFileId::Shop, 3, [](auto& row) {
      // These ranges stop short of the type at 204 and the class limit at 214. Filling them gives
      // the comparison below something to lose if a save rewrote them.
      FillRanges(row, {{43, 204}, {212, 214}, {kTail, row.size()}});
      SetValueAt<std::int16_t>(row, 204, 13);  // a type outside the list
    });
  });
  e.pick(2);
  EXPECT_EQ(e.dropDown("cmbType")->currentText(), "(stored 13)");
  const auto before = e.row(GameFileId::Shop, 3);
  // The row must survive the save button, a switch of pages, a move to another shop and back, and
  // closing.
  e.click("cmdSave");
  e.click("cmdOther");
  e.click("cmdB");
  e.pick(3);
  e.pick(2);
  e.editor->close();
  EXPECT_EQ(e.row(GameFileId::Shop, 3), before);
  EXPECT_TRUE(e.prompter().shown().empty());
}

}  // namespace
}  // namespace qst::gui
