// The rows that differ between the world and another side (one of its
// backups, another world, rows read back from an export), for a window to
// show and to apply: a tree of the files and their rows (file -> row, each
// row with its kind of change and a check box; a file's check box chooses or
// clears all its rows), and below it the fields of the selected row side by
// side (field, world value, other value; bytes outside every field marked).
//
// The view only shows and chooses. The window holding it runs the
// comparison (DiffWorlds, CompareFileRows), passes the files here, and
// applies chosenRows() (ApplyRowChanges) with buttons of its own. Its
// captions use the access keys H (the rows) and F (the fields): the window
// gives its own controls other keys.
#pragma once

#include <QLabel>
#include <QSplitter>
#include <QString>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

#include "core/diff/world_diff.h"

namespace qst::gui {

class ChangesView : public QWidget {
  Q_OBJECT
 public:
  explicit ChangesView(QWidget* parent = nullptr);

  // Shows the rows of `files` that differ (a file without any is left
  // out), none of them chosen, the first row selected. `other` names the
  // other side in the words of the texts: "backup" gives the value column
  // "Backup" and the kind "only in the backup". The view keeps the files
  // until the next call; every RowChange pointer it gave out before is then
  // gone.
  void SetChanges(std::vector<core::FileDiff> files, const QString& other);
  // Shows nothing.
  void Clear();
  // Whether rows carry check boxes (they do unless told otherwise). A
  // window that applies every row shown turns them off before SetChanges:
  // the view then only shows, and chosenRows() is empty.
  void SetChoosing(bool choosing);

  const std::vector<core::FileDiff>& files() const { return files_; }
  // The rows whose check boxes are checked, files in the order given and
  // rows in their files' order: what ApplyRowChanges takes.
  std::vector<const core::RowChange*> chosenRows() const;
  // How many rows are chosen (without walking them).
  std::size_t chosenCount() const { return chosenCount_; }
  // Checks (or clears) the check box of every row.
  void ChooseAll(bool chosen);
  // The row selected, or null (nothing, or a file, is selected).
  const core::RowChange* currentRow() const;
  // Selects the row `change` (one of files()).
  void SelectRow(const core::RowChange* change);
  // "only in the backup": a row's kind of change as the view shows it.
  QString KindText(core::RowChangeKind kind) const;

  QTreeWidget* tree() const { return tree_; }
  QTableWidget* fieldTable() const { return fields_; }

 Q_SIGNALS:
  // A check box was checked or cleared.
  void chosenChanged();
  // Another row (or none: null) was selected.
  void currentRowChanged(const core::RowChange* row);
  // A row was double-clicked, or Enter was pressed on it.
  void rowActivated(const core::RowChange* row);

 private:
  QTreeWidgetItem* ItemOf(const core::RowChange* change) const;
  const core::RowChange* RowOf(const QTreeWidgetItem* item) const;
  void ShowFields(const core::RowChange* row);
  // Counts a row's check box that changed.
  void CountChosen(QTreeWidgetItem* item);

  std::vector<core::FileDiff> files_;
  QString other_ = "other";
  std::size_t chosenCount_ = 0;
  QSplitter* splitter_;
  QTreeWidget* tree_;
  QLabel* rowsCaption_;
  bool choosing_ = true;
  QLabel* rowLabel_;
  QTableWidget* fields_;
};

}  // namespace qst::gui
