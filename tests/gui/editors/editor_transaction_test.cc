// The editors' saves and deletes re-read the shown record by its key and
// write it inside one record-manager transaction, shown through a record
// manager that notes every call; a failed end of the transaction is told as
// a failed write, and the row is as it was.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "core/abilities/ability_table.h"
#include "core/data/status_text.h"
#include "core/records/message_textblock_bank.h"
#include "gui/editors/message_bank_action_editors.h"
#include "gui/editors/race_class_editors.h"
#include "gui/editors/textblock_editor.h"
#include "support/child_process.h"
#include "support/tracing_record_manager.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;

// The button is looked up by object name. A missing one fails the check and returns from this
// helper only, so the calling test goes on.
void Click(QWidget* editor, const char* button) {
  auto* b = editor->findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// The old text is selected first so that the typed keys replace it instead of adding to it. With
// an empty `text` no key is sent and the old text stays.
void Retype(QWidget* editor, const char* box, const QString& text) {
  auto* b = editor->findChild<QLineEdit*>(box);
  ASSERT_NE(b, nullptr) << box;
  b->selectAll();
  QTest::keyClicks(b, text);
}

// The stored row with key `number` (4 bytes), empty when there is none.
std::vector<std::uint8_t> RowOf(core::GameFileSet& files, GameFileId id, std::int32_t number) {
  // The lookup moves the file's position and fills its row buffer. What is returned is a copy, so
  // a row taken before a save can be compared after it.
  core::GameFile& f = files.file(id);
  if (f.GetEqual(number) != 0) return {};
  return f.data;
}

// The key has two parts, block and part number, both cut to 16 bits, so the lookup needs the key
// written out as bytes instead of one number.
std::vector<std::uint8_t> TextblockRow(core::GameFileSet& files, int block, int part) {
  core::GameFile& f = files.file(GameFileId::Textblock);
  core::TextblockKey key = files.textblockKey;
  key.Number = static_cast<std::int16_t>(block);
  key.PartNumber = static_cast<std::int16_t>(part);
  std::uint8_t bytes[core::TextblockKey::kSize];
  key.Write(bytes);
  if (f.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes) != 0) return {};
  return f.data;
}

// Opens the race editor on a traced world, then drops what opening it left in the prompter and the
// trace, so a test sees its own calls only. `world` is declared before `editor` and is therefore
// destroyed after it.
struct RaceEditorOnTrace {
  RaceEditorOnTrace() {
    editor = std::make_unique<RaceEditor>(*world.files, abilities, world.prompter);
    editor->show();
    // The trace names a file by its store, so the expected lines are put together with this name.
    race = world.manager.StoreOf(world.files->file(GameFileId::Race));
    world.prompter.clear();
    world.manager.Clear();
  }
  test::TracedDemoWorld world;
  core::AbilityTable abilities = core::AbilityTable::Defaults();
  std::unique_ptr<RaceEditor> editor;
  std::string race;
};

TEST(EditorTransactions, AListEditorsSaveAndDeleteReadAndWriteInsideOneTransaction) {
  RaceEditorOnTrace e;
  Retype(e.editor.get(), "txtName", "Renamed");
  Click(e.editor.get(), "cmdSave");
  // The comparison covers the whole list in order: the record is read again after the begin and
  // before the update, and nothing else happens inside the transaction.
  EXPECT_EQ(e.world.manager.InsideTransactions(),
            (std::vector<std::string>{"begin", "get-equal " + e.race, "update " + e.race, "end"}));
  EXPECT_TRUE(e.world.manager.WritesOutside().empty());

  // Delete saves first, asks, and deletes the shown record read again.
  e.world.manager.Clear();
  // The answer is queued before the click because the question is asked while the click is being
  // handled.
  e.world.prompter.queueAnswer(core::Answer::Yes);
  Click(e.editor.get(), "cmdDelete");
  // The save and the delete are two transactions. The save has already ended when the delete
  // begins, so the delete's outcome does not reach back to it.
  EXPECT_EQ(e.world.manager.InsideTransactions(),
            (std::vector<std::string>{"begin", "get-equal " + e.race, "update " + e.race, "end", "begin",
                                      "get-equal " + e.race, "delete " + e.race, "end"}));
  EXPECT_TRUE(e.world.manager.WritesOutside().empty());
  EXPECT_TRUE(RowOf(*e.world.files, GameFileId::Race, 1).empty());
  EXPECT_EQ(e.world.prompter.texts(), std::vector<std::string>{"Delete this record from database?"});
}

