// A drive list and a folder list that choose one folder together, for the
// windows that pick a folder (Settings, the Database Exporter). The window
// lays the two controls out where it wants them.
//
// The drive list shows the volume the chosen folder lies on; choosing a drive
// moves to its root. The folder list is a tree of the file system that opens
// down to the chosen folder and keeps it in view while folders load in the
// background, until the operator scrolls it.
#pragma once

#include <QComboBox>
#include <QFileSystemModel>
#include <QObject>
#include <QString>
#include <QTreeView>

namespace qst::gui {

class FolderLists : public QObject {
  Q_OBJECT
 public:
  // The two controls are made as children of `parent`.
  explicit FolderLists(QWidget* parent);

  QComboBox* drives() const { return drives_; }
  QTreeView* folders() const { return tree_; }

  // The chosen folder, absolute and without a trailing separator.
  QString folder() const { return folder_; }
  void setFolder(const QString& folder);
  // Whether the chosen folder's row lies wholly in the tree's view.
  bool folderInView() const;

 Q_SIGNALS:
  void folderChanged(const QString& folder);

 private:
  // Opens the tree down to the chosen folder, selects it and scrolls to it.
  void showFolder();

  QString folder_;
  QComboBox* drives_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  bool following_ = true;
};

}  // namespace qst::gui
