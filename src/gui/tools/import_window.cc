/*
 * Compares a folder of exported text files with the world and writes the differences into it. A
 * change of the folder, the checks or the delete option runs ChoicesChanged, which marks the files
 * that are missing and drops an earlier result. Read makes a new ImportDiff; ShowResult fills the
 * view and the error grid from it and keeps it in result_, which Apply hands to core::ApplyImport.
 * Apply is enabled only while result_ holds changes and no errors, so a result must not outlive
 * the choices it was read with.
 */
#include "gui/tools/import_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "btrieve/change_journal.h"
#include "btrieve/file_names.h"
#include "core/data/cp437.h"
#include "core/export/export_files.h"
#include "core/tools/tool_run.h"
#include "gui/export/database_exporter.h"
#include "gui/tools/bulk_tools.h"
#include "gui/tools/window_progress.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Import";
constexpr const char* kWindowName = "frmImport";
// The game file's id is kept as a number under this role, as the text of an entry changes when the
// note for a missing file is added.
constexpr int kFileRole = Qt::UserRole + 1;
// What a text file the folder lacks is shown with.
constexpr const char* kNotThere = " (missing)";

// The last name counts the columns and must match the four header labels of the error grid.
enum ErrorColumn { kFileColumn, kLineColumn, kColumnColumn, kErrorColumn, kErrorColumns };

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Only 1 takes the singular: with "row" and "rows", 0 gives "0 rows" and 1 gives "1 row".
QString Count(std::size_t n, const char* one, const char* many) {
  return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// The flags leave out editing and keep selecting. The tip holds the whole error, since the text of
// a cell may be cut off by its column. The table the cell is put into owns it.
QTableWidgetItem* Cell(const QString& text, const QString& tip) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setToolTip(tip);
  return item;
}

}  // namespace

