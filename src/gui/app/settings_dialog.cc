#include "gui/app/settings_dialog.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "core/data/conversions.h"
#include "gui/app/window_look.h"
#include "gui/app/window_manager.h"

namespace qst::gui {

SettingsDialog::SettingsDialog(SettingsWriter& settings, const QString& programFolder,
                               std::function<void()> reopen, QWidget* parent)
    : QWidget(parent), settings_(settings), reopen_(std::move(reopen)) {
  setWindowTitle("Settings");
  DeclareWindow(this, WindowFrame::Fixed, 5940, 4755);
  auto* layout = new QVBoxLayout(this);

  auto* pathFrame = new QGroupBox("Datfile Path", this);
  auto* pathLayout = new QVBoxLayout(pathFrame);
  drives_ = new QComboBox(pathFrame);
  drives_->setObjectName("Drive1");
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) drives_->addItem(volume.rootPath());
  }
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QString());
  tree_ = new QTreeView(pathFrame);
  tree_->setObjectName("Dir1");
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  files_ = new QListWidget(pathFrame);
  files_->setObjectName("File1");
  files_->setSelectionMode(QAbstractItemView::NoSelection);
  auto* lists = new QHBoxLayout();
  lists->addWidget(tree_, 3);
  lists->addWidget(files_, 2);
  pathLayout->addWidget(drives_);
  pathLayout->addLayout(lists);
  layout->addWidget(pathFrame, 1);

  auto* misc = new QGroupBox("Misc Settings", this);
  auto* miscLayout = new QVBoxLayout(misc);
  miscLayout->addWidget(new QLabel("Datfile Call Letters:", misc));
  auto* name = new QHBoxLayout();
  name->addWidget(new QLabel("w", misc));
  letters_ = new QLineEdit(misc);
  letters_->setObjectName("txtDatCallLetters");
  letters_->setMaxLength(2);
  letters_->setFixedWidth(letters_->fontMetrics().horizontalAdvance("WWW") + 8);
  name->addWidget(letters_);
  name->addWidget(new QLabel("item2.dat", misc));
  name->addStretch();
  miscLayout->addLayout(name);
  autoCompile_ = new QCheckBox("AutoCompile Update on exit:", misc);
  autoCompile_->setObjectName("chkAutoCompile");
  autoCompile_->setLayoutDirection(Qt::RightToLeft);  // caption on the left
  miscLayout->addWidget(autoCompile_, 0, Qt::AlignLeft);
  layout->addWidget(misc);

  auto* buttons = new QHBoxLayout();
  auto* save = new QPushButton("&Save", this);
  save->setObjectName("cmdSave");
  auto* cancelButton = new QPushButton("&Cancel", this);
  cancelButton->setObjectName("cmdCancel");
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(cancelButton);
  layout->addLayout(buttons);

  connect(save, &QPushButton::clicked, this, &SettingsDialog::save);
  connect(cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancel);
  connect(drives_, &QComboBox::currentTextChanged, this, [this](const QString& root) {
    if (!root.isEmpty() && !folder_.startsWith(root)) setFolder(root);
  });
  // Folders load and sort in the background, which moves the rows: until the
  // operator scrolls the tree, every change shows the chosen folder again.
  auto follow = [this] {
    if (following_) QTimer::singleShot(0, this, [this] { showFolder(); });
  };
  connect(model_, &QFileSystemModel::directoryLoaded, this, follow);
  connect(model_, &QFileSystemModel::layoutChanged, this, follow);
  connect(model_, &QFileSystemModel::rowsInserted, this, follow);
  connect(tree_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { following_ = false; });
  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { setFolder(model_->filePath(index)); });

  // The stored host folder when it exists, otherwise the program's folder.
  const QString stored = QString::fromStdString(settings_.Read("Settings", "WGPath"));
  setFolder(QDir(stored).exists() ? stored : programFolder);
  letters_->setText(QString::fromStdString(settings_.Read("Settings", "DatCallLetters")));
  autoCompile_->setChecked(core::LeadingNumber(settings_.Read("Settings", "AutoCompile")) == 1);
}

void SettingsDialog::setFolder(const QString& folder) {
  folder_ = QDir::cleanPath(QDir(folder).absolutePath());
  following_ = true;
  showFolder();
  // The drive list shows the volume the folder lies on: the longest root
  // that starts its path.
  int best = -1;
  for (int i = 0; i < drives_->count(); ++i) {
    const QString root = drives_->itemText(i);
    if (folder_.startsWith(root) && (best < 0 || root.size() > drives_->itemText(best).size())) best = i;
  }
  if (best >= 0) {
    const QSignalBlocker block(drives_);
    drives_->setCurrentIndex(best);
  }
  fillFiles();
}

void SettingsDialog::showFolder() {
  const QModelIndex index = model_->index(folder_);
  if (!index.isValid()) return;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  if (tree_->currentIndex() != index) tree_->setCurrentIndex(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

bool SettingsDialog::folderInView() const {
  const QModelIndex index = model_->index(folder_);
  return index.isValid() && tree_->viewport()->rect().contains(tree_->visualRect(index));
}

void SettingsDialog::fillFiles() {
  files_->clear();
  // The game files the folder holds, in any case: w*.dat and w*.db.
  QDir dir(folder_);
  const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& n : names) {
    const QString lower = n.toLower();
    if (lower.startsWith('w') && (lower.endsWith(".dat") || lower.endsWith(".db"))) files_->addItem(n);
  }
}

void SettingsDialog::save() {
  // This platform has no short paths: the folder is stored as it is, with a
  // trailing separator, which the game file names follow directly.
  QString folder = QDir::toNativeSeparators(folder_);
  if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
  settings_.Write("Settings", "WGPath", folder.toStdString());
  settings_.Write("Settings", "DatCallLetters", letters_->text().toStdString());
  settings_.Write("Settings", "AutoCompile", autoCompile_->isChecked() ? "1" : "0");
  if (reopen_) reopen_();
}

void SettingsDialog::cancel() {
  if (parentWidget() != nullptr) {
    parentWidget()->close();
  } else {
    close();
  }
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qst::gui
