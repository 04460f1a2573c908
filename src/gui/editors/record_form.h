// The part every record editor shares, list or stepping: a window over one
// game file whose controls are bound to fields of the file's shared record by
// a table, shown in the table's order and taken back in its save order.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "btrieve/db_file.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"
#include "core/editors/field_binding.h"
#include "core/editors/row_edits.h"

namespace qst::core {
class AbilityTable;
class RecordFinder;
class Prompter;
class WriteTransaction;
}  // namespace qst::core

namespace qst::gui {

class AbilitySlot;
class WorldReferences;

class RecordForm : public QWidget {
  Q_OBJECT
 public:
  core::GameFile& file() const { return file_; }
  core::GameFileId fileId() const { return id_; }
  core::Prompter& prompter() const { return prompter_; }

  // The record the controls show (as the row read held it when shown), or
  // nothing; and its name as stored (CP437).
  const std::optional<core::RecordRef>& shownRecord() const { return shownRecord_; }
  const std::string& shownName() const { return shownName_; }

  // The references of the world this window lives in (null for a window
  // shown on its own, outside the main window).
  WorldReferences* references() const;

  // Whether a control differs from the record as it was shown: an edit not
  // saved yet. The caption then carries a mark ("Item Editor *") and Save is
  // the default button.
  bool edited() const;
  // The caption without that mark.
  QString caption() const { return marked_ ? caption_ : windowTitle(); }

  // Looks whether another program (or another window) wrote the shown
  // record since it was shown: a cheap look at the store's data version
  // first, the row read again only when it moved. The controls the operator
  // has not changed then show the record as stored now; a changed control
  // keeps its value and is marked (with the stored value in its tip) where
  // the stored value differs, and the status bar says so. Runs whenever the
  // focus comes into the window.
  void CheckOutside();

  // Shows the pages that hold the control of field `entry` of the file's
  // rows and puts the focus in it; false when no control shows the field.
  bool FocusField(const core::FieldEntry& entry);
  // Edit -> "Undo Last Save": the newest change the history holds to the
  // record on screen (a save, or whatever else changed it last) is undone,
  // after a question, where the row is still as that change left it; then
  // the record shows as it stands. Nothing to undo, or a row changed since,
  // is told and nothing is written.
  void UndoLastSave();

 Q_SIGNALS:
  // Another record is shown, or none.
  void shownRecordChanged();

 protected:
  RecordForm(core::GameFileSet& files, core::GameFileId id, core::Prompter& prompter, QWidget* parent = nullptr);
  ~RecordForm() override;

  // The binding table, declared in show order. Each returns the index of
  // the new binding (for a `base`).
  // A text box bound to a binding that is never written shows its value
  // read-only.
  int Bind(QLineEdit* box, core::FieldBinding binding);
  // A box whose value the editor shows through `binding` (never written)
  // and takes back in its own way: open to typing.
  int BindTakenByEditor(QLineEdit* box, core::FieldBinding binding);
  int Bind(QComboBox* list, core::FieldBinding binding);
  // A check box: 0 unchecked, 1 checked. Any other stored value shows the
  // box partly checked with "(stored N)" after its caption, and is kept by
  // every save until the operator clicks the box.
  int Bind(QCheckBox* box, core::FieldBinding binding);
  // The number and value boxes of an ability slot.
  void Bind(AbilitySlot* slot, core::FieldRef number, core::FieldRef value, core::Conversion conversion);
  // Where a reference box bound before says what its number names that is
  // not there ("room 9999 of map 1 does not exist"), for a box without a
  // name display beside it. A box with a display says it there; a box with
  // neither says it in the status bar as it is typed.
  void NameBrokenIn(QLineEdit* box, QLabel* place);
  // The order in which SaveRecord takes the controls, by control name; by
  // default the written bindings in show order.
  void SetSaveOrder(const std::vector<QString>& controls);

