/*
 * Keeps one chosen folder, folder_, in step between a drive combo box and a file system tree. A
 * drive choice, a click in the tree and a caller all go through setFolder, which stores the
 * cleaned path, reveals it in the tree, picks the matching drive and emits folderChanged last. The
 * model loads its rows later, so its signals repeat the reveal while following_ holds.
 */
#include "gui/widgets/folder_lists.h"

#include <QDir>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>

namespace qst::gui {

FolderLists::FolderLists(QWidget* parent) : QObject(parent) {
  drives_ = new QComboBox(parent);
  drives_->setObjectName("Drive1");
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) drives_->addItem(volume.rootPath());
  }
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QString());
  tree_ = new QTreeView(parent);
  tree_->setObjectName("Dir1");
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);

  // Connected after the list is filled: the first item added becomes current and would otherwise
  // choose its root.
  connect(drives_, &QComboBox::currentTextChanged, this, [this](const QString& root) {
    if (!root.isEmpty() && !folder_.startsWith(root)) setFolder(root);
  });
  // Folders load and sort in the background, which moves the rows: until the
  // operator scrolls the tree, every change shows the chosen folder again.
  auto follow = [this] {
    // The zero timer waits for the event loop, so the tree is not moved while the model is still
    // changing its rows.
    if (following_) QTimer::singleShot(0, this, [this] { showFolder(); });
  };
  connect(model_, &QFileSystemModel::directoryLoaded, this, follow);
  connect(model_, &QFileSystemModel::layoutChanged, this, follow);
  connect(model_, &QFileSystemModel::rowsInserted, this, follow);
  // The operator's scrolling emits this but scrollTo does not, so showFolder never ends the
  // following itself.
  connect(tree_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { following_ = false; });
  connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) { setFolder(model_->filePath(index)); });
}

void FolderLists::setFolder(const QString& folder) {
  folder_ = QDir::cleanPath(QDir(folder).absolutePath());
  following_ = true;
  showFolder();
  // The drive list shows the volume the folder lies on: the longest root
  // that starts its path.
  int best = -1;
  // With roots "/" and "/home", the folder "/home/maps" matches both, and "/home" wins with 5
  // characters against 1.
  for (int i = 0; i < drives_->count(); ++i) {
    const QString root = drives_->itemText(i);
    if (folder_.startsWith(root) && (best < 0 || root.size() > drives_->itemText(best).size())) best = i;
  }
  if (best >= 0) {
    const QSignalBlocker block(drives_);
    drives_->setCurrentIndex(best);
  }
  Q_EMIT folderChanged(folder_);
}

void FolderLists::showFolder() {
  const QModelIndex index = model_->index(folder_);
  if (!index.isValid()) return;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  if (tree_->currentIndex() != index) tree_->setCurrentIndex(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

bool FolderLists::folderInView() const {
  const QModelIndex index = model_->index(folder_);
  return index.isValid() && tree_->viewport()->rect().contains(tree_->visualRect(index));
}

}  // namespace qst::gui
