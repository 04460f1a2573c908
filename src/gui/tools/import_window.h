// The Import window (Tools, Databases, Import): the text files of a text
// export, edited in a spreadsheet, read back into the world. The operator
// picks the folder holding the QST-*.txt files and the files to read, and
// presses Read; the window then shows what the files would change, as a
// ChangesView (every changed, new or deleted row with its fields, the
// world's value beside the text's), every line that cannot be read (file,
// line, column and why), and the totals. Apply writes all of it (ApplyImport:
// a copy of the files first, one transaction per file, all or nothing) after
// one question; there is no choosing of single rows, so the view's rows carry
// no check boxes. Nothing can be applied while any line has an error.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/import/text_import.h"
#include "gui/tools/changes_view.h"

namespace qst::gui {

class SettingsWriter;
class Shell;

class ImportWindow : public QWidget {
  Q_OBJECT
 public:
  // The folder shown first is the export's last folder (the setting
  // "ExportPath" of section "Options") when it exists, else the world's.
  ImportWindow(Shell& main, core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
               QWidget* parent = nullptr);

  // Shows `folder` in the folder box (which lists again the files it holds).
  void SetFolder(const std::filesystem::path& folder);
  std::filesystem::path folder() const;
  // "Read": closes the other windows (their editors save what they show),
  // reads the checked text files of the folder against the world, with the
  // shared progress window and its Cancel, and shows the result.
  void Read();
  // "Apply": asks once, then writes everything the result shows, and clears
  // it.
  void Apply();

  // How "Browse..." asks for the folder: a folder dialog unless set (tests
  // set their own). An empty answer is Cancel.
  std::function<QString()> chooseFolder;

  // The text files checked that the folder holds: what Read reads.
  std::vector<core::GameFileId> chosenFiles() const;
  // The result shown, if any.
  const std::optional<core::ImportDiff>& result() const { return result_; }

  core::GameFileSet& files() const { return files_; }
  QLineEdit* folderBox() const { return folder_; }
  QPushButton* browseButton() const { return browse_; }
  QListWidget* fileList() const { return fileList_; }
  QCheckBox* deleteMissingBox() const { return deleteMissing_; }
  QPushButton* readButton() const { return read_; }
  ChangesView* view() const { return view_; }
  QTableWidget* errorTable() const { return errors_; }
  QLabel* summary() const { return summary_; }
  QPushButton* applyButton() const { return apply_; }

 private:
  void Browse();
  // Marks each text file the folder lacks, and forgets a result shown (it
  // was read with other choices).
  void ChoicesChanged();
  void ShowResult(core::ImportDiff diff);
  // What a result holds, in a few words: the files read, the totals.
  static QString ResultText(const core::ImportDiff& diff);
  void ClearResult(const QString& text);
  // The text for the summary when no result is shown.
  QString Prompt() const;
  void ShowButtons();
  // Whether any window but this one is open in the main window.
  bool OtherWindowsOpen() const;

  Shell& main_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QListWidget* fileList_;
  QPushButton* all_;
  QPushButton* none_;
  QCheckBox* deleteMissing_;
  QPushButton* read_;
  ChangesView* view_;
  QTableWidget* errors_;
  QLabel* summary_;
  QPushButton* apply_;
  std::optional<core::ImportDiff> result_;
};

}  // namespace qst::gui
