// Every editor that deletes asks first, with No as the default answer: Enter
// in the question deletes nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/app/demo_session.h"
#include "gui/widgets/qt_prompter.h"

namespace qst::gui {
namespace {

using Kind = core::ScriptedPrompter::Shown::Kind;

// The real box of a question, answered by Enter.
QMessageBox::StandardButton EnterIn(const core::ScriptedPrompter::Shown& question, QWidget* parent) {
  // The parent is given too, but the unique_ptr is the owner that matters here: it destroys the
  // box when this function returns, and Qt then takes it off the parent's list of children, so it
  // is not deleted twice.
  std::unique_ptr<QDialog> box(
      BuildMessageBox(question.text, question.title, question.buttons, question.preferred, question.icon, parent));
  // The key press has to be queued before exec(), which blocks until the box closes. The zero
  // timer fires once the box's own event loop runs. Capturing box by reference holds because
  // exec() returns before box goes out of scope.
  QTimer::singleShot(0, box.get(), [&box] { QTest::keyClick(box.get(), Qt::Key_Return); });
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

TEST(DeleteQuestion, EveryEditorAsksWithNoAsTheDefault) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  // Object name of each editor and the title its question must bear; only frmUser asks with a
  // title of its own.
  const std::pair<const char*, const char*> editors[] = {
      {"frmRace", "Delete Record?"},    {"frmClass", "Delete Record?"},   {"frmMonster", "Delete Record?"},
      {"frmItem", "Delete Record?"},    {"frmSpell", "Delete Record?"},   {"frmShop", "Delete Record?"},
      {"frmUser", "Delete User?"},      {"frmMessage", "Delete Record?"}, {"frmBank", "Delete Record?"},
      {"frmAction", "Delete Record?"},  {"frmRoom", "Delete Record?"},    {"frmTextblock", "Delete Record?"},
  };
  for (const auto& [name, title] : editors) {
    // Names the editor in a failure message. A failed ASSERT ends the whole test, so the editors
    // after it are not tried.
    SCOPED_TRACE(name);
    QMdiSubWindow* window = session.window().windows().open(name);
    ASSERT_NE(window, nullptr);
    auto* button = window->widget()->findChild<QAbstractButton*>("cmdDelete");
    ASSERT_NE(button, nullptr);
    // Cleared just before the click, so that whatever shown() holds afterwards was asked by the
    // click and not while the editor opened.
    session.prompter().clear();
    session.prompter().queueAnswer(core::Answer::No);
    button->click();
    // Guards back(), which is undefined on an empty list.
    ASSERT_FALSE(session.prompter().shown().empty());
    const auto question = session.prompter().shown().back();
    EXPECT_EQ(question.kind, Kind::Question);
    EXPECT_EQ(question.title, title);
    EXPECT_EQ(question.buttons, core::Buttons::YesNo);
    EXPECT_EQ(question.preferred, core::Answer::No);
    // As the operator meets it: Enter gives No.
    EXPECT_EQ(EnterIn(question, &session.window()), QMessageBox::No);
    window->close();
    QApplication::processEvents();
  }
}

// The ability editor's "delete the last record" asks the same way.
TEST(DeleteQuestion, TheAbilityEditorsRemoveAsksWithNoAsTheDefault) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  QMdiSubWindow* window = session.window().windows().open("frmAbilityEdit");
  ASSERT_NE(window, nullptr);
  auto* remove = window->widget()->findChild<QAbstractButton*>("cmdRemove");
  ASSERT_NE(remove, nullptr);
  // Counted before the click, for the comparison at the end: answering No must leave the table's
  // size as it was.
  const std::size_t rows = session.window().abilities.size();
  session.prompter().clear();
  session.prompter().queueAnswer(core::Answer::No);
  remove->click();
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  EXPECT_EQ(session.prompter().shown()[0].text, "Are you sure you want to delete the last record?");
  EXPECT_EQ(session.prompter().shown()[0].preferred, core::Answer::No);
  EXPECT_EQ(session.window().abilities.size(), rows);
}

}  // namespace
}  // namespace qst::gui
