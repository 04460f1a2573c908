// The stepping editors (rooms, textblocks, messages, bankbooks, actions): no
// list; the window shows one record and steps through the file in key order
// with First, Next, Previous and Last, or goes to a key. Moving saves the
// shown record first, once one has been shown; a failed move leaves the
// record on screen as it was.
#pragma once

#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "gui/editors/record_form.h"

namespace qst::core {
class WriteTransaction;
}

namespace qst::gui {

struct StepEditorSpec {
  // Message prefixes, each followed by the status text.
  std::string openFailed;      // the first read when the window opens
  std::string firstFailed;
  std::string nextFailed;
  std::string previousFailed;
  std::string lastFailed;
  std::string gotoFailed;      // goto, discard and the other keyed moves
  std::string saveReadFailed;  // Save's re-read of the shown record
  std::string saveWriteFailed; // Save's update (also of a copy onto another record)
  // Whole messages in place of prefix and status, where an editor has them:
  // Next and Previous at the end of the file, Goto to a key not there.
  std::string nextAtEnd{};
  std::string previousAtEnd{};
  std::string gotoNotFound{};
  // When set, a failed move goes back to the shown record (GoBack), and
  // this is the message when even that read fails.
  std::string backFailed{};
  // Insert and Delete, where the editor uses the shared ones.
  std::string insertFailed{};
  std::string deleteFailed{};
  // The shown record is the file's current row, and no other window reads
  // the file while the editor is open: Save writes it where the file stands,
  // without reading it again by key (bankbooks, whose key need not be unique).
  bool writesAtPosition = false;
};

class StepEditor : public RecordForm {
  Q_OBJECT
 public:
  bool loaded() const { return loaded_; }

  // Opening: the first record of the file, without saving anything.
  void OpenFirst();
  // Re-reads the shown record by its key, takes the controls into it and
  // updates it; shows the record as written. False when nothing was written.
  bool Save();
  // "&Save": saves, then shows the record as the file holds it (nothing
  // when no record is shown). A value that does not fit its field writes
  // nothing and leaves every edit on the screen, the focus in its box.
  void SaveAndShow();
  void First();
  void Next();
  void Previous();
  void Last();
  // Saves first, then shows the record with `key`.
  void Goto(const std::vector<std::uint8_t>& key);
  // Shows the shown record again as the file holds it.
  void Discard();
  // Shows the row in the file's data buffer (the map window uses this too).
  void ShowRow();
  // Reads the shown record again by its key and shows it as the file holds
  // it (the message of `backFailed`, or of `gotoFailed`, when it fails).
  void GoBack();

 protected:
  StepEditor(StepEditorSpec spec, core::GameFileSet& files, core::GameFileId id, core::Prompter& prompter,
             QWidget* parent = nullptr);
  // The key of the record the controls show, from its key boxes. May throw
  // RuntimeFailure when a box does not fit the key.
  virtual std::vector<std::uint8_t> ShownKey() const = 0;
  bool ReadShownRow() override;
  void ShowAfterUndo() override;

  void closeEvent(QCloseEvent* event) override;
  // A button of the window that runs `clicked`.
  QPushButton* Button(const QString& caption, const QString& name, const std::function<void()>& clicked);
  // Runs a step; a RuntimeFailure shows its message and gives false.
  bool Guarded(const std::function<void()>& step);
  // The controls no longer count as showing a record: moves stop saving
  // first until a record is shown again.
  void Unload() {
    loaded_ = false;
    NoteNothingShown();
  }

  // ReadAgain: a question about a field both the operator and another
  // program changed gave up the lock; the row is to be read again.
  enum class Written { NotRead, NotWritten, Written, ReadAgain };
  // Reads the record with `key` (the message `readFailed` and the status
  // when that fails), lets `take` put the controls into it, and updates it
  // (the message of `saveWriteFailed` when that fails); shows it as written.
  // A RuntimeFailure in `take` shows its message and writes nothing. For
  // the shown record (`shownRecord`), only the fields the operator changed
  // go into the row as read (RecordForm::TakeChanges); a copy onto another
  // record writes every control.
  Written WriteInto(const std::vector<std::uint8_t>& key, const std::string& readFailed,
                    const std::function<void()>& take, bool shownRecord = false);
  // The same for the row the file stands on, as last read, without reading.
  Written WriteHere(const std::function<void()>& take);
  // Takes the controls into the row just read inside `transaction` (with
  // `edits`: only what the operator changed, as TakeChanges does), updates
  // it and ends the transaction; shows it as written.
  Written WriteRow(core::WriteTransaction& transaction, const std::function<void()>& take,
                   std::optional<core::RowEdits>* edits);
  // Save, telling whether the shown record could be read at all.
  Written SaveShown();
  // "Saves first" for an operation that saves even when no record is shown:
  // with a record shown, Save; otherwise only its re-read is tried, for its
  // message, and nothing is written (the controls stand for no record).
  Written SaveFirst();
  // Inserts the shared record as a new row and shows it; on failure the
  // message of `insertFailed`, the data buffer back as it was (the refused
  // row is never written where the file stands), then back to the shown
  // record as a failed move does. False when nothing was inserted.
  bool InsertRecord();
  // Saves the shown record first (when asked to), asks whether to delete it,
  // deletes it and shows the first record of the file. The row deleted is
  // the shown record, read again by its key right before (or where the file
  // stands, for an editor that writes there); when it cannot be read, or no
  // record is shown, nothing is deleted (the message of `deleteFailed`, then
  // back to the shown record as a failed move goes).
  void DeleteShown(bool savesFirst);

 private:
  // One move: saves first when asked and a record is shown, then reads; on
  // success the row is shown, on failure the message and nothing changes.
  // `whole` replaces prefix and status for the status `wholeStatus`.
  void Move(std::uint16_t operation, const std::vector<std::uint8_t>* key, const std::string& failed,
            bool savesFirst, const std::string& whole = {}, btrieve::Status wholeStatus = 0);

  StepEditorSpec spec_;
  bool loaded_ = false;
  std::vector<std::uint8_t> shownKey_;  // the key of the row shown
  QWidget* refused_ = nullptr;  // the box whose value made the last save fail
};

}  // namespace qst::gui
