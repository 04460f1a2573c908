/*
 * Builds the tabbed form for a user record and binds its boxes to the fields of the shared User
 * buffer; what a binding cannot hold is handled by hand. The item, key and spell lists work on
 * copies in slots_: ShowUnbound fills them from the record, EditSlot and ClearSlots change them,
 * UnboundEdited compares them with what was shown, and TakeUnbound writes them back. Until then
 * the record's own slots are unchanged. Copy saves the shown user first and then copies it to
 * another account, which changes the shared buffer, so the form is filled again afterwards.
 */
#include "gui/editors/user_editor.h"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <span>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/lookups.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/editors/name_displays.h"
#include "core/editors/user_copy.h"
#include "core/records/user.h"
#include "gui/abilities/ability_slot.h"
#include "gui/widgets/window_look.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Signed;
using core::Unsigned16;
using core::Unsigned32;

// entryText keeps a reference to the User buffer and builds its text from whatever record the
// buffer holds at the call, so files must outlive the editor.
ListEditorSpec UserSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::User;
  s.caption = "User Editor";
  s.widthTwips = 9600;
  s.heightTwips = 7200;
  s.firstReadMessage = "LoadUser, BGETFIRST, Error: ";
  s.nextReadMessage = "LoadUser, BGETNEXT, , Error: ";
  s.selectReadMessage = "Error on BGETGE: ";
  s.reReadMessage = "Error, BGETQUAL: ";
  s.updateMessage = "SaveRecord, BUPDATE: ";
  s.insertButton = false;
  s.deleteQuestion = "Are you sure you want to Delete this user?";
  s.deleteTitle = "Delete User?";
  s.keyText = files.User.BbsName;
  s.name = files.User.FirstName;
  // First name " - " BBS name; the search finds first names.
  s.entryText = [&user = files.User] {
    return core::Cp437ToUtf8(core::TextOf(user.FirstName)) + " - " + core::Cp437ToUtf8(core::TextOf(user.BbsName));
  };
  s.searchWholeEntry = true;
  return s;
}

// A 32-bit number that the game reads as signed but the editor writes with
// the clamping writer (map, room and item numbers).
core::FieldBinding Clamped32(core::FieldRef field) { return core::As(field, core::Conversion::SignedClamped32); }
// Names stored without any space; the other texts without spaces around them.
core::FieldBinding Name(core::FieldRef field) { return core::WithoutSpaces(core::Text(field)); }
core::FieldBinding Words(core::FieldRef field) { return core::TrimmedAround(core::Text(field)); }

// What each slot list shows and asks.
struct SlotKindInfo {
  const char* listName;
  const char* frame;
  QStringList headings;
  const char* editName;
  const char* editCaption;
  const char* clearName;
  int count;
  const char* numberPrompt;
  const char* title;
  const char* usesPrompt;  // null: no uses
};

// Rows are found by the enum's numeric value, so they must stand in the order of SlotKind, and a
// new kind needs its row at the same place. The table is built at the first call and the returned
// reference stays valid.
const SlotKindInfo& KindInfo(UserEditor::SlotKind kind) {
  static const SlotKindInfo kinds[] = {
      {"lstItems", "Items", {"INV#", "Item#", "Uses", "Item Name"}, "cmdEditItem", "Edit &Item", "cmdClearItems",
       100, "Enter new Item Number (0 for none)", "Changing inventory item #",
       "Enter the number of uses remaining, enter -1 if N/A"},
      {"lstKeys", "Keys", {"INV#", "Item#", "Uses", "Key Name"}, "cmdEditKey", "Edit &Key", "cmdClearKeys", 50,
       "Enter new Key number (0 for none)", "Changing inventory Key #", "Enter the number of uses remaining"},
      {"lstSpells", "Spells", {"SB#", "Spell #", "Short", "Spell Name"}, "cmdEditSpell", "Edit S&pell",
       "cmdClearSpells", 100, "Enter new Spell number (0 for none)", "Changing spellbook #", nullptr},
  };
  return kinds[static_cast<int>(kind)];
}

