/*
 * Lists the jobs of the world's change journal and puts chosen ones back. Refresh reads the jobs
 * under the filter and fills the list; a new selection leads to ShowSelectedJob, which reads that
 * job's rows and hands their differences to the view. The undo buttons build a choice and a
 * question for RunUndo, which undoes, tells the references what was written and refreshes. The
 * journal is opened anew for each read and not held in between. The buttons work from listed_,
 * rows_ and shownJob_, so these must stay in step with what the list and the view show.
 */
#include "gui/tools/history_window.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "btrieve/record_manager.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/widgets/world_references.h"

namespace qst::gui {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "History";
// The job's id is kept as a number under this role in the id column, so that finding a job does
// not depend on the text shown.
constexpr int kJobRole = Qt::UserRole + 1;
// The last name counts the columns: five, as many as the header labels set in the constructor.
enum JobColumn { kIdColumn, kTimeColumn, kSourceColumn, kFilesColumn, kRowsColumn, kJobColumns };

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string Rows(std::int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

}  // namespace

HistoryWindow::HistoryWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), main_(main), files_(files), prompter_(prompter) {
  setWindowTitle(kTitle);
  DeclareWindow(this, WindowFrame::Sizable, 11000, 8500);

  file_ = new QComboBox(this);
  file_->setObjectName("cboFile");
  // The empty data of this entry reaches the journal filter as an empty file name, which Refresh
  // takes as no choice of file.
  file_->addItem("(every file)", QString());
  for (core::GameFile& f : files_.files()) {
    const std::string name = f.open ? f.storeName() : std::string();
    // A file that is not open, or has no store name, gets no entry. The data of the others is the
    // bare store name, as the filter needs it without the entity shown beside it.
    if (name.empty()) continue;
    file_->addItem(Text(name) + " (" + f.info().entity + ")", Text(name));
  }
  key_ = new QLineEdit(this);
  key_->setObjectName("txtKey");
  key_->setPlaceholderText("its key, as the history names it");
  key_->setToolTip("The record's key as the rows below name it: \"12\" for Room 12 (WCCRM002.DB)");
  SetMinimumWidthInCharacters(key_, 16);

  jobs_ = new QTreeWidget(this);
  jobs_->setObjectName("tvwJobs");
  jobs_->setColumnCount(kJobColumns);
  jobs_->setHeaderLabels({"Job", "Time", "Made by", "Files", "Rows"});
  jobs_->setRootIsDecorated(false);
  jobs_->setUniformRowHeights(true);
  jobs_->setAllColumnsShowFocus(true);
  jobs_->setSelectionMode(QAbstractItemView::SingleSelection);
  jobs_->header()->setStretchLastSection(false);
  jobs_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  jobs_->header()->setSectionResizeMode(kFilesColumn, QHeaderView::Stretch);

  view_ = new ChangesView(this);
  view_->SetChoosing(false);
  status_ = new QLabel(this);
  status_->setObjectName("lblStatus");
  status_->setWordWrap(true);
  undoJob_ = NewButton(this, "cmdUndoJob", "Undo &Job", [this] { UndoJob(); });
  undoRow_ = NewButton(this, "cmdUndoRow", "Undo Ro&w", [this] { UndoRow(); });
  undoAfter_ = NewButton(this, "cmdUndoAfter", "Undo Everything &After", [this] { UndoEverythingAfter(); });

  auto* filter = new QHBoxLayout();
  filter->addWidget(BuddyLabel(this, "Fi&le:", file_));
  filter->addWidget(file_);
  filter->addWidget(BuddyLabel(this, "Re&cord:", key_));
  filter->addWidget(key_, 1);
  auto* upper = new QWidget(this);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->addWidget(BuddyLabel(upper, "J&obs, newest first:", jobs_));
  upperLayout->addWidget(jobs_, 1);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splHistory");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(upper);
  splitter->addWidget(view_);
  // The jobs and the rows of the one selected share the height.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  // Room for the header and about six rows, a row being the font's height plus 4 pixels: a 16
  // pixel font gives 6 * 20 = 120 pixels below the header.
  jobs_->setMinimumHeight(jobs_->header()->sizeHint().height() + 6 * (jobs_->fontMetrics().height() + 4));
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(undoJob_);
  buttons->addWidget(undoRow_);
  buttons->addWidget(undoAfter_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filter);
  layout->addWidget(splitter, 1);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  // Connected only now, as the first entry added to an empty combo box becomes the current one: an
  // earlier connection would have run Refresh before the list and the view were made.
  connect(file_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  // This signal comes on Enter or when the box loses the focus, so the journal is not read for
  // every key typed.
  connect(key_, &QLineEdit::editingFinished, this, [this] { Refresh(); });
  connect(jobs_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedJob(); });
  connect(view_, &ChangesView::currentRowChanged, this, [this] { ShowButtons(); });
  // The focus coming into the window from another one: the others may have
  // written meanwhile. Coming back from a question is no new look.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Focus moving between two controls of this window, or out of it, is skipped. A null `old`, as
    // when the focus comes from another application, does count as coming in.
    if (now == nullptr || !isAncestorOf(now) || (old != nullptr && isAncestorOf(old))) return;
    if (old != nullptr && qobject_cast<QDialog*>(old->window()) != nullptr) return;
    Refresh();
  });
  Refresh();
}

