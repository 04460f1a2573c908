/*
 * Compares the world with one of its backups or another folder, lists the differing rows, and
 * restores the checked ones from that other side. Choosing an entry leads through Compare to
 * CompareWith, which runs the comparison and hands the result to view_; the view's signals then
 * bring the buttons up to date. compared_ and shownIndex_ say what the listed rows were compared
 * with, which can differ from the entry now chosen in the list. RestoreSelected applies the
 * checked rows, then lists the backups and compares again, because the run changes both.
 */
#include "gui/tools/changes_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "btrieve/change_journal.h"
#include "core/data/cp437.h"
#include "core/data/record_ref.h"
#include "core/diff/apply_changes.h"
#include "core/diff/world_diff.h"
#include "core/tools/backup.h"
#include "core/tools/tool_run.h"
#include "gui/tools/bulk_tools.h"
#include "gui/tools/window_progress.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Changes";
// Also given to the restore run as the window to keep open while it closes the others.
constexpr const char* kWindowName = "frmChanges";
// An entry's folder and kind are kept as item data, since its text may be cut to fit and cannot be
// read back.
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kSourceRole = Qt::UserRole + 2;
// The widest entry the list is made for: a backup of the run with the
// longest name, not whole. A longer entry is cut with "..." (and is whole
// in its tooltip).
constexpr const char* kWidestEntry = "0000-00-00 00:00:00  no-level-restrictions (incomplete)";

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The record's text is in code page 437 and is converted, as the messages are UTF-8.
std::string RowWords(const core::RowChange& row) {
  return std::string(core::InfoOf(row.file).entity) + " " + core::Cp437ToUtf8(core::RecordText(row.record));
}

// How many rows the restore question names; the rest are counted.
constexpr std::size_t kRowsNamed = 10;

}  // namespace

// Builds the question from the number of rows, what restoring does to them, and a line for each of
// the first ten. With 12 rows, ten are named and the text ends "and 2 more."; with ten or fewer
// there is no such ending.
std::string RestoreQuestion(const std::vector<const core::RowChange*>& rows, const std::string& other) {
  std::string text = "Restore the " + std::to_string(rows.size()) + (rows.size() == 1 ? " checked row" : " checked rows") +
                     " as the " + other + " holds them? A row only in the world is deleted, and a row only in the " +
                     other + " is inserted.\r\n";
  const std::size_t named = std::min(rows.size(), kRowsNamed);
  for (std::size_t i = 0; i < named; ++i) {
    text += "\r\n" + RowWords(*rows[i]) + ": " +
            (rows[i]->kind == core::RowChangeKind::OnlyInOther ? "only in the " + other
                                                                : std::string(core::RowChangeText(rows[i]->kind)));
  }
  if (named < rows.size()) text += "\r\nand " + std::to_string(rows.size() - named) + " more.";
  return text;
}

namespace {

}  // namespace

ChangesWindow::ChangesWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), main_(main), files_(files), prompter_(prompter) {
  setWindowTitle(kTitle);
  DeclareWindow(this, WindowFrame::Sizable, 10500, 7500);

  source_ = new QComboBox(this);
  source_->setObjectName("cboCompareWith");
  MakeRoomForEntry(source_, kWidestEntry);
  compare_ = NewButton(this, "cmdCompare", "&Compare", [this] { Compare(); });
  view_ = new ChangesView(this);
  summary_ = new QLabel(this);
  summary_->setObjectName("lblSummary");
  summary_->setWordWrap(true);
  open_ = NewButton(this, "cmdOpen", "&Open", [this] { OpenRow(view_->currentRow()); });
  restore_ = NewButton(this, "cmdRestore", "&Restore checked rows", [this] { RestoreSelected(); });

  auto* top = new QHBoxLayout();
  top->addWidget(BuddyLabel(this, "Compare &with:", source_));
  top->addWidget(source_, 1);
  top->addWidget(compare_);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(open_);
  buttons->addWidget(restore_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  layout->addWidget(summary_);
  layout->addLayout(buttons);

  // activated comes when the user picks an entry, even the same one again, and not when code sets
  // the index, so refilling the list starts no comparison.
  connect(source_, &QComboBox::activated, this, [this] { Compare(); });
  connect(view_, &ChangesView::chosenChanged, this, [this] { ShowButtons(); });
  connect(view_, &ChangesView::currentRowChanged, this, [this] { ShowButtons(); });
  connect(view_, &ChangesView::rowActivated, this, [this](const core::RowChange* row) { OpenRow(row); });

  // Before ShowButtons and the first showing, as it picks the entry that showEvent compares with.
  ListBackups();
  summary_->setText("Choose a backup of this world, or another folder, to compare the world with.");
  ShowButtons();
}

void ChangesWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing compares with the newest backup, once the window is
  // on the screen.
  if (!shown_) {
    shown_ = true;
    // The zero timer lets the event loop run first. With no whole backup the current entry is
    // "another folder...", and nothing is run, so opening the window does not bring up a folder
    // dialog.
    if (SourceAt(source_->currentIndex()) == Source::Backup) QTimer::singleShot(0, this, [this] { Compare(); });
  }
}

