// File, Settings: the host folder (drive list, folder tree, the game files the
// folder holds), the call letters, automatic compilation at exit, and how
// much of the world's history is kept (days and megabytes).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <QWidget>
#include <functional>

#include "gui/widgets/folder_lists.h"

namespace qst::gui {

class SettingsWriter;

class SettingsDialog : public QWidget {
  Q_OBJECT
 public:
  SettingsDialog(SettingsWriter& settings, const QString& programFolder, std::function<void()> reopen,
                 QWidget* parent = nullptr);

  QString currentFolder() const { return lists_->folder(); }
  void setFolder(const QString& folder);
  void save();
  void cancel();

  QComboBox* drives() const { return lists_->drives(); }
  QTreeView* folders() const { return lists_->folders(); }
  QListWidget* files() const { return files_; }
  QLineEdit* callLetters() const { return letters_; }
  QCheckBox* autoCompile() const { return autoCompile_; }
  QLineEdit* historyDays() const { return historyDays_; }
  QLineEdit* historyMegabytes() const { return historyMegabytes_; }
  // Whether the chosen folder's row lies wholly in the tree's view.
  bool folderInView() const { return lists_->folderInView(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fillFiles();

  SettingsWriter& settings_;
  std::function<void()> reopen_;
  FolderLists* lists_;
  QListWidget* files_;
  QLineEdit* letters_;
  QCheckBox* autoCompile_;
  QLineEdit* historyDays_;
  QLineEdit* historyMegabytes_;
};

}  // namespace qst::gui