// A frame with a slot list and, beside it, its two buttons.
QGroupBox* SlotFrame(UserEditor::SlotKind kind, QWidget* parent, QTreeWidget** list,
                     QPushButton** edit, QPushButton** clear) {
  const SlotKindInfo& info = KindInfo(kind);
  QGridLayout* grid = nullptr;
  QGroupBox* frame = NewFrame(info.frame, parent, &grid);
  *list = new QTreeWidget(frame);
  (*list)->setObjectName(info.listName);
  (*list)->setRootIsDecorated(false);
  (*list)->setUniformRowHeights(true);
  (*list)->setHeaderLabels(info.headings);
  (*list)->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  (*list)->header()->setStretchLastSection(true);
  *edit = NewButton(frame, info.editName, info.editCaption);
  *clear = NewButton(frame, info.clearName, "Clear All");
  // The list spans three rows while the buttons take the first two. The stretch on the third takes
  // the spare height, so the buttons stay together at the top.
  grid->addWidget(*list, 0, 0, 3, 1);
  grid->addWidget(*edit, 0, 1);
  grid->addWidget(*clear, 1, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  return frame;
}

}  // namespace

// Lays out all the pages first and binds the boxes at the end, because the order of the Bind calls
// is the save order and differs from the order on screen: Hits stands left of MaxHits in the form,
// but MaxHP is bound before CurrentHP. Moving a box on a page therefore needs no change in the
// binding table, while moving a Bind changes the save.
UserEditor::UserEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                       QWidget* parent)
    : ListEditor(UserSpec(files), files, prompter, parent) {
  setObjectName("frmUser");
  // A race, class or other list value without an entry shows as "(stored N)"
  // and is kept as stored.
  SetReportUnlisted(false);
  core::UserRecord& u = files.User;
  auto number = [this](const QString& name, int maxLength = 5) { return NumberBox(name, maxLength); };

  auto* cmdCopy = NewButton(this, "cmdCopy", "C&opy");
  AddButton(cmdCopy, 0);
  connect(cmdCopy, &QPushButton::clicked, this, [this] { Guarded([this] { Copy(); }); });

  // General.
  QWidget* general = AddPage("General");
  auto* generalLayout = new QVBoxLayout(general);
  QGridLayout* bbsGrid = nullptr;
  QGroupBox* bbsFrame = NewFrame("BBS Name", general, &bbsGrid);
  QLineEdit* txtBBSName = TextBox("txtBBSName", 30);
  bbsGrid->addWidget(txtBBSName, 0, 0);
  generalLayout->addWidget(bbsFrame);
  auto* note = new QLabel("Note that many of the stats are recalculated when you enter the realm.", general);
  note->setObjectName("lblNote");
  generalLayout->addWidget(note);
  QGridLayout* statsGrid = nullptr;
  QGroupBox* stats = NewFrame("Stats", general, &statsGrid);
  stats->setObjectName("fraStats");
  {
    // Green on black, as the game shows a character.
    QPalette palette = stats->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    stats->setPalette(palette);
    // A child widget lets its parent's background through unless it fills its own. Without this
    // the black would not be painted and the green text would stand on the page's colour.
    stats->setAutoFillBackground(true);
  }
  generalLayout->addWidget(stats, 1);
  FormRows rows(stats, statsGrid, 2);
  QLineEdit* txtFirstName = TextBox("txtFirstName", 10);
  QLineEdit* txtLastName = TextBox("txtLastName", 18);
  QComboBox* cmbRace = NewNameDropDown(stats, "cmbRace", files.raceList);
  QComboBox* cmbClass = NewNameDropDown(stats, "cmbClass", files.classList);
  experience_ = NewNumberBox(stats, "txtExp", 20, 20);
  QLineEdit* txtLevel = number("txtLevel");
  QLineEdit* txtHits = number("txtHits");
  QLineEdit* txtMaxHits = number("txtMaxHits");
  QLineEdit* txtMana = number("txtMana");
  QLineEdit* txtMaxMana = number("txtMaxMana");
  QLineEdit* txtSpellcasting = number("txtSpellcasting");
  QLineEdit* txtLives = number("txtLives");
  QLineEdit* txtCP = number("txtCP");
  rows.Add("Name:", {txtFirstName, txtLastName});
  rows.Add("Race:", {cmbRace});
  rows.Add("Class:", {cmbClass});
  rows.Add("Exp:", {experience_});
  rows.Add("Level:", {txtLevel});
  rows.Add("Hits:", {txtHits, new QLabel("/", stats), txtMaxHits});
  rows.Add("Mana:", {txtMana, new QLabel("/", stats), txtMaxMana});
  rows.Add("Spellcasting:", {txtSpellcasting});
  rows.Add("Lives/CP:", {txtLives, new QLabel("/", stats), txtCP});
  // A column of labelled number boxes, bound with the rest below.
  struct NumberRow {
    const char* label;
    const char* name;
    core::FieldBinding binding;
    QLineEdit* box = nullptr;
  };
  // The rows come in as a span, not a copy, because each box made here is written back into its
  // row; the Bind loops at the end read it from there and would find null otherwise.
  auto addColumn = [&number](FormRows& to, std::span<NumberRow> column) {
    for (NumberRow& r : column) {
      r.box = number(r.name);
      to.Add(r.label, {r.box}, 1);
    }
  };
  NumberRow skills[] = {{"Perception:", "txtPerception", Signed(u.Perception)},
                        {"Stealth:", "txtStealth", Signed(u.Stealth)},
                        {"Thievery:", "txtThievery", Signed(u.Thievery)},
                        {"Traps:", "txtTraps", Signed(u.Traps)},
                        {"Picklocks:", "txtPicklocks", Signed(u.Picklocks)},
                        {"Tracking:", "txtTracking", Signed(u.Tracking)},
                        {"Martial Arts:", "txtMartialArts", Signed(u.MartialArts)}};
  addColumn(rows, skills);
  // Kept in a member instead of the skills table because TakeUnbound has to ask this box whether
  // it was typed in.
  magicResistance_ = number("txtMR");
  rows.Add("Magic Resistance:", {magicResistance_}, 1);
  // The attributes: "Set" and "Current" over each of two column groups.
  std::array<QLineEdit*, 12> statBoxes{};
  {
    auto* attributes = new QWidget(stats);
    auto* grid = new QGridLayout(attributes);
    grid->setContentsMargins(0, 0, 0, 0);
    struct Attribute {
      const char* label;
      int set;  // Stat element of the set value; the current one is 6 further
    };
    // The table gives the screen order, the numbers the record's order. Strength is set value 2
    // and current value 2 + 6 = 8, in the boxes txtStat2 and txtStat8; Charm is 5 and 11.
    const Attribute columns[2][3] = {{{"Strength:", 2}, {"Intellect:", 0}, {"Willpower:", 1}},
                                     {{"Agility:", 4}, {"Health:", 3}, {"Charm:", 5}}};
    // Each side takes three grid columns: label, set, current. The left side uses 0 to 2, the
    // right side 3 to 5, with the headings in row 0 and the spare width in column 6.
    for (int side = 0; side < 2; ++side) {
      const int c = 3 * side;
      for (int row = 0; row < 3; ++row) {
        const Attribute& a = columns[side][row];
        for (int current = 0; current < 2; ++current) {
          const int element = a.set + 6 * current;
          QLineEdit* box = number(QString("txtStat%1").arg(element));
          statBoxes[static_cast<std::size_t>(element)] = box;
          grid->addWidget(box, row + 1, c + 1 + current);
        }
        auto* label = new QLabel(a.label, attributes);
        label->setBuddy(statBoxes[static_cast<std::size_t>(a.set)]);
        grid->addWidget(label, row + 1, c);
      }
      const char* headings[] = {"Set", "Current"};
      for (int h = 0; h < 2; ++h) {
        auto* heading = new QLabel(headings[h], attributes);
        // The heading goes with the first box below it: the left "Current" gets element 2 + 6 = 8,
        // Strength's current value.
        MarkHeading(heading, statBoxes[static_cast<std::size_t>(columns[side][0].set + 6 * h)]);
        grid->addWidget(heading, 0, c + 1 + h, Qt::AlignLeft | Qt::AlignBottom);
      }
    }
    grid->setColumnStretch(6, 1);
    rows.AddWide(attributes);
  }
  rows.Finish();

  // Items and keys; spells.
  QWidget* itemsPage = AddPage("Items");
  auto* itemsLayout = new QVBoxLayout(itemsPage);
  QWidget* spellsPage = AddPage("Spells");
  auto* spellsLayout = new QVBoxLayout(spellsPage);
  for (SlotKind kind : {SlotKind::Item, SlotKind::Key, SlotKind::Spell}) {
    Slots& s = slots_[static_cast<std::size_t>(kind)];
    QPushButton* edit = nullptr;
    QPushButton* clear = nullptr;
    QGroupBox* frame = SlotFrame(kind, kind == SlotKind::Spell ? spellsPage : itemsPage, &s.list, &edit, &clear);
    (kind == SlotKind::Spell ? spellsLayout : itemsLayout)->addWidget(frame, 1);
    // The kind is captured by value, since the loop variable is gone by the time a button is
    // pressed.
    connect(edit, &QPushButton::clicked, this, [this, kind] { Guarded([this, kind] { EditSlot(kind); }); });
    connect(s.list, &QTreeWidget::itemDoubleClicked, this,
            [this, kind] { Guarded([this, kind] { EditSlot(kind); }); });
    connect(clear, &QPushButton::clicked, this, [this, kind] { Guarded([this, kind] { ClearSlots(kind); }); });
  }

  // Abilities: three pages of ten slots.
  QWidget* abilityPage = AddPage("Abilities");
  QTabWidget* abilityTabs = NewTabs(abilityPage, "SSTab2");
  (new QVBoxLayout(abilityPage))->addWidget(abilityTabs);
  std::vector<AbilitySlot*> abilitySlots;
  for (int page = 0; page < 3; ++page) {
    auto* p = new QWidget;
    abilityTabs->addTab(p, QString("Page %1").arg(page + 1));
    auto* frame = new QGroupBox("Abilities", p);
    (new QVBoxLayout(p))->addWidget(frame);
    // The last argument is the number of the page's first slot: 0, 10 or 20. Appending page after
    // page makes the position in abilitySlots the index into the record's Ability and
    // AbilityValue, which the binding loop relies on.
    const auto slots = AddAbilitySlots(abilities, 10, frame, new QGridLayout(frame), 0, true, 10 * page);
    abilitySlots.insert(abilitySlots.end(), slots.begin(), slots.end());
  }

  // Maps: where the user stands, and the trail of the last rooms.
  QWidget* mapsPage = AddPage("Maps");
  auto* mapsLayout = new QVBoxLayout(mapsPage);
  auto* current = new QWidget(mapsPage);
  FormRows currentRows(current, new QGridLayout(current));
  // Eleven characters hold the longest signed 32-bit number, -2147483648.
  QLineEdit* txtMap = number("txtMap", 11);
  QLineEdit* txtRoom = number("txtRoom", 11);
  currentRows.Add("Current Room:", {new QLabel("Map", current), txtMap, new QLabel("Room", current), txtRoom});
  mapsLayout->addWidget(current);
  QGridLayout* trailGrid = nullptr;
  QGroupBox* trail = NewFrame("Trail of Last Rooms (# = # of rooms back)", mapsPage, &trailGrid);
  std::vector<SlotGrid> trailColumns;
  for (int half = 0; half < 2; ++half) {
    // Each half takes three grid columns: the number of rooms back, the map and the room. For the
    // second half the numbers 10 to 19 stand in column 3 and the boxes in columns 4 and 5.
    const int column = 3 * half;
    trailColumns.emplace_back(trail, trailGrid,
                              std::vector<SlotColumn>{{"Map", "txtLastMap", SlotColumn::Kind::Number, 11, 11},
                                                      {"Room", "txtLastRoom", SlotColumn::Kind::Number, 11, 11}},
                              10 * half, 10, 0, column + 1);
    for (int k = 0; k < 10; ++k) trailGrid->addWidget(new QLabel(QString::number(10 * half + k), trail), k + 1, column);
  }
  trailGrid->setColumnStretch(6, 1);
  mapsLayout->addWidget(trail);
  mapsLayout->addStretch(1);

  // Worn items.
  QWidget* wornPage = AddPage("Worn Items");
  auto* wornLayout = new QVBoxLayout(wornPage);
  auto* weapon = new QWidget(wornPage);
  FormRows weaponRows(weapon, new QGridLayout(weapon));
  QLineEdit* txtWeapon = number("txtWeapon", 11);
  QLineEdit* txtWeaponName = NewDisplayBox(weapon, "txtWeaponName", kNameDisplayCharacters);
  weaponRows.Add("Weapon:", {txtWeapon, txtWeaponName});
  wornLayout->addWidget(weapon);
  QGridLayout* wornGrid = nullptr;
  QGroupBox* worn = NewFrame("Worn Items", wornPage, &wornGrid);
  std::vector<SlotGrid> wornColumns;
  for (int half = 0; half < 2; ++half) {
    wornColumns.emplace_back(worn, wornGrid,
                             std::vector<SlotColumn>{{"", "txtWorn", SlotColumn::Kind::Number, 11, 11},
                                                     {"", "txtWornName", SlotColumn::Kind::Display, 0, 24}},
                             10 * half, 10, 0, 2 * half);
  }
  wornLayout->addWidget(worn);
  auto* cmdClearWorn = NewButton(wornPage, "cmdClearWorn", "Clear All");
  wornLayout->addWidget(cmdClearWorn, 0, Qt::AlignLeft);
  wornLayout->addStretch(1);
  // Each worn slot: its number box and its name.
  std::vector<std::pair<QLineEdit*, QLineEdit*>> wornSlots;
  for (int k = 0; k < 20; ++k) {
    // Boxes are asked for by the slot's number over both halves, not by its row within one: slot
    // 13 is in the second grid (13 / 10 = 1) and is still asked for as 13.
    const SlotGrid& g = wornColumns[static_cast<std::size_t>(k / 10)];
    wornSlots.emplace_back(g.box("txtWorn", k), g.box("txtWornName", k));
  }

  // Misc.
  QWidget* miscPage = AddPage("Misc");
  auto* miscLayout = new QVBoxLayout(miscPage);
  auto* misc = new QWidget(miscPage);
  FormRows miscRows(misc, new QGridLayout(misc), 2);
  QLineEdit* txtTitle = TextBox("txtTitle", 20);
  QLineEdit* txtGang = TextBox("txtGang", 20);
  QLineEdit* txtSuicide = TextBox("txtSuicide", 9);
  txtSuicide->setEchoMode(QLineEdit::Password);
  QLineEdit* txtEvil = number("txtEvil");
  QLineEdit* txtBroadcast = number("txtBroadcast");
  QLineEdit* txtEncumbrance = number("txtEncumbrance");
  QLineEdit* txtMaxEncumbrance = number("txtMaxEncumbrance");
  miscRows.Add("Title:", {txtTitle});
  miscRows.Add("Gang:", {txtGang});
  miscRows.Add("Suicide Pass:", {txtSuicide});
  miscRows.Add("Evil Points:", {txtEvil});
  miscRows.Add("Brdcst Chan:", {txtBroadcast});
  miscRows.Add("Encumberance:", {txtEncumbrance, new QLabel("/", misc), txtMaxEncumbrance});
  NumberRow coins[] = {{"Runic", "txtRunic", Unsigned32(u.Runic)},
                       {"Platinum", "txtPlatinum", Unsigned32(u.Platinum)},
                       {"Gold", "txtGold", Unsigned32(u.Gold)},
                       {"Silver", "txtSilver", Unsigned32(u.Silver)},
                       {"Copper", "txtCopper", Unsigned32(u.Copper)}};
  addColumn(miscRows, coins);
  miscRows.Finish();
  miscLayout->addWidget(misc);
  QGridLayout* castGrid = nullptr;
  QGroupBox* cast = NewFrame("Spells Casted on User", miscPage, &castGrid);
  auto* cmdClearCasted = NewButton(cast, "cmdClearCasted", "Clear All");
  castGrid->addWidget(cmdClearCasted, 0, 0, 1, 4, Qt::AlignLeft);
  const SlotGrid castSlots(cast, castGrid,
                           {{"Spell#", "txtSpellCasted"},
                            {"Spell Name", "txtSpellCastedName", SlotColumn::Kind::Display, 0, kNameDisplayCharacters},
                            {"Value", "txtSpellValue"},
                            {"Rounds", "txtSpellRounds"}},
                           0, 10, 1);
  miscLayout->addWidget(cast);
  miscLayout->addStretch(1);

  // The clear buttons of the boxes: the new values are stored by the next save.
  connect(cmdClearWorn, &QPushButton::clicked, this, [txtWeapon, txtWeaponName, wornSlots] {
    // The name displays are written together with the numbers, so that a cleared slot does not
    // stand beside the name of its old item.
    txtWeapon->setText("0");
    txtWeaponName->setText("none");
    for (const auto& [box, name] : wornSlots) {
      box->setText("0");
      name->setText("none");
    }
  });
  // Gathers the boxes of each cast slot in one row, in the order number, name, value, rounds. The
  // clear button's lambda takes a copy of the pointers, as the locals end with the constructor,
  // and the binding loop below uses the same positions.
  std::vector<std::array<QLineEdit*, 4>> castRows;
  for (int k = 0; k < 10; ++k) {
    castRows.push_back({castSlots.box("txtSpellCasted", k), castSlots.box("txtSpellCastedName", k),
                        castSlots.box("txtSpellValue", k), castSlots.box("txtSpellRounds", k)});
  }
  connect(cmdClearCasted, &QPushButton::clicked, this, [castRows] {
    for (const auto& row : castRows) {
      row[0]->setText("0");
      row[1]->setText("none");
      row[2]->setText("0");
      row[3]->setText("0");
    }
  });

  // The binding table, in save order; the displays with their numbers.
  Bind(txtBBSName, core::ShowOnly(core::Text(u.BbsName)));
  txtBBSName->setMaxLength(29);
  Bind(txtFirstName, Name(u.FirstName));
  Bind(txtLastName, Name(u.LastName));
  Bind(cmbRace, Signed(u.Race));
  Bind(cmbClass, Signed(u.Class));
  Bind(txtLevel, Unsigned16(u.Level));
  // Shown here, taken by TakeUnbound: two fields split from one number.
  BindTakenByEditor(experience_, core::Computed([&u] { return std::to_string(core::ExperienceOf(u)); }));
  Bind(txtMaxHits, Unsigned16(u.MaxHP));
  Bind(txtHits, Unsigned16(u.CurrentHP));
  Bind(txtMaxMana, Unsigned16(u.MaxMana));
  Bind(txtMana, Unsigned16(u.CurrentMana));
  Bind(txtSpellcasting, Signed(u.Spellcasting));
  Bind(txtLives, Signed(u.LivesLeft));
  Bind(txtCP, Signed(u.CpLeft));
  for (const NumberRow& s : skills) Bind(s.box, s.binding);
  Bind(magicResistance_, Signed(u.MR));
  Bind(txtBroadcast, Signed(u.BroadcastChannel));
  for (const NumberRow& c : coins) Bind(c.box, c.binding);
  Bind(txtEncumbrance, Unsigned16(u.CurrentEncumbrance));
  Bind(txtMaxEncumbrance, Unsigned16(u.MaxEncumbrance));
  Bind(txtEvil, Signed(u.EvilPoints));
  Bind(txtGang, Words(u.GangName));
  Bind(txtSuicide, Words(u.SuicidePassword));
  Bind(txtTitle, Words(u.Title));
  txtTitle->setMaxLength(19);
  Bind(txtRoom, Clamped32(u.RoomNumber));
  Bind(txtMap, Clamped32(u.MapNumber));
  Bind(txtWeapon, Clamped32(u.WeaponHand));
  Bind(txtWeaponName, core::ItemNameOf(u.WeaponHand, files, prompter));
  // No entry is null here: the attribute table names 0 to 5 once each, and adding 6 for the
  // current values gives 6 to 11.
  for (std::size_t i = 0; i < 12; ++i) Bind(statBoxes[i], Signed(u.Stat[i]));
  for (std::size_t k = 0; k < abilitySlots.size(); ++k) {
    Bind(abilitySlots[k], u.Ability[k], u.AbilityValue[k], core::Conversion::Stored);
  }
  for (std::size_t k = 0; k < 10; ++k) {
    const auto& row = castRows[k];
    Bind(row[0], Unsigned16(u.SpellCasted[k]));
    Bind(row[1], core::SpellNameOf(u.SpellCasted[k], files, prompter));
    Bind(row[2], Unsigned16(u.SpellValue[k]));
    Bind(row[3], Unsigned16(u.SpellRounds[k]));
  }
  for (int k = 0; k < 20; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // As with the worn slots, i / 10 picks the half and the full slot number picks the box, so
    // slot 10 is the first row of the second half.
    Bind(trailColumns[i / 10].box("txtLastMap", k), Clamped32(u.LastMap[i]));
    Bind(trailColumns[i / 10].box("txtLastRoom", k), Clamped32(u.LastRoom[i]));
    Bind(wornSlots[i].first, Clamped32(u.WornItem[i]));
    Bind(wornSlots[i].second, core::ItemNameOf(u.WornItem[i], files, prompter));
  }
  // Stands last because ShowUnbound needs the three lists to exist. Called from this constructor
  // and not from the base's, virtual calls made on the way reach the overrides of this class.
  Open();
}

