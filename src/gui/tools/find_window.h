// The Find window (Edit menu, Ctrl+F): finds a text or a number anywhere in
// the world's game files, in every file or one, in every text field or one
// field; the places fill the list while the search goes on, and Cancel stops
// it. Enter or a double click on a place opens its record in its editor with
// the field's control focused.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

#include "core/find/world_find.h"

namespace qst::core {
class Prompter;
}

namespace qst::gui {

class Shell;

class FindWindow : public QWidget {
  Q_OBJECT
 public:
  FindWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);

  // Searches for the text of the box, in the file and field chosen.
  void Find();
  // Stops a search going on at its next look.
  void Cancel();
  // Opens the record of the place selected in the list, the field focused.
  void OpenSelected();

  QLineEdit* textBox() const { return text_; }
  QComboBox* fileBox() const { return file_; }
  QComboBox* fieldBox() const { return field_; }
  QPushButton* findButton() const { return find_; }
  QPushButton* cancelButton() const { return cancel_; }
  QTreeWidget* results() const { return results_; }
  QLabel* status() const { return status_; }
  // The places found by the last search, in the list's order.
  const std::vector<core::FindHit>& hits() const { return hits_; }
  bool searching() const { return searching_; }

 protected:
  // A window asked to close while it searches stops the search first.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The field choice for the file chosen: every text field, then the
  // fields of that file (of every file, for all files) by name.
  void FillFields();
  void Add(const core::FindHit& hit);
  void ShowCount(bool done);

  Shell& main_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QLineEdit* text_;
  QComboBox* file_;
  QComboBox* field_;
  QPushButton* find_;
  QPushButton* cancel_;
  QTreeWidget* results_;
  QLabel* status_;
  std::vector<core::FindHit> hits_;
  bool searching_ = false;
  bool cancelled_ = false;
  bool closeWhenDone_ = false;
};

}  // namespace qst::gui
