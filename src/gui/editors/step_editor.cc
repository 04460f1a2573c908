#include "gui/editors/step_editor.h"

#include <QCloseEvent>

#include "btrieve/change_journal.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/data/write_transaction.h"
#include "gui/widgets/buttons.h"

namespace qst::gui {
namespace bt = qst::btrieve;

// No row is read here: ShowRow needs the derived class's controls and overrides, so the derived
// constructor calls OpenFirst once they exist.
StepEditor::StepEditor(StepEditorSpec spec, core::GameFileSet& files, core::GameFileId id,
                       core::Prompter& prompter, QWidget* parent)
    : RecordForm(files, id, prompter, parent), spec_(std::move(spec)) {}

QPushButton* StepEditor::Button(const QString& caption, const QString& name, const std::function<void()>& clicked) {
  return NewButton(this, name, caption, clicked);
}

// Only RuntimeFailure is caught; other exceptions pass through. A step that throws halfway is not
// rolled back, so a step should have nothing to undo.
bool StepEditor::Guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const core::RuntimeFailure& f) {
    core::ShowRuntimeError(prompter_, f.failureClass());
    return false;
  }
}

void StepEditor::ShowRow() {
  loaded_ = true;
  file_.ToRecord();
  NoteShown();
  Guarded([this] {
    ShowFields();
    ShowUnbound();
  });
  shownKey_.clear();
  try {
    if (!spec_.writesAtPosition) shownKey_ = ShownKey();
  } catch (const core::RuntimeFailure&) {
    // No key to read the row again by: the row is not looked at again.
  }
  UpdateMark();
}

bool StepEditor::ReadShownRow() {
  if (!loaded_ || shownKey_.empty()) return false;
  return file_.CallWithKey(bt::op::kGetEqual, shownKey_.data(), shownKey_.size()) == bt::status::kSuccess;
}

void StepEditor::ShowAfterUndo() {
  // The row as the undo left it; a row the undo took away (an insert
  // undone): the file's first.
  if (ReadShownRow()) {
    ShowRow();
  } else {
    OpenFirst();
  }
}

// This does not go through Move, which would save the controls first. An empty file also takes the
// failure branch, and with loaded_ false the later moves skip their save until a row is shown
// again.
void StepEditor::OpenFirst() {
  const bt::Status s = file_.Call(bt::op::kGetFirst);
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.openFailed + core::StatusText(s));
    loaded_ = false;
    NoteNothingShown();
    return;
  }
  ShowRow();
}

StepEditor::Written StepEditor::WriteInto(const std::vector<std::uint8_t>& key, const std::string& readFailed,
                                          const std::function<void()>& take, bool shownRecord) {
  std::optional<core::RowEdits> edits;
  const bt::ChangeSourceScope source(SourceName(), "Save");
  for (;;) {
    // The re-read and the update under the file's write lock; every message
    // waits until the transaction is over.
    core::WriteTransaction transaction(files_.manager());
    const bt::Status s = transaction.begun() ? file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size())
                                             : transaction.beginStatus();
    if (s != bt::status::kSuccess) {
      const std::string cause = files_.manager().lastMessage();
      transaction.Abort();
      prompter_.message(readFailed + core::SaveStatusText(s, cause));
      return Written::NotRead;
    }
    const Written written = WriteRow(transaction, take, shownRecord ? &edits : nullptr);
    if (written != Written::ReadAgain) return written;
  }
}

StepEditor::Written StepEditor::WriteHere(const std::function<void()>& take) {
  std::optional<core::RowEdits> edits;
  const bt::ChangeSourceScope source(SourceName(), "Save");
  for (;;) {
    core::WriteTransaction transaction(files_.manager());
    if (!transaction.begun()) {
      prompter_.message(spec_.saveWriteFailed + core::StatusText(transaction.beginStatus()));
      return Written::NotWritten;
    }
    const Written written = WriteRow(transaction, take, &edits);
    if (written != Written::ReadAgain) return written;
  }
}

StepEditor::Written StepEditor::WriteRow(core::WriteTransaction& transaction, const std::function<void()>& take,
                                         std::optional<core::RowEdits>* edits) {
  const core::RecordRef before = RecordInBuffer();
  // A value that does not fit stops the write before anything is written.
  try {
    if (edits == nullptr) {
      file_.ToRecord();
      take();
    } else if (!TakeChanges(transaction, *edits, take)) {
      // A question about a field both changed gave up the lock.
      return Written::ReadAgain;
    }
  } catch (const core::RuntimeFailure& f) {
    transaction.Abort();
    refused_ = FaultyControl();
    core::ShowRuntimeError(prompter_, f.failureClass());
    return Written::NotWritten;
  }
  if (!UpdateAndEnd(transaction, spec_.saveWriteFailed)) return Written::NotWritten;
  TellWritten(before);
  ShowRow();
  return Written::Written;
}

StepEditor::Written StepEditor::SaveShown() {
  refused_ = nullptr;
  auto take = [this] {
    TakeFields();
    TakeUnbound();
  };
  if (spec_.writesAtPosition) return WriteHere(take);
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = ShownKey(); })) return Written::NotRead;
  return WriteInto(key, spec_.saveReadFailed, take, true);
}

StepEditor::Written StepEditor::SaveFirst() {
  if (loaded_) return SaveShown();
  if (spec_.writesAtPosition) return Written::NotRead;
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = ShownKey(); })) return Written::NotRead;
  const bt::Status s = file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size());
  if (s != bt::status::kSuccess) prompter_.message(spec_.saveReadFailed + core::StatusText(s));
  // Even a successful read gives NotRead here, which makes DeleteShown stop before it asks its
  // question.
  return Written::NotRead;
}

