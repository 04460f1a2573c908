/*
 * Builds the window from the groups core lists, each a check box with its value boxes, and hands
 * what they hold to core's edit or delete run. The constructor makes all of these boxes first, and
 * the Build functions then look them up by name and only place them on their tabs. layout_ (core's
 * description) and groups_ (the widgets) run in parallel, so one index serves both. Run takes a
 * copy of the contents through form(), and core reports back through the Progress methods and the
 * host's busy callback, which locks the window.
 */
#include "gui/tools/mass_room_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

#include "btrieve/change_journal.h"
#include "core/data/name_lists.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/tools/bulk_tools.h"

namespace qst::gui {
namespace {

constexpr const char* kItemsNote =
    "The quantity totals here are the total minus one.  (EX: enter 0 for 1 ... 1 for 2 ... 3 for 4, etc.)";
constexpr const char* kMonstersNote =
    "These numbers are not monster numbers: they are record numbers in the game's file of active monsters "
    "(wccacms2.dat). Do not clear them out of rooms or put them into new rooms; they are shown for "
    "information only.\n(These won't copy when doing a copy2new or copy2exist)";

// The object name of a value box: "txt" or "cmb", the check box's name
// without its "chk", and the box's place when its check box has several.
// A check box of one slot ("chkExits(3)") names its boxes by their labels
// and the slot: "txtRoom(3)", "cmbExitType(3)", "txtPara1(3)".
QString BoxName(const core::MassRoomGroup& group, std::size_t box, bool list) {
  // For "chkExits(3)" the bracket is found at 8, so mid(8) gives "(3)", which ends the name of
  // each box in that group.
  const QString prefix = list ? "cmb" : "txt";
  const QString name = QString::fromStdString(group.checkBox);
  const auto open = name.indexOf('(');
  if (open >= 0) {
    QString label = QString::fromStdString(group.boxes[box].label);
    // The label serves as part of an object name here, so spaces and signs go: a label "Exit Type"
    // gives "cmbExitType(3)" for a list.
    label.remove(QRegularExpression("[^A-Za-z0-9]"));
    return prefix + label + name.mid(open);
  }
  // Cuts three characters whatever their case, so "ChkPermNPC" gives "PermNPC" as well. The place
  // is added only when there are several boxes: the third box of "chkMonies" is "txtMonies(2)".
  QString base = name.mid(3);
  if (group.boxes.size() > 1) base += QString("(%1)").arg(box);
  return prefix + base;
}

// An empty, disabled box beside an item or monster number, where the room
// editor shows the name.
QLineEdit* NameBox(const QString& name, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  // This box belongs to no Group, so no check box enables it and form() does not read it.
  box->setEnabled(false);
  SetMinimumWidthInCharacters(box, 16);
  return box;
}

QLabel* Heading(const QString& text, QWidget* column, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  MarkHeading(label, column);
  return label;
}

}  // namespace

MassRoomEditor::MassRoomEditor(Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                               core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), main_(main), files_(files), settings_(settings), prompter_(prompter) {
  setObjectName("frmMassRoomEditorContent");
  setWindowTitle("Mass Room Editor");
  DeclareWindow(this, WindowFrame::Fixed, 10500, 7200);

  // Every check box and value box, from core's list.
  layout_ = core::MassRoomGroups(scratch_);
  // Adds one entry to groups_ for each entry of layout_, in the same order. GroupNamed and form()
  // rely on that, so no group may be skipped or sorted here.
  for (const auto& g : layout_) {
    Group group;
    // The first box's label serves as the check box's text, so a group needs at least one box.
    // Groups for which that label does not suit get another text further down or in the Build
    // functions.
    group.check = new QCheckBox(QString::fromStdString(g.boxes.front().label), this);
    group.check->setObjectName(QString::fromStdString(g.checkBox));
    for (std::size_t b = 0; b < g.boxes.size(); ++b) {
      const core::MassRoomBox& spec = g.boxes[b];
      QWidget* box = nullptr;
      if (spec.kind == core::MassRoomBox::Kind::List) {
        auto* list = new QComboBox(this);
        // The position of an entry is what form() sends to core, not its text, so the order of
        // spec.list has to be kept and nothing may be put in front of it.
        for (auto entry : spec.list) list->addItem(QString::fromUtf8(entry.data(), static_cast<int>(entry.size())));
        list->setCurrentIndex(0);
        box = list;
      } else {
        auto* edit = new QLineEdit(QString::fromStdString(spec.initial), this);
        edit->setMaxLength(static_cast<int>(spec.maxLength));
        if (spec.kind == core::MassRoomBox::Kind::Number) {
          SetWidthInCharacters(edit, 6);
        } else {
          FitToWidestText(edit);
        }
        box = edit;
      }
      box->setObjectName(BoxName(g, b, spec.kind == core::MassRoomBox::Kind::List));
      // A new check box is unchecked and toggled comes only on a change, so the matching disabled
      // state has to be set by hand.
      box->setEnabled(false);
      group.boxes.push_back(box);
    }
    // The lambda holds its own copy of the box pointers, because `group` is a local that is moved
    // into groups_ right after. The connection has to come before that move, which would leave
    // nothing to copy.
    connect(group.check, &QCheckBox::toggled, this, [boxes = group.boxes](bool on) {
      for (QWidget* box : boxes) box->setEnabled(on);
    });
    groups_.push_back(std::move(group));
  }
  // groups_ is complete from here on, so the references GroupNamed returns stay good. Taken inside
  // the loop above, one could be left dangling when push_back moved the entries.
  GroupNamed("chkDescription").check->setText("Description");
  GroupNamed("chkExits(0)");  // every group is placed below; a missing one fails here

  auto* layout = new QVBoxLayout(this);

  // Top: the name, the range and the buttons.
  auto* top = new QHBoxLayout();
  auto* nameRow = new QVBoxLayout();
  auto* nameLine = new QHBoxLayout();
  const Group& name = GroupNamed("chkName");
  nameLine->addWidget(name.check);
  nameLine->addWidget(name.boxes.front(), 1);
  nameRow->addLayout(nameLine);
  auto* select = new QHBoxLayout();
  auto* all = new QPushButton("Select All", this);
  all->setObjectName("cmdSelectAll");
  auto* none = new QPushButton("Select None", this);
  none->setObjectName("cmdSelectNone");
  select->addWidget(all);
  select->addWidget(none);
  select->addStretch();
  nameRow->addLayout(select);
  top->addLayout(nameRow, 1);
  // Setting the check boxes also enables the value boxes, through the toggled connection made
  // above. A box that is already checked sends no signal and stays as it is.
  connect(all, &QPushButton::clicked, this, [this] {
    for (auto& g : groups_) g.check->setChecked(true);
  });
  connect(none, &QPushButton::clicked, this, [this] {
    for (auto& g : groups_) g.check->setChecked(false);
  });

  auto* range = new QGridLayout();
  map_ = new QLineEdit("1", this);
  map_->setObjectName("txtStartMap");
  from_ = new QLineEdit("1", this);
  from_->setObjectName("txtStartRoom");
  to_ = new QLineEdit("1", this);
  to_->setObjectName("txtEndRoom");
  for (QLineEdit* box : {map_, from_, to_}) {
    box->setMaxLength(11);
    SetWidthInCharacters(box, 11);
  }
  // There is a single map box, so a range runs from one room to another within one map. Each
  // heading is given the box it stands over, which is why the three boxes are made first.
  range->addWidget(Heading("From", map_, this), 0, 0);
  range->addWidget(Heading("To", to_, this), 0, 2);
  range->addWidget(Heading("Map", map_, this), 1, 0);
  range->addWidget(Heading("Room", from_, this), 1, 1);
  range->addWidget(Heading("Room", to_, this), 1, 2);
  range->addWidget(map_, 2, 0);
  range->addWidget(from_, 2, 1);
  range->addWidget(to_, 2, 2);
  top->addLayout(range);

  auto* buttons = new QVBoxLayout();
  go_ = new QPushButton("&Go", this);
  go_->setObjectName("cmdGo");
  close_ = new QPushButton("&Close", this);
  close_->setObjectName("cmdClose");
  deleteRange_ = new QPushButton("Delete Range", this);
  deleteRange_->setObjectName("cmdDeleteRange");
  QFont bold = deleteRange_->font();
  bold.setBold(true);
  deleteRange_->setFont(bold);
  buttons->addWidget(go_);
  buttons->addWidget(close_);
  buttons->addWidget(deleteRange_);
  top->addLayout(buttons);
  layout->addLayout(top);
  connect(go_, &QPushButton::clicked, this, [this] { Run(false); });
  connect(deleteRange_, &QPushButton::clicked, this, [this] { Run(true); });
  connect(close_, &QPushButton::clicked, this, [this] {
    // Inside an MDI area the frame around this widget is what has to close. The widget closes
    // itself only when it stands alone.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      window->close();
    } else {
      close();
    }
  });

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("SSTab1");
  // The boxes were made as children of the editor. Placing them in a page's layout makes the page,
  // or a frame on it, their parent, so that they show and hide with their tab.
  tabs->addTab(BuildGeneral(), "General");
  tabs->addTab(BuildExits(), "Exits");
  tabs->addTab(BuildPlaced(), "Placed Items/Monster");
  tabs->addTab(BuildItems(), "Items In Room");
  tabs->addTab(BuildOther(), "Other");
  layout->addWidget(tabs, 1);

