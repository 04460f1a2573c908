// The list editor: a record list with a search box on the left, the bound
// fields of the selected record in tabs on the right, and the buttons Insert,
// Delete, Save and Discard. Every list editor (races, classes, monsters,
// items, spells, shops, users) is this window with its own declaration and
// binding table.
#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/editors/record_form.h"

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
  std::string numberPrompt, numberTitle;
  std::string namePrompt, nameTitle, nameDefault;
  // Save writes the record once more before showing it again.
  bool saveTwice = false;
  // The record's key number and name, and how a number is read and written
  // (the list text and the number asked for on insert).
  core::FieldRef number;
  core::FieldRef name;
  core::Conversion numberConversion = core::Conversion::Stored;
  // Refreshes the editor's name list after every filling.
  void (*refreshNames)(core::GameFileSet&, core::Prompter&) = nullptr;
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

 protected:
  ListEditor(ListEditorSpec spec, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
  // Adds a page to the record's tabs.
  QWidget* AddPage(const QString& title);
  // Run once the editor's controls and bindings exist.
  void Open();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::int32_t EntryNumber(int index) const;
  // The list entry of the shared record: its number, three spaces, its name.
  QString EntryText() const;
  QListWidgetItem* NewEntry() const;
  // Selects an entry; when it is already selected, Select still runs.
  void SelectEntry(int index);
  // Reads an entry and shows it; on failure the controls no longer count as
  // showing a record.
  bool ReadEntry(int index);
  void Search(int key);
  // Runs an operator's action; a failure inside it is shown, and nothing
  // after the failing step happens.
  void Guarded(const std::function<void()>& action);

  ListEditorSpec spec_;
  QLineEdit* search_;
  QListWidget* list_;
  QTabWidget* tabs_;
  QPushButton* insert_;
  QPushButton* delete_;
  QPushButton* save_;
  QPushButton* discard_;
  QCheckBox* jumpLast_;
  bool shown_ = false;
  bool filling_ = false;
  int current_ = -1;
  std::u32string searchText_;  // the prefix searched for
};

}  // namespace qst::gui
