#include "gui/tools/world_check_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/check/world_verify.h"
#include "core/data/cp437.h"
#include "core/editors/field_text.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/tools/window_progress.h"

namespace qst::gui {

namespace {

constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kFindingRole = Qt::UserRole + 2;  // the finding's place in the check's order

enum Column { kFile, kRecord, kField, kValue, kKind, kSeverity, kColumns };

// Text whose numbers compare by value: each number (with its sign) becomes a
// fixed-width run of digits, so that "1/9" sorts before "1/10" and -5 before 3.
QString NumbersInOrder(const QString& text) {
  static const QRegularExpression number("-?\\d+");
  QString out;
  qsizetype at = 0;
  for (auto it = number.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    const qlonglong value = m.captured().toLongLong() + (qlonglong{1} << 40);
    out += QString("%1").arg(value, 16, 10, QChar('0'));
    at = m.capturedEnd();
  }
  return out + text.mid(at);
}

QStandardItem* Cell(const QString& text, const QVariant& sortKey) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  item->setToolTip(text);
  item->setData(sortKey, kSortRole);
  return item;
}

}  // namespace

WorldCheckWindow::WorldCheckWindow(Shell& main, core::GameFileSet& files, core::Prompter& prompter,
                                   QWidget* parent)
    : QWidget(parent), main_(main), files_(files), prompter_(prompter) {
  setWindowTitle("World Check");
  DeclareWindow(this, WindowFrame::Sizable, 10500, 6000);

  check_ = new QPushButton("&Check Again", this);
  check_->setObjectName("cmdCheck");
  verify_ = new QPushButton("&Verify Files", this);
  verify_->setObjectName("cmdVerify");
  auto* filterLabel = new QLabel("&Filter:", this);
  filter_ = new QLineEdit(this);
  filter_->setObjectName("txtFilter");
  filter_->setClearButtonEnabled(true);
  SetMinimumWidthInCharacters(filter_, 20);
  filterLabel->setBuddy(filter_);
  summary_ = new QLabel(this);
  summary_->setObjectName("lblSummary");
  summary_->setWordWrap(true);

  model_ = new QStandardItemModel(0, kColumns, this);
  model_->setHorizontalHeaderLabels({"File", "Record", "Field", "Value", "Kind", "Severity"});
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(kSortRole);
  proxy_->setFilterKeyColumn(-1);
  proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  table_ = new QTableView(this);
  table_->setObjectName("grdFindings");
  table_->setModel(proxy_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the check's own order until a heading is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);

  auto* top = new QHBoxLayout();
  top->addWidget(filterLabel);
  top->addWidget(filter_, 1);
  top->addWidget(check_);
  top->addWidget(verify_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addWidget(summary_);

  connect(check_, &QPushButton::clicked, this, [this] { RunCheck(); });
  connect(verify_, &QPushButton::clicked, this, [this] { VerifyFiles(); });
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    proxy_->setFilterFixedString(text);
    ShowSummary();
  });
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenFinding(index.row()); });
}

void WorldCheckWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing runs the check, once the window is on the screen.
  if (!ran_) {
    ran_ = true;
    QTimer::singleShot(0, this, [this] { RunCheck(); });
  }
}

void WorldCheckWindow::RunCheck() {
  ran_ = true;
  // The check walks the shared game files: nothing else may move them until
  // it is done.
  WindowProgress progress(main_);
  main_.SetBusy(true);
  progress.Open();
  core::WorldCheckResult result = core::CheckWorld(files_, prompter_, progress);
  progress.Close();
  main_.SetBusy(false);
  findings_ = std::move(result.findings);
  complete_ = result.complete;
  ShowFindings();
}

void WorldCheckWindow::ShowFindings() {
  table_->setSortingEnabled(false);
  model_->removeRows(0, model_->rowCount());
  int order = 0;
  for (const core::Finding& f : findings_) {
    const QString value = QString::fromStdString(core::Cp437ToUtf8(f.value));
    const QString field = QString::fromStdString(core::FieldLabel(f.record.file, f.field));
    QList<QStandardItem*> row = {
        Cell(core::InfoOf(f.record.file).entity, static_cast<int>(f.record.file)),
        Cell(QString::fromStdString(core::Cp437ToUtf8(core::RecordText(f.record))), order),
        Cell(field, QString("%1 %2").arg(f.fieldOffset, 5, 10, QChar('0')).arg(field)),
        Cell(value, NumbersInOrder(value)),
        Cell(core::KindText(f.kind), QString(core::KindText(f.kind))),
        Cell(core::SeverityText(f.severity()), static_cast<int>(f.severity())),
    };
    row[0]->setData(order, kFindingRole);
    model_->appendRow(row);
    ++order;
  }
  table_->setSortingEnabled(true);
  // Columns as wide as what they hold, but none so wide that the columns
  // after it leave the view: a long record name or value is cut with "..."
  // and shows whole in its tooltip.
  FitColumns();
  ShowSummary();
}

