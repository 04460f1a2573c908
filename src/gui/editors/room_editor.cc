#include "gui/editors/room_editor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/lookups.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "gui/widgets/window_look.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Lookup;
using core::ShowOnly;
using core::Signed;
using core::TrimmedText;

StepEditorSpec RoomSpec() {
  StepEditorSpec s;
  s.openFailed = "LoadRoom, BGETFIRST, Room, Error: ";
  s.firstFailed = "cmdFirst_Click, BGETFIRST, Room, Error: ";
  s.nextFailed = "cmdNext_Click, BGETNEXT, Room, Error: ";
  s.previousFailed = "cmdPrevious_Click, BGETPREVIOUS, Room, Error: ";
  s.lastFailed = "cmdLast_Click, BGETLAST, Room, Error: ";
  s.gotoFailed = "cmdGoto_Click(), BGETEQUAL, Room, Error: ";
  s.saveReadFailed = "Save Error, BGETEQUAL, Room, Error: ";
  s.saveWriteFailed = "SaveRecord, BUPDATE: ";
  s.insertFailed = "cmdInsert, BINSERT, Error: ";
  s.deleteFailed = "cmdDelete, BDELETE, Error: ";
  return s;
}

constexpr int kNameLength = 52;
constexpr int kDescLength = 70;
constexpr int kAnsiMapLength = 12;
// Wide enough for a 29-character name of mixed letters.
constexpr int kNameBoxCharacters = 34;

constexpr const char* kMonsterNote =
    "The numbers above are not monster numbers. They are record numbers in the game's active-monster file "
    "(wccacms2.dat), which the game fills while it runs.\n\n"
    "Do not edit them out, and do not put them into new rooms: they are shown here for information only.\n\n"
    "(These won't copy when doing a copy2new or copy2exist)";

constexpr const char* kQuantityNote =
    "The quantity totals here are the total minus one.  (EX: enter 0 for 1 ... 1 for 2 ... 3 for 4, etc.)";

// A stored name as a box shows it: up to its first NUL, as Unicode.
std::string Shown(const std::string& stored) { return core::Cp437ToUtf8(core::TextOf(stored.data(), stored.size())); }

std::vector<std::uint8_t> KeyBytes(core::RoomKey key) {
  std::vector<std::uint8_t> bytes(core::RoomKey::kSize);
  key.Write(bytes.data());
  return bytes;
}

