/*
 * Builds named Qt controls and places them in the grids and page stacks of an editor page. The
 * New... functions create single controls, which FormRows, SlotGrid and PageStack arrange.
 * FormRows keeps a next free row for each column pair, which Add and AddWide advance and Finish
 * reads, so Finish belongs after the last row. SlotGrid makes its boxes in its constructor and
 * hands them out by column name and slot number. In PageStack, page changes and new ties pass
 * through Follow, which brings captions and visibility up to date.
 */
#include "gui/editors/editor_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "gui/widgets/read_only.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

QLineEdit* NewNumberBox(QWidget* parent, const QString& name, int maxLength, int widthCharacters) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  // Zero or less leaves the limit QLineEdit has by default; passing 0 on would make a box that
  // takes no text.
  if (maxLength > 0) box->setMaxLength(maxLength);
  SetWidthInCharacters(box, widthCharacters);
  return box;
}

QLineEdit* NewDisplayBox(QWidget* parent, const QString& name, int characters) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  MakeReadOnly(box);
  // Tab skips the box, while a click still gives it the focus, so that a long text can be scrolled
  // and selected.
  box->setFocusPolicy(Qt::ClickFocus);
  SetMinimumWidthInCharacters(box, characters);
  return box;
}

QComboBox* NewDropDown(QWidget* parent, const QString& name, const std::vector<std::string_view>& names,
                       bool editable) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  // A string_view need not end in a NUL, so the length goes along with the pointer.
  for (std::string_view n : names) list->addItem(QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size())));
  list->setEditable(editable);
  // As wide as its widest entry, also when an entry is added later.
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return list;
}

QComboBox* NewNameDropDown(QWidget* parent, const QString& name, const std::vector<core::NameEntry>& names) {
  std::vector<std::string> texts;
  for (const core::NameEntry& entry : names) {
    std::string text = core::Cp437ToUtf8(core::TextOf(entry.name.data(), entry.name.size()));
    // For a name of blanks only, find_last_not_of returns npos; npos + 1 wraps to 0 and the whole
    // text is erased, leaving an empty entry that still keeps its place in the list.
    text.erase(text.find_last_not_of(' ') + 1);
    texts.push_back(std::move(text));
  }
  // The views point into `texts`, so they are taken only once it has stopped growing; the list
  // makes its own QStrings from them before `texts` goes away.
  return NewDropDown(parent, name, std::vector<std::string_view>(texts.begin(), texts.end()));
}

QGroupBox* NewFrame(const QString& title, QWidget* parent, QGridLayout** grid) {
  auto* frame = new QGroupBox(title, parent);
  // Constructing the layout with the frame as parent installs it there, and the frame owns it from
  // then on.
  auto* layout = new QGridLayout(frame);
  if (grid != nullptr) *grid = layout;
  return frame;
}

QTabWidget* NewTabs(QWidget* parent, const QString& name) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(name);
  return tabs;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

FormRows::FormRows(QWidget* page, QGridLayout* grid, int pairs)
    : page_(page), grid_(grid), pairs_(pairs), next_(static_cast<std::size_t>(pairs), 0) {
  // Pair p has its labels in column 2p and its fields in column 2p + 1: with two pairs, columns 1
  // and 3 share the spare width.
  for (int p = 0; p < pairs; ++p) grid_->setColumnStretch(2 * p + 1, 1);
}

void FormRows::Add(const QString& label, std::initializer_list<QWidget*> controls, int pair) {
  // A reference, so that the increment at the end moves this pair alone; `pair` must be below the
  // number of pairs given to the constructor.
  int& row = next_[static_cast<std::size_t>(pair)];
  auto* text = new QLabel(label, page_);
  if (controls.size() > 0) text->setBuddy(*controls.begin());
  grid_->addWidget(text, row, 2 * pair);
  // Boxes of a fixed width and lists stay at their width; other boxes grow.
  auto grows = [](const QWidget* w) {
    // Equal minimum and maximum widths mean a fixed width. A display box has only a minimum set,
    // so it passes this test.
    return qobject_cast<const QLineEdit*>(w) != nullptr && w->minimumWidth() != w->maximumWidth() &&
           w->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed;
  };
  if (controls.size() == 1) {
    QWidget* only = *controls.begin();
    // An empty alignment lets the control fill its cell; AlignLeft holds it at its own width.
    grid_->addWidget(only, row, 2 * pair + 1, grows(only) ? Qt::Alignment() : Qt::AlignLeft);
  } else {
    auto* side = new QHBoxLayout;
    bool anyGrows = false;
    for (QWidget* w : controls) {
      side->addWidget(w, grows(w) ? 1 : 0);
      anyGrows = anyGrows || grows(w);
    }
    // With no box to take the spare width, a stretch at the end takes it and keeps the controls
    // together at the left.
    if (!anyGrows) side->addStretch(1);
    grid_->addLayout(side, row, 2 * pair + 1);
  }
  ++row;
}

