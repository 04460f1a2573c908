// Tools, Databases, Export: the "Database Exporter" window. The operator
// checks the game files to export, picks a folder and the format (text files
// or one Access database) and presses Go; the work is the core export, shown
// in the window's progress bar and status panels.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/export/export_files.h"
#include "gui/widgets/folder_lists.h"
#include "gui/widgets/job_controls.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/status_panels.h"

namespace qst::gui {

class SettingsWriter;
class Shell;

class DatabaseExporter : public QWidget, public core::Progress {
  Q_OBJECT
 public:
  // `shell` (when given) closes the other child windows before an export
  // and is busy while it runs.
  DatabaseExporter(core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
                   const QString& programFolder, Shell* shell, QWidget* parent = nullptr);

  // The check boxes from top to bottom.
  static const std::array<core::GameFileId, core::kExportFileCount>& ScreenOrder();

  QCheckBox* box(core::GameFileId id) const;
  QPushButton* allButton() const { return all_; }
  QPushButton* noneButton() const { return none_; }
  QRadioButton* textFiles() const { return textFiles_; }
  QRadioButton* accessDatabase() const { return access_; }
  QPushButton* goButton() const { return go_; }
  QPushButton* closeButton() const { return close_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* panel(int n) const { return panels_->panel(n); }
  FolderLists* lists() const { return lists_; }

  void go();
  // Stores the folder shown as the export folder, then closes the window.
  void closeAndStore();

  // core::Progress, for the export this window runs.
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int percent) override;
  void setPanel(int panel, const std::string& text) override;
  void pump() override { pump_.pump(); }
  // "C&ancel" was clicked since the export started.
  bool cancelled() const override { return cancel_->asked(); }
  CancelButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void checkAll(bool checked);
  void formatChanged();
  // While an export runs, only Cancel, the bar and the panels are in use
  // here, and the main window is busy.
  void setWorking(bool working);

  core::GameFileSet& files_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  Shell* shell_;
  std::array<QCheckBox*, core::kExportFileCount> boxes_{};  // in screen order
  QPushButton* all_;
  QPushButton* none_;
  FolderLists* lists_;
  QRadioButton* textFiles_;
  QRadioButton* access_;
  QPushButton* go_;
  QPushButton* close_;
  CancelButton* cancel_;
  QProgressBar* bar_;
  StatusPanels* panels_;
  ThrottledPump pump_;
  InputLock lock_;
};

}  // namespace qst::gui
