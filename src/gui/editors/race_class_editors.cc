/*
 * Builds the Race and Class editor windows, each as a set of controls tied by bindings to the one
 * record the game file set holds for its file. A spec function hands the base list editor the
 * file, prompts, messages and key fields; the constructor then lays out the pages, binds the
 * boxes, lists and ability slots, and calls Open last. Data goes from record to controls and back
 * through those bindings, so the order of the Bind calls, not the layout, decides the order of
 * showing and saving.
 */
#include "gui/editors/race_class_editors.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/data/name_lists.h"
#include "gui/abilities/ability_slot.h"

namespace qst::gui {
namespace {

using core::Conversion;
using core::RelativeTo;
using core::ShowOnly;
using core::Signed;
using core::Text;
using core::Unsigned16;
using core::Unsigned32;

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Takes the file set as a parameter because it runs in the constructor's initializer list, before
// the base class has set its own files_ member.
ListEditorSpec RaceSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Race;
  s.caption = "Race Editor";
  s.widthTwips = 6255;
  s.heightTwips = 5295;
  s.firstReadMessage = "LoadRacees, BGETFIRST, Error: ";
  s.nextReadMessage = "LoadRace, BGETNEXT, , Error: ";
  s.reReadMessage = "Error on BGETEQUAL: ";
  s.numberPrompt = "New Race Number:";
  s.numberTitle = "Insert";
  s.namePrompt = "New Race Name:";
  s.nameTitle = "Race Name";
  s.nameDefault = "New Race";
  s.number = files.Race.Number;
  s.name = files.Race.Name;
  s.numberConversion = Conversion::Stored;
  s.refreshNames = &core::LoadRaceArray;
  return s;
}

ListEditorSpec ClassSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Class;
  s.caption = "Classes Editor";
  s.widthTwips = 6255;
  s.heightTwips = 4980;
  s.firstReadMessage = "LoadClasses, BGETFIRST, Error: ";
  s.nextReadMessage = "LoadClass, BGETNEXT, , Error: ";
  s.reReadMessage = "Save Error on BGETEQUAL: ";
  s.numberPrompt = "New Class Number:";
  s.numberTitle = "Class Insert";
  s.namePrompt = "New Class Name:";
  s.nameTitle = "Class Name";
  s.nameDefault = "New Class";
  s.saveTwice = true;
  s.number = files.Class.Number;
  s.name = files.Class.Name;
  // The number box in ClassEditor is bound with the same conversion; change both together.
  s.numberConversion = Conversion::Unsigned16;
  s.refreshNames = &core::LoadClassArray;
  return s;
}

}  // namespace

RaceEditor::RaceEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                       QWidget* parent)
    : ListEditor(RaceSpec(files), files, prompter, parent) {
  setObjectName("frmRace");
  core::RaceRecord& r = files.Race;

  QWidget* general = AddPage("General");
  auto* grid = new QGridLayout(general);
  auto* number = NumberBox("txtNumber");
  // The number is the record's key: it is disabled here and bound with ShowOnly below, so a save
  // never takes it from the box.
  number->setEnabled(false);
  QLineEdit* name = TextBox("txtName");
  QLineEdit* expChart = NumberBox("txtExpChart");
  QLineEdit* cp = NumberBox("txtCp");
  QLineEdit* hpBonus = NumberBox("txtHpBonus");
  const std::pair<const char*, QLineEdit*> singles[] = {
      {"Number", number}, {"Name", name}, {"Exp Chart", expChart}, {"Starting Cp", cp}, {"Hp Bonus", hpBonus}};
  int row = 0;
  for (const auto& [label, box] : singles) {
    grid->addWidget(Label(label, general), row, 0);
    // The name spans columns 1 to 3, so it also gets the spare width that column 3 collects.
    grid->addWidget(box, row, 1, 1, box == name ? 3 : 1);
    ++row;
  }
  struct Attribute {
    const char* label;
    const char* control;
    // References, not copies: the bindings made from them must reach the shared record, not a
    // local that ends with the constructor.
    std::int16_t& min;
    std::int16_t& max;
    QLineEdit* minBox = nullptr;
    QLineEdit* maxBox = nullptr;
  };
  Attribute attributes[] = {
      {"Strength", "Strength", r.MinStrength, r.MaxStrength},    {"Agility", "Agility", r.MinAgility, r.MaxAgility},
      {"Intellect", "Intellect", r.MinIntellect, r.MaxIntellect}, {"Health", "Health", r.MinHealth, r.MaxHealth},
      {"Willpower", "Willpower", r.MinWillpower, r.MaxWillpower}, {"Charm", "Charm", r.MinCharm, r.MaxCharm},
  };
  // Iterates by reference because the boxes stored here are bound further down; with copies those
  // loops would bind null pointers.
  for (Attribute& a : attributes) {
    a.minBox = NumberBox(QString("txtMin") + a.control);
    a.maxBox = NumberBox(QString("txtMax") + a.control);
    grid->addWidget(Label(a.label, general), row, 0);
    grid->addWidget(a.minBox, row, 1);
    grid->addWidget(a.maxBox, row, 2);
    ++row;
  }
  // After five single rows and six attribute rows, row is 11, an empty row that takes the spare
  // height.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);

  QWidget* page = AddPage("Abilities");
  auto* frame = new QGroupBox("Abilities", page);
  (new QVBoxLayout(page))->addWidget(frame);
  // The bind loop below runs over the slots returned, so the count must not exceed the entries of
  // r.Ability and r.AbilityValue.
  const auto slots = AddAbilitySlots(abilities, 10, frame, new QGridLayout(frame));

  // Shown in this order; saved in the same order, the number excepted.
  Bind(number, ShowOnly(Signed(r.Number)));
  Bind(name, Text(r.Name));
  Bind(expChart, Signed(r.ExpChart));
  Bind(hpBonus, Signed(r.HpBonus));
  Bind(cp, Signed(r.Cp));
  // Intellect, agility, strength, willpower, charm, health: minimums, then maximums.
  constexpr int kOrder[] = {2, 1, 0, 4, 5, 3};
  // The numbers in kOrder are positions in attributes, so the first, 2, is Intellect and the last,
  // 3, is Health. Reordering that table means changing kOrder too, and each position must occur
  // once, or a box is left unbound and its field is neither shown nor saved.
  for (int i : kOrder) Bind(attributes[i].minBox, Signed(attributes[i].min));
  for (int i : kOrder) Bind(attributes[i].maxBox, Signed(attributes[i].max));
  for (std::size_t k = 0; k < slots.size(); ++k) Bind(slots[k], r.Ability[k], r.AbilityValue[k], Conversion::Stored);
  // Comes after the last Bind, when the binding table is complete.
  Open();
}

