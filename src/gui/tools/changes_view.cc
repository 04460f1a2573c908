/*
 * Shows how the world differs from another side as a tree of files and rows, with the fields of
 * the selected row in a table below. SetChanges takes over the result of a comparison, builds the
 * tree and selects the first row. Tree items hold no pointers, just two indexes into files_, which
 * RowOf turns back into a row. Selecting an item runs ShowFields and then passes the row on to
 * listeners. Check boxes feed chosenCount_ through CountChosen, while chosenRows reads them from
 * the tree itself. Row pointers handed out point into files_, so they end with the next SetChanges
 * or Clear.
 */
#include "gui/tools/changes_view.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "core/editors/field_text.h"
#include "core/refs/reference_index.h"
#include "gui/widgets/buttons.h"

namespace qst::gui {

namespace {

// Where an item's change lies in files(): the file, and the row (-1 for the
// file's own item).
constexpr int kFileRole = Qt::UserRole + 1;
constexpr int kRowRole = Qt::UserRole + 2;
// Whether a row was counted as chosen.
constexpr int kCountedRole = Qt::UserRole + 3;

enum TreeColumn { kRecordColumn, kChangeColumn };
// kFieldColumns is the number of columns, so a new column goes before it.
enum FieldColumn { kFieldColumn, kWorldColumn, kOtherColumn, kFieldColumns };

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString Rows(std::size_t n) { return QString("%1 %2").arg(n).arg(n == 1 ? "row" : "rows"); }

// "Monster 5 (Goblin)": the record with its name, from the row the world
// holds, or else the other side's.
QString RowTitle(const core::RowChange& c) {
  const std::vector<std::uint8_t>& row = c.world.empty() ? c.other : c.world;
  return Text(core::RecordTitle(c.record, core::RecordName(c.file, row)));
}

// A read-only cell. The table does not wrap, so a long value is cut off there and the tooltip
// carries the whole text.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setToolTip(text);
  return item;
}

}  // namespace

ChangesView::ChangesView(QWidget* parent) : QWidget(parent) {
  setObjectName("ChangesView");
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("tvwChanges");
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({"Record", "Change"});
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row is one line high; saying so spares the tree measuring them one by one in a long
  // list.
  tree_->setUniformRowHeights(true);
  tree_->setAllColumnsShowFocus(true);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(kRecordColumn, QHeaderView::Stretch);
  tree_->header()->setSectionResizeMode(kChangeColumn, QHeaderView::ResizeToContents);

  fields_ = new QTableWidget(0, kFieldColumns, this);
  fields_->setObjectName("grdFields");
  fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fields_->setSelectionMode(QAbstractItemView::SingleSelection);
  fields_->setWordWrap(false);
  fields_->verticalHeader()->hide();
  // One line of text a row, as the tree's rows.
  fields_->verticalHeader()->setDefaultSectionSize(fields_->fontMetrics().height() + 6);
  fields_->horizontalHeader()->setSectionResizeMode(kFieldColumn, QHeaderView::ResizeToContents);
  fields_->horizontalHeader()->setSectionResizeMode(kWorldColumn, QHeaderView::Stretch);
  fields_->horizontalHeader()->setSectionResizeMode(kOtherColumn, QHeaderView::Stretch);

  rowLabel_ = new QLabel(this);
  rowLabel_->setObjectName("lblRow");
  rowLabel_->setWordWrap(true);

  auto* upper = new QWidget(this);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  rowsCaption_ = BuddyLabel(upper, "C&hanged rows (check the rows to choose them):", tree_);
  upperLayout->addWidget(rowsCaption_);
  upperLayout->addWidget(tree_, 1);
  auto* lower = new QWidget(this);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(BuddyLabel(lower, "&Fields of the selected row:", fields_));
  lowerLayout->addWidget(rowLabel_);
  lowerLayout->addWidget(fields_, 1);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName("splChanges");
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(upper);
  splitter_->addWidget(lower);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  // A file's check box changes each of its rows: one signal per row, each
  // counted on its own, so that choosing a file of many rows stays quick.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == kRecordColumn) CountChosen(item);
  });
  // A file's item has no row, so listeners get null for it. The fields are filled before listeners
  // are told.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const core::RowChange* row = RowOf(item);
    ShowFields(row);
    Q_EMIT currentRowChanged(row);
  });
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (const core::RowChange* row = RowOf(item)) Q_EMIT rowActivated(row);
  });
  // Comes last because it fills the tree, label and table built above. Its signals reach nobody
  // outside, as nothing can be connected to the view yet.
  Clear();
}

QString ChangesView::KindText(core::RowChangeKind kind) const {
  if (kind == core::RowChangeKind::OnlyInOther) return "only in the " + other_;
  return core::RowChangeText(kind);
}

