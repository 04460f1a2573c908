/*
 * Tests stepping through a file record by record, using a two-box editor over the message file. A
 * move first saves the shown record, then looks for its neighbour from the shown key, not from
 * where the file happens to stand. When a move fails, the prompter gets that step's prefix with
 * the status text, and the shown record stays.
 */
#include "gui/editors/step_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/data/status_text.h"
#include "core/records/key_bytes.h"
#include "support/demo_world.h"

namespace qst::gui {
namespace {

using core::GameFileId;

// A small stepping editor over the message file: its number and first line.
class MessageStepper : public StepEditor {
 public:
  // Bind ties the boxes to fields of the shared record in files, so loads and saves pass through
  // files.Message. The number is the key and is bound for showing only.
  MessageStepper(core::GameFileSet& files, core::Prompter& prompter)
      : StepEditor(Spec(), files, GameFileId::Message, prompter) {
    auto* layout = new QVBoxLayout(this);
    number = NumberBox("txtNumber", 10);
    number->setReadOnly(true);
    line = new QLineEdit(this);
    line->setObjectName("txtLine1");
    layout->addWidget(number);
    layout->addWidget(line);
    Bind(number, core::ShowOnly(core::Signed(files.Message.Number)));
    Bind(line, core::Text(files.Message.Line1));
  }
  static StepEditorSpec Spec() {
    return {"Open, Error: ", "First, Error: ", "Next, Error: ", "Previous, Error: ",
            "Last, Error: ", "Goto, Error: ",  "Save read, Error: ", "Save write, Error: "};
  }
  // The key is four bytes, lowest first: 17 becomes 11 00 00 00 in hex.
  static std::vector<std::uint8_t> Key(std::int32_t n) {
    std::vector<std::uint8_t> k(4);
    core::PutLittleEndian32(k.data(), n);
    return k;
  }
  // Reads the key from the box, so the shown record is known even after other code has moved the
  // file.
  std::vector<std::uint8_t> ShownKey() const override {
    return Key(static_cast<std::int32_t>(number->text().toLong()));
  }
  QLineEdit* number;
  QLineEdit* line;
};

struct Stepper {
  Stepper() {
    world.prompter.clear();
    editor = std::make_unique<MessageStepper>(*world.files, world.prompter);
    editor->OpenFirst();
  }
  // Finding record n moves the file's position and overwrites the shared record. The stepping test
  // uses this to play another window.
  std::string storedLine(std::int32_t n) {
    core::GameFile& f = world.files->file(GameFileId::Message);
    EXPECT_EQ(f.GetEqual(n), 0);
    f.ToRecord();
    return std::string(core::TextOf(world.files->Message.Line1));
  }
  QString shown() const { return editor->number->text(); }
  // The world is declared before the editor that refers to it, so the editor is destroyed first.
  test::OpenDemoWorld world;
  std::unique_ptr<MessageStepper> editor;
};

TEST(StepEditor, StepsInKeyOrderAndSavesTheShownRecordFirst) {
  Stepper s;
  ASSERT_TRUE(s.editor->loaded());
  EXPECT_EQ(s.shown(), "1");
  s.editor->line->setText("Changed before moving");
  s.editor->Next();
  EXPECT_EQ(s.shown(), "2");
  EXPECT_EQ(s.storedLine(1), "Changed before moving");
  // Another window moved the file meanwhile: Next still goes on from the shown record.
  s.storedLine(30);
  // The file now stands on 30, so going on from its own position would not give 3.
  s.editor->Next();
  EXPECT_EQ(s.shown(), "3");
  s.editor->Previous();
  s.editor->Previous();
  EXPECT_EQ(s.shown(), "1");
  s.editor->Previous();
  EXPECT_EQ(s.shown(), "1");  // the end: the message, and the record stays
  EXPECT_EQ(s.world.prompter.texts().back(), "Previous, Error: " + core::StatusText(9));
  s.editor->Last();
  EXPECT_EQ(s.shown(), "40");
  s.editor->Next();
  EXPECT_EQ(s.shown(), "40");
  EXPECT_EQ(s.world.prompter.texts().back(), "Next, Error: " + core::StatusText(9));
}

TEST(StepEditor, GotoDiscardAndClose) {
  Stepper s;
  s.editor->Goto(MessageStepper::Key(17));
  EXPECT_EQ(s.shown(), "17");
  s.editor->Goto(MessageStepper::Key(999));
  EXPECT_EQ(s.shown(), "17");
  EXPECT_EQ(s.world.prompter.texts().back(), "Goto, Error: " + core::StatusText(4));
  // Read before the edit, as the text that Discard has to bring back.
  const std::string stored = s.storedLine(17);
  s.editor->line->setText("not kept");
  s.editor->Discard();
  EXPECT_EQ(s.editor->line->text().toStdString(), stored);
  EXPECT_EQ(s.storedLine(17), stored);
  s.editor->line->setText("kept on close");
  QCloseEvent close;
  QApplication::sendEvent(s.editor.get(), &close);
  EXPECT_EQ(s.storedLine(17), "kept on close");
}

TEST(StepEditor, AnEmptyFileShowsNothingAndSavesNothing) {
  test::OpenDemoWorld world;
  core::GameFile& f = world.files->file(GameFileId::Message);
  while (f.Call(btrieve::op::kGetFirst) == 0) ASSERT_EQ(f.Call(btrieve::op::kDelete), 0);
  world.prompter.clear();
  MessageStepper editor(*world.files, world.prompter);
  editor.OpenFirst();
  EXPECT_FALSE(editor.loaded());
  EXPECT_EQ(world.prompter.texts(), std::vector<std::string>{"Open, Error: " + core::StatusText(9)});
  // Opening gave one message and this step gives the second. A failed save attempt would have
  // added a third.
  editor.Next();
  EXPECT_EQ(world.prompter.texts().size(), 2u);  // the step's own message; no save was tried
}

}  // namespace
}  // namespace qst::gui