// The world is the folder that holds the race file; the result is empty when that file's path has
// no folder part.
fs::path ChangesWindow::worldFolder() const {
  return fs::path(files_.file(core::GameFileId::Race).Path).parent_path();
}

// An index outside the list counts as "another folder...". That covers -1, which shownIndex_ holds
// while no comparison is shown.
ChangesWindow::Source ChangesWindow::SourceAt(int index) const {
  if (index < 0 || index >= source_->count()) return Source::Ask;
  return static_cast<Source>(source_->itemData(index, kSourceRole).toInt());
}

fs::path ChangesWindow::FolderAt(int index) const {
  if (index < 0 || index >= source_->count()) return {};
  return fs::path(source_->itemData(index, kFolderRole).toString().toStdString());
}

// Cuts to the width of kWidestEntry in the list's own font. Callers choose where: backups lose
// their end, folder names their middle, so both ends of a name stay readable.
QString ChangesWindow::Fitted(const QString& entry, Qt::TextElideMode mode) const {
  const QFontMetrics metrics(source_->font());
  return metrics.elidedText(entry, mode, metrics.horizontalAdvance(kWidestEntry));
}

// Goes by the entry the rows were compared with, not the one chosen now, so texts about the rows
// stay true while the list stands elsewhere. With nothing compared it says "backup".
QString ChangesWindow::OtherSide() const {
  return SourceAt(shownIndex_) == Source::Folder ? QString("other folder") : QString("backup");
}

// Rebuilds the list and finds the old entries again by folder, because a new backup shifts the
// positions. The folder entry is carried over by hand, as the backups on disk do not include it.
void ChangesWindow::ListBackups() {
  const fs::path chosen = FolderAt(source_->currentIndex());
  const fs::path shown = FolderAt(shownIndex_);
  fs::path folderEntry;
  for (int i = 0; i < source_->count(); ++i) {
    if (SourceAt(i) == Source::Folder) folderEntry = FolderAt(i);
  }
  const QSignalBlocker blocker(source_);
  source_->clear();
  auto* model = qobject_cast<QStandardItemModel*>(source_->model());
  auto add = [&](const QString& text, const fs::path& folder, Source kind, const QString& tip) {
    source_->addItem(Fitted(text, Qt::ElideRight));
    const int at = source_->count() - 1;
    source_->setItemData(at, Text(folder.string()), kFolderRole);
    source_->setItemData(at, static_cast<int>(kind), kSourceRole);
    source_->setItemData(at, tip, Qt::ToolTipRole);
  };
  const fs::path world = worldFolder();
  for (const core::BackupEntry& backup : world.empty() ? std::vector<core::BackupEntry>{} : core::ListBackups(world)) {
    QString text = Text(backup.time) + "  " + Text(backup.operation);
    if (!backup.complete) text += " (incomplete)";
    add(text, backup.folder, Source::Backup,
        Text(backup.folder.string()) + (backup.complete ? QString() : ": " + Text(backup.why)));
    // A copy that is not whole is listed, but cannot be compared with.
    if (!backup.complete && model != nullptr) model->item(source_->count() - 1)->setEnabled(false);
  }
  if (!folderEntry.empty()) {
    add(Fitted("folder " + Text(folderEntry.filename().string()), Qt::ElideMiddle), folderEntry, Source::Folder,
        Text(folderEntry.string()));
  }
  // Stays the last entry: the fallback below and the insertion in CompareWithFolder both find it
  // at count() - 1.
  add("another folder...", {}, Source::Ask, "Compare the world with a folder of your choice");

  // The entry chosen before, or the newest whole backup, or "another folder...".
  auto indexOf = [&](const fs::path& folder) {
    for (int i = 0; !folder.empty() && i < source_->count(); ++i) {
      if (FolderAt(i) == folder) return i;
    }
    return -1;
  };
  // Becomes -1 when the folder compared with is no longer listed.
  shownIndex_ = indexOf(shown);
  int current = indexOf(chosen);
  for (int i = 0; current < 0 && i < source_->count(); ++i) {
    if (SourceAt(i) == Source::Backup && (model == nullptr || model->item(i)->isEnabled())) current = i;
  }
  source_->setCurrentIndex(current >= 0 ? current : source_->count() - 1);
}