void ChangesView::Clear() { SetChanges({}, other_); }

// The caption changes at once, but items get their check boxes when SetChanges builds them, so
// rows already shown stay as they were.
void ChangesView::SetChoosing(bool choosing) {
  choosing_ = choosing;
  rowsCaption_->setText(choosing ? "C&hanged rows (check the rows to choose them):" : "C&hanged rows:");
}

// Works in two parts: the tree is rebuilt with its signals blocked, then the first row is selected
// with them on. Listeners are thus told when files_ and other_ are already the new ones.
void ChangesView::SetChanges(std::vector<core::FileDiff> files, const QString& other) {
  {
    // Clearing the tree also drops its current item; unblocked, that would send listeners a null
    // row halfway through.
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    chosenCount_ = 0;
    files_ = std::move(files);
    other_ = other;
    QString heading = other;
    // Guarded because an empty name has no first letter to raise.
    if (!heading.isEmpty()) heading[0] = heading[0].toUpper();
    fields_->setHorizontalHeaderLabels({"Field", "World", heading});
    for (std::size_t f = 0; f < files_.size(); ++f) {
      const core::FileDiff& file = files_[f];
      if (file.rows.empty()) continue;
      auto* fileItem = new QTreeWidgetItem(
          {Text(core::FileTitle(file.file, file.worldName)), Rows(file.rows.size())});
      // The index is the place in files_, not in the tree, as files without differences get no
      // item: if just files 1 and 3 have rows, the tree's items 0 and 1 hold 1 and 3.
      fileItem->setData(0, kFileRole, static_cast<int>(f));
      fileItem->setData(0, kRowRole, -1);
      if (choosing_) {
        // Auto-tristate ties the boxes together: setting the file's box sets those of its rows,
        // and a mix of checked and cleared rows shows as partly checked.
        fileItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        fileItem->setCheckState(kRecordColumn, Qt::Unchecked);
      } else {
        fileItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      QList<QTreeWidgetItem*> rows;
      for (std::size_t r = 0; r < file.rows.size(); ++r) {
        const core::RowChange& c = file.rows[r];
        auto* item = new QTreeWidgetItem({RowTitle(c), KindText(c.kind)});
        item->setData(0, kFileRole, static_cast<int>(f));
        item->setData(0, kRowRole, static_cast<int>(r));
        if (choosing_) {
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
          item->setCheckState(kRecordColumn, Qt::Unchecked);
        } else {
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
        }
        item->setToolTip(kRecordColumn, item->text(kRecordColumn));
        rows.push_back(item);
      }
      // Added in one go while the file's item is still outside the tree, so the view is not told
      // of the rows one at a time.
      fileItem->addChildren(rows);
      tree_->addTopLevelItem(fileItem);
      // An item can be expanded only once it is in a tree, so this follows addTopLevelItem.
      fileItem->setExpanded(true);
    }
  }
  // A file in the tree has at least one row, so the first item, if there is one, has a first
  // child.
  QTreeWidgetItem* first = tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0)->child(0) : nullptr;
  if (first != nullptr) {
    // This fires currentItemChanged, which fills the fields and tells listeners. The other branch
    // does both by hand, as an empty tree has no item to select.
    tree_->setCurrentItem(first);
  } else {
    ShowFields(nullptr);
    Q_EMIT currentRowChanged(nullptr);
  }
  Q_EMIT chosenChanged();
}

// Keeps the count without walking the tree. itemChanged comes for other changes than the box too,
// so the box is compared with the state last counted: a row never counted reads as false, checking
// it adds one, and a further signal with the box still checked adds nothing. File items are passed
// over, since their rows report for themselves.
void ChangesView::CountChosen(QTreeWidgetItem* item) {
  if (item->data(0, kRowRole).toInt() < 0) return;
  const bool chosen = item->checkState(kRecordColumn) == Qt::Checked;
  if (chosen == item->data(0, kCountedRole).toBool()) return;
  {
    // Storing the mark is itself a change of the item and would call this handler again.
    const QSignalBlocker blocker(tree_);
    item->setData(0, kCountedRole, chosen);
  }
  chosenCount_ = chosen ? chosenCount_ + 1 : chosenCount_ - 1;
  Q_EMIT chosenChanged();
}

// Null for no item, for a file's item (row -1) and for indexes outside files_. The pointer leads
// into files_ and is not the caller's to keep past the next SetChanges.
const core::RowChange* ChangesView::RowOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  const int f = item->data(0, kFileRole).toInt();
  const int r = item->data(0, kRowRole).toInt();
  if (r < 0 || f < 0 || static_cast<std::size_t>(f) >= files_.size()) return nullptr;
  const auto& rows = files_[static_cast<std::size_t>(f)].rows;
  return static_cast<std::size_t>(r) < rows.size() ? &rows[static_cast<std::size_t>(r)] : nullptr;
}