  // Fills every control from the shared record. A list position outside its
  // list shows the invalid-property message (unless switched off below);
  // that list shows an extra entry "(stored N)" and its field is left as
  // stored by the next save unless the operator picks another entry, and
  // every other control still shows this record. A display whose lookup
  // fails shows nothing; the failure is shown once every control is filled.
  void ShowFields();
  // Whether a stored value outside its list shows the invalid-property
  // message (the "(stored N)" entry shows it in any case).
  void SetReportUnlisted(bool report) { reportUnlisted_ = report; }
  // Runs `tell` with the stored value whenever the list bound at `index`
  // shows a value outside its entries.
  void OnUnlisted(int index, std::function<void(std::int64_t)> tell);
  // A text typed into the editable list bound at `index` that is no entry of
  // it makes the save fail (its position, -1, overflows the field) and
  // nothing is written. Without this the stored value stays and the rest of
  // the row is written.
  void RefuseUnlistedText(int index) { bound_[static_cast<std::size_t>(index)].refuseUnlisted = true; }
  // The one path for "modified": puts the mark of an unsaved edit on the
  // caption and the Save button, or takes it away. Every bound control
  // runs it when the operator changes it; the frameworks run it once a
  // record is shown; an editor runs it when a control of its own changes.
  void UpdateMark();
  // Whether the editor's own controls (outside the binding table) differ
  // from the record as shown.
  virtual bool UnboundEdited() const { return false; }
  // Reads the shown record's row again into the data buffer, without a
  // word; false when it cannot be read.
  virtual bool ReadShownRow() { return false; }
  // After an undo of the record on screen: the record as it stands now, or
  // (the undo took it away) what the window shows without it.
  virtual void ShowAfterUndo() {}
  // What the history says made the changes this window writes.
  std::string SourceName() const { return caption().toStdString(); }
  // Controls outside the binding table: filled after the bound ones when a
  // record is shown, and taken into the record after them when it is saved.
  virtual void ShowUnbound() {}
  virtual void TakeUnbound() {}
  // The control that shows a field outside the binding table, or null.
  virtual QWidget* UnboundControlOf(const core::FieldEntry&) const { return nullptr; }
  // Takes every written control into the shared record, in save order. A
  // value too large for its field throws RuntimeFailure(overflow).
  void TakeFields();
  // The same for the named controls only, in save order (an empty list:
  // every control).
  void TakeFields(const std::vector<QString>& controls);
  // The control whose value made the last TakeFields fail, or null.
  QWidget* FaultyControl() const { return faulty_; }
  // Shows the pages that hold `control` and puts the focus in it.
  void FocusControl(QWidget* control);

  // A number box of the usual kind: at most `maxLength` characters, as
  // wide as that many digits and a sign.
  QLineEdit* NumberBox(const QString& name, int maxLength = 5);
  // A text box for a fixed-width text: at least `characters` wide, growing
  // with its column.
  QLineEdit* TextBox(const QString& name, int characters = 16);

  // Asks whether the shown record is to be deleted; No is the default
  // answer, so that Enter deletes nothing. When other records still refer
  // to it, the question first says how many places do and names the first
  // few. True for Yes.
  bool ConfirmDelete(const std::string& question, const std::string& title);

  // The record in the file's data buffer, from its key fields.
  core::RecordRef RecordInBuffer() const;
  // The data buffer holds the row of the record now shown (right after it
  // was read or written); or no record is shown.
  void NoteShown();
  void NoteNothingShown();

  // A save of the shown record, with its row just read again under
  // `transaction` into the data buffer: the controls (`take`) go into the
  // record as it was shown, and the data buffer and the shared record then
  // hold the row to write: the row as read, with the fields the operator
  // changed. A field another program changed meanwhile keeps that program's
  // value. When both changed a field, the transaction is given up while the
  // operator is asked, and false says to read the row again and call again
  // with the same `edits` (which keep the answers). A failure in `take`
  // leaves the row as read in the data buffer and is thrown on.
  bool TakeChanges(core::WriteTransaction& transaction, std::optional<core::RowEdits>& edits,
                   const std::function<void()>& take);
  // Writes the shared record over the row read last inside `transaction`
  // and ends the transaction. A failure is told as `failed` and the status
  // (a failed end in the record manager's words, as it keeps nothing of the
  // update); false then.
  bool UpdateAndEnd(core::WriteTransaction& transaction, const std::string& failed);
  // Whether the last save found that another program had changed the row
  // since it was shown.
  bool changedOutside() const { return !outsideBefore_.empty(); }
  // Before a delete, the row just read again under `transaction`: Delete
  // when it is as shown; otherwise the transaction is given up and the
  // operator asked whether to delete a record another program changed (No
  // the default): ReadAgain after Yes (the row as it stood then counts as
  // shown), Keep after No.
  enum class DeleteCheck { Delete, ReadAgain, Keep };
  DeleteCheck CheckBeforeDelete(core::WriteTransaction& transaction);
  // The same question for a change the save before the delete found; true
  // when there was none or the answer is Yes.
  bool ConfirmDeleteAfterSave();
  // The references follow the rows this window writes: the data buffer
  // holds the row just written (`before`: the record it was before the
  // write, when it was read first), or the record's row was deleted.
  void TellWritten(const std::optional<core::RecordRef>& before);
  void TellDeleted(const core::RecordRef& record);
  // The references of the row in the data buffer (just written) that name
  // nothing, one a line ("Exit[3]: room 9999 of map 1 does not exist"); the
  // status bar names them after a save. Empty when all are there.
  QString BrokenInBuffer();