// Covers a window that is shown without the focus moving into one of its controls.
void HistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

// The world's folder is taken to be the one that holds the Race file; both the opening of the
// history and the undo are given it.
fs::path HistoryWindow::worldFolder() const { return fs::path(files_.file(core::GameFileId::Race).Path).parent_path(); }

// 0 stands for no job here and in shownJob_, so a real job must never have that id.
std::int64_t HistoryWindow::selectedJob() const {
  const QTreeWidgetItem* item = jobs_->currentItem();
  return item != nullptr ? item->data(kIdColumn, kJobRole).toLongLong() : 0;
}

// Making the item current emits currentItemChanged, so the job's rows are already shown on return.
// When the job was current before, nothing is emitted and the view stays as it is.
bool HistoryWindow::SelectJob(std::int64_t id) {
  for (int i = 0; i < jobs_->topLevelItemCount(); ++i) {
    if (jobs_->topLevelItem(i)->data(kIdColumn, kJobRole).toLongLong() == id) {
      jobs_->setCurrentItem(jobs_->topLevelItem(i));
      return true;
    }
  }
  return false;
}

// Reads the jobs, builds the list again only if the ids differ from those listed, then writes the
// status line. As this runs each time the focus comes in, an unchanged history must leave the
// selection, and the row picked in the view, alone.
void HistoryWindow::Refresh() {
  bt::JournalFilter filter;
  filter.file = file_->currentData().toString().toStdString();
  filter.key = key_->text().trimmed().toStdString();
  QString note;
  // A key says nothing without its file, as 12 may be the key of a record in several of them. The
  // key is then dropped, the jobs are listed unfiltered, and the hint goes in front of the usual
  // status text.
  if (filter.file.empty() && !filter.key.empty()) {
    note = "Choose the file of the record to look for it. ";
    filter.key.clear();
  }
  std::vector<bt::JournalJob> jobs;
  std::unique_ptr<bt::ChangeJournal> journal;
  std::string why;
  // Success with a null journal is the case of a world without a history: `jobs` stays empty and
  // the status line says so below.
  bt::Status s = core::OpenHistory(worldFolder(), journal, why);
  if (s == bt::status::kSuccess && journal) {
    // One job more than the list holds is asked for, to tell a full list from a cut one: 5001 jobs
    // coming back means the last is dropped and the status says there are more, while 5000 are
    // simply all of them.
    s = journal->Jobs(filter, kMostJobs + 1, jobs);
    if (s != bt::status::kSuccess) why = journal->message();
  }
  if (s != bt::status::kSuccess) {
    // A history that cannot be read lists nothing, and says why.
    listed_.clear();
    jobs_->clear();
    view_->Clear();
    rows_.clear();
    // Having no job shown turns the three undo buttons off. As listed_ is empty too, the next
    // reading that finds jobs differs from it and builds the list again.
    shownJob_ = 0;
    status_->setText("The history cannot be read: " + Text(why));
    ShowButtons();
    return;
  }
  const bool cut = jobs.size() > kMostJobs;
  if (cut) jobs.resize(kMostJobs);

  // The same jobs as listed (the journal only grows at the new end, and
  // keeps a job as it was once done): nothing to build again.
  const bool same = jobs.size() == listed_.size() &&
                    std::equal(jobs.begin(), jobs.end(), listed_.begin(),
                               [](const bt::JournalJob& a, const bt::JournalJob& b) { return a.id == b.id; });
  if (!same) {
    // Has to be read before the list is cleared, as the current item goes with it.
    const std::int64_t selected = selectedJob();
    listed_ = std::move(jobs);
    {
      // Signals are held only while the list is emptied and filled. The block ends with this
      // scope, because the selection made after it has to reach ShowSelectedJob.
      const QSignalBlocker blocker(jobs_);
      jobs_->clear();
      QList<QTreeWidgetItem*> items;
      items.reserve(static_cast<qsizetype>(listed_.size()));
      for (const bt::JournalJob& j : listed_) {
        QString names;
        for (const std::string& f : j.files) names += (names.isEmpty() ? "" : ", ") + Text(f);
        auto* item = new QTreeWidgetItem({QString::number(j.id), Text(core::JobTimeText(j.time)),
                                          Text(core::SourceText(j.source)), names, QString::number(j.rows)});
        item->setData(kIdColumn, kJobRole, QVariant::fromValue<qlonglong>(j.id));
        item->setTextAlignment(kIdColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kRowsColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(kSourceColumn, item->text(kSourceColumn));
        item->setToolTip(kFilesColumn, names);
        items.push_back(item);
      }
      // One call inserts up to 5000 items at once; the tree owns them from here on.
      jobs_->addTopLevelItems(items);
    }
    // The job selected before stays so if it is still listed, otherwise the newest takes its
    // place. For a job that is already shown, ShowSelectedJob does not read the rows again.
    if (!SelectJob(selected) && jobs_->topLevelItemCount() > 0) jobs_->setCurrentItem(jobs_->topLevelItem(0));
    // With an empty list no item became current and no signal came, so the view is brought up to
    // date by a direct call.
    if (jobs_->currentItem() == nullptr) ShowSelectedJob();
  }

  const std::size_t n = listed_.size();
  if (n == 0) {
    // Testing the file alone is enough, as a key without a file was cleared above.
    note += journal ? (filter.file.empty() ? "No jobs are in the history." : "No jobs of the history changed it.")
                    : "This world has no history yet: every change made from now on is kept.";
  } else if (cut) {
    note += QString("The newest %1 jobs are listed; the history holds more (filter by file or record to find them).")
                .arg(kMostJobs);
  } else {
    note += QString("%1 %2 listed.").arg(n).arg(n == 1 ? "job" : "jobs");
  }
  status_->setText(note);
  ShowButtons();
}

void HistoryWindow::ShowSelectedJob() {
  const std::int64_t id = selectedJob();
  // Id 0 is let through although it may equal shownJob_: the rest of the method then empties the
  // view.
  if (id == shownJob_ && id != 0) {
    ShowButtons();
    return;
  }
  // Reset before the reading, so that a failure below leaves no job shown and the undo buttons
  // off, instead of the former job without its rows.
  shownJob_ = 0;
  rows_.clear();
  std::vector<bt::JournalRow> rows;
  std::unique_ptr<bt::ChangeJournal> journal;
  std::string why;
  // No selection skips the journal and goes on with no rows, through the same steps as a job.
  bt::Status s = id == 0 ? bt::status::kSuccess : core::OpenHistory(worldFolder(), journal, why);
  if (s == bt::status::kSuccess && journal) {
    s = journal->Rows(id, rows);
    if (s != bt::status::kSuccess) why = journal->message();
  }
  if (s != bt::status::kSuccess) {
    view_->Clear();
    status_->setText("The rows of job " + QString::number(id) + " cannot be read: " + Text(why));
    ShowButtons();
    return;
  }
  // Has to come before the loop below, which drops the bytes the differences are made from and
  // moves the rows away.
  std::vector<core::FileDiff> diff = core::JobDiff(rows);
  // The view lists the rows of the game files in the job's order: the
  // same rows, kept here without their bytes, tell which row one is.
  for (bt::JournalRow& r : rows) {
    // A row skipped by the view must be skipped here too: one too many would shift the index of
    // every row after it, and SelectedRow would name the wrong one.
    if (core::InfoForFileName(r.file) == nullptr) continue;
    r.before.reset();
    r.after.reset();
    rows_.push_back(std::move(r));
  }
  shownJob_ = id;
  view_->SetChanges(std::move(diff), "after");
  // The view's "World" column holds the rows as they were before the job.
  QTableWidget* fields = view_->fieldTable();
  for (int c = 0; c < fields->columnCount(); ++c) {
    QTableWidgetItem* heading = fields->horizontalHeaderItem(c);
    if (heading != nullptr && heading->text() == "World") heading->setText("Before");
  }
  ShowButtons();
}

// Turns the address of the view's current row into an index into rows_: the rows of the files
// before it, plus its place in its own file. With files of 3 and 2 rows, the second row of the
// second file is 3 + 1 = 4. This needs the current row to point into the vectors of
// view_->files(), and rows_ to keep their order.
const bt::JournalRow* HistoryWindow::SelectedRow() const {
  const core::RowChange* row = view_->currentRow();
  if (row == nullptr) return nullptr;
  std::size_t at = 0;
  for (const core::FileDiff& f : view_->files()) {
    if (!f.rows.empty() && row >= &f.rows.front() && row <= &f.rows.back()) {
      at += static_cast<std::size_t>(row - &f.rows.front());
      return at < rows_.size() ? &rows_[at] : nullptr;
    }
    at += f.rows.size();
  }
  return nullptr;
}

// The buttons follow shownJob_, the job whose rows were read, and not the selection in the list: a
// job whose rows could not be read is selected but offers no undo.
void HistoryWindow::ShowButtons() {
  const bool job = shownJob_ != 0;
  undoJob_->setEnabled(job);
  undoRow_->setEnabled(job && SelectedRow() != nullptr);
  // Everything after the newest job is nothing.
  undoAfter_->setEnabled(job && !listed_.empty() && listed_.front().id != shownJob_);
}

// A job that is not in the list, such as one the filter leaves out, is named by its number alone.
std::string HistoryWindow::JobWords(std::int64_t id) const {
  for (const bt::JournalJob& j : listed_) {
    if (j.id == id) {
      return "job " + std::to_string(id) + " (" + core::SourceText(j.source) + ", " + core::JobTimeText(j.time) + ")";
    }
  }
  return "job " + std::to_string(id);
}

// The count is that of the rows kept for the view. One row asks "Its 1 row goes back as it was
// before it.", three ask "Its 3 rows go back as they were before it."
void HistoryWindow::UndoJob() {
  if (shownJob_ == 0) return;
  const std::int64_t rows = static_cast<std::int64_t>(rows_.size());
  RunUndo({.jobs = {shownJob_}, .row = std::nullopt},
          "Undo " + JobWords(shownJob_) + "? Its " + Rows(rows) + (rows == 1 ? " goes" : " go") +
              " back as " + (rows == 1 ? "it was" : "they were") + " before it.");
}

// The row is named by its job and its number in that job, with the list of jobs left empty. Both
// numbers are copied into the choice here, because the Refresh at the end of RunUndo may replace
// rows_, which `row` points into.
void HistoryWindow::UndoRow() {
  const bt::JournalRow* row = SelectedRow();
  if (shownJob_ == 0 || row == nullptr) return;
  RunUndo({.jobs = {}, .row = std::make_pair(row->job, row->seq)},
          "Undo the change to " + core::RowText(*row) + " in " + JobWords(row->job) +
              "? The row goes back as it was before the job.");
}

// The later jobs are asked of the journal and not taken from listed_: the filter or the limit of
// 5000 may leave some out, and others may have been written since the list was read.
void HistoryWindow::UndoEverythingAfter() {
  if (shownJob_ == 0) return;
  std::unique_ptr<bt::ChangeJournal> journal;
  std::string why;
  std::vector<std::int64_t> after;
  bt::Status s = core::OpenHistory(worldFolder(), journal, why);
  if (s == bt::status::kSuccess && journal) {
    s = core::JobsAfter(*journal, shownJob_, after);
    if (s != bt::status::kSuccess) why = journal->message();
  }
  if (s != bt::status::kSuccess) {
    prompter_.message("The history cannot be read: " + why, core::Icon::Critical, kTitle);
    return;
  }
  if (after.empty()) {
    prompter_.message("No job came after " + JobWords(shownJob_) + ": there is nothing to undo.",
                      core::Icon::Information, kTitle);
    return;
  }
  const std::string jobs = after.size() == 1 ? "the 1 job" : "the " + std::to_string(after.size()) + " jobs";
  RunUndo({.jobs = after, .row = std::nullopt}, "Undo " + jobs + " made after " + JobWords(shownJob_) +
                               "? Every row they changed goes back as it was when that job was done.");
}

// All three undo buttons end here. No is the default answer, and anything but Yes leaves the world
// untouched. The names of the files are gathered before the undo, while rows_ and listed_ still
// describe what is being undone; the Refresh at the end may replace both.
void HistoryWindow::RunUndo(const core::UndoChoice& choice, const std::string& question) {
  if (prompter_.ask(question, kTitle, core::Buttons::YesNo, core::Answer::No, core::Icon::Question) !=
      core::Answer::Yes) {
    return;
  }
  // The files the undo may write, for the references to read again.
  std::vector<std::string> written;
  if (choice.row) {
    if (const bt::JournalRow* row = SelectedRow()) written.push_back(row->file);
  }
  bool unlisted = false;  // a job the filter leaves out: its files are not known here
  for (std::int64_t id : choice.jobs) {
    auto j = std::find_if(listed_.begin(), listed_.end(), [id](const bt::JournalJob& l) { return l.id == id; });
    if (j == listed_.end()) {
      unlisted = true;
    } else {
      written.insert(written.end(), j->files.begin(), j->files.end());
    }
  }
  const core::UndoResult result = core::Undo(files_, worldFolder(), choice);
  if (result.status == bt::status::kSuccess && unlisted) {
    // The files of an unlisted job are unknown, so going file by file could miss one; all the
    // references are reset instead.
    main_.references().Reset();
  } else if (result.status == bt::status::kSuccess) {
    for (const std::string& name : written) {
      // A file changed by several of the jobs comes up more than once here, and a name that is no
      // game file is passed over.
      if (const core::GameFileInfo* info = core::InfoForFileName(name)) main_.references().FileWritten(info->id);
    }
  }
  prompter_.message(result.message, result.status == bt::status::kSuccess ? core::Icon::Information
                                                                         : core::Icon::Exclamation,
                    kTitle);
  // Runs after a failed undo as well. The job made by the undo must be in the list before
  // SelectJob can find it; if the filter leaves it out, the selection stays as Refresh left it.
  Refresh();
  // The undo's own job is shown, to be undone in its turn.
  if (result.job != 0) SelectJob(result.job);
}

}  // namespace qst::gui