// Loads the slot copies from the User buffer and keeps a second copy of each as the state shown,
// for UnboundEdited to compare with. The spells get no uses: their vector stays empty, and that
// emptiness is what EditSlot tests to tell a kind without uses.
void UserEditor::ShowUnbound() {
  const core::UserRecord& u = files_.User;
  Slots& items = slots_[static_cast<std::size_t>(SlotKind::Item)];
  Slots& keys = slots_[static_cast<std::size_t>(SlotKind::Key)];
  Slots& spells = slots_[static_cast<std::size_t>(SlotKind::Spell)];
  items.number.assign(u.Item.begin(), u.Item.end());
  items.uses.assign(u.ItemUses.begin(), u.ItemUses.end());
  keys.number.assign(u.Key.begin(), u.Key.end());
  keys.uses.assign(u.KeyUses.begin(), u.KeyUses.end());
  spells.number.assign(u.Spellbook.begin(), u.Spellbook.end());
  for (Slots& s : slots_) {
    s.shownNumber = s.number;
    s.shownUses = s.uses;
  }
  for (SlotKind kind : {SlotKind::Item, SlotKind::Key, SlotKind::Spell}) RebuildSlots(kind);
}

// Compares values, not whether something was touched: an item changed from 5 to 7 and back to 5
// counts as not edited. The experience and magic resistance boxes are not looked at here.
bool UserEditor::UnboundEdited() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const Slots& s) { return s.number != s.shownNumber || s.uses != s.shownUses; });
}

