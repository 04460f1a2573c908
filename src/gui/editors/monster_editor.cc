/*
 * Builds the window that edits monster records on four tabbed pages, on top of a list editor that
 * is told by a spec which file to step through and how to insert. The constructor first makes the
 * boxes page by page, then binds them one by one to fields of the shared record files.Monster, and
 * opens the editor last. The widgets and the record meet only in those bindings, so a new field
 * needs both a box and a Bind call. The order of the Bind calls is part of the behaviour and
 * differs in places from the order on screen.
 */
#include "gui/editors/monster_editor.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "core/editors/name_displays.h"
#include "core/records/monster.h"
#include "gui/abilities/ability_slot.h"
#include "gui/widgets/window_look.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Signed;
using core::Text;

// Runs in the constructor's initializer list, before any page exists, so it may use nothing but
// `files`. The insert hook captures `files` by reference and writes to the shared record, so
// `files` has to outlive whatever holds the spec.
ListEditorSpec MonsterSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Monster;
  s.caption = "Monster Editor";
  // A twip is 1/1440 inch: 9600 by 7200 twips is 6 2/3 by 5 inches, or 640 by 480 pixels at 96
  // dpi, where 15 twips make a pixel.
  s.widthTwips = 9600;
  s.heightTwips = 7200;
  s.firstReadMessage = "LoadMonsters(), BGETFIRST, Error: ";
  s.nextReadMessage = "LoadMonsters(), BGETNEXT, Error: ";
  s.reReadMessage = "Error on BGETEQUAL: ";
  s.numberPrompt = "New Monster Number:";
  s.numberTitle = "Insert";
  s.asksName = false;
  s.newName = "New Monster";
  s.proposesNext = false;
  s.wholeNumber = true;
  s.number = files.Monster.Number;
  s.name = files.Monster.Name;
  // A new monster starts inactive.
  s.prepareInsert = [&files] { files.Monster.Active = 0; };
  return s;
}

}  // namespace