  // "Used by" for the records this window shows: a page with the view, for
  // a tab; or a button "&Used by..." that opens the small window on them.
  QWidget* NewUsedByPage();
  QPushButton* NewUsedByButton();
  void OpenUsedBy();

  core::GameFileSet& files_;
  core::GameFile& file_;
  core::Prompter& prompter_;

 private:
  // What a delete says before it asks, or empty.
  std::string DeleteWarning() const;

  core::GameFileId id_;
  std::optional<core::RecordRef> shownRecord_;
  // The row of the shown record as it was read (or written) for showing.
  std::vector<std::uint8_t> shownRow_;
  // The rows as shown and as read by the last save, when another program
  // had changed the row between them.
  std::vector<std::uint8_t> outsideBefore_, outsideNow_;
  bool ConfirmDeleteChanged(core::RowBytes before, core::RowBytes now);
  std::string shownName_;
  struct Bound {
    QWidget* control;
    core::FieldBinding binding;
    bool unshown = false;  // its list or check box could not show the stored value
    int extra = -1;        // the list's "(stored N)" entry
    QString caption{};     // a check box's own caption
    // A number box's text as the shown record left it (after the box's own
    // handling, such as an ability slot's) and the stored value it showed:
    // while the text is still that and the row written holds that value, the
    // save leaves the value alone, as the text may not hold it exactly.
    std::optional<QString> shownText{};
    std::int64_t shownValue = 0;
    QString shownState{};  // what the control held once the record was shown
    std::function<void(std::int64_t)> tellUnlisted{};
    bool refuseUnlisted = false;  // a typed text that is no entry fails the save
  };
  std::int64_t Entered(std::size_t index) const;
  // Takes one written control into the shared record.
  void TakeOne(std::size_t index);
  // Fills one control from the shared record (`base`: the shown value of its
  // base binding) and gives the value it shows; false when a list cannot
  // show its stored position.
  bool ShowOne(std::size_t index, std::int64_t base, std::int64_t& shown);

  // Fills the controls from the shared record, but those marked in `keep`.
  void ShowFields(const std::vector<bool>& keep);
  // Marks a control the operator changed whose stored value another program
  // changed (`stored`: that value as shown); without `stored` the mark goes.
  static void MarkChangedOutside(QWidget* control, const std::optional<QString>& stored);
  // Where the store stands: its data version and our own writes to it.
  using Stamp = btrieve::DbFile::WriteStamp;
  std::optional<Stamp> StoreStamp() const;

  // A control's value as one text, to tell whether it changed.
  static QString StateOf(const QWidget* control);
  // Runs UpdateMark whenever the operator changes the control.
  void MarkOnChange(QWidget* control);

  std::vector<Bound> bound_;
  QString caption_;
  bool marked_ = false;
  QPointer<QPushButton> saveButton_;  // "&Save", found once
  std::optional<Stamp> stamp_;  // where the store stood when the record was shown
  bool checking_ = false;
  std::vector<std::size_t> saveOrder_;
  bool explicitSaveOrder_ = false;
  bool showing_ = false;
  bool reportUnlisted_ = true;
  int displayFailure_ = 0;
  QWidget* faulty_ = nullptr;  // the failure class of a display's lookup while showing

  // A number box that names a record of another file (or its own), and
  // where it says that the record is not there.
  struct ReferenceBox {
    std::size_t bound;                   // the box in bound_
    const core::FieldEntry* entry;       // its field in the row
    QPointer<QLabel> label{};            // a place of its own, or
    int display = -1;                    // the name display beside it (in bound_), or neither
    bool resolved = false;               // the display was looked for
    bool replaced = false;               // the display no longer shows what it showed for the record
    QString displayShown{};              // what it showed then
  };
  // Names, at each change of a control, the references of the record on
  // screen that name nothing.
  void NameBrokenReferences();
  // The row the controls hold now, as far as its references go: the shown
  // row with the controls taken in that hold a reference or say how to read
  // one; the shared record is left as it was.
  std::vector<std::uint8_t> RowOnScreen();
  // Notes a control bound to the row's entry `entry` (or to none) that the
  // references read.
  void NoteRowEntry(std::size_t index, const core::FieldEntry* entry);
  std::vector<std::pair<std::size_t, const core::FieldEntry*>> screenFields_;
  core::RecordFinder& finder();
  std::vector<ReferenceBox> referenceBoxes_;
  std::unique_ptr<core::RecordFinder> finder_;
  bool naming_ = false;
};

}  // namespace qst::gui