  // The run shows in the panels; Cancel stands beside them.
  panels_ = new StatusPanels(this);
  cancel_ = new CancelButton(this, close_);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(panels_, 1);
  bottom->addWidget(cancel_);
  layout->addLayout(bottom);
}

const MassRoomEditor::Group& MassRoomEditor::GroupNamed(const char* checkBox) const {
  // The index found in layout_ is used in groups_. An unknown name ends the program through
  // qFatal, and since the constructor looks up each name it places, a misspelt one shows as soon
  // as the window is opened.
  const int i = core::MassRoomForm::IndexOf(layout_, checkBox);
  if (i < 0) qFatal("the mass room editor has no check box %s", checkBox);
  return groups_[static_cast<std::size_t>(i)];
}

QWidget* MassRoomEditor::BuildGeneral() {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  auto* description = new QGroupBox("Description", page);
  auto* descLayout = new QVBoxLayout(description);
  descLayout->setSpacing(0);
  const Group& desc = GroupNamed("chkDescription");
  descLayout->addWidget(desc.check);
  for (QWidget* line : desc.boxes) descLayout->addWidget(line);
  descLayout->addStretch();
  layout->addWidget(description, 3);

  auto* advanced = new QGroupBox("Advanced", page);
  auto* grid = new QGridLayout(advanced);
  const char* fields[] = {"chkDelay",  "chkMinIndex", "chkMaxIndex",   "chkSpell",      "chkMaxRegen",    "chkDeathRoom",
                          "chkExitRoom", "chkCmdText", "chkShop",      "chkLight",      "chkAnsiMap",     "chkAttributes",
                          "chkMaxArea", "chkControlRoom", "chkRoomType", "chkMonsterType"};
  int row = 0;
  for (const char* field : fields) {
    const Group& g = GroupNamed(field);
    // Eight fields go in the left pair of columns and the next eight in the right pair:
    // "chkAnsiMap", number 10 from zero, lands in row 2, column 2, with its box in column 3. A
    // seventeenth field would wrap to row 0 and cover "chkShop", so a longer list needs another
    // split.
    const int column = row < 8 ? 0 : 2;
    grid->addWidget(g.check, row % 8, column);
    // Only the first box is placed, so the fields named above have to be groups of one box.
    grid->addWidget(g.boxes.front(), row % 8, column + 1);
    ++row;
  }
  grid->setColumnStretch(4, 1);
  layout->addWidget(advanced, 2);
  return page;
}

