/*
 * Searches the game files for a text or number, lists the places found and opens a chosen one in
 * its editor. Find() runs the whole search inside one call: core reports each hit to Add(), and a
 * second callback pumps events so that the window still takes input. Cancel() and closeEvent()
 * therefore run nested inside Find() and do no more than set flags, which Find() acts on later.
 * hits_ holds the places themselves, and each list row carries an index into it, so the two must
 * be cleared together.
 */
#include "gui/tools/find_window.h"

#include "core/editors/field_text.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "core/data/cp437.h"
#include "core/data/prompter.h"
#include "core/tools/database_deleter.h"
#include "gui/editors/record_form.h"
#include "gui/tools/window_progress.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

namespace {

constexpr int kHitRole = Qt::UserRole + 1;  // the place's index in hits_
// The list holds this many places at most; the count goes on beyond.
constexpr std::size_t kListed = 10000;

// The values are the column positions, in the order of the header labels; kColumns comes last so
// that it equals their number, 5.
enum Column { kFile, kRecord, kName, kField, kText, kColumns };

QString Places(std::size_t n) {
  return n == 1 ? QString("1 place") : QString("%1 places").arg(n);
}

}  // namespace

FindWindow::FindWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), main_(main), files_(files), prompter_(prompter) {
  setWindowTitle("Find");
  DeclareWindow(this, WindowFrame::Sizable, 10500, 6000);

  auto* textLabel = new QLabel("Find &what:", this);
  text_ = new QLineEdit(this);
  text_->setObjectName("txtFind");
  text_->setPlaceholderText("text or number");
  SetMinimumWidthInCharacters(text_, 24);
  textLabel->setBuddy(text_);
  auto* fileLabel = new QLabel("In f&ile:", this);
  file_ = new QComboBox(this);
  file_->setObjectName("cboFile");
  // -1 stands for no restriction: FillFields() and Find() both treat a negative value as every
  // file. The other entries carry the file's id as an int.
  file_->addItem("All files", -1);
  for (const core::DeleterRowInfo& row : core::DeleterRows()) file_->addItem(row.name, static_cast<int>(row.id));
  fileLabel->setBuddy(file_);
  auto* fieldLabel = new QLabel("In fi&eld:", this);
  field_ = new QComboBox(this);
  field_->setObjectName("cboField");
  field_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  fieldLabel->setBuddy(field_);
  find_ = new QPushButton("&Find", this);
  find_->setObjectName("cmdFind");
  cancel_ = new QPushButton("&Cancel", this);
  cancel_->setObjectName("cmdCancel");
  cancel_->setEnabled(false);

  results_ = new QTreeWidget(this);
  results_->setObjectName("lstResults");
  results_->setColumnCount(kColumns);
  results_->setHeaderLabels({"File", "Record", "Name", "Field", "Text"});
  results_->setRootIsDecorated(false);
  results_->setUniformRowHeights(true);
  results_->setAllColumnsShowFocus(true);
  results_->setSelectionMode(QAbstractItemView::SingleSelection);
  results_->header()->setStretchLastSection(true);
  status_ = new QLabel(this);
  status_->setObjectName("lblStatus");

  auto* choices = new QGridLayout();
  choices->addWidget(textLabel, 0, 0);
  choices->addWidget(text_, 0, 1, 1, 3);
  choices->addWidget(find_, 0, 4);
  choices->addWidget(fileLabel, 1, 0);
  choices->addWidget(file_, 1, 1);
  choices->addWidget(fieldLabel, 1, 2);
  choices->addWidget(field_, 1, 3);
  choices->addWidget(cancel_, 1, 4);
  choices->setColumnStretch(1, 1);
  choices->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(results_, 1);
  layout->addWidget(status_);
  // Called by hand, since the file list is not connected yet and its first entry became current
  // without a signal reaching this window. Both combo boxes must exist by now.
  FillFields();

  connect(find_, &QPushButton::clicked, this, [this] { Find(); });
  connect(text_, &QLineEdit::returnPressed, this, [this] { Find(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(file_, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
  connect(results_, &QTreeWidget::itemActivated, this, [this] { OpenSelected(); });
}

// Rebuilds the field list for the chosen file, or for all files together. The set sorts the names
// and merges those that several files share. A field chosen before stays chosen if it is still
// listed; otherwise findData gives -1 and max turns that into 0, the "All text fields" entry.
void FindWindow::FillFields() {
  const QString chosen = field_->currentData().toString();
  const int file = file_->currentData().toInt();
  std::set<std::string> names;
  for (const core::GameFileInfo& info : core::GameFileTable()) {
    if (file >= 0 && static_cast<int>(info.id) != file) continue;
    for (const core::FieldEntry& e : core::SharedFieldMap(info.id).entries()) {
      if (std::strncmp(e.name, "Reserved", 8) != 0) names.insert(e.name);
    }
  }
  field_->clear();
  field_->addItem("All text fields", QString());
  for (const std::string& name : names) field_->addItem(QString::fromStdString(name), QString::fromStdString(name));
  field_->setCurrentIndex(std::max(0, field_->findData(chosen)));
}

void FindWindow::Find() {
  // Events are pumped during a search, so Return in the text box can get here again although the
  // Find button is disabled.
  if (searching_) return;
  core::FindRequest request;
  request.text = text_->text().toStdString();
  request.field = field_->currentData().toString().toStdString();
  if (const int file = file_->currentData().toInt(); file >= 0) request.only = {static_cast<core::GameFileId>(file)};
  // Checked before anything is cleared, so a refused request leaves the previous results listed
  // and usable.
  if (const std::string problem = core::FindRequestProblem(request); !problem.empty()) {
    status_->setText(QString::fromStdString(problem) + ".");
    return;
  }
  results_->clear();
  hits_.clear();
  // Both flags must be set before the first pump: searching_ makes closeEvent() wait, and clearing
  // cancelled_ keeps an earlier Cancel from stopping this search.
  searching_ = true;
  cancelled_ = false;
  find_->setEnabled(false);
  cancel_->setEnabled(true);
  ShowCount(false);
  // The rows are read through a record manager of the search's own: the
  // editors' files stay where they are, and the window takes input between
  // rows.
  btrieve::RecordManager reader;
  WindowProgress pump(main_, false);
  const core::FindOutcome outcome = core::FindInWorld(
      reader, files_, request, [this](const core::FindHit& hit) { Add(hit); },
      [this, &pump] {
        // Pumping comes before the test, so a Cancel click handled in this very pump already ends
        // the search.
        pump.pump();
        return !cancelled_;
      });
  // Must be cleared before the delayed close below, or closeEvent() would refuse that one too.
  searching_ = false;
  find_->setEnabled(true);
  cancel_->setEnabled(false);
  // Places found before the failure stay listed and can still be opened.
  if (outcome.status != 0) {
    status_->setText("The search stopped at a file it could not read.");
    prompter_.message(outcome.why, core::Icon::Critical, "Find");
  } else {
    ShowCount(true);
  }
  // The Text column is left out because it stretches to fill the remaining width.
  results_->resizeColumnToContents(kFile);
  results_->resizeColumnToContents(kRecord);
  results_->resizeColumnToContents(kName);
  results_->resizeColumnToContents(kField);
  if (results_->topLevelItemCount() > 0 && results_->currentItem() == nullptr) {
    results_->setCurrentItem(results_->topLevelItem(0));
  }
  // A close asked for during the search is carried out now. It is queued so that it runs from the
  // event loop and not with Find() still on the stack; with this window as context, the call is
  // dropped if the window is destroyed first.
  if (closeWhenDone_) {
    closeWhenDone_ = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            child->close();
          } else {
            close();
          }
        },
        Qt::QueuedConnection);
  }
}

void FindWindow::Cancel() { cancelled_ = true; }

// Keeps every hit but makes a list row for the first 10000 only: hit 10001 raises the count and
// adds no row. Record text and name are converted from code page 437, as fromStdString expects
// UTF-8.
void FindWindow::Add(const core::FindHit& hit) {
  hits_.push_back(hit);
  if (hits_.size() <= kListed) {
    auto* item = new QTreeWidgetItem(results_);
    item->setText(kFile, core::InfoOf(hit.record.file).entity);
    item->setText(kRecord, QString::fromStdString(core::Cp437ToUtf8(core::RecordText(hit.record))));
    item->setText(kName, QString::fromStdString(core::Cp437ToUtf8(hit.name)));
    // The field as its editor labels it.
    item->setText(kField, QString::fromStdString(core::FieldLabel(hit.record.file, *hit.entry)));
    item->setText(kText, QString::fromStdString(hit.context));
    item->setToolTip(kText, item->text(kText));
    // The hit is already in hits_, so its index is the size less one: the first gets 0.
    // OpenSelected() reads it back from this same column and role.
    item->setData(kFile, kHitRole, static_cast<qulonglong>(hits_.size() - 1));
    // The first place is selected at once, so that Enter opens it.
    if (hits_.size() == 1) results_->setCurrentItem(item);
  }
  ShowCount(false);
}

// With 10001 hits, a search that ran to its end shows "10001 places found. The first 10000 are
// listed." A cancelled one with a single hit shows "Stopped: 1 place found."
void FindWindow::ShowCount(bool done) {
  const std::size_t n = hits_.size();
  QString text;
  if (!done) {
    text = QString("Searching... %1 found.").arg(Places(n));
  } else if (cancelled_) {
    text = QString("Stopped: %1 found.").arg(Places(n));
  } else {
    text = n == 0 ? QString("Nothing found.") : QString("%1 found.").arg(Places(n));
  }
  if (n > kListed) text += QString(" The first %1 are listed.").arg(kListed);
  status_->setText(text);
}

void FindWindow::OpenSelected() {
  const QTreeWidgetItem* item = results_->currentItem();
  if (item == nullptr) return;
  const auto at = static_cast<std::size_t>(item->data(kFile, kHitRole).toULongLong());
  if (at >= hits_.size()) return;
  // A copy, so it stays valid whatever happens to hits_ while the editor opens.
  const core::FindHit hit = hits_[at];
  if (!main_.OpenRecord(hit.record)) {
    prompter_.message(std::string("There is no editor to open ") + core::InfoOf(hit.record.file).entity + " " +
                      core::RecordText(hit.record) + " in yet.");
    return;
  }
  // Finds the editor now showing the record by file and record together, as other editors may be
  // open. If none matches, no field gets the focus.
  for (RecordForm* editor : main_.findChildren<RecordForm*>()) {
    if (editor->isVisible() && editor->fileId() == hit.record.file && editor->shownRecord() == hit.record) {
      editor->FocusField(*hit.entry);
      return;
    }
  }
}

void FindWindow::closeEvent(QCloseEvent* event) {
  if (searching_) {
    // The search is inside this window's handler: it stops first, and the
    // window closes once it has.
    cancelled_ = true;
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  // Reached when no search is running, which includes the close that Find() queues.
  QWidget::closeEvent(event);
}

}  // namespace qst::gui