// Writes to the record what the bindings leave out. MR2 is copied from the record's MR and not
// from the box, so the bound boxes must have been stored before this runs. isModified is set by
// typing and reset by setText, so a resistance that was merely shown leaves MR2 as stored.
void UserEditor::TakeUnbound() {
  core::UserRecord& u = files_.User;
  // The experience is split again only when the box no longer shows what
  // the record holds: an untouched experience keeps both fields as stored.
  const std::string shown = experience_->text().toStdString();
  // The texts are compared, not the numbers: "500" over a stored 500 leaves both fields alone,
  // while "0500" differs as text and is split again.
  if (shown != std::to_string(core::ExperienceOf(u))) core::SetExperience(u, core::EnteredValue(shown), prompter_);
  // A magic resistance typed in goes into both of its fields.
  if (magicResistance_->isModified()) u.MR2 = u.MR;
  const Slots& items = slots_[static_cast<std::size_t>(SlotKind::Item)];
  const Slots& keys = slots_[static_cast<std::size_t>(SlotKind::Key)];
  const Slots& spells = slots_[static_cast<std::size_t>(SlotKind::Spell)];
  // The copies fit the record's arrays because ShowUnbound sized them from those arrays, and the
  // edits since then change elements but not the length. Code that adds or removes elements would
  // break this.
  std::copy(items.number.begin(), items.number.end(), u.Item.begin());
  std::copy(items.uses.begin(), items.uses.end(), u.ItemUses.begin());
  // The copies are wider than the spellbook's 16-bit fields, so each number is cut back to 16 bits
  // explicitly.
  for (std::size_t k = 0; k < spells.number.size(); ++k) u.Spellbook[k] = static_cast<std::int16_t>(spells.number[k]);
  std::copy(keys.number.begin(), keys.number.end(), u.Key.begin());
  std::copy(keys.uses.begin(), keys.uses.end(), u.KeyUses.begin());
}