// Compares addresses, not contents, so a copy of a row finds nothing. It walks the rows until it
// meets the one asked for.
QTreeWidgetItem* ChangesView::ItemOf(const core::RowChange* change) const {
  for (int f = 0; f < tree_->topLevelItemCount(); ++f) {
    QTreeWidgetItem* file = tree_->topLevelItem(f);
    for (int r = 0; r < file->childCount(); ++r) {
      if (RowOf(file->child(r)) == change) return file->child(r);
    }
  }
  return nullptr;
}

// Without check boxes the items have no check state, which reads as unchecked, so the result is
// then empty.
std::vector<const core::RowChange*> ChangesView::chosenRows() const {
  std::vector<const core::RowChange*> chosen;
  for (int f = 0; f < tree_->topLevelItemCount(); ++f) {
    QTreeWidgetItem* file = tree_->topLevelItem(f);
    for (int r = 0; r < file->childCount(); ++r) {
      if (file->child(r)->checkState(kRecordColumn) == Qt::Checked) chosen.push_back(RowOf(file->child(r)));
    }
  }
  return chosen;
}

void ChangesView::ChooseAll(bool chosen) {
  // Setting a check state would make a box appear on a file's item built without one.
  if (!choosing_) return;
  // Through the files' check boxes, which set their rows (each counted).
  for (int f = 0; f < tree_->topLevelItemCount(); ++f) {
    tree_->topLevelItem(f)->setCheckState(kRecordColumn, chosen ? Qt::Checked : Qt::Unchecked);
  }
}

const core::RowChange* ChangesView::currentRow() const { return RowOf(tree_->currentItem()); }

// Selecting goes through currentItemChanged, so the fields and listeners follow; a row not in the
// tree leaves the selection alone.
void ChangesView::SelectRow(const core::RowChange* change) {
  if (QTreeWidgetItem* item = ItemOf(change)) tree_->setCurrentItem(item);
}

void ChangesView::ShowFields(const core::RowChange* row) {
  fields_->setRowCount(0);
  if (row == nullptr) {
    rowLabel_->setText(tree_->topLevelItemCount() == 0 ? "No rows differ." : "Select a row to see its fields.");
    return;
  }
  // A row one side lacks: every field of the row the other side holds.
  std::vector<core::FieldChange> changes = row->fields;
  QString about;
  switch (row->kind) {
    case core::RowChangeKind::Changed: {
      // Bytes outside the fields are left out of the number and told in words: three changes, one
      // of them outside, read "2 fields differ, and bytes outside the fields."
      const std::size_t inFields = static_cast<std::size_t>(
          std::count_if(changes.begin(), changes.end(), [](const core::FieldChange& c) { return !c.outsideFields; }));
      about = QString("%1: %2, %3 %4").arg(RowTitle(*row), KindText(row->kind)).arg(inFields)
                  .arg(inFields == 1 ? "field differs" : "fields differ");
      if (inFields < changes.size()) about += QString(", and bytes outside the fields");
      about += ".";
      break;
    }
    case core::RowChangeKind::OnlyInWorld:
    case core::RowChangeKind::OnlyInOther:
      changes = core::CompareRowFields(row->file, row->world, row->other);
      about = QString("%1: %2; its fields as %3 holds them.")
                  .arg(RowTitle(*row), KindText(row->kind),
                       row->kind == core::RowChangeKind::OnlyInWorld ? QString("the world") : "the " + other_);
      break;
  }
  rowLabel_->setText(about);
  fields_->setRowCount(static_cast<int>(changes.size()));
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const core::FieldChange& c = changes[i];
    const int at = static_cast<int>(i);
    QTableWidgetItem* name =
        Cell(Text(core::FieldLabel(row->file, c.field)) + (c.outsideFields ? " (outside the fields)" : ""));
    // The side without the row gets blank cells, so a missing row is not taken for one with empty
    // or zero values.
    QTableWidgetItem* world = Cell(row->world.empty() ? QString() : Text(c.world));
    QTableWidgetItem* other = Cell(row->other.empty() ? QString() : Text(c.other));
    if (c.outsideFields) {
      for (QTableWidgetItem* item : {name, world, other}) {
        QFont italic = item->font();
        italic.setItalic(true);
        item->setFont(italic);
      }
      name->setToolTip("These bytes lie outside every field of the row; the values are in hexadecimal.");
    }
    // The table owns its cells from here on; setRowCount(0) at the start of the next call deletes
    // them.
    fields_->setItem(at, kFieldColumn, name);
    fields_->setItem(at, kWorldColumn, world);
    fields_->setItem(at, kOtherColumn, other);
  }
}

}  // namespace qst::gui