void ChangesWindow::Compare() {
  const int index = source_->currentIndex();
  if (SourceAt(index) != Source::Ask) {
    CompareWith(FolderAt(index));
    return;
  }
  QString folder;
  // When chooseFolder is set it takes the place of the dialog; an empty answer means cancel in
  // both cases.
  if (chooseFolder) {
    folder = chooseFolder();
  } else {
    folder = QFileDialog::getExistingDirectory(this, "Compare the world with another folder", Text(worldFolder().string()));
  }
  if (folder.isEmpty()) {
    // Cancel: the list shows again what the rows shown were compared with.
    if (shownIndex_ >= 0) source_->setCurrentIndex(shownIndex_);
    return;
  }
  CompareWithFolder(fs::path(folder.toStdString()));
}

void ChangesWindow::CompareWithFolder(const fs::path& folder) {
  // The folder is the list's one other folder, chosen.
  {
    const QSignalBlocker blocker(source_);
    for (int i = 0; i < source_->count(); ++i) {
      if (SourceAt(i) == Source::Folder) {
        // The entry is about to go, so its index must not be left to name whatever moves into its
        // place.
        if (shownIndex_ == i) shownIndex_ = -1;
        source_->removeItem(i);
        break;
      }
    }
    const int at = source_->count() - 1;  // before "another folder..."
    // With two backups, count() is 3 and at is 2: the folder goes in at 2 and "another folder..."
    // moves to 3.
    source_->insertItem(at, Fitted("folder " + Text(folder.filename().string()), Qt::ElideMiddle));
    source_->setItemData(at, Text(folder.string()), kFolderRole);
    source_->setItemData(at, static_cast<int>(Source::Folder), kSourceRole);
    source_->setItemData(at, Text(folder.string()), Qt::ToolTipRole);
    source_->setCurrentIndex(at);
  }
  CompareWith(folder);
}

// Expects the list to stand already on the entry for this folder, since shownIndex_ is taken from
// it. After a failed or stopped comparison nothing counts as compared and the view is empty, which
// also keeps RestoreSelected from running.
void ChangesWindow::CompareWith(const fs::path& folder) {
  core::DiffRequest request;
  request.world = worldFolder();
  request.other = folder;
  const std::string name = fs::path(files_.file(core::GameFileId::Race).Path).filename().string();
  // Takes the second and third characters of the race file's name, so "ABCD.DAT" gives "BC". A
  // name shorter than three characters leaves the request's letters unset.
  if (name.size() >= 3) request.callLetters = name.substr(1, 2);

  // The comparison reads the stores through a record manager of its own;
  // nothing may write them meanwhile.
  WindowProgress progress(main_);
  main_.SetBusy(true);
  progress.Open();
  core::WorldDiff diff;
  std::string why;
  const btrieve::Status status = core::DiffWorlds(request, diff, why, &progress);
  progress.Close();
  main_.SetBusy(false);

  compared_.clear();
  shownIndex_ = -1;
  if (status != 0 || diff.cancelled) {
    view_->Clear();
    summary_->setText(status != 0 ? "The comparison failed; nothing is listed."
                                  : "The comparison was stopped before its end; nothing is listed.");
    // Stopping was the user's own choice, so the summary line is enough; a failure also gets a
    // message with its reason.
    if (status != 0) {
      prompter_.message("The world could not be compared with " + folder.string() + ":\r\n" + why +
                            "\r\n\r\nNothing was changed.",
                        core::Icon::Critical, kTitle);
    }
    return;
  }
  compared_ = folder;
  // Set before OtherSide is asked, which reads it, and before SetChanges, whose signals run
  // ShowButtons.
  shownIndex_ = source_->currentIndex();
  const QString other = OtherSide();

  std::size_t differing = 0;
  for (const core::FileDiff& f : diff.files) differing += f.equal() ? 0 : 1;
  const std::size_t rows = diff.changedRows();
  const std::size_t compared = diff.files.size();
  QString text;
  if (rows == 0) {
    text = QString("No rows differ in the %1 %2 compared.").arg(compared).arg(compared == 1 ? "file" : "files");
  } else {
    text = QString("%1 %2 in %3 of %4 %5 compared.")
               .arg(rows)
               .arg(rows == 1 ? "row differs" : "rows differ")
               .arg(differing)
               .arg(compared)
               .arg(compared == 1 ? "file" : "files");
  }
  if (!diff.notCompared.empty()) {
    // With 5 files compared and 2 not, it reads "holds 5 of the 7 game files".
    text += QString(" The %1 holds %2 of the %3 game files; the others are not compared.")
                .arg(other)
                .arg(compared)
                .arg(compared + diff.notCompared.size());
  }
  summary_->setText(text);
  // Comes last because the files are moved away here; the counts above are taken while diff still
  // holds them.
  view_->SetChanges(std::move(diff.files), other);
}