// Shows the copies in slots_, not the record. Empty slots get an entry too, so that an entry's row
// is its slot number; EditSlot uses the row as the index, and leaving out or sorting entries would
// make it change the wrong slot.
void UserEditor::RebuildSlots(SlotKind kind) {
  Slots& s = slots_[static_cast<std::size_t>(kind)];
  s.list->clear();
  QList<QTreeWidgetItem*> entries;
  for (std::size_t k = 0; k < s.number.size(); ++k) {
    QStringList columns{QString::number(k)};
    std::string name;
    if (kind == SlotKind::Spell) {
      // A spell number above 32767 is held as a negative 16-bit value: 40000 is -25536 in the copy
      // and is turned back to 40000 for the list.
      const std::int32_t spell = core::StoredToUInt16(static_cast<std::int16_t>(s.number[k]));
      columns << QString::number(spell);
      const std::string shortName = core::GetShortSpellName(files_, prompter_, spell);
      columns << QString::fromStdString(core::Cp437ToUtf8(core::TextBeforeNul(shortName, shortName.size())));
      name = core::GetSpellName(files_, prompter_, static_cast<std::int16_t>(s.number[k]));
    } else {
      // Item and key numbers show as unsigned, so a stored -1 appears as 4294967295. The uses stay
      // signed, and a -1 there shows as -1.
      columns << QString::number(static_cast<std::int64_t>(core::StoredToUInt32(s.number[k])));
      columns << QString::number(s.uses[k]);
      name = core::GetItemName(files_, prompter_, s.number[k]);
    }
    columns << QString::fromStdString(core::Cp437ToUtf8(core::TextOf(name.data(), name.size())));
    entries.push_back(new QTreeWidgetItem(columns));
  }
  s.list->addTopLevelItems(entries);
  // Clearing the list dropped the old current entry, so the first slot becomes current, also after
  // another slot was edited.
  if (!entries.isEmpty()) s.list->setCurrentItem(entries.front());
  UpdateMark();
}