ImportWindow::ImportWindow(Shell& main, core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
                           QWidget* parent)
    : QWidget(parent), main_(main), files_(files), prompter_(prompter) {
  setWindowTitle(kTitle);
  DeclareWindow(this, WindowFrame::Sizable, 12000, 8250);

  folder_ = new QLineEdit(this);
  folder_->setObjectName("txtFolder");
  SetMinimumWidthInCharacters(folder_, 40);
  browse_ = NewButton(this, "cmdBrowse", "&Browse...", [this] { Browse(); });

  // The text files in the order of the exporter's check boxes, all checked.
  fileList_ = new QListWidget(this);
  fileList_->setObjectName("lstFiles");
  for (const core::GameFileId id : DatabaseExporter::ScreenOrder()) {
    auto* item = new QListWidgetItem(core::ExportFileOf(id).textFile, fileList_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(kFileRole, static_cast<int>(id));
  }
  // Wide enough for the longest name with its note and its check box, and
  // tall enough for all of them.
  FitListToEntry(fileList_, QString("QST-Textblocks.txt") + kNotThere);
  fileList_->setMinimumWidth(fileList_->minimumWidth() +
                             fileList_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, fileList_) +
                             2 * fileList_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, fileList_));
  // The first row's height stands for all of them, with the frame added above and below: 10 rows
  // of 18 pixels and a frame of 1 give 182.
  fileList_->setMinimumHeight(fileList_->sizeHintForRow(0) * fileList_->count() + 2 * fileList_->frameWidth());
  fileList_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // Missing files are checked too. chosenFiles leaves them out while they are disabled, and they
  // count as soon as a folder that holds them is given.
  all_ = NewButton(this, "cmdAll", "A&ll", [this] {
    for (int i = 0; i < fileList_->count(); ++i) fileList_->item(i)->setCheckState(Qt::Checked);
  });
  none_ = NewButton(this, "cmdNone", "&None", [this] {
    for (int i = 0; i < fileList_->count(); ++i) fileList_->item(i)->setCheckState(Qt::Unchecked);
  });
  deleteMissing_ = new QCheckBox("&Delete rows missing from the text", this);
  deleteMissing_->setObjectName("chkDeleteMissing");
  deleteMissing_->setToolTip("Rows of a file read that no line of its text names are deleted");
  read_ = NewButton(this, "cmdRead", "&Read", [this] { Read(); });

  view_ = new ChangesView(this);
  view_->SetChoosing(false);
  errors_ = new QTableWidget(0, kErrorColumns, this);
  errors_->setObjectName("grdErrors");
  errors_->setHorizontalHeaderLabels({"File", "Line", "Column", "Error"});
  errors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  errors_->setSelectionBehavior(QAbstractItemView::SelectRows);
  errors_->setSelectionMode(QAbstractItemView::SingleSelection);
  errors_->setWordWrap(false);
  errors_->verticalHeader()->hide();
  errors_->verticalHeader()->setDefaultSectionSize(errors_->fontMetrics().height() + 6);
  for (const int column : {kFileColumn, kLineColumn, kColumnColumn}) {
    errors_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  errors_->horizontalHeader()->setSectionResizeMode(kErrorColumn, QHeaderView::Stretch);
  summary_ = new QLabel(this);
  summary_->setObjectName("lblSummary");
  summary_->setWordWrap(true);
  apply_ = NewButton(this, "cmdApply", "&Apply", [this] { Apply(); });

  auto* top = new QHBoxLayout();
  top->addWidget(BuddyLabel(this, "F&older of the text files:", folder_));
  top->addWidget(folder_, 1);
  top->addWidget(browse_);

  auto* choices = new QVBoxLayout();
  choices->addWidget(BuddyLabel(this, "Te&xt files to read:", fileList_));
  choices->addWidget(fileList_, 1);
  auto* allNone = new QHBoxLayout();
  allNone->addWidget(all_);
  allNone->addWidget(none_);
  allNone->addStretch(1);
  choices->addLayout(allNone);
  choices->addWidget(deleteMissing_);
  auto* readRow = new QHBoxLayout();
  readRow->addWidget(read_);
  readRow->addStretch(1);
  choices->addLayout(readRow);

  // The rows above, the lines refused below.
  auto* errorPane = new QWidget(this);
  auto* errorLayout = new QVBoxLayout(errorPane);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->addWidget(BuddyLabel(errorPane, "&Errors (lines that cannot be read):", errors_));
  errorLayout->addWidget(errors_, 1);
  auto* result = new QSplitter(Qt::Vertical, this);
  result->setObjectName("splResult");
  result->setChildrenCollapsible(false);
  result->addWidget(view_);
  result->addWidget(errorPane);
  // The rows take three parts of any spare height and the errors one.
  result->setStretchFactor(0, 3);
  result->setStretchFactor(1, 1);
  // Room for a row's fields side by side, and for a few rows above them, the
  // first time the window opens (at the least size a new window gets).
  result->setMinimumSize(fontMetrics().averageCharWidth() * 64, fontMetrics().lineSpacing() * 28);

  auto* middle = new QHBoxLayout();
  middle->addLayout(choices);
  middle->addWidget(result, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(apply_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(summary_);
  layout->addLayout(buttons);

  // Connected after the list is filled and after the view, the grid, the summary and the buttons
  // are made, because ChoicesChanged touches all of them.
  connect(folder_, &QLineEdit::textChanged, this, [this] { ChoicesChanged(); });
  connect(fileList_, &QListWidget::itemChanged, this, [this] { ChoicesChanged(); });
  connect(deleteMissing_, &QCheckBox::toggled, this, [this] { ChoicesChanged(); });

  // The export's last folder, else the world's.
  const QString exported = Text(settings.Read("Options", "ExportPath"));
  // A remembered folder that has been removed since is passed over for the folder of the world.
  if (!exported.isEmpty() && QDir(exported).exists()) {
    folder_->setText(QDir::toNativeSeparators(exported));
  } else {
    SetFolder(fs::path(files_.file(core::GameFileId::Race).Path).parent_path());
  }
  // Setting the folder above has run this already if the text of the box changed. An unchanged
  // text emits nothing, so the call here makes sure that the files are marked and the prompt is
  // shown.
  ChoicesChanged();
}

// Changing the text is what makes the folder count: textChanged runs ChoicesChanged, which looks
// for the files in it. Giving the folder already shown emits nothing and keeps the result.
void ImportWindow::SetFolder(const fs::path& folder) {
  folder_->setText(QDir::toNativeSeparators(Text(folder.string())));
}

// The text box is the only place the folder is kept. Spaces around it are dropped, and a blank box
// gives an empty path, which ChoicesChanged and Prompt test for.
fs::path ImportWindow::folder() const { return fs::path(QDir::fromNativeSeparators(folder_->text().trimmed()).toStdString()); }

void ImportWindow::Browse() {
  QString chosen;
  // When chooseFolder is set, it answers in place of the dialog, so the window can be driven
  // without one. An empty answer, as Cancel gives, leaves the folder as it was.
  if (chooseFolder) {
    chosen = chooseFolder();
  } else {
    chosen = QFileDialog::getExistingDirectory(this, "Folder of the text files to import", folder_->text());
  }
  if (!chosen.isEmpty()) SetFolder(fs::path(chosen.toStdString()));
}

// An entry counts only when it is both checked and enabled. ChoicesChanged disables the missing
// ones without taking their check away, so a check alone does not mean that there is a file to
// read.
std::vector<core::GameFileId> ImportWindow::chosenFiles() const {
  std::vector<core::GameFileId> chosen;
  for (int i = 0; i < fileList_->count(); ++i) {
    const QListWidgetItem* item = fileList_->item(i);
    if (item->checkState() == Qt::Checked && (item->flags() & Qt::ItemIsEnabled) != 0) {
      chosen.push_back(static_cast<core::GameFileId>(item->data(kFileRole).toInt()));
    }
  }
  return chosen;
}

void ImportWindow::ChoicesChanged() {
  const fs::path in = folder();
  std::error_code ec;
  // The form with an error code gives false where the other would throw. It matters because this
  // runs at each change of the text, with paths that are only half typed.
  const bool isFolder = !in.empty() && fs::is_directory(in, ec);
  {
    // Changing an item emits itemChanged, which is connected to this very method; without the
    // block it would call itself from inside the loop.
    const QSignalBlocker blocker(fileList_);
    for (int i = 0; i < fileList_->count(); ++i) {
      QListWidgetItem* item = fileList_->item(i);
      const char* name = core::ExportFileOf(static_cast<core::GameFileId>(item->data(kFileRole).toInt())).textFile;
      const bool there = isFolder && btrieve::FindInFolder(in, name).has_value();
      item->setText(there ? QString(name) : QString(name) + kNotThere);
      item->setToolTip(there ? QString() : "The folder holds no " + QString(name));
      // Only the enabled bit changes, so the operator's check is still there when the file turns
      // up again.
      item->setFlags(there ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
  }
  // A result read under the former choices no longer fits, so it goes at any change, and the
  // prompt says what to do next.
  ClearResult(Prompt());
}

// The tests go from the folder inward, and the first that fails gives the text. The enabled flags
// they look at are those ChoicesChanged sets, so this must be called after its loop.
QString ImportWindow::Prompt() const {
  const fs::path in = folder();
  std::error_code ec;
  if (in.empty()) return "Give the folder holding the QST-*.txt files of a text export.";
  if (!fs::is_directory(in, ec)) return "There is no folder " + Text(in.string()) + ".";
  bool any = false;
  for (int i = 0; i < fileList_->count(); ++i) any = any || (fileList_->item(i)->flags() & Qt::ItemIsEnabled) != 0;
  if (!any) return "The folder holds none of the text files of the export (QST-Items.txt and the others).";
  if (chosenFiles().empty()) return "Check the text files to read.";
  return "Press Read to see what the checked text files change in the world.";
}

// The result has to be dropped before ShowButtons, which looks at it to decide on Apply.
void ImportWindow::ClearResult(const QString& text) {
  result_.reset();
  view_->Clear();
  errors_->setRowCount(0);
  summary_->setText(text);
  ShowButtons();
}

// A single refused line keeps Apply off for the whole result, however many other rows could be
// written; so does a result without changes.
void ImportWindow::ShowButtons() {
  read_->setEnabled(!chosenFiles().empty());
  apply_->setEnabled(result_.has_value() && !result_->hasErrors() && !result_->changes().empty());
}

// The parent is the frame that the MDI area puts around this window. Without such a frame there
// are no neighbours to close, and the answer is false. Hidden windows and the progress window do
// not count, so they raise no question in Read.
bool ImportWindow::OtherWindowsOpen() const {
  const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
  if (frame == nullptr || frame->mdiArea() == nullptr) return false;
  const QList<QMdiSubWindow*> windows = frame->mdiArea()->subWindowList();
  return std::any_of(windows.begin(), windows.end(), [frame](const QMdiSubWindow* w) {
    return w != frame && w->isVisible() && w->objectName() != "frmProgressWindow";
  });
}

void ImportWindow::Read() {
  const std::vector<core::GameFileId> chosen = chosenFiles();
  if (chosen.empty()) return;
  // The editors save the record they show as they close, so that the text
  // is compared with the world as it is; they close once the operator says
  // so, and stay open otherwise.
  if (OtherWindowsOpen()) {
    const core::Answer answer = prompter_.ask(
        "Reading compares the text files with the world as it is, so the other windows close first (each editor "
        "saves the record it shows).\r\n\r\nClose the other windows and read?",
        kTitle, core::Buttons::YesNo, core::Answer::Yes, core::Icon::Question);
    if (answer != core::Answer::Yes) return;
    main_.CloseOtherWindows(kWindowName);
  }
  // The former result goes before the reading starts, so that a reading that fails or is stopped
  // cannot leave old rows listed with Apply enabled.
  ClearResult("Reading...");

  core::ImportRequest request;
  request.folder = folder();
  request.only = chosen;
  request.deleteMissing = deleteMissing_->isChecked();
  WindowProgress progress(main_);
  main_.SetBusy(true);
  progress.Open();
  core::ImportDiff diff;
  std::string why;
  const btrieve::Status status = core::ReadImport(files_, request, diff, why, &progress);
  const bool cancelled = progress.cancelled();
  progress.Close();
  // The progress window is closed and the busy state ended before any branch below, so each way
  // out, and the message of a failure, finds the main window usable again.
  main_.SetBusy(false);

  if (status != 0) {
    ClearResult("The text files could not be read; nothing is listed.");
    prompter_.message("The text files in " + request.folder.string() + " could not be read:\r\n" + why +
                          "\r\n\r\nNothing was changed.",
                      core::Icon::Critical, kTitle);
    return;
  }
  // A stopped reading may have covered only some of the checked files. Its diff is dropped and
  // never reaches result_, as Apply would take it for the whole.
  if (cancelled) {
    ClearResult("The reading was stopped before its end; nothing is listed.");
    return;
  }
  ShowResult(std::move(diff));
}

void ImportWindow::ShowResult(core::ImportDiff diff) {
  // The view keeps a copy of the rows; the result keeps its own for Apply.
  std::vector<core::FileDiff> rows;
  for (const core::FileImport& f : diff.files) rows.push_back(f.diff);
  view_->SetChanges(std::move(rows), "text");

  errors_->setRowCount(static_cast<int>(diff.errors.size()));
  for (std::size_t i = 0; i < diff.errors.size(); ++i) {
    const core::ImportError& e = diff.errors[i];
    // Text expects UTF-8 while the error texts are in code page 437, so they are converted first,
    // as are the column name and the message below.
    const QString whole = Text(core::Cp437ToUtf8(core::ImportErrorText(e)));
    QString column;
    // A column or line of 0 means that the error has none, and its cell stays empty. Column 3 with
    // the name Weight is shown as "3 (Weight)".
    if (e.column > 0) {
      column = QString::number(e.column);
      if (!e.columnName.empty()) column += " (" + Text(core::Cp437ToUtf8(e.columnName)) + ")";
    }
    const int at = static_cast<int>(i);
    errors_->setItem(at, kFileColumn, Cell(Text(e.file), whole));
    errors_->setItem(at, kLineColumn, Cell(e.line > 0 ? QString::number(e.line) : QString(), whole));
    errors_->setItem(at, kColumnColumn, Cell(column, whole));
    errors_->setItem(at, kErrorColumn, Cell(Text(core::Cp437ToUtf8(e.message)), whole));
  }

  summary_->setText(ResultText(diff));
  // Moved only now, as the loops and ResultText above still read from `diff`; ShowButtons must
  // follow, as it looks at result_.
  result_ = std::move(diff);
  ShowButtons();
}

QString ImportWindow::ResultText(const core::ImportDiff& diff) {
  // "12 text files read (QST-Items.txt as UTF-8). 1 row changed (1 field),
  // 0 new, 0 deleted."
  QString text = Count(diff.files.size(), "text file read", "text files read");
  QStringList encoded;
  for (const core::FileImport& f : diff.files) {
    // Code page 437 is passed over in silence; only files read in another encoding are named, so
    // that a wrong guess at one can be noticed.
    if (f.encoding != core::TextEncoding::Cp437) {
      encoded << QString("%1 as %2").arg(Text(f.textFile), core::EncodingName(f.encoding));
    }
  }
  if (!encoded.isEmpty()) text += " (" + encoded.join(", ") + ")";
  text += ". " + Text(core::ImportTotals(diff)) + ".";
  if (diff.hasErrors()) text += " Put the lines listed under Errors right, and read again.";
  return text;
}

// Hands over the diff that Read kept; the window does not read the text files again here. Between
// the two, every change of the choices clears result_, so what is written belongs to the choices
// on screen.
void ImportWindow::Apply() {
  if (!result_) return;
  WindowProgress progress(main_);
  core::ToolHost host = ProgressWindowHost(main_, kWindowName, prompter_, progress, true);
  std::string question = "Import what the text files change into the world?\r\n" + core::ImportTotals(*result_) + ".";
  if (result_->deletedRows() > 0) question += " The rows deleted are those that no line of their text file names.";
  // Has to live until ApplyImport returns, so that the writes of the import fall under this
  // source.
  const btrieve::ChangeSourceScope source(kTitle, "Import");
  const core::ToolOutcome outcome = core::ApplyImport(files_, host, *result_, question);
  // A run that did not start leaves the result and the summary as they are, and Apply can be
  // pressed again.
  if (!outcome.started) return;
  // What refers to what is read again from the files the import wrote.
  AfterRun(main_, files_, outcome);
  // The result is kept after a stop or a failure, so Apply stays available. The text is built anew
  // from it and not added to the label, so the notes of repeated tries do not pile up.
  if (!outcome.completed) {
    summary_->setText(ResultText(*result_) + (outcome.cancelled ? " The import was stopped; nothing was changed."
                                                                : " The import failed; nothing was changed."));
    return;
  }
  long rows = 0;
  QStringList perFile;
  // The total is the sum over the files: counts of 2 and 1 give "3 rows written", with both counts
  // in the brackets after it.
  for (const auto& [name, n] : outcome.changed) {
    rows += n;
    perFile << QString("%1: %2").arg(Text(name)).arg(n);
  }
  QString text = QString("Imported: %1 written (%2).").arg(Count(static_cast<std::size_t>(rows), "row", "rows"),
                                                          perFile.join(", "));
  if (!outcome.backup.empty()) text += " The files as they were are kept in " + Text(outcome.backup.string()) + ".";
  // Once written, the diff no longer tells how the text and the world differ. Clearing it empties
  // the view and keeps Apply off until the next Read, with the account of the import left in the
  // summary.
  ClearResult(text);
}

}  // namespace qst::gui
