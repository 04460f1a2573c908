#include "gui/tools/world_check_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "core/data/cp437.h"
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
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addWidget(summary_);

  connect(check_, &QPushButton::clicked, this, [this] { RunCheck(); });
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
  main_.setEnabled(false);
  progress.Open();
  core::WorldCheckResult result = core::CheckWorld(files_, prompter_, progress);
  progress.Close();
  main_.setEnabled(true);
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
    QList<QStandardItem*> row = {
        Cell(core::InfoOf(f.record.file).entity, static_cast<int>(f.record.file)),
        Cell(QString::fromStdString(core::Cp437ToUtf8(core::RecordText(f.record))), order),
        Cell(QString::fromStdString(f.field), QString("%1 %2").arg(f.fieldOffset, 5, 10, QChar('0')).arg(QString::fromStdString(f.field))),
        Cell(value, NumbersInOrder(value)),
        Cell(core::KindText(f.kind), QString(core::KindText(f.kind))),
        Cell(core::SeverityText(f.severity()), static_cast<int>(f.severity())),
    };
    row[0]->setData(order, kFindingRole);
    model_->appendRow(row);
    ++order;
  }
  table_->setSortingEnabled(true);
  table_->resizeColumnsToContents();
  ShowSummary();
}

void WorldCheckWindow::ShowSummary() {
  std::array<int, 3> bySeverity{};
  for (const auto& f : findings_) ++bySeverity[static_cast<std::size_t>(f.severity())];
  QString text;
  if (findings_.empty()) {
    text = "No findings.";
  } else {
    text = QString("%1 findings: %2 broken references, %3 out-of-list values, %4 suspicious.")
               .arg(findings_.size())
               .arg(bySeverity[0])
               .arg(bySeverity[1])
               .arg(bySeverity[2]);
    if (proxy_->rowCount() != model_->rowCount()) text += QString(" %1 shown.").arg(proxy_->rowCount());
  }
  if (!complete_) text += " The check could not read every file.";
  summary_->setText(text);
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