// Open needs a row the world holds, and the tooltip tells why a row found just on the other side
// cannot be opened. Restore needs at least one checked row, whichever is selected.
void ChangesWindow::ShowButtons() {
  const core::RowChange* row = view_->currentRow();
  const bool opens = row != nullptr && row->kind != core::RowChangeKind::OnlyInOther;
  open_->setEnabled(opens);
  open_->setToolTip(row != nullptr && !opens ? "This row is only in the " + OtherSide() +
                                                   ": it can be opened once it is restored."
                                             : QString());
  restore_->setEnabled(view_->chosenCount() > 0);
}

void ChangesWindow::OpenRow(const core::RowChange* row) {
  if (row == nullptr) return;
  // Checked here as well as in ShowButtons, because a double click or Enter on a row comes this
  // way without the Open button.
  if (row->kind == core::RowChangeKind::OnlyInOther) {
    prompter_.message(RowWords(*row) + " is only in the " + OtherSide().toStdString() +
                          ", so there is nothing to open in its editor until it is restored.",
                      core::Icon::Information, kTitle);
    return;
  }
  if (!main_.OpenRecord(row->record)) {
    prompter_.message("There is no editor to open " + RowWords(*row) + " in yet.", core::Icon::Information, kTitle);
  }
}

// The chosen pointers lead into the view's files, so they are good until CompareWith fills the
// view anew; after that just their number is used.
void ChangesWindow::RestoreSelected() {
  const std::vector<const core::RowChange*> chosen = view_->chosenRows();
  if (chosen.empty() || compared_.empty()) return;
  const std::string other = OtherSide().toStdString();
  WindowProgress progress(main_);
  core::ToolHost host = ProgressWindowHost(main_, kWindowName, prompter_, progress, true);
  core::ApplyWords words;
  words.question = RestoreQuestion(chosen, other);
  const btrieve::ChangeSourceScope source(kTitle, "Restore checked rows");
  const core::ToolOutcome outcome = core::ApplyRowChanges(files_, host, chosen, words);
  // A run that never started changed nothing, so the rows and their check marks stay for another
  // try.
  if (!outcome.started) return;
  const std::size_t restored = chosen.size();
  // What refers to what is read again from the files the run wrote.
  AfterRun(main_, files_, outcome);
  // The run kept a copy of the files (a new backup), and the rows now differ
  // otherwise: both shown again.
  const fs::path folder = compared_;
  ListBackups();
  CompareWith(folder);
  if (outcome.completed) {
    // Put in front after CompareWith, which writes the summary afresh and would wipe out anything
    // set earlier.
    summary_->setText(QString("Restored %1 checked %2. ").arg(restored).arg(restored == 1 ? "row" : "rows") +
                      summary_->text());
  }
}

}  // namespace qst::gui