std::int32_t Int32Of(const std::string& text) {
  return static_cast<std::int32_t>(core::ReadNumberBox(text, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Int32Of(const QLineEdit* box) { return Int32Of(box->text().toStdString()); }

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QLabel* Heading(const QString& text, QWidget* column, QWidget* parent) {
  auto* heading = new QLabel(text, parent);
  MarkHeading(heading, column);
  return heading;
}

}  // namespace

RoomEditor::RoomEditor(core::GameFileSet& files, core::Prompter& prompter, std::function<void()> openMap,
                       QWidget* parent)
    : StepEditor(RoomSpec(), files, core::GameFileId::Room, prompter, parent), openMap_(std::move(openMap)) {
  setObjectName("frmRoom");
  setWindowTitle("Room Editor");
  DeclareWindow(this, WindowFrame::Fixed, 0, 0);
  BuildWindow();
  OpenFirst();
}

void RoomEditor::BuildWindow() {
  core::RoomRecord& r = files_.Room;
  auto* layout = new QVBoxLayout(this);

  // The room shown: its name and key, and one room up or down.
  QLineEdit* name = TextBox("txtName", kNameLength);
  map_ = NumberBox("txtMap", 11);
  room_ = NumberBox("txtRoom", 11);
  auto* header = new QHBoxLayout;
  header->addWidget(BuddyLabel("Name", name, this));
  header->addWidget(name, 1);
  header->addWidget(BuddyLabel("Map", map_, this));
  header->addWidget(map_);
  header->addWidget(BuddyLabel("Room", room_, this));
  header->addWidget(room_);
  header->addWidget(Button("&+ 1 room", "cmdPlusOneRoom", [this] { StepRoom(1); }));
  header->addWidget(Button("&- 1 room", "cmdMinusOneRoom", [this] { StepRoom(-1); }));
  layout->addLayout(header);
  Bind(name, TrimmedText(r.Name));
  name->setMaxLength(kNameLength);
  Bind(map_, ShowOnly(Signed(r.MapNumber)));
  Bind(room_, ShowOnly(Signed(r.RoomNumber)));

  // Goto and the steps.
  gotoMap_ = NumberBox("txtGotoMap");
  gotoRoom_ = NumberBox("txtGotoRoom");
  for (QLineEdit* box : {gotoMap_, gotoRoom_}) box->setText("1");
  auto* steps = new QHBoxLayout;
  steps->addWidget(Button("&Goto", "cmdGoto", [this] { GotoTyped(); }));
  steps->addWidget(BuddyLabel("Map #", gotoMap_, this));
  steps->addWidget(gotoMap_);
  steps->addWidget(BuddyLabel("Room #", gotoRoom_, this));
  steps->addWidget(gotoRoom_);
  steps->addStretch(1);
  steps->addWidget(Button("&First", "cmdFirst", [this] { First(); }));
  steps->addWidget(Button("&Previous", "cmdPrevious", [this] { Previous(); }));
  steps->addWidget(Button("&Next", "cmdNext", [this] { Next(); }));
  steps->addWidget(Button("&Last", "cmdLast", [this] { Last(); }));
  layout->addLayout(steps);

  auto* records = new QHBoxLayout;
  records->addWidget(Button("&Insert", "cmdInsert", [this] { Insert(); }));
  records->addWidget(Button("&Delete", "cmdDelete", [this] { Delete(); }));
  records->addWidget(Button("Copy &2 New", "cmdCopy2New", [this] { CopyToNew(); }));
  records->addWidget(Button("Cop&y 2 Exist", "cmdCopy2Exist", [this] { CopyToExisting(); }));
  records->addWidget(Button("&Save", "cmdSave", [this] { SaveAndShow(); }));
  records->addWidget(Button("Dis&card", "cmdDiscard", [this] { Discard(); }));
  records->addStretch(1);
  QPushButton* mapButton = Button("&MAP", "cmdMap", [this] { OpenMap(); });
  QFont large = mapButton->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  large.setBold(true);
  mapButton->setFont(large);
  records->addWidget(mapButton);
  layout->addLayout(records);

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("SSTab1");
  tabs->addTab(BuildGeneralPage(), "General");
  tabs->addTab(BuildExitsPage(), "Exits");
  tabs->addTab(BuildPlacedPage(), "Placed Items/Monster");
  tabs->addTab(BuildItemsPage(), "Items In Room");
  tabs->addTab(BuildOtherPage(), "Other");
  tabs->addTab(NewUsedByPage(), "Used by");
  layout->addWidget(tabs, 1);
}

QWidget* RoomEditor::BuildGeneralPage() {
  core::RoomRecord& r = files_.Room;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  // The seven lines without borders, so that they read as one block.
  auto* description = new QGroupBox("Description", page);
  auto* lines = new QVBoxLayout(description);
  lines->setSpacing(0);
  for (std::size_t k = 0; k < r.Desc.size(); ++k) {
    const QString control = QString("txtDesc%1").arg(k);
    QLineEdit* line = TextBox(control, kDescLength);
    line->setFrame(false);
    lines->addWidget(line);
    Bind(line, TrimmedText(r.Desc[k]));
    line->setMaxLength(kDescLength);
    descNames_.push_back(control);
  }
  auto* copyRow = new QHBoxLayout;
  copyRow->addStretch(1);
  QPushButton* copy = Button("Copy Descrip&tion", "cmdCopyDescription", [this] { CopyDescription(); });
  copyRow->addWidget(copy);
  lines->addSpacing(4);
  lines->addLayout(copyRow);
  layout->addWidget(description);

  auto* advanced = new QGroupBox("Advanced", page);
  auto* grid = new QGridLayout(advanced);
  auto number = [&](const char* label, const char* control, core::FieldRef field, int row, int column) {
    QLineEdit* box = NumberBox(control);
    grid->addWidget(BuddyLabel(label, box, advanced), row, column * 2);
    grid->addWidget(box, row, column * 2 + 1, Qt::AlignLeft);
    Bind(box, Signed(field));
    return box;
  };
  number("Delay", "txtDelay", r.Delay, 0, 0);
  number("Min Index", "txtMinIndex", r.MinIndex, 1, 0);
  number("Max Index", "txtMaxIndex", r.MaxIndex, 2, 0);
  number("Max Regen", "txtMaxRegen", r.MaxRegen, 3, 0);
  QLineEdit* spell = number("Spell", "txtSpell", r.Spell, 0, 1);
  number("Death Room", "txtDeathRoom", r.DeathRoom, 1, 1);
  number("Exit Room", "txtExitRoom", r.ExitRoom, 2, 1);
  QLineEdit* shop = number("Shop #", "txtShopNum", r.ShopNumber, 3, 1);
  number("Light", "txtLight", r.Light, 0, 2);
  number("Attributes", "txtAttributes", r.Attributes, 1, 2);
  number("Max Area", "txtMaxArea", r.MaxArea, 2, 2);
  number("ControlRoom", "txtControlRoom", r.ControlRoom, 3, 2);

  QLineEdit* ansiMap = TextBox("txtAnsiMap", kAnsiMapLength + 2);
  grid->addWidget(BuddyLabel("Ansi Map", ansiMap, advanced), 0, 6);
  grid->addWidget(ansiMap, 0, 7);
  Bind(ansiMap, TrimmedText(r.AnsiMap));
  ansiMap->setMaxLength(kAnsiMapLength);
  QComboBox* roomType = NewDropDown(advanced, "txtType", core::kRoomTypeNames);
  grid->addWidget(BuddyLabel("Room Type", roomType, advanced), 1, 6);
  grid->addWidget(roomType, 1, 7);
  Bind(roomType, Signed(r.RoomType));
  QComboBox* monsterType = NewDropDown(advanced, "cmbMonsterType", core::kRoomMonsterTypeNames);
  grid->addWidget(BuddyLabel("Monster Type", monsterType, advanced), 2, 6);
  grid->addWidget(monsterType, 2, 7);
  Bind(monsterType, Signed(r.MonsterType));
  // Where a spell or shop number that names nothing says so.
  auto* broken = new QLabel(advanced);
  broken->setObjectName("lblAdvancedBroken");
  grid->addWidget(broken, 3, 6, 1, 2);
  NameBrokenIn(spell, broken);
  NameBrokenIn(shop, broken);

  // The command text: its number, and the start of its text.
  QLineEdit* cmdText = number("Cmd Text", "txtCmdText", r.CommandText, 4, 0);
  QLineEdit* cmdTextShown = TextBox("txtCmdTextShown", 70);
  grid->addWidget(cmdTextShown, 4, 2, 1, 6);
  Bind(cmdTextShown, Lookup(r.CommandText, [this](std::int64_t n) {
         return Shown(core::GetTextblock(files_, prompter_, static_cast<std::int32_t>(n)));
       }));
  setTabOrder(cmdText, cmdTextShown);
  grid->setColumnStretch(7, 1);
  layout->addWidget(advanced);
  layout->addStretch(1);
  return page;
}

core::FieldBinding RoomEditor::ItemName(core::FieldRef item) {
  return Lookup(item, [this](std::int64_t n) {
    return Shown(core::GetItemName(files_, prompter_, static_cast<std::int32_t>(n)));
  });
}

QWidget* RoomEditor::BuildExitsPage() {
  core::RoomRecord& r = files_.Room;
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  for (std::size_t k = 0; k < core::kExitCount; ++k) {
    const int row = static_cast<int>(k) + 1;
    const QString n = QString::number(k);
    QLineEdit* exit = NumberBox("txtRoomExit" + n);
    QComboBox* type = NewDropDown(page, "txtRoomType" + n, core::kExitTypeNames);
    QLineEdit* para[4] = {NumberBox("txtRoomPara1_" + n), NumberBox("txtRoomPara2_" + n),
                          NumberBox("txtRoomPara3_" + n), NumberBox("txtRoomPara4_" + n)};
    grid->addWidget(BuddyLabel(QString::fromStdString(core::DirectionName(static_cast<int>(k), false)), exit, page),
                    row, 0);
    grid->addWidget(exit, row, 1);
    grid->addWidget(type, row, 2);
    for (int p = 0; p < 4; ++p) grid->addWidget(para[p], row, 3 + p);
    if (k == 0) {
      grid->addWidget(Heading("Room #", exit, page), 0, 1);
      grid->addWidget(Heading("Exit Type", type, page), 0, 2);
      for (int p = 0; p < 4; ++p) grid->addWidget(Heading(QString("Para%1").arg(p + 1), para[p], page), 0, 3 + p);
    }
    Bind(exit, Signed(r.Exit[k]));
    // Where an exit to a room that is not there says so.
    auto* broken = new QLabel(page);
    broken->setObjectName("lblRoomExitBroken" + n);
    grid->addWidget(broken, row, 7);
    NameBrokenIn(exit, broken);
    Bind(type, Signed(r.ExitType[k]));
    Bind(para[0], Signed(r.Para1[k]));
    Bind(para[1], Signed(r.Para2[k]));
    Bind(para[2], Signed(r.Para3[k]));
    Bind(para[3], Signed(r.Para4[k]));
  }
  grid->setRowStretch(static_cast<int>(core::kExitCount) + 1, 1);
  grid->setColumnStretch(7, 1);
  return page;
}

QWidget* RoomEditor::BuildPlacedPage() {
  core::RoomRecord& r = files_.Room;
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  auto* grid = new QGridLayout;
  QLineEdit* npc = NumberBox("txtPermNPC");
  QLineEdit* npcName = TextBox("txtPermNPCName", kNameBoxCharacters);
  grid->addWidget(BuddyLabel("Permanent NPC", npc, page), 0, 0);
  grid->addWidget(npc, 0, 1);
  grid->addWidget(npcName, 0, 2);
  Bind(npc, Signed(r.PermNPC));
  Bind(npcName, Lookup(r.PermNPC, [this](std::int64_t n) {
         return Shown(core::GetMonsterName(files_, prompter_, static_cast<std::int32_t>(n)));
       }));
  const std::pair<const char*, std::int32_t*> coins[] = {
      {"Runic", &r.Runic}, {"Platinum", &r.Platinum}, {"Gold", &r.Gold}, {"Silver", &r.Silver}, {"Copper", &r.Copper}};
  int row = 1;
  for (const auto& [label, field] : coins) {
    QLineEdit* box = NumberBox(QString("txt") + label);
    grid->addWidget(BuddyLabel(label, box, page), row, 0);
    grid->addWidget(box, row, 1);
    Bind(box, Signed(*field));
    ++row;
  }
  left->addLayout(grid);
  left->addStretch(1);
  layout->addLayout(left);

  auto* placed = new QGroupBox("Placed Items", page);
  auto* items = new QGridLayout(placed);
  for (std::size_t k = 0; k < r.PlacedItem.size(); ++k) {
    QLineEdit* item = NumberBox(QString("txtPlacedItem%1").arg(k));
    QLineEdit* itemName = TextBox(QString("txtPlacedItemName%1").arg(k), kNameBoxCharacters);
    items->addWidget(item, static_cast<int>(k), 0);
    items->addWidget(itemName, static_cast<int>(k), 1);
    Bind(item, Signed(r.PlacedItem[k]));
    Bind(itemName, ItemName(r.PlacedItem[k]));
  }
  items->setRowStretch(static_cast<int>(r.PlacedItem.size()), 1);
  layout->addWidget(placed, 1);
  return page;
}

QWidget* RoomEditor::BuildItemsPage() {
  core::RoomRecord& r = files_.Room;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* groups = new QHBoxLayout;
  auto itemRows = [&](const QString& title, const QString& control, auto& numbers, auto& quantities) {
    auto* group = new QGroupBox(title, page);
    auto* grid = new QGridLayout(group);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const int row = static_cast<int>(k) + 1;
      QLineEdit* item = NumberBox(QString("txt%1%2").arg(control).arg(k));
      QLineEdit* itemName = TextBox(QString("txt%1Name%2").arg(control).arg(k), kNameBoxCharacters);
      QLineEdit* quantity = NumberBox(QString("txt%1Qty%2").arg(control).arg(k));
      grid->addWidget(item, row, 0);
      grid->addWidget(itemName, row, 1);
      grid->addWidget(quantity, row, 2);
      if (k == 0) grid->addWidget(Heading("Qty - 1", quantity, group), 0, 2);
      Bind(item, Signed(numbers[k]));
      Bind(itemName, ItemName(numbers[k]));
      Bind(quantity, Signed(quantities[k]));
    }
    grid->setVerticalSpacing(2);
    groups->addWidget(group, 0, Qt::AlignTop);
  };
  itemRows("Current Items In Room", "RoomItem", r.RoomItem, r.RoomItemQty);
  itemRows("Hidden Items In Room", "HiddenItem", r.HiddenItem, r.HiddenItemQty);
  layout->addLayout(groups);
  auto* note = new QLabel(kQuantityNote, page);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch(1);
  return page;
}

QWidget* RoomEditor::BuildOtherPage() {
  core::RoomRecord& r = files_.Room;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox("Current Monsters In Room", page);
  auto* grid = new QGridLayout(group);
  for (std::size_t k = 0; k < r.CurrentRoomMon.size(); ++k) {
    QLineEdit* box = NumberBox(QString("txtCurrentRoomMon%1").arg(k));
    grid->addWidget(box, static_cast<int>(k / 5), static_cast<int>(k % 5));
    Bind(box, Signed(r.CurrentRoomMon[k]));
  }
  grid->setColumnStretch(5, 1);
  layout->addWidget(group);
  auto* note = new QPlainTextEdit(kMonsterNote, page);
  note->setObjectName("txtMonsterNote");
  note->setReadOnly(true);
  note->setMinimumHeight(note->fontMetrics().lineSpacing() * 8);
  layout->addWidget(note, 1);
  return page;
}

core::RoomKey RoomEditor::ShownRoom() const { return {Int32Of(map_), Int32Of(room_)}; }

std::vector<std::uint8_t> RoomEditor::ShownKey() const { return KeyBytes(ShownRoom()); }

void RoomEditor::ShowUnbound() { Q_EMIT roomShown(files_.Room.MapNumber, files_.Room.RoomNumber); }

void RoomEditor::SetMapOpen(bool open) {
  QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  (frame != nullptr ? frame : static_cast<QWidget*>(this))->setEnabled(!open);
}

void RoomEditor::GotoTyped() {
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = KeyBytes({Int32Of(gotoMap_), Int32Of(gotoRoom_)}); })) return;
  Goto(key);
}