// The order in the body matters: pages, then bindings, then Open(). The local structs and arrays
// only carry widget pointers and field references from the first part to the second and are gone
// when the constructor returns; the widgets and the record live on.
MonsterEditor::MonsterEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                             QWidget* parent)
    : ListEditor(MonsterSpec(files), files, prompter, parent) {
  setObjectName("frmMonster");
  SetReportUnlisted(false);
  // An alias of the shared record, not a copy. The bindings below are made once against these
  // fields, so they depend on the record staying this same object.
  core::MonsterRecord& m = files.Monster;
  auto number = [this](const char* name) { return NumberBox(name); };

  // General.
  QWidget* general = AddPage("General");
  auto* generalGrid = new QGridLayout(general);
  // The grid has two form columns. Rows added with a trailing 1 go to the second; the others fill
  // the first.
  FormRows rows(general, generalGrid, 2);
  QLineEdit* txtNumber = number("txtNumber");
  QLineEdit* txtName = TextBox("txtName", kNameDisplayCharacters);
  QComboBox* cmbGroup = NewDropDown(general, "cmbGroup", core::kMonsterGroupNames);
  QLineEdit* txtIndex = number("txtIndex");
  // Ten because the field is bound as Unsigned32 below, and its largest value, 4294967295, has ten
  // digits.
  QLineEdit* txtExperience = NumberBox("txtExperience", 10);
  QLineEdit* txtMR = number("txtMR");
  QLineEdit* txtCharmlvl = number("txtCharmlvl");
  QLineEdit* txtAC1 = number("txtAC1");
  QLineEdit* txtAC2 = number("txtAC2");
  QLineEdit* txtFollow = number("txtFollow");
  QLineEdit* txtRegenTime = number("txtRegenTime");
  // A drop-down in spite of the txt prefix, as are txtAlignment and txtGender. Code that finds
  // these widgets by name has to ask for a QComboBox.
  QComboBox* txtType = NewDropDown(general, "txtType", core::kMonsterTypeNames);
  QComboBox* txtAlignment = NewDropDown(general, "txtAlignment", core::kAlignmentNames);
  QComboBox* txtGender = NewDropDown(general, "txtGender", core::kGenderNames);
  QLineEdit* txtGameLimit = number("txtGameLimit");
  QLineEdit* txtActive = number("txtActive");
  QLineEdit* txtHitPoints = number("txtHitPoints");
  QLineEdit* txtHpRegen = number("txtHpRegen");
  QLineEdit* txtEnergy = number("txtEnergy");
  QCheckBox* chkUndead = NewCheckBox(general, "chkUndead", "Undead");
  // The sizes fit the written forms shown as headings below: HH:MM:SS is 8 characters and
  // MM/DD/YYYY is 10.
  QLineEdit* txtTimeKilled = NewNumberBox(general, "txtTimeKilled", 8, 8);
  QLineEdit* txtDateKilled = NewNumberBox(general, "txtDateKilled", 10, 10);
  rows.Add("Number", {txtNumber});
  rows.Add("Name", {txtName});
  rows.Add("Group", {cmbGroup});
  rows.Add("Index", {txtIndex});
  rows.Add("Experience", {txtExperience});
  rows.Add("M.R.", {txtMR});
  rows.Add("Charm Lvl", {txtCharmlvl});
  rows.Add("AC/DR", {txtAC1, txtAC2});
  rows.Add("Follow %", {txtFollow});
  rows.Add("Regen Time", {txtRegenTime});
  rows.Add("Type", {txtType}, 1);
  rows.Add("Alignment", {txtAlignment}, 1);
  rows.Add("Gender", {txtGender}, 1);
  rows.Add("Game Limit", {txtGameLimit}, 1);
  rows.Add("Active", {txtActive}, 1);
  rows.Add("Hitpoints", {txtHitPoints}, 1);
  rows.Add("Hp Regen", {txtHpRegen}, 1);
  rows.Add("Energy", {txtEnergy}, 1);
  // The label stays empty because the check box carries its own caption.
  rows.Add("", {chkUndead}, 1);
  {
    // "Last Killed": the time and the date, each under the form it takes.
    auto* killed = new QWidget(general);
    auto* grid = new QGridLayout(killed);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    // Pairs each heading with its box, so that the loop puts both into the same grid column: the
    // time in column 0, the date in column 1.
    const std::pair<const char*, QLineEdit*> forms[] = {{"HH:MM:SS", txtTimeKilled}, {"MM/DD/YYYY", txtDateKilled}};
    int column = 0;
    for (const auto& [form, box] : forms) {
      auto* heading = new QLabel(form, killed);
      MarkHeading(heading, box);
      grid->addWidget(heading, 0, column, Qt::AlignLeft | Qt::AlignBottom);
      // The column moves on only here, after the heading has used it; raising it any earlier would
      // set the box one column to the right of its heading.
      grid->addWidget(box, 1, column++);
    }
    // After two passes `column` is 2, an empty column that takes the spare width and keeps the two
    // boxes together on the left.
    grid->setColumnStretch(column, 1);
    rows.Add("Last Killed", {killed}, 1);
  }
  QGridLayout* descGrid = nullptr;
  QGroupBox* description = NewFrame("Description", general, &descGrid);
  QLineEdit* txtDescLine[4];
  for (int i = 0; i < 4; ++i) {
    // Widget names count from 1 while the array counts from 0: txtDescLine[0] is named
    // "txtDescLine1". The 70 matches the FixedText<70> fields these lines are bound to.
    txtDescLine[i] = TextBox(QString("txtDescLine%1").arg(i + 1), 70);
    descGrid->addWidget(txtDescLine[i], i, 0);
  }
  rows.AddWide(description);
  auto* note = new QLabel("Monster Name + Max Text Description Length may not exceed 28 chars.", general);
  note->setObjectName("lblNote");
  rows.AddWide(note);
  rows.Finish();

  // Drop.
  QWidget* drop = AddPage("Drop");
  auto* dropLayout = new QGridLayout(drop);
  QGridLayout* droppedGrid = nullptr;
  QGroupBox* dropped = NewFrame("Items Dropped", drop, &droppedGrid);
  // Ten slots, numbered from 0 as in the record's drop arrays. The names given here are the keys
  // that drops.box() is asked for in the binding loop, so a renamed column must be renamed there
  // too.
  const SlotGrid drops(dropped, droppedGrid,
                       {{"#", "txtItemNumber"},
                        {"Name", "txtItemName", SlotColumn::Kind::Display, 0, kNameDisplayCharacters},
                        {"%", "txtItemDropPer"},
                        {"Uses", "txtItemUses"}},
                       0, 10);
  // The frame spans two rows so that the coins can sit beside its top part; the stretch given to
  // row 1 below takes up the height under them.
  dropLayout->addWidget(dropped, 0, 0, 2, 1);
  auto* coins = new QWidget(drop);
  FormRows coinRows(coins, new QGridLayout(coins));
  // `field` is a reference into the record, so binding through it binds the record's own field.
  // `box` stays null until the loop below has made the widget.
  struct Coin {
    const char* label;
    const char* name;
    std::int32_t& field;
    QLineEdit* box = nullptr;
  };
  Coin coinFields[] = {{"Runic", "txtRunic", m.Runic},
                       {"Platinum", "txtPlatinum", m.Platinum},
                       {"Gold", "txtGold", m.Gold},
                       {"Silver", "txtSilver", m.Silver},
                       {"Copper", "txtCopper", m.Copper}};
  // The loop variable must be a reference: with a copy, the new box would be lost and the later
  // Bind would get a null pointer.
  for (Coin& c : coinFields) {
    c.box = number(c.name);
    coinRows.Add(c.label, {c.box});
  }
  coinRows.Finish();
  dropLayout->addWidget(coins, 0, 1);
  dropLayout->setRowStretch(1, 1);

  // Spells/Attacks.
  QWidget* spells = AddPage("Spells/Attacks");
  auto* spellsLayout = new QGridLayout(spells);
  auto* fixedSpells = new QWidget(spells);
  FormRows spellRows(fixedSpells, new QGridLayout(fixedSpells));
  QLineEdit* txtWeaponNumber = number("txtWeaponNumber");
  QLineEdit* txtWeaponName = NewDisplayBox(fixedSpells, "txtWeaponName", kNameDisplayCharacters);
  QLineEdit* txtCreateSpellNumber = number("txtCreateSpellNumber");
  QLineEdit* txtCreateSpellName = NewDisplayBox(fixedSpells, "txtCreateSpellName", kNameDisplayCharacters);
  QLineEdit* txtDeathSpellNumber = number("txtDeathSpellNumber");
  QLineEdit* txtDeathSpellName = NewDisplayBox(fixedSpells, "txtDeathSpellName", kNameDisplayCharacters);
  spellRows.Add("Weapon", {txtWeaponNumber, txtWeaponName});
  spellRows.Add("Create Spell", {txtCreateSpellNumber, txtCreateSpellName});
  spellRows.Add("Death Spell", {txtDeathSpellNumber, txtDeathSpellName});
  spellRows.Finish();
  spellsLayout->addWidget(fixedSpells, 0, 0, Qt::AlignTop);
  auto* spellSlots = new QWidget(spells);
  auto* spellSlotGrid = new QGridLayout(spellSlots);
  const SlotGrid spellGrid(spellSlots, spellSlotGrid,
                           {{"#", "txtSpellNumber"},
                            {"Name", "txtSpellName", SlotColumn::Kind::Display, 0, kNameDisplayCharacters},
                            {"%", "txtSpellCastPer"},
                            {"LvL", "txtSpellCastLvL"}},
                           0, 5);
  spellsLayout->addWidget(spellSlots, 0, 1);
  QTabWidget* attacks = NewTabs(spells, "SSTab2");
  spellsLayout->addWidget(attacks, 1, 0, 1, 2);
  spellsLayout->setRowStretch(2, 1);
  // The widgets of one attack tab, kept from the building loop until the binding loop. These are
  // plain pointers; copying an Attack copies no widget and owns none.
  struct Attack {
    QComboBox* type;
    QLineEdit *accuSpell, *accuSpellName, *minHit, *maxHit, *percent, *energy;
    QLineEdit *hitMsg, *hitMsgDisplay, *missMsg, *missMsgDisplay, *dodgeMsg, *dodgeMsgDisplay;
    QLineEdit *hitSpell, *hitSpellName;
  };
  // Filled in tab order, so that attack[k] goes with element k of the record's Attack arrays.
  std::vector<Attack> attack;
  for (int k = 0; k < 5; ++k) {
    // Made without a parent because addTab() hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    attacks->addTab(page, QString::number(k + 1));
    FormRows a(page, new QGridLayout(page), 2);
    // The name suffix counts from 0 and the tab title from 1: the tab "1" holds
    // "txtAttackEnergy0", which is bound to m.AttackEnergy[0].
    const QString n = QString::number(k);
    auto box = [&](const char* name) { return NumberBox(name + n); };
    Attack t{};
    t.type = NewDropDown(page, "cmbAttackType" + n, core::kAttackTypeNames);
    t.accuSpell = box("txtAttackAccuSpell");
    t.accuSpellName = NewDisplayBox(page, "txtAttackAccuSpellName" + n, kNameDisplayCharacters);
    t.minHit = box("txtAttackMinHCastPer");
    t.maxHit = box("txtAttackMaxHCastLvL");
    t.percent = box("txtAttackPer");
    t.energy = box("txtAttackEnergy");
    t.hitMsg = box("txtAttackHitMsg");
    t.hitMsgDisplay = NewDisplayBox(page, "txtAttackHitMsgDisplay" + n, kMessageDisplayCharacters);
    t.missMsg = box("txtAttackMissMsg");
    t.missMsgDisplay = NewDisplayBox(page, "txtAttackMissMsgDisplay" + n, kMessageDisplayCharacters);
    t.dodgeMsg = box("txtAttackDodgeMsg");
    t.dodgeMsgDisplay = NewDisplayBox(page, "txtAttackDodgeMsgDisplay" + n, kMessageDisplayCharacters);
    t.hitSpell = box("txtAttackHitSpell");
    t.hitSpellName = NewDisplayBox(page, "txtAttackHitSpellName" + n, kNameDisplayCharacters);
    a.Add("Type", {t.type});
    a.Add("Accu/Spell", {t.accuSpell, t.accuSpellName}, 1);
    a.Add("MinH/Cast%", {t.minHit});
    a.Add("MaxH/CastLvL", {t.maxHit});
    a.Add("Attack%", {t.percent});
    a.Add("Energy", {t.energy});
    a.Add("Hit Msg", {t.hitMsg, t.hitMsgDisplay}, 1);
    a.Add("Miss Msg", {t.missMsg, t.missMsgDisplay}, 1);
    a.Add("Dodge Msg", {t.dodgeMsg, t.dodgeMsgDisplay}, 1);
    a.Add("Hit Spell", {t.hitSpell, t.hitSpellName}, 1);
    a.Finish();
    attack.push_back(t);
  }

  // Msg/Abilities.
  QWidget* messages = AddPage("Msg/Abilities");
  auto* messagesLayout = new QVBoxLayout(messages);
  auto* lines = new QWidget(messages);
  FormRows messageRows(lines, new QGridLayout(lines));
  // One number with the text it points to. `field` refers to the record itself, and `line` decides
  // in shownNumber whether the text comes from a message or a textblock.
  struct Shown {
    const char* label;
    const char* name;
    std::int32_t& field;
    int line;  // a message line; 0 for a textblock
    QLineEdit* box = nullptr;
    QLineEdit* display = nullptr;
  };
  // The position in this array matters: the bindings take entries 0 and 1 at one point and entries
  // 2 to 4 later, so a new or moved entry means changing those indexes.
  Shown shownNumbers[] = {{"Move Msg", "txtMoveMsg", m.MoveMsg, 1},
                          {"Death Msg", "txtDeathMsg", m.DeathMsg, 3},
                          {"Greet Txt", "txtGreetTxt", m.GreetTxt, 0},
                          {"Talk Txt", "txtTalkTxt", m.TalkTxt, 0},
                          {"Desc Txt", "txtDescTxt", m.DescTxt, 0}};
  for (Shown& s : shownNumbers) {
    s.box = number(s.name);
    // The display is named after its number box: "txtMoveMsg" gets "txtMoveMsgDisplay".
    s.display = NewDisplayBox(lines, QString(s.name) + "Display", kMessageDisplayCharacters);
    messageRows.Add(s.label, {s.box, s.display});
  }
  messageRows.Finish();
  messagesLayout->addWidget(lines);
  auto* abilityFrame = new QGroupBox("Abilities", messages);
  messagesLayout->addWidget(abilityFrame, 1);
  // Ten slots, to match the ten elements of m.Ability and m.AbilityValue that the last binding
  // loop runs through.
  const auto abilitySlots = AddAbilitySlots(abilities, 10, abilityFrame, new QGridLayout(abilityFrame), 0, true);

  // The binding table, in show order; saved in the same order.
  auto shownNumber = [&](const Shown& s) {
    Bind(s.box, Signed(s.field));
    Bind(s.display, s.line == 0 ? core::TextblockStartOf(s.field, files, prompter)
                                : core::MessageLineOf(s.field, static_cast<std::int16_t>(s.line), files, prompter));
  };
  // The number identifies the record, so it is bound for show only, unlike the fields that follow.
  Bind(txtNumber, core::ShowOnly(Signed(m.Number)));
  Bind(txtName, Text(m.Name));
  Bind(txtExperience, core::Unsigned32(m.Experience));
  Bind(txtIndex, Signed(m.Index));
  Bind(txtWeaponNumber, Signed(m.Weapon));
  // The name is looked up from the record's field, not from the text in the number box. The other
  // name and message displays work the same way, which is why they are given `files` and
  // `prompter`.
  Bind(txtWeaponName, core::ItemNameOf(m.Weapon, files, prompter));
  Bind(txtAC1, Signed(m.AC));
  Bind(txtAC2, Signed(m.DR));
  Bind(txtFollow, Signed(m.Follow));
  Bind(txtMR, Signed(m.MR));
  // Unsigned, unlike its neighbours: a stored 40000 would read as -25536 if its 16 bits were taken
  // as signed.
  Bind(txtHitPoints, core::Unsigned16(m.HitPoints));
  Bind(txtEnergy, Signed(m.Energy));
  Bind(txtHpRegen, Signed(m.HpRegen));
  Bind(txtGameLimit, Signed(m.GameLimit));
  Bind(txtActive, Signed(m.Active));
  Bind(txtType, Signed(m.Type));
  Bind(txtAlignment, Signed(m.Alignment));
  Bind(txtGender, Signed(m.Gender));
  Bind(cmbGroup, Signed(m.Group));
  Bind(txtRegenTime, Signed(m.RegenTime));
  // The move and death messages come before the coins and the description, and the three
  // textblocks after them, although all five stand together on their page.
  shownNumber(shownNumbers[0]);
  shownNumber(shownNumbers[1]);
  for (const Coin& c : coinFields) Bind(c.box, Signed(c.field));
  // The record has four separate description fields rather than an array; this table lets one loop
  // pair them with the four boxes.
  core::FixedText<70>* desc[] = {&m.Desc1, &m.Desc2, &m.Desc3, &m.Desc4};
  for (int i = 0; i < 4; ++i) Bind(txtDescLine[i], core::TrimmedRight(Text(*desc[i])));
  for (int i = 2; i < 5; ++i) shownNumber(shownNumbers[i]);
  Bind(txtCharmlvl, Signed(m.CharmLevel));
  Bind(txtDeathSpellNumber, Signed(m.DeathSpell));
  Bind(txtDeathSpellName, core::SpellNameOf(m.DeathSpell, files, prompter));
  Bind(txtCreateSpellNumber, Signed(m.CreateSpell));
  Bind(txtCreateSpellName, core::SpellNameOf(m.CreateSpell, files, prompter));
  // The time is taken before the date, so its message comes first.
  Bind(txtTimeKilled, core::Time(m.TimeKilled));
  Bind(txtDateKilled, core::Date(m.DateKilled));
  Bind(chkUndead, Signed(m.Undead));
  // The count must equal the number of tabs built above, since attack[k] is not range-checked.
  for (std::size_t k = 0; k < 5; ++k) {
    const Attack& t = attack[k];
    Bind(t.type, Signed(m.AttackType[k]));
    Bind(t.accuSpell, Signed(m.AttackAccuSpell[k]));
    Bind(t.accuSpellName, core::SpellNameOf(m.AttackAccuSpell[k], files, prompter));
    Bind(t.minHit, Signed(m.AttackMinHitCast[k]));
    Bind(t.maxHit, Signed(m.AttackMaxHitCastLevel[k]));
    Bind(t.percent, Signed(m.AttackPercent[k]));
    Bind(t.energy, Signed(m.AttackEnergy[k]));
    Bind(t.hitMsg, Signed(m.AttackHitMsg[k]));
    Bind(t.hitMsgDisplay, core::MessageLineOf(m.AttackHitMsg[k], 1, files, prompter));
    Bind(t.missMsg, Signed(m.AttackMissMsg[k]));
    Bind(t.missMsgDisplay, core::MessageLineOf(m.AttackMissMsg[k], 2, files, prompter));
    Bind(t.dodgeMsg, Signed(m.AttackDodgeMsg[k]));
    Bind(t.dodgeMsgDisplay, core::MessageLineOf(m.AttackDodgeMsg[k], 3, files, prompter));
    Bind(t.hitSpell, Signed(m.AttackHitSpell[k]));
    Bind(t.hitSpellName, core::SpellNameOf(m.AttackHitSpell[k], files, prompter));
  }
  for (int k = 0; k < 5; ++k) {
    // The grid is asked with an int and the record's arrays are indexed with a std::size_t; both
    // name the same slot.
    const auto i = static_cast<std::size_t>(k);
    Bind(spellGrid.box("txtSpellNumber", k), Signed(m.SpellNumber[i]));
    Bind(spellGrid.box("txtSpellName", k), core::SpellNameOf(m.SpellNumber[i], files, prompter));
    Bind(spellGrid.box("txtSpellCastPer", k), Signed(m.SpellCastPercent[i]));
    Bind(spellGrid.box("txtSpellCastLvL", k), Signed(m.SpellCastLevel[i]));
  }
  // Drops and abilities share a loop because both have ten slots and their bindings interleave:
  // item number, item name, ability, uses and percent of slot 0, then the same for slot 1.
  // Splitting the loop would change the show and save order.
  for (int k = 0; k < 10; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Bind(drops.box("txtItemNumber", k), Signed(m.DropItem[i]));
    Bind(drops.box("txtItemName", k), core::ItemNameOf(m.DropItem[i], files, prompter));
    // One ability slot takes two record fields, the ability and its value, in a single binding.
    Bind(abilitySlots[i], m.Ability[i], m.AbilityValue[i], core::Conversion::Stored);
    Bind(drops.box("txtItemUses", k), Signed(m.DropUses[i]));
    Bind(drops.box("txtItemDropPer", k), Signed(m.DropPercent[i]));
  }
  // Comes last, when the boxes exist and the binding table is complete; a Bind placed after it
  // would not yet be in the table when the editor opens.
  Open();
}

}  // namespace qst::gui
