// The mark of an unsaved edit: while a control differs from the record as
// shown, the caption ends in " *" and Save is the default button; a save, a
// discard, a step to another record or the text typed back takes it away.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_manager.h"
#include "gui/editors/editor_fixture.h"
#include "gui/editors/item_editor.h"
#include "gui/editors/list_editor.h"
#include "gui/editors/room_editor.h"

namespace qst::gui {
namespace {

bool Marked(const RecordForm& editor, const char* caption) {
  const bool mark = editor.windowTitle() == QString(caption) + " *";
  EXPECT_TRUE(mark || editor.windowTitle() == caption) << editor.windowTitle().toStdString();
  EXPECT_EQ(editor.findChild<QPushButton*>("cmdSave")->isDefault(), mark);
  EXPECT_EQ(editor.edited(), mark);
  return mark;
}

// Each kind of control marks the edit; the action after it takes it away.
TEST(UnsavedMark, EveryKindOfControlMarksTheEditUntilItIsSavedOrDiscarded) {
  Editor<ItemEditor> e;
  const struct {
    const char* what;
    std::function<void(Editor<ItemEditor>&)> edit;
    const char* clear;  // the button that takes the mark away
  } cases[] = {
      {"a text", [](auto& ed) { ed.retype("txtName", "Sharper Sword"); }, "cmdSave"},
      {"a number", [](auto& ed) { ed.retype("txtSpeed", "7"); }, "cmdDiscard"},
      {"a list",
       [](auto& ed) {
         QComboBox* list = ed.dropDown("txtType");
         list->setFocus();
         QTest::keyClick(list, list->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
       },
       "cmdSave"},
      {"a check box",
       [](auto& ed) {
         QCheckBox* box = ed.checkBox("chkGettable");
         // On its square: a box wider than its caption takes clicks there only.
         QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
       },
       "cmdSave"},
  };
  EXPECT_FALSE(Marked(*e.editor, "Item Editor"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit(e);
    EXPECT_TRUE(Marked(*e.editor, "Item Editor"));
    e.click(c.clear);
    EXPECT_FALSE(Marked(*e.editor, "Item Editor"));
  }
}

TEST(UnsavedMark, ATextTypedBackAsShownIsNoEdit) {
  Editor<ItemEditor> e;
  const QString name = e.box("txtName")->text();
  e.retype("txtName", name + "x");
  EXPECT_TRUE(Marked(*e.editor, "Item Editor"));
  QTest::keyClick(e.box("txtName"), Qt::Key_Backspace);
  EXPECT_FALSE(Marked(*e.editor, "Item Editor"));
  // Another record shown: its values, unedited.
  e.retype("txtName", name + "y");
  e.pick(1);
  EXPECT_FALSE(Marked(*e.editor, "Item Editor"));
}

TEST(UnsavedMark, TheFrameOfTheWindowCarriesTheMark) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  QMdiSubWindow* sub = session.window().windows().open("frmRoom");
  ASSERT_NE(sub, nullptr);
  auto* editor = qobject_cast<RecordForm*>(sub->widget());
  auto* name = editor->findChild<QLineEdit*>("txtName");
  name->setFocus();
  QTest::keyClicks(name, "!");
  EXPECT_EQ(sub->windowTitle(), "Room Editor *");
  EXPECT_TRUE(Marked(*editor, "Room Editor"));
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdNext"), Qt::LeftButton);
  EXPECT_EQ(sub->windowTitle(), "Room Editor");
  EXPECT_FALSE(Marked(*editor, "Room Editor"));
}

TEST(UnsavedMark, TheTextblockTextMarksTheEdit) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  QMdiSubWindow* sub = session.window().windows().open("frmTextblock");
  auto* editor = qobject_cast<RecordForm*>(sub->widget());
  auto* text = editor->findChild<QPlainTextEdit*>("txtAnsi");
  text->setFocus();
  QTest::keyClicks(text, "more");
  EXPECT_TRUE(Marked(*editor, "Textblock Editor"));
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  EXPECT_FALSE(Marked(*editor, "Textblock Editor"));
}

}  // namespace
}  // namespace qst::gui