bool RoomEditor::GotoRoom(std::int64_t map, std::int64_t room) {
  gotoMap_->setText(QString::number(map));
  gotoRoom_->setText(QString::number(room));
  GotoTyped();
  return loaded() && map_->text() == QString::number(map) && room_->text() == QString::number(room);
}

void RoomEditor::StepRoom(int by) {
  // Within the map: room 1 less 1 is room 0 of the same map, which is not there.
  std::vector<std::uint8_t> key;
  if (!Guarded([&] {
        const core::RoomKey shown = ShownRoom();
        key = KeyBytes({shown.MapNumber, Int32Of(std::to_string(std::int64_t{shown.RoomNumber} + by))});
      })) {
    return;
  }
  Goto(key);
}

std::optional<core::RoomKey> RoomEditor::AskRoom(const std::string& mapPrompt, const std::string& roomPrompt,
                                                 const std::string& title) {
  const std::int64_t map = core::EnteredValue(map_->text().toStdString());
  const std::int64_t room = core::EnteredValue(room_->text().toStdString());
  const auto mapAnswer = prompter_.input(mapPrompt, title, std::to_string(map));
  if (!mapAnswer || mapAnswer->empty()) return std::nullopt;
  const auto roomAnswer = prompter_.input(roomPrompt, title, std::to_string(room + 1));
  if (!roomAnswer || roomAnswer->empty()) return std::nullopt;
  core::RoomKey key;
  if (!Guarded([&] { key = {Int32Of(*mapAnswer), Int32Of(*roomAnswer)}; })) return std::nullopt;
  return key;
}

