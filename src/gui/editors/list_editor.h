// The list editor: a record list with a search box on the left, the bound
// fields of the selected record in tabs on the right, and the buttons Insert,
// Delete, Save and Discard. Every list editor (races, classes, monsters,
// items, spells, shops, users) is this window with its own declaration and
// binding table.
#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data/record_ref.h"
#include "gui/editors/record_form.h"

namespace qst::core {
class WriteTransaction;
}

namespace qst::gui {

// What one list editor says about itself.
struct ListEditorSpec {
  core::GameFileId file{};
  QString caption;
  long widthTwips = 0;
  long heightTwips = 0;
  std::string firstReadMessage;  // filling: BGETFIRST failed
  std::string nextReadMessage;   // filling: BGETNEXT failed
  std::string reReadMessage;     // SaveRecord: the re-read failed
  std::string updateMessage = "SaveRecord, Error: ";  // SaveRecord: the update failed
  std::string numberPrompt, numberTitle;
  std::string namePrompt, nameTitle, nameDefault;
  // Insert asks for the name (namePrompt...); without it every new record
  // is named `newName`.
  bool asksName = true;
  std::string newName;
  // Insert proposes the highest listed number + 1, or else "0".
  bool proposesNext = true;
  // How Insert reads the number given: its leading number (other text reads
  // as 0), or the whole text as a number (other text is refused as a type
  // mismatch).
  bool wholeNumber = false;
  // How Insert stores the number given, when not as the list reads it.
  std::optional<core::Conversion> insertConversion;
  // Changes the new record before it is inserted, beyond number and name.
  std::function<void()> prepareInsert;
  // Save writes the record once more before showing it again.
  bool saveTwice = false;
  // The record's key number and name, and how a number is read and written
  // (the list text and the number asked for on insert).
  core::FieldRef number;
  core::FieldRef name;
  core::Conversion numberConversion = core::Conversion::Stored;
  // Refreshes the editor's name list after every filling.
  void (*refreshNames)(core::GameFileSet&, core::Prompter&) = nullptr;
  // Records keyed by a text field (users by their BBS name) rather than by
  // number: each entry carries the field's stored bytes, and every read of
  // the entry passes exactly those bytes as its key.
  core::FieldRef keyText;
  // The entry text (UTF-8), when it is not number, three spaces and name.
  std::function<std::string()> entryText;
  // The search matches the start of the whole entry text, not its name part.
  bool searchWholeEntry = false;
  std::string selectReadMessage = "Error on BGETEQUAL: ";  // Select: the read failed
  bool insertButton = true;
  std::string deleteQuestion = "Delete this record from database?";
  std::string deleteTitle = "Delete Record?";
};

class ListEditor : public RecordForm {
  Q_OBJECT
 public:
  enum class SaveResult { Saved, NotRead, Refused, NotWritten };

  QLineEdit* searchBox() const { return search_; }
  QListWidget* list() const { return list_; }
  QTabWidget* tabs() const { return tabs_; }
  QCheckBox* jumpLast() const { return jumpLast_; }
  bool recordShown() const { return shown_; }
  int currentIndex() const { return current_; }

  // The common operations, as the buttons, the list and the search run them.
  void Fill();
  void Select(int index);
  void ShowRecord();
  SaveResult SaveRecord(int index);
  void Save();
  void Discard();
  void Insert();
  void Delete();
  // Selects the entry of record `number` as a click on it would (the record
  // shown before is saved first); false when no entry has that number.
  bool SelectNumber(std::int64_t number);
  // The same for a record named by a check or a search: by its key text
  // for editors keyed by a text field, otherwise by its number.
  bool SelectRecord(const core::RecordRef& record);

 protected:
  ListEditor(ListEditorSpec spec, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
  // Adds a page to the record's tabs (the tab control "SSTab1", made with
  // the first page).
  QWidget* AddPage(const QString& title);
  // Where an editor without tabs places its own frames, above the buttons.
  QVBoxLayout* body() const { return body_; }
  // Run once the editor's controls and bindings exist.
  void Open();
  bool ReadShownRow() override;
  void ShowAfterUndo() override;
  // Puts a button of the editor's own in the row of buttons, at `position`.
  void AddButton(QPushButton* button, int position);
  // The key bytes an entry carries (editors keyed by a text field).
  std::string EntryKey(int index) const;
  // Runs an operator's action; a failure inside it is shown, and nothing
  // after the failing step happens.
  void Guarded(const std::function<void()>& action);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::int32_t EntryNumber(int index) const;
  // The longest entry text a record can have.
  QString WidestEntry();
  // Reads the row of an entry by its number or key bytes.
  btrieve::Status ReadEntryRow(int index);
  // The same under `transaction`, the file's write lock; a failure (to begin
  // or to read) gives the lock up, is told, and gives false.
  bool ReadAgain(core::WriteTransaction& transaction, int index);
  // The list entry of the shared record: its number, three spaces, its name.
  QString EntryText() const;
  QListWidgetItem* NewEntry() const;
  // Selects an entry; when it is already selected, Select still runs.
  void SelectEntry(int index);
  // Reads an entry and shows it; on failure the controls no longer count as
  // showing a record.
  bool ReadEntry(int index);
  void Search(int key);
  // Selects entry i as a click on it would.
  void SelectFound(int index);

  ListEditorSpec spec_;
  QLineEdit* search_;
  QListWidget* list_;
  QVBoxLayout* body_;
  QTabWidget* tabs_ = nullptr;
  QPushButton* insert_;
  QPushButton* delete_;
  QPushButton* save_;
  QPushButton* discard_;
  QHBoxLayout* buttons_;
  QCheckBox* jumpLast_;
  bool shown_ = false;
  bool filling_ = false;
  int current_ = -1;
  std::u32string searchText_;  // the prefix searched for
};

class Shell;

// Opens the list editor `windowName` on the record's number: what the main
// window's OpenRecord runs for the files that have a list editor.
std::function<bool(const core::RecordRef&)> ListEditorOpener(Shell& shell, const QString& windowName);

}  // namespace qst::gui