// Changes the current slot's copy, not the record. Both questions are asked before anything is
// stored, so cancelling or emptying either one leaves the slot as it was. Without a current entry
// the index is -1 and nothing is asked.
void UserEditor::EditSlot(SlotKind kind) {
  Slots& s = slots_[static_cast<std::size_t>(kind)];
  const int k = s.list->indexOfTopLevelItem(s.list->currentItem());
  if (!recordShown() || k < 0) return;
  const auto i = static_cast<std::size_t>(k);
  const SlotKindInfo& info = KindInfo(kind);
  const std::string title = info.title + std::to_string(k);
  // The slot's values go through the writers into these first, so that an
  // answer refused leaves the whole slot as it was.
  std::int32_t number = s.number[i];
  // The binding refers to a local variable of the field's own width: spell for a 16-bit spellbook
  // number, the 32-bit number for items and keys. StoreValue below writes into that local, and the
  // other one is left unused for this kind.
  std::int16_t spell = static_cast<std::int16_t>(s.number[i]);
  const core::FieldBinding numberField =
      kind == SlotKind::Spell ? Unsigned16(core::FieldRef(spell)) : Unsigned32(core::FieldRef(number));
  const auto first = prompter_.input(info.numberPrompt, title, core::ShownText(numberField));
  if (!first || first->empty()) return;
  std::int16_t uses = s.uses.empty() ? 0 : s.uses[i];
  std::optional<std::string> second;
  if (info.usesPrompt != nullptr) {
    second = prompter_.input(info.usesPrompt, title, std::to_string(uses));
    if (!second || second->empty()) return;
  }
  core::StoreValue(numberField, core::EnteredValue(*first), 0, prompter_);
  if (second) core::StoreValue(Signed(core::FieldRef(uses)), core::EnteredValue(*second), 0, prompter_);
  // The spell goes back as the signed 16-bit value, the same form ShowUnbound loads. A typed 40000
  // becomes -25536, so entering the number already stored does not count as an edit.
  s.number[i] = kind == SlotKind::Spell ? spell : number;
  if (!s.uses.empty()) s.uses[i] = uses;
  RebuildSlots(kind);
}

