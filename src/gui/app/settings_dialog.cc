/*
 * Shows the program's stored settings in one form and writes them back only when Save is pressed,
 * so Cancel or Escape leaves the settings as they were. The constructor builds the controls, wires
 * the signals and then fills the controls from the settings, in that order. A change of folder
 * comes back through a signal that lists the matching game files again. Saving writes each value
 * and then runs the callback given by the owner, which can take up the new values.
 */
#include "gui/app/settings_dialog.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QIntValidator>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/data/conversions.h"
#include "core/history/history.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

SettingsDialog::SettingsDialog(SettingsWriter& settings, const QString& programFolder,
                               std::function<void()> reopen, QWidget* parent)
    : QWidget(parent), settings_(settings), reopen_(std::move(reopen)) {
  setWindowTitle("Settings");
  DeclareWindow(this, WindowFrame::Fixed, 5940, 4755);
  auto* layout = new QVBoxLayout(this);

  auto* pathFrame = new QGroupBox("Datfile Path", this);
  auto* pathLayout = new QVBoxLayout(pathFrame);
  lists_ = new FolderLists(pathFrame);
  files_ = new QListWidget(pathFrame);
  files_->setObjectName("File1");
  // The list only shows what the folder holds. Nothing in it can be picked, and saving does not
  // read it.
  files_->setSelectionMode(QAbstractItemView::NoSelection);
  auto* lists = new QHBoxLayout();
  lists->addWidget(lists_->folders(), 3);
  lists->addWidget(files_, 2);
  pathLayout->addWidget(lists_->drives());
  pathLayout->addLayout(lists);
  layout->addWidget(pathFrame, 1);

  auto* misc = new QGroupBox("Misc Settings", this);
  auto* miscLayout = new QVBoxLayout(misc);
  miscLayout->addWidget(new QLabel("Datfile Call Letters:", misc));
  auto* name = new QHBoxLayout();
  name->addWidget(new QLabel("w", misc));
  letters_ = new QLineEdit(misc);
  letters_->setObjectName("txtDatCallLetters");
  // The letters stand between the two labels: "ab" means files named like wabitem2.dat.
  letters_->setMaxLength(2);
  letters_->setFixedWidth(letters_->fontMetrics().horizontalAdvance("WWW") + 8);
  name->addWidget(letters_);
  name->addWidget(new QLabel("item2.dat", misc));
  name->addStretch();
  miscLayout->addLayout(name);
  autoCompile_ = new QCheckBox("AutoCompile Update on exit:", misc);
  autoCompile_->setObjectName("chkAutoCompile");
  autoCompile_->setLayoutDirection(Qt::RightToLeft);  // caption on the left
  // Left alignment keeps the check box at its own width. Stretched over the row, the reversed
  // direction would put the box at the far right, away from the labels above.
  miscLayout->addWidget(autoCompile_, 0, Qt::AlignLeft);
  // How much of the world's history is kept: whole jobs older than the days,
  // and the oldest while the history is larger than the megabytes, go.
  auto* history = new QHBoxLayout();
  // Whole numbers above zero only; a box left empty keeps the default.
  auto numberBox = [misc](const char* boxName, int most) {
    auto* box = new QLineEdit(misc);
    box->setObjectName(boxName);
    // The box owns its validator, so both go together. An empty text passes as unfinished input,
    // and save writes it as an empty string.
    box->setValidator(new QIntValidator(1, most, box));
    // The width follows the digits of the largest value: 99999 gives five characters, 999999 gives
    // six.
    SetWidthInCharacters(box, static_cast<int>(std::to_string(most).size()));
    return box;
  };
  historyDays_ = numberBox("txtHistoryDays", 99999);
  historyMegabytes_ = numberBox("txtHistoryMegabytes", 999999);
  history->addWidget(BuddyLabel(misc, "Keep &history:", historyDays_));
  history->addWidget(historyDays_);
  history->addWidget(new QLabel("days, at most", misc));
  history->addWidget(historyMegabytes_);
  history->addWidget(new QLabel("MB", misc));
  history->addStretch();
  miscLayout->addLayout(history);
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
  // Connected before setFolder is called below, so that a change signalled for the first folder
  // already fills the file list.
  connect(lists_, &FolderLists::folderChanged, this, [this] { fillFiles(); });

  // The stored host folder when it exists, otherwise the program's folder.
  const QString stored = QString::fromStdString(settings_.Read("Settings", "WGPath"));
  setFolder(QDir(stored).exists() ? stored : programFolder);
  letters_->setText(QString::fromStdString(settings_.Read("Settings", "DatCallLetters")));
  // Only a value that reads as 1 checks the box; save writes back "1" or "0".
  autoCompile_->setChecked(core::LeadingNumber(settings_.Read("Settings", "AutoCompile")) == 1);
  // The bounds as the world's opening reads them.
  struct Source : core::SettingsSource {
    // Adapts the settings writer to the interface HistoryBoundsFrom reads. It keeps only a
    // reference and lives until the constructor ends.
    explicit Source(SettingsWriter& w) : writer(w) {}
    std::string ReadSetting(const std::string& section, const std::string& key) override {
      return writer.Read(section, key);
    }
    SettingsWriter& writer;
  } source(settings_);
  const btrieve::HistoryBounds bounds = core::HistoryBoundsFrom(source);
  // The boxes show the bounds in effect, not the raw text. Saving them untouched therefore writes
  // these numbers out, even where the settings held none.
  historyDays_->setText(QString::number(bounds.days));
  historyMegabytes_->setText(QString::number(bounds.megabytes));
}

void SettingsDialog::setFolder(const QString& folder) { lists_->setFolder(folder); }

void SettingsDialog::fillFiles() {
  files_->clear();
  // The game files the folder holds, in any case: w*.dat and w*.db.
  QDir dir(lists_->folder());
  const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& n : names) {
    const QString lower = n.toLower();
    // The test uses the lower-case copy but the list shows the name as it is on disk: "WItem2.DAT"
    // is listed, "item2.dat" is not.
    if (lower.startsWith('w') && (lower.endsWith(".dat") || lower.endsWith(".db"))) files_->addItem(n);
  }
}

void SettingsDialog::save() {
  // This platform has no short paths: the folder is stored as it is, with a
  // trailing separator, which the game file names follow directly.
  QString folder = QDir::toNativeSeparators(lists_->folder());
  // "/srv/world" becomes "/srv/world/", while a root folder, which already ends in a separator, is
  // left alone.
  if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
  settings_.Write("Settings", "WGPath", folder.toStdString());
  settings_.Write("Settings", "DatCallLetters", letters_->text().toStdString());
  settings_.Write("Settings", "AutoCompile", autoCompile_->isChecked() ? "1" : "0");
  settings_.Write("Options", "HistoryDays", historyDays_->text().toStdString());
  settings_.Write("Options", "HistoryMegabytes", historyMegabytes_->text().toStdString());
  // Runs last, so that the callback finds all the new values written. No member is touched after
  // it, because the callback may close this window.
  if (reopen_) reopen_();
}

void SettingsDialog::cancel() {
  // Inside a child window the parent is the frame around this form. Closing the frame runs its
  // close handling, which also takes the window off the manager's list of open ones.
  if (parentWidget() != nullptr) {
    parentWidget()->close();
  } else {
    close();
  }
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qst::gui
