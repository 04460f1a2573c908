// The Changes window (Tools menu): what differs between the world and one
// of its backups (listed newest first, with the time each was made and the
// run that made it) or another folder, as a ChangesView. "Restore selected"
// puts the chosen rows back as the backup holds them (ApplyRowChanges: a
// copy of the files first, one transaction per file, all or nothing) and
// compares again; "Open" (or a double-click) shows a row in its editor.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "gui/tools/changes_view.h"

namespace qst::gui {

class Shell;

// The question "Restore checked rows" asks: what is restored, and the rows,
// the first ten by name and the rest counted ("and 5 more.").
std::string RestoreQuestion(const std::vector<const core::RowChange*>& rows, const std::string& other);

class ChangesWindow : public QWidget {
  Q_OBJECT
 public:
  ChangesWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);

  // Lists the world's backups again (the entry chosen stays chosen while it
  // is there).
  void ListBackups();
  // Compares the world with the entry chosen in the list ("another
  // folder..." asks for the folder first).
  void Compare();
  // Adds `folder` to the list as the folder compared with, and compares.
  void CompareWithFolder(const std::filesystem::path& folder);
  // "Restore checked rows": asks, then puts the chosen rows back as the other
  // side holds them, and compares again.
  void RestoreSelected();
  // "Open": the row in its editor; a row only the other side holds cannot
  // be opened, and the operator is told so.
  void OpenRow(const core::RowChange* row);

  // How "another folder..." asks for the folder: a folder dialog unless set
  // (tests set their own). An empty answer is Cancel.
  std::function<QString()> chooseFolder;

  // The world's folder, as the open game files lie in it.
  std::filesystem::path worldFolder() const;
  // The folder the rows shown were compared with; empty when none are shown.
  const std::filesystem::path& comparedWith() const { return compared_; }

  core::GameFileSet& files() const { return files_; }
  QComboBox* sourceList() const { return source_; }
  ChangesView* view() const { return view_; }
  QPushButton* openButton() const { return open_; }
  QPushButton* restoreButton() const { return restore_; }
  QLabel* summary() const { return summary_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What an entry of the list is.
  enum class Source { Backup, Folder, Ask };
  Source SourceAt(int index) const;
  std::filesystem::path FolderAt(int index) const;
  // An entry of the list as it shows: cut (with "...") where it is wider
  // than the list is made for.
  QString Fitted(const QString& entry, Qt::TextElideMode mode) const;
  // "backup" or "other folder": the other side in the texts.
  QString OtherSide() const;
  void CompareWith(const std::filesystem::path& folder);
  void ShowButtons();

  Shell& main_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QComboBox* source_;
  QPushButton* compare_;
  ChangesView* view_;
  QLabel* summary_;
  QPushButton* open_;
  QPushButton* restore_;
  std::filesystem::path compared_;
  int shownIndex_ = -1;  // the entry of the rows shown
  bool shown_ = false;
};

}  // namespace qst::gui