// Empties the copies without a question; the record keeps its slots until TakeUnbound runs. For
// the spells the second fill has nothing to do, as their uses are empty.
void UserEditor::ClearSlots(SlotKind kind) {
  if (!recordShown()) return;
  Slots& s = slots_[static_cast<std::size_t>(kind)];
  std::fill(s.number.begin(), s.number.end(), 0);
  // An emptied inventory slot has no uses (-1); an emptied key slot holds -2.
  std::fill(s.uses.begin(), s.uses.end(), kind == SlotKind::Key ? -2 : -1);
  RebuildSlots(kind);
}

// Asks for consent and then for the target name, and only then touches data: the shown user is
// saved, the name is turned into a key, and the copy runs from the saved record. Leaving at either
// question changes nothing.
void UserEditor::Copy() {
  if (!recordShown()) return;
  if (prompter_.ask("Warning, this will have VERY unpredictable results with limited items, gangs, etc and should "
                    "really only be used to transfer characters between BBS accounts (if that is even safe).\r\n\r\n"
                    "Are you sure you want to continue?",
                    "Copy User", core::Buttons::YesNo, core::Answer::Yes) != core::Answer::Yes) {
    return;
  }
  const auto answer = prompter_.input("Enter *BBS Name* to copy to (New or Existing)\r\n\r\n"
                                      "NOTE: Enter it EXACTLY, Case Sensitive!",
                                      "Copy user", "");
  if (!answer || answer->empty()) return;
  // The shown values are stored first; a copy never takes values that could
  // not be saved.
  const int index = currentIndex();
  // The index was taken before the save and still names the source afterwards, when EntryKey needs
  // it. Any result other than Saved ends here, before the target account is touched.
  if (SaveRecord(index) != SaveResult::Saved) return;
  const auto target = core::UserKeyFor(*answer);
  // A name that gives no key is reported as a runtime error and nothing is copied, but the save
  // just made stands.
  if (!target) {
    core::ShowRuntimeError(prompter_, core::failure::kInvalidCall);
    return;
  }
  const core::UserCopyResult copied = core::CopyUser(files_, prompter_, EntryKey(index), *target);
  // The data buffer holds the row written to the account copied to.
  if (copied == core::UserCopyResult::Updated || copied == core::UserCopyResult::Inserted) TellWritten(std::nullopt);
  // Runs after a copy that failed as well. After one that succeeded the shared User buffer holds
  // the target's row while the form still shows the source, so the two have to be brought together
  // again before further editing.
  Fill();
}

}  // namespace qst::gui
