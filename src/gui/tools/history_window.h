// The History window (Tools menu): the jobs Quillstone made in the world,
// newest first, with their time, what made them, their files and row
// counts; a filter by game file and by record; the rows of the selected job
// in a ChangesView, each field before and after. "Undo Job", "Undo Row" and
// "Undo Everything After" put rows back through core::Undo (each row only
// where it is still as the jobs left it), and the undo is a job of its own.
// The list is read again whenever the window comes to the front, as every
// other window writes into the history meanwhile.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/change_journal.h"
#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/history/history.h"
#include "gui/tools/changes_view.h"

namespace qst::gui {

class Shell;

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  // The most jobs the list holds: the newest ones; the status line says
  // when there are more.
  static constexpr std::size_t kMostJobs = 5000;

  HistoryWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);

  // Reads the jobs again under the filter; the job selected stays selected
  // while it is listed.
  void Refresh();
  // Selects the job `id` in the list (false when it is not listed).
  bool SelectJob(std::int64_t id);
  // The job selected, or 0.
  std::int64_t selectedJob() const;

  // The buttons: each asks first, then undoes and says what it did.
  void UndoJob();
  void UndoRow();
  void UndoEverythingAfter();

  std::filesystem::path worldFolder() const;
  core::GameFileSet& files() const { return files_; }

  QComboBox* fileFilter() const { return file_; }
  QLineEdit* keyFilter() const { return key_; }
  QTreeWidget* jobList() const { return jobs_; }
  ChangesView* view() const { return view_; }
  QLabel* status() const { return status_; }
  QPushButton* undoJobButton() const { return undoJob_; }
  QPushButton* undoRowButton() const { return undoRow_; }
  QPushButton* undoAfterButton() const { return undoAfter_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows the rows of the job selected.
  void ShowSelectedJob();
  void ShowButtons();
  // The journal row of the row selected in the view, or null.
  const btrieve::JournalRow* SelectedRow() const;
  // Asks `question`; on Yes undoes `choice`, says how it went and reads the
  // list again.
  void RunUndo(const core::UndoChoice& choice, const std::string& question);
  // "job 12 (Room Editor: Save, 2027-01-05 10:00:00)"
  std::string JobWords(std::int64_t id) const;

  Shell& main_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QComboBox* file_;
  QLineEdit* key_;
  QTreeWidget* jobs_;
  ChangesView* view_;
  QLabel* status_;
  QPushButton* undoJob_;
  QPushButton* undoRow_;
  QPushButton* undoAfter_;
  std::vector<btrieve::JournalJob> listed_;
  // The rows of the job shown, without their bytes, in the order the view
  // lists them; and which job that is.
  std::vector<btrieve::JournalRow> rows_;
  std::int64_t shownJob_ = 0;
};

}  // namespace qst::gui