QWidget* MassRoomEditor::BuildExits() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  const char* headings[] = {"Room #", "Exit Type", "Para1", "Para2", "Para3", "Para4"};
  for (std::size_t k = 0; k < core::kExitCount; ++k) {
    const Group& g = GroupNamed(("chkExits(" + std::to_string(k) + ")").c_str());
    g.check->setText(QString::fromStdString(core::DirectionName(static_cast<int>(k), false)));
    // Row 0 is kept for the headings, so exit k stands in row k + 1.
    const int row = static_cast<int>(k) + 1;
    grid->addWidget(g.check, row, 0);
    for (std::size_t b = 0; b < g.boxes.size(); ++b) {
      grid->addWidget(g.boxes[b], row, static_cast<int>(b) + 1);
      // The headings are made in the first pass only, when each column's first box is at hand.
      // There are six, so an exit group may have no more than six boxes.
      if (k == 0) grid->addWidget(Heading(headings[b], g.boxes[b], page), 0, static_cast<int>(b) + 1);
    }
  }
  grid->setRowStretch(static_cast<int>(core::kExitCount) + 1, 1);
  // The check box and six value boxes fill columns 0 to 6; the empty column 7 takes the spare
  // width.
  grid->setColumnStretch(7, 1);
  return page;
}

QWidget* MassRoomEditor::BuildPlaced() {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout();

  auto* npc = new QHBoxLayout();
  const Group& perm = GroupNamed("ChkPermNPC");
  npc->addWidget(perm.check);
  npc->addWidget(perm.boxes.front());
  npc->addWidget(NameBox("txtPermNPCName", page), 1);
  left->addLayout(npc);

  auto* monies = new QGroupBox("Monies", page);
  auto* moniesGrid = new QGridLayout(monies);
  const Group& coins = GroupNamed("chkMonies");
  coins.check->setText("Monies");
  moniesGrid->addWidget(coins.check, 0, 0, 1, 2);
  const char* names[] = {"Runic", "Platinum", "Gold", "Silver", "Copper"};
  // The names go with the boxes by position, from Runic for box 0 to Copper for box 4, so this
  // list has to follow core's order and cover all its boxes.
  for (std::size_t i = 0; i < coins.boxes.size(); ++i) {
    auto* label = new QLabel(names[i], monies);
    label->setBuddy(coins.boxes[i]);
    moniesGrid->addWidget(label, static_cast<int>(i) + 1, 0);
    moniesGrid->addWidget(coins.boxes[i], static_cast<int>(i) + 1, 1);
  }
  moniesGrid->setColumnStretch(2, 1);
  left->addWidget(monies);
  left->addStretch();
  layout->addLayout(left, 1);

  auto* placed = new QGroupBox("Placed Items", page);
  auto* placedGrid = new QGridLayout(placed);
  const Group& items = GroupNamed("chkPlacedItems");
  placedGrid->addWidget(items.check, 0, 0, 1, 2);
  for (std::size_t i = 0; i < items.boxes.size(); ++i) {
    placedGrid->addWidget(items.boxes[i], static_cast<int>(i) + 1, 0);
    placedGrid->addWidget(NameBox(QString("txtPlacedItemName(%1)").arg(i), placed), static_cast<int>(i) + 1, 1);
  }
  layout->addWidget(placed, 1);
  return page;
}