ClassEditor::ClassEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                         QWidget* parent)
    : ListEditor(ClassSpec(files), files, prompter, parent) {
  setObjectName("frmClass");
  core::ClassRecord& c = files.Class;

  QWidget* general = AddPage("General");
  auto* grid = new QGridLayout(general);
  auto* number = NumberBox("txtNumber");
  number->setEnabled(false);
  QLineEdit* name = TextBox("txtName");
  QLineEdit* exp = NumberBox("txtExp");
  QLineEdit* minHp = NumberBox("txtMinHP");
  QLineEdit* maxHp = NumberBox("txtMaxHP");
  // The position in the name list is the stored value, so reordering the names would change what
  // existing records mean. A stored value past the end appears as an extra "(stored N)" entry and
  // is kept until another is picked.
  QComboBox* armour = DropDown("txtArmour", core::kArmourNames, false, general);
  QComboBox* weapon = DropDown("txtWeapon", core::kWeaponNames, false, general);
  QLineEdit* combat = NumberBox("txtCombat");
  // This list is editable, unlike armour and weapon. RefuseUnlistedText is not called for it, so a
  // typed text that matches no entry gives position -1: the save tells the operator, keeps the
  // stored type and goes on with the other fields.
  QComboBox* magicType = DropDown("txtMagicType", core::kMagicTypeNames, true, general);
  magicType->setEditText("None");
  QLineEdit* magicLevel = NumberBox("txtMagicLvL");
  // Holds a number despite its name. Typing stops at five characters, so 99999 is the largest that
  // can be typed, but a longer stored number is shown whole.
  QLineEdit* titleText = NumberBox("txtTitleText");

  int row = 0;
  // A label, then the row's controls side by side from the field column on.
  auto line = [&](const char* label, std::initializer_list<QWidget*> controls) {
    grid->addWidget(Label(label, general), row, 0);
    if (controls.size() == 1) {
      QWidget* only = *controls.begin();
      // Column 1 takes all the spare width, and a fixed-width box would be centred in it, hence
      // the left alignment. A box that can grow gets no alignment and fills the cell.
      const bool fixed = only->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
      grid->addWidget(only, row, 1, fixed ? Qt::AlignLeft : Qt::Alignment());
    } else {
      auto* side = new QHBoxLayout;
      for (QWidget* w : controls) side->addWidget(w);
      side->addStretch(1);
      grid->addLayout(side, row, 1);
    }
    ++row;
  };
  line("Number", {number});
  line("Name", {name});
  line("Exp %", {exp});
  line("HP", {minHp, Label("-", general), maxHp});
  line("Armour", {armour});
  line("Weapons", {weapon});
  line("Combat", {combat});
  line("Magery", {magicType, magicLevel});
  line("Title Text", {titleText});
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);

  QWidget* page = AddPage("Abilities");
  const auto slots = AddAbilitySlots(abilities, 10, page, new QGridLayout(page), 0, true);

  // Show order: number, name, hit points, exp %, magic level, combat, title
  // text, magic type, weapon, armour, the slots. Saved in the same order.
  Bind(number, ShowOnly(Unsigned16(c.Number)));
  Bind(name, Text(c.Name));
  // The index is kept because the maximum is computed from this binding. The minimum must be bound
  // first: fields are filled in bind order, and a base not yet filled would count as 0.
  const int min = Bind(minHp, Unsigned16(c.MinHP));
  // The record stores a range, not a maximum: a minimum of 4 and a maximum of 10 make a range of
  // 6. If only the minimum is raised to 6, the range has to become 4, which works because a box
  // with a base is written even when its own text is untouched.
  Bind(maxHp, RelativeTo(Unsigned16(c.HPRange), min));
  Bind(exp, Signed(c.ExpPercent, 100));
  Bind(magicLevel, Unsigned16(c.MagicLevel));
  Bind(combat, Unsigned16(c.Combat, -2));
  Bind(titleText, Unsigned32(c.TitleText));
  Bind(magicType, Unsigned16(c.MagicType));
  Bind(weapon, Unsigned16(c.Weapon));
  Bind(armour, Unsigned16(c.Armour));
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // Each call adds two bindings, the slot's number and then its value. Both are read as unsigned
    // here, while the race slots use the Stored conversion.
    Bind(slots[k], c.Ability[k], c.AbilityValue[k], Conversion::Unsigned16);
  }
  Open();
}

}  // namespace qst::gui
