// File, Settings: the host folder (drive list, folder tree, the game files the
// folder holds), the call letters and automatic compilation at exit.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <QWidget>
#include <functional>

namespace qst::gui {

class SettingsWriter;

class SettingsDialog : public QWidget {
  Q_OBJECT
 public:
  SettingsDialog(SettingsWriter& settings, const QString& programFolder, std::function<void()> reopen,
                 QWidget* parent = nullptr);

  QString currentFolder() const { return folder_; }
  void setFolder(const QString& folder);
  void save();
  void cancel();

  QComboBox* drives() const { return drives_; }
  QTreeView* folders() const { return tree_; }
  QListWidget* files() const { return files_; }
  QLineEdit* callLetters() const { return letters_; }
  QCheckBox* autoCompile() const { return autoCompile_; }
  // Whether the chosen folder's row lies wholly in the tree's view.
  bool folderInView() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fillFiles();
  // Opens the tree down to the chosen folder, selects it and scrolls to it.
  void showFolder();

  SettingsWriter& settings_;
  std::function<void()> reopen_;
  QString folder_;
  QComboBox* drives_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  QListWidget* files_;
  QLineEdit* letters_;
  QCheckBox* autoCompile_;
  bool following_ = true;
};

}  // namespace qst::gui