QWidget* MassRoomEditor::BuildItems() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* frames = new QHBoxLayout();
  for (const auto& [checkBox, title, nameBox] :
       {std::tuple{"chkItemsInRoom", "Current Items In Room", "txtItemName"},
        std::tuple{"chkHiddenItems", "Hidden Items In Room", "txtHiddenName"}}) {
    // The frame's check box is its title, between the headings of the
    // number and quantity columns, so that the seventeen rows fit a small
    // screen.
    auto* frame = new QGroupBox(page);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(1);
    const Group& g = GroupNamed(checkBox);
    g.check->setText(title);
    grid->addWidget(g.check, 0, 1);
    // Boxes alternate between item number and quantity: item 3 uses boxes 6 and 7 and stands in
    // row 4. The group must hold an even number of boxes, or the last quantity would be read past
    // the end.
    for (std::size_t i = 0; i * 2 < g.boxes.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      grid->addWidget(g.boxes[2 * i], row, 0);
      grid->addWidget(NameBox(QString("%1(%2)").arg(nameBox).arg(i), frame), row, 1);
      grid->addWidget(g.boxes[2 * i + 1], row, 2);
    }
    grid->addWidget(Heading("Item #", g.boxes[0], frame), 0, 0);
    grid->addWidget(Heading("Qty - 1", g.boxes[1], frame), 0, 2);
    // rowCount() is one past the last row in use, so this empty row takes the spare height and the
    // item rows stay close together.
    grid->setRowStretch(grid->rowCount(), 1);
    frames->addWidget(frame, 1);
  }
  layout->addLayout(frames, 1);
  auto* note = new QLabel(kItemsNote, page);
  note->setObjectName("lblQuantityNote");
  note->setWordWrap(true);
  layout->addWidget(note);
  return page;
}