void WorldCheckWindow::FitColumns() {
  // Each column as wide as what it holds; where they are wider together
  // than the view, the widest of File, Record, Field and Value narrows
  // (never below its heading) until Kind and Severity are in view. A cut
  // text ends in "..." and shows whole in its tooltip.
  table_->resizeColumnsToContents();
  QHeaderView* header = table_->horizontalHeader();
  const int room = table_->viewport()->width();
  int total = 0;
  for (int c = 0; c < kColumns; ++c) total += table_->columnWidth(c);
  // Severity stretches: what it needs is its own content's width.
  while (total > room) {
    int widest = -1;
    int next = 0;
    for (int c : {kFile, kRecord, kField, kValue}) {
      const int w = table_->columnWidth(c);
      if (widest < 0 || w > table_->columnWidth(widest)) {
        if (widest >= 0) next = std::max(next, table_->columnWidth(widest));
        widest = c;
      } else {
        next = std::max(next, w);
      }
    }
    const int least = std::max(header->sectionSizeHint(widest), table_->fontMetrics().averageCharWidth() * 8);
    const int width = table_->columnWidth(widest);
    // Down to the next widest first, so that the long columns end alike.
    const int to = std::max({least, next < width ? next : least, width - (total - room)});
    if (to >= width) break;
    table_->setColumnWidth(widest, to);
    total -= width - to;
  }
}

void WorldCheckWindow::ShowSummary() {
  std::array<int, 3> bySeverity{};
  for (const auto& f : findings_) ++bySeverity[static_cast<std::size_t>(f.severity())];
  QString text;
  if (findings_.empty()) {
    text = "No findings.";
  } else {
    auto count = [](std::size_t n, const char* one, const char* many) {
      return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
    };
    text = QString("%1: %2, %3, %4 suspicious.")
               .arg(count(findings_.size(), "finding", "findings"))
               .arg(count(static_cast<std::size_t>(bySeverity[0]), "broken reference", "broken references"))
               .arg(count(static_cast<std::size_t>(bySeverity[1]), "out-of-list value", "out-of-list values"))
               .arg(bySeverity[2]);
    if (proxy_->rowCount() != model_->rowCount()) text += QString(" %1 shown.").arg(proxy_->rowCount());
  }
  if (!complete_) text = "The check stopped at a file it could not read; nothing is listed.";
  summary_->setText(text);
}

void WorldCheckWindow::VerifyFiles() {
  std::vector<std::string> paths;
  for (const core::GameFile& f : files_.files()) paths.push_back(f.Path);
  WindowProgress progress(main_);
  main_.SetBusy(true);
  progress.Open();
  const core::WorldVerdict verdict = core::VerifyGameFiles(paths, progress);
  progress.Close();
  main_.SetBusy(false);
  if (verdict.whole()) {
    prompter_.message("Every game file is whole (" + std::to_string(verdict.checked) + " files verified).",
                      core::Icon::Information, "Verify Files");
    return;
  }
  // A few faults per file keep the box on the screen; the command line's
  // verify lists them all.
  constexpr std::size_t kShownPerFile = 3;
  std::string text = "Damaged game files:\r\n";
  std::string file;
  std::size_t shown = 0, hidden = 0;
  auto flush = [&] {
    if (hidden > 0) text += "\r\n" + file + ": and " + std::to_string(hidden) + " more";
    hidden = 0;
  };
  for (const auto& f : verdict.faults) {
    if (f.file != file) {
      flush();
      file = f.file;
      shown = 0;
    }
    if (shown++ < kShownPerFile) {
      text += "\r\n" + f.file + ": " + f.fault;
    } else {
      ++hidden;
    }
  }
  flush();
  if (verdict.faults.empty()) text = "Not every game file could be verified:\r\n";
  for (const auto& e : verdict.errors) text += "\r\n" + e.file + ": could not be verified: " + e.fault;
  if (verdict.cancelled) text += "\r\n\r\nThe verify was stopped before every file was checked.";
  prompter_.message(text, core::Icon::Critical, "Verify Files");
}

void WorldCheckWindow::OpenFinding(int row) {
  const QModelIndex index = proxy_->mapToSource(proxy_->index(row, kFile));
  if (!index.isValid()) return;
  const int at = model_->item(index.row(), kFile)->data(kFindingRole).toInt();
  if (at < 0 || at >= static_cast<int>(findings_.size())) return;
  const core::Finding& f = findings_[static_cast<std::size_t>(at)];
  if (!main_.OpenRecord(f.record)) {
    prompter_.message(std::string("There is no editor to open ") + core::InfoOf(f.record.file).entity + " " +
                      core::RecordText(f.record) + " in yet.");
  }
}

}  // namespace qst::gui