bool StepEditor::Save() { return SaveShown() == Written::Written; }

void StepEditor::SaveAndShow() {
  if (!loaded_) return;
  const Written written = SaveShown();
  if (written == Written::NotWritten && refused_ != nullptr) {
    // A value that does not fit its field: nothing was written, and every
    // edit stays on the screen with the focus in the box at fault.
    FocusControl(refused_);
    return;
  }
  // The file let nothing through (another program holds it, say): the edit
  // stays on the screen, to be saved again.
  if (written == Written::NotRead) return;
  GoBack();
}

bool StepEditor::InsertRecord() {
  const std::vector<std::uint8_t> before = file_.data;
  file_.FromRecord();
  const bt::Status s = [this] {
    const bt::ChangeSourceScope source(SourceName(), "Add");
    return file_.Call(bt::op::kInsert);
  }();
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.insertFailed + core::StatusText(s));
    file_.data = before;
    file_.ToRecord();
    if (!spec_.backFailed.empty()) GoBack();
    return false;
  }
  TellWritten(std::nullopt);
  ShowRow();
  return true;
}

void StepEditor::DeleteShown(bool savesFirst) {
  // Nothing is deleted when the shown record cannot be read again.
  if (savesFirst && SaveFirst() == Written::NotRead) return;
  if (savesFirst && !ConfirmDeleteAfterSave()) return;
  if (!ConfirmDelete("Delete this record from database?", "Delete Record?")) return;
  std::vector<std::uint8_t> key;
  if (!spec_.writesAtPosition && !Guarded([&] { key = ShownKey(); })) return;
  const bt::ChangeSourceScope source(SourceName(), "Delete");
  for (;;) {
    // The question let other windows run, and every editor of the file
    // shares its position: the position goes back to the shown record, under
    // the file's write lock, right before the delete.
    core::WriteTransaction transaction(files_.manager());
    bt::Status s = transaction.beginStatus();
    if (s == bt::status::kSuccess && !spec_.writesAtPosition) {
      s = file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size());
      if (s != bt::status::kSuccess) {
        transaction.Abort();
        prompter_.message(spec_.gotoFailed + core::StatusText(s));
        return;
      }
      const DeleteCheck check = CheckBeforeDelete(transaction);
      if (check == DeleteCheck::Keep) return;
      if (check == DeleteCheck::ReadAgain) continue;
    }
    std::string failure;
    const core::RecordRef deleted = RecordInBuffer();
    if (s == bt::status::kSuccess) s = file_.Call(bt::op::kDelete);
    if (s != bt::status::kSuccess) {
      failure = core::StatusText(s);
    } else if (s = transaction.End(); s != bt::status::kSuccess) {
      failure = file_.FailureText(s);  // nothing was deleted
    }
    if (!failure.empty()) {
      transaction.Abort();
      prompter_.message(spec_.deleteFailed + failure);
      if (!spec_.backFailed.empty()) GoBack();
      return;
    }
    TellDeleted(deleted);
    break;
  }
  OpenFirst();
}

void StepEditor::Move(std::uint16_t operation, const std::vector<std::uint8_t>* key, const std::string& failed,
                      bool savesFirst, const std::string& whole, bt::Status wholeStatus) {
  // Saving first also puts the file's position on the shown record, so the
  // step goes on from it whatever other windows read meanwhile.
  if (savesFirst && loaded_) Save();
  const bt::Status s = key != nullptr ? file_.CallWithKey(operation, key->data(), key->size())
                                      : file_.Call(operation);
  if (s != bt::status::kSuccess) {
    // The whole message needs both a text and the matching status. Next at the end of the file
    // shows nextAtEnd when that is set; any other status, or an empty nextAtEnd, gives nextFailed
    // and the status text.
    prompter_.message(!whole.empty() && s == wholeStatus ? whole : failed + core::StatusText(s));
    if (!spec_.backFailed.empty()) GoBack();
    return;
  }
  ShowRow();
}

// Nothing is saved here, so unsaved edits are replaced by the stored values. The key comes from
// the key boxes, which must still name the shown record.
void StepEditor::GoBack() {
  if (!loaded_) return;
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = ShownKey(); })) return;
  const bt::Status s = file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size());
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.backFailed.empty() ? spec_.gotoFailed + core::StatusText(s) : spec_.backFailed);
    return;
  }
  ShowRow();
}

void StepEditor::First() { Move(bt::op::kGetFirst, nullptr, spec_.firstFailed, true); }
void StepEditor::Next() {
  Move(bt::op::kGetNext, nullptr, spec_.nextFailed, true, spec_.nextAtEnd, bt::status::kEndOfFile);
}
void StepEditor::Previous() {
  Move(bt::op::kGetPrevious, nullptr, spec_.previousFailed, true, spec_.previousAtEnd, bt::status::kEndOfFile);
}
void StepEditor::Last() { Move(bt::op::kGetLast, nullptr, spec_.lastFailed, true); }
// The key is already bytes when Move saves, so the controls being refilled by that save cannot
// change the destination.
void StepEditor::Goto(const std::vector<std::uint8_t>& key) {
  Move(bt::op::kGetEqual, &key, spec_.gotoFailed, true, spec_.gotoNotFound, bt::status::kKeyNotFound);
}

void StepEditor::Discard() {
  if (!loaded_) return;
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = ShownKey(); })) return;
  // Saving first would write the very edits that are to be dropped, hence false.
  Move(bt::op::kGetEqual, &key, spec_.gotoFailed, false);
}

void StepEditor::closeEvent(QCloseEvent* event) {
  if (loaded_) Save();
  event->accept();
}

}  // namespace qst::gui