QWidget* MassRoomEditor::BuildOther() {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  auto* frame = new QGroupBox("Current Monsters In Room", page);
  auto* grid = new QGridLayout(frame);
  const Group& g = GroupNamed("chkCurrentRoomMons");
  g.check->setText("Current Monsters In Room");
  grid->addWidget(g.check, 0, 0, 1, 3);
  for (std::size_t i = 0; i < g.boxes.size(); ++i) {
    // Three to a row, below the check box: box 7 goes to row 3, column 1.
    grid->addWidget(g.boxes[i], static_cast<int>(i / 3) + 1, static_cast<int>(i % 3));
  }
  grid->setRowStretch(grid->rowCount(), 1);
  layout->addWidget(frame);
  auto* note = new QLabel(kMonstersNote, page);
  note->setObjectName("lblMonstersNote");
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(note, 1);
  return page;
}

core::MassRoomForm MassRoomEditor::form() const {
  // Starting from Initial gives `checked` and `values` the shape of layout_, which the loops below
  // rely on when they write by index.
  core::MassRoomForm form = core::MassRoomForm::Initial(layout_);
  form.map = map_->text().toStdString();
  form.fromRoom = from_->text().toStdString();
  form.toRoom = to_->text().toStdString();
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    // Values are copied for unchecked groups too; the flag tells them apart.
    form.checked[g] = groups_[g].check->isChecked();
    for (std::size_t b = 0; b < groups_[g].boxes.size(); ++b) {
      QWidget* box = groups_[g].boxes[b];
      if (auto* list = qobject_cast<QComboBox*>(box)) {
        // A list gives its position as text, so the third entry is "2", and a list with nothing
        // chosen gives "-1".
        form.values[g][b] = std::to_string(list->currentIndex());
      } else {
        // The constructor makes only combo boxes and line edits, so what is not a list is a line
        // edit. A third kind of box would need its own branch here, since this cast checks
        // nothing.
        form.values[g][b] = static_cast<QLineEdit*>(box)->text().toStdString();
      }
    }
  }
  return form;
}

void MassRoomEditor::setPanel(int panel, const std::string& text) {
  panels_->setPanel(panel, text);
}

void MassRoomEditor::Run(bool remove) {
  // A named local, so that it lasts until Run returns and covers both core's run and AfterRun; an
  // unnamed one would end with this statement.
  const btrieve::ChangeSourceScope source(windowTitle().toStdString(), remove ? "Delete Range" : "Go");
  core::ToolHost host = WindowHost(main_, "frmMassRoomEditor", prompter_, *this, settings_, [this](bool busy) {
    // Only Cancel and the panels are in use while the run goes.
    if (busy) {
      lock_.Lock(this, {cancel_, panels_});
      cancel_->Arm();
    } else {
      // The reverse of the start: Cancel is finished first, then the other controls come back into
      // use.
      cancel_->Finish();
      lock_.Unlock();
    }
  });
  // The boxes are read once, before the run starts, so core works from this copy throughout.
  const core::MassRoomForm values = form();
  // Core's run is an argument here, so it has ended before AfterRun begins with its result.
  AfterRun(main_, files_,
           remove ? core::RunMassRoomDelete(files_, host, values) : core::RunMassRoomEdit(files_, host, values));
}

// Escape is "&Close" too.
void MassRoomEditor::keyPressEvent(QKeyEvent* event) {
  // While a run has Close locked, the key passes on to the base class and does not close the
  // window.
  if (event->key() == Qt::Key_Escape && close_->isEnabled()) {
    close_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qst::gui