void FormRows::AddWide(QWidget* control) {
  int row = 0;
  // The fullest pair decides: with next rows 4 and 2 the control goes into row 4, and both pairs
  // go on at row 5.
  for (int r : next_) row = std::max(row, r);
  grid_->addWidget(control, row, 0, 1, 2 * pairs_);
  for (int& r : next_) r = row + 1;
}

void FormRows::Finish() {
  int row = 0;
  for (int r : next_) row = std::max(row, r);
  // This is the first row below the content. A row added later would land in it and be stretched
  // itself.
  grid_->setRowStretch(row, 1);
}

SlotGrid::SlotGrid(QWidget* parent, QGridLayout* grid, std::vector<SlotColumn> columns, int first, int count,
                   int firstRow, int firstColumn)
    : columns_(std::move(columns)), first_(first) {
  bool headings = false;
  for (const SlotColumn& c : columns_) headings = headings || !c.heading.isEmpty();
  // One column with a heading is enough to move the slots down a row; without headings they begin
  // at `firstRow` itself.
  const int row0 = firstRow + (headings ? 1 : 0);
  for (int k = first; k < first + count; ++k) {
    std::vector<QLineEdit*> row;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const SlotColumn& column = columns_[c];
      // The slot number itself is used, not its place in the grid: `first` = 5 gives the first box
      // a name ending in 5, though it stands in the first slot row.
      const QString name = column.name + QString::number(k);
      QLineEdit* box = column.kind == SlotColumn::Kind::Display
                           ? NewDisplayBox(parent, name, column.characters)
                           : NewNumberBox(parent, name, column.maxLength, column.characters);
      grid->addWidget(box, row0 + (k - first), firstColumn + static_cast<int>(c));
      row.push_back(box);
    }
    boxes_.push_back(std::move(row));
  }
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].kind == SlotColumn::Kind::Display) grid->setColumnStretch(firstColumn + static_cast<int>(c), 1);
    // A heading is marked with the first slot's box, so a group of no slots gets none.
    if (columns_[c].heading.isEmpty() || boxes_.empty()) continue;
    auto* heading = new QLabel(columns_[c].heading, parent);
    heading->setObjectName("lblHeading" + columns_[c].name);
    MarkHeading(heading, boxes_.front()[c]);
    grid->addWidget(heading, firstRow, firstColumn + static_cast<int>(c), Qt::AlignLeft | Qt::AlignBottom);
  }
  grid->setVerticalSpacing(2);
  // The slots keep to the top of their frame.
  grid->setRowStretch(row0 + count, 1);
}

QLineEdit* SlotGrid::box(const QString& name, int k) const {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    // `k` is a slot number as given to the constructor and must lie in its range; only an unknown
    // column name gives null.
    if (columns_[c].name == name) return boxes_[static_cast<std::size_t>(k - first_)][c];
  }
  return nullptr;
}

PageStack::PageStack(const QString& name, QWidget* parent) : QStackedWidget(parent) {
  setObjectName(name);
  connect(this, &QStackedWidget::currentChanged, this, [this](int page) { Follow(page); });
}

QGroupBox* PageStack::AddPage(const QString& title, QGridLayout** grid) {
  QGroupBox* page = NewFrame(title, this, grid);
  page->setWindowTitle(title);
  addWidget(page);
  Follow(currentIndex());
  return page;
}

void PageStack::AddToggle(QPushButton* button, const QStringList& captions) {
  toggles_.push_back({button, captions});
  connect(button, &QPushButton::clicked, this, [this] {
    // The remainder wraps from the last page to the first: of three pages, page 2 leads to (2 + 1)
    // % 3 = 0. An empty stack is left out, as it would divide by zero.
    if (count() > 0) setCurrentIndex((currentIndex() + 1) % count());
  });
  // No page change is signalled here, so the button gets its first caption by this call.
  Follow(currentIndex());
}

void PageStack::AddPageButton(QPushButton* button, int page) {
  connect(button, &QPushButton::clicked, this, [this, page] { setCurrentIndex(page); });
}

void PageStack::ShowOnlyWith(QWidget* control, int page) {
  tied_.emplace_back(control, page);
  Follow(currentIndex());
}

void PageStack::Follow(int page) {
  for (const Toggle& t : toggles_) {
    // The page is -1 while the stack is empty, and there may be fewer captions than pages; in both
    // cases the button keeps its text.
    if (page >= 0 && page < t.captions.size()) t.button->setText(t.captions[page]);
  }
  for (const auto& [control, only] : tied_) control->setVisible(page == only);
}

}  // namespace qst::gui
