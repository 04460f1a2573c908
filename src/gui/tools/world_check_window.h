// The World Check window (Tools menu): runs the world check with the progress
// window, lists its findings in a table that sorts by any column and narrows
// to the rows holding the filter text, and opens the editor of a finding's
// record on a double-click. Its Verify Files button checks that every game
// file is a whole store and names each damaged file and fault.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

#include "core/check/world_check.h"

namespace qst::gui {

class Shell;

class WorldCheckWindow : public QWidget {
  Q_OBJECT
 public:
  WorldCheckWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);

  // Runs the check and shows what it found.
  void RunCheck();
  // Opens the editor on the finding of the table's row `row` (as shown).
  void OpenFinding(int row);
  // Verifies the stores of the game files and tells what it found.
  void VerifyFiles();

  QTableView* table() const { return table_; }
  QLineEdit* filterBox() const { return filter_; }
  QLabel* summary() const { return summary_; }
  const std::vector<core::Finding>& findings() const { return findings_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFindings();
  void FitColumns();
  void ShowSummary();

  Shell& main_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QPushButton* check_;
  QPushButton* verify_;
  QLineEdit* filter_;
  QLabel* summary_;
  QTableView* table_;
  QStandardItemModel* model_;
  QSortFilterProxyModel* proxy_;
  std::vector<core::Finding> findings_;
  bool complete_ = true;
  bool ran_ = false;
};

}  // namespace qst::gui