TEST(EditorTransactions, AListEditorTellsAFailedEndAsAFailedWrite) {
  const std::string status = core::StatusText(bt::status::kTransactionError);
  {
    RaceEditorOnTrace e;
    const auto before = RowOf(*e.world.files, GameFileId::Race, 1);
    Retype(e.editor.get(), "txtName", "Renamed");
    // Set right before the save, so that no earlier transaction of the setup uses up the failure.
    e.world.manager.FailNextEnd(bt::status::kTransactionError);
    EXPECT_EQ(e.editor->SaveRecord(e.editor->currentIndex()), ListEditor::SaveResult::NotWritten);
    EXPECT_EQ(e.world.prompter.texts(), std::vector<std::string>{"SaveRecord, Error: " + status});
    // The update had gone through inside the transaction, so an equal row shows that the failed
    // end took it back.
    EXPECT_EQ(RowOf(*e.world.files, GameFileId::Race, 1), before);
  }
  {
    RaceEditorOnTrace e;
    const auto before = RowOf(*e.world.files, GameFileId::Race, 1);
    e.world.prompter.queueAnswer(core::Answer::Yes);
    // A delete click ends two transactions. Without the 1 the failure would meet the save in
    // front, and the delete would never be put to the test.
    e.world.manager.FailNextEnd(bt::status::kTransactionError, 1);  // the save's end goes through
    Click(e.editor.get(), "cmdDelete");
    // Only the last text is compared, since the question about deleting comes before it.
    EXPECT_EQ(e.world.prompter.texts().back(), "cmdDelete, BDELETE, Error: " + status);
    EXPECT_EQ(RowOf(*e.world.files, GameFileId::Race, 1), before);
    // A failed end must not leave the transaction open, or the next save would begin inside it.
    EXPECT_FALSE(e.world.manager.inTransaction());
  }
}

// Another process holding the shared lock that every reader of `store`
// holds, until it is killed.
void HoldRead(test::ChildProcess& host, const std::filesystem::path& store) {
  ASSERT_TRUE(host.Start([&](const std::function<void()>& ready) {
    const int fd = ::open(store.c_str(), O_RDONLY);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000002;  // SQLite's shared range
    lock.l_len = 510;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
    ready();
    for (;;) ::pause();
  }));
}

// Another program that keeps a read of the race file going (a shared lock
// on it, as the host's record manager holds while it has a file open): Save
// says which program holds the file, writes nothing, and the edit stays on
// screen to be saved later.
TEST(EditorTransactions, ASaveBesideAProgramHoldingTheFileNamesItAndKeepsTheEdit) {
  RaceEditorOnTrace e;
  const auto before = RowOf(*e.world.files, GameFileId::Race, 1);
  test::ChildProcess host;
  HoldRead(host, e.world.dir / "WCCRACE2.DB");
  Retype(e.editor.get(), "txtName", "Renamed");
  Click(e.editor.get(), "cmdSave");
  host.Kill();
  ASSERT_EQ(e.world.prompter.texts().size(), 1u);
  const std::string text = e.world.prompter.texts()[0];
  EXPECT_EQ(text.rfind("Error on BGETEQUAL: " + core::StatusText(bt::status::kFileInUse), 0), 0u) << text;
  EXPECT_NE(text.find("WCCRACE2.DB is held open by another program"), std::string::npos) << text;
  EXPECT_NE(text.find("(process "), std::string::npos) << text;
  EXPECT_EQ(RowOf(*e.world.files, GameFileId::Race, 1), before);
  EXPECT_EQ(e.editor->findChild<QLineEdit*>("txtName")->text(), "Renamed");
  // Once the program has let go, the same Save writes the edit.
  e.world.prompter.clear();
  Click(e.editor.get(), "cmdSave");
  EXPECT_TRUE(e.world.prompter.texts().empty());
  EXPECT_NE(RowOf(*e.world.files, GameFileId::Race, 1), before);
}

// Opens the textblock editor and goes to block 6, part 0, the record that the tests read back with
// `TextblockRow`. The trace and the messages are cleared after the move, because opening and going
// there make calls of their own.
struct TextblockEditorOnTrace {
  TextblockEditorOnTrace() {
    editor = std::make_unique<TextblockEditor>(*world.files, world.prompter,
                                               [](bool) -> PreviewWindow* { return nullptr; });
    editor->show();
    text = world.manager.StoreOf(world.files->file(GameFileId::Textblock));
    editor->findChild<QLineEdit*>("txtGotoBlock")->setText("6");
    editor->findChild<QLineEdit*>("txtGotoPart")->setText("0");
    Click(editor.get(), "cmdGoto");
    world.prompter.clear();
    world.manager.Clear();
  }
  test::TracedDemoWorld world;
  std::unique_ptr<TextblockEditor> editor;
  std::string text;
};