void RoomEditor::TakeWithoutMonsters() {
  TakeFields();
  files_.Room.CurrentRoomMon.fill(0);
}

void RoomEditor::Insert() {
  if (loaded()) Save();
  const auto key = AskRoom("New Map Number:", "New Room Number:", "Insert");
  if (!key) return;
  // The new room is the shown room as the file holds it, saved just now.
  if (loaded()) {
    const std::vector<std::uint8_t> shown = ShownKey();
    const btrieve::Status s = file_.CallWithKey(btrieve::op::kGetEqual, shown.data(), shown.size());
    if (s != btrieve::status::kSuccess) {
      prompter_.message(RoomSpec().gotoFailed + core::StatusText(s));
      return;
    }
    file_.ToRecord();
  }
  core::RoomRecord& r = files_.Room;
  r.MapNumber = key->MapNumber;
  r.RoomNumber = key->RoomNumber;
  core::WriteFixedText(r.Name, "New Room");
  r.CurrentRoomMon.fill(0);
  InsertRecord();
}

void RoomEditor::Delete() { DeleteShown(true); }

void RoomEditor::CopyToNew() {
  const auto key = AskRoom("New Map Number:", "New Room Number:", "Copy current map to new record");
  if (!key) return;
  Save();
  if (!Guarded([&] {
        TakeWithoutMonsters();
        files_.Room.MapNumber = key->MapNumber;
        files_.Room.RoomNumber = key->RoomNumber;
      })) {
    return;
  }
  InsertRecord();
}

void RoomEditor::CopyToExisting() {
  const auto key = AskRoom("Map Number to copy to:", "Room Number to copy to:", "Copy current map to new record");
  if (!key) return;
  Save();
  // The target keeps its key and the fields this window does not show.
  WriteInto(KeyBytes(*key), RoomSpec().gotoFailed, [this] { TakeWithoutMonsters(); });
}

void RoomEditor::CopyDescription() {
  const auto key =
      AskRoom("Map Number to copy to:", "Room Number to copy to:", "Copy description to existing record");
  if (!key) return;
  Save();
  WriteInto(KeyBytes(*key), RoomSpec().gotoFailed, [this] { TakeFields(descNames_); });
}

void RoomEditor::OpenMap() {
  Save();
  if (openMap_) openMap_();
}

void RoomEditor::closeEvent(QCloseEvent* event) {
  Q_EMIT closing();
  StepEditor::closeEvent(event);
}

}  // namespace qst::gui