// The same beside a stepping editor: Save names the program and the text
// stays in the box.
TEST(EditorTransactions, AStepEditorsSaveBesideAProgramHoldingTheFileKeepsTheEdit) {
  TextblockEditorOnTrace e;
  const auto before = TextblockRow(*e.world.files, 6, 0);
  test::ChildProcess host;
  HoldRead(host, e.world.dir / e.text);
  e.editor->textBox()->setPlainText("changed");
  Click(e.editor.get(), "cmdSave");
  host.Kill();
  ASSERT_EQ(e.world.prompter.texts().size(), 1u);
  const std::string text = e.world.prompter.texts()[0];
  EXPECT_NE(text.find(e.text + " is held open by another program"), std::string::npos) << text;
  EXPECT_EQ(TextblockRow(*e.world.files, 6, 0), before);
  EXPECT_EQ(e.editor->textBox()->toPlainText(), "changed");
}

TEST(EditorTransactions, AStepEditorsSaveAndDeleteReadAndWriteInsideOneTransaction) {
  TextblockEditorOnTrace e;
  e.editor->textBox()->setPlainText("changed");
  Click(e.editor.get(), "cmdSave");
  EXPECT_EQ(e.world.manager.InsideTransactions(),
            (std::vector<std::string>{"begin", "get-equal " + e.text, "update " + e.text, "end"}));
  EXPECT_TRUE(e.world.manager.WritesOutside().empty());

  e.world.manager.Clear();
  e.world.prompter.queueAnswer(core::Answer::Yes);
  Click(e.editor.get(), "cmdDelete");
  // Unlike the list editor, this delete does not save first: the trace holds one transaction, with
  // no update in it.
  EXPECT_EQ(e.world.manager.InsideTransactions(),
            (std::vector<std::string>{"begin", "get-equal " + e.text, "delete " + e.text, "end"}));
  EXPECT_TRUE(e.world.manager.WritesOutside().empty());
  EXPECT_TRUE(TextblockRow(*e.world.files, 6, 0).empty());
}

TEST(EditorTransactions, AStepEditorTellsAFailedEndAsAFailedWrite) {
  const std::string status = core::StatusText(bt::status::kTransactionError);
  {
    TextblockEditorOnTrace e;
    const auto before = TextblockRow(*e.world.files, 6, 0);
    e.editor->textBox()->setPlainText("changed");
    e.world.manager.FailNextEnd(bt::status::kTransactionError);
    EXPECT_FALSE(e.editor->Save());
    EXPECT_EQ(e.world.prompter.texts(), std::vector<std::string>{"Save Error: " + status});
    EXPECT_EQ(TextblockRow(*e.world.files, 6, 0), before);
  }
  {
    TextblockEditorOnTrace e;
    const auto before = TextblockRow(*e.world.files, 6, 0);
    e.world.prompter.queueAnswer(core::Answer::Yes);
    // No end has to be let through here, because this delete has a single transaction.
    e.world.manager.FailNextEnd(bt::status::kTransactionError);
    Click(e.editor.get(), "cmdDelete");
    EXPECT_EQ(e.world.prompter.texts(),
              (std::vector<std::string>{"Delete this record from database?", "Delete Error: " + status}));
    EXPECT_EQ(TextblockRow(*e.world.files, 6, 0), before);
    EXPECT_EQ(e.editor->findChild<QLineEdit*>("txtNumber")->text(), "6");  // back on the shown record
    EXPECT_FALSE(e.world.manager.inTransaction());
  }
}

// Bankbooks are written where the file stands, without a re-read: the
// update alone, still inside a transaction.
TEST(EditorTransactions, ABankbookIsWrittenWhereTheFileStandsInsideATransaction) {
  test::TracedDemoWorld world;
  BankEditor editor(*world.files, world.prompter);
  editor.show();
  // The save writes at the file's position, so a bankbook must have been read before it.
  editor.OpenFirst();
  const std::string bank = world.manager.StoreOf(world.files->file(GameFileId::Bank));
  world.manager.Clear();
  EXPECT_TRUE(editor.Save());
  // No get-equal appears between begin and update. A read added there would break this check.
  EXPECT_EQ(world.manager.InsideTransactions(), (std::vector<std::string>{"begin", "update " + bank, "end"}));
  EXPECT_TRUE(world.manager.WritesOutside().empty());

  // The second save runs on the same open bankbook, with the failure set only after the first save
  // has passed.
  world.manager.FailNextEnd(bt::status::kTransactionError);
  world.prompter.clear();
  EXPECT_FALSE(editor.Save());
  EXPECT_EQ(world.prompter.texts(),
            std::vector<std::string>{"cmd_Save, Error: " + core::StatusText(bt::status::kTransactionError)});
}

}  // namespace
}  // namespace qst::gui
