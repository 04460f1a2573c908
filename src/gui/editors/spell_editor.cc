/*
 * Builds the window that edits the spell record held in files.Spell, with general values on one
 * page and ability slots on another. SpellSpec sets up the list editor base, and the constructor
 * creates the controls, binds them to fields of the record and finally calls Open. Most boxes
 * stand for one field, but some show derived values: the cast message lines, and the figures that
 * Growth works out at two levels. The bindings keep referring to the shared record, so files has
 * to outlive the window.
 */
#include "gui/editors/spell_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "core/data/conversions.h"
#include "core/editors/name_displays.h"
#include "core/records/spell.h"
#include "gui/abilities/ability_slot.h"
#include "gui/widgets/window_look.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Signed;

// Evaluated for the base class before the constructor body runs. The number is converted in two
// ways, one for listing and one for inserting, because a stored 16-bit value can be read as signed
// or unsigned.
ListEditorSpec SpellSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Spell;
  s.caption = "Spell Editor";
  s.widthTwips = 9600;
  s.heightTwips = 7200;
  s.firstReadMessage = "LoadSpelles, BGETFIRST, Error: ";
  s.nextReadMessage = "LoadSpell, BGETNEXT, , Error: ";
  s.reReadMessage = "Save Error on BGETEQUAL: ";
  s.numberPrompt = "New Spell Number:";
  s.numberTitle = "Insert";
  s.asksName = false;
  s.newName = "New Spell";
  s.proposesNext = false;
  s.number = files.Spell.Number;
  s.name = files.Spell.Name;
  // Listed unsigned; a new number is a signed 16-bit value.
  s.numberConversion = core::Conversion::Unsigned16;
  s.insertConversion = core::Conversion::Stored;
  return s;
}

// For text fields whose trailing padding should not appear in the box, where it would use up room
// and get in the way of typing at the end.
core::FieldBinding Trimmed(core::FieldRef field) { return core::TrimmedRight(core::Text(field)); }

// The value of a growing spell figure at `level`: the base plus `increase`
// for every `levels` levels, counted in fractions; the base alone when it
// does not grow.
template <typename Level>
core::FieldBinding Growth(const std::int16_t& base, const std::uint8_t& increase, const std::uint8_t& levels,
                          const Level& level) {
  // The lambda holds references, not values, so each evaluation reads the record as it is then.
  // The arguments must therefore be objects that outlive the binding. Level is a template
  // parameter so that fields of different integer types bind directly; a fixed type could make the
  // compiler pass a converted temporary, and the reference to it would dangle.
  return core::Computed([&base, &increase, &levels, &level] {
    // Without this test the division below would give infinity, or not a number when the increase
    // is zero too. The cast there matters as well: with base 10, increase 3, levels 2 and level 5
    // the result is 10 + 1.5 * 5 = 17.5, where integer division would give 15.
    if (levels == 0) return core::DecimalText(base);
    return core::DecimalText(base + static_cast<double>(increase) / levels * level);
  });
}

}  // namespace

SpellEditor::SpellEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                         QWidget* parent)
    : ListEditor(SpellSpec(files), files, prompter, parent) {
  setObjectName("frmSpell");
  SetReportUnlisted(false);
  core::SpellRecord& s = files.Spell;
  auto number = [this](const char* name) { return NumberBox(name); };

  // The top frame.
  QGridLayout* topGrid = nullptr;
  QGroupBox* top = NewFrame("", this, &topGrid);
  FormRows topRows(top, topGrid);
  QLineEdit* txtName = TextBox("txtName", kNameDisplayCharacters);
  QLineEdit* txtNumber = number("txtNumber");
  QLineEdit* txtShortName = NewNumberBox(top, "txtShortName", 4, 5);
  QLineEdit* txtDescA = TextBox("txtDescA", 50);
  QLineEdit* txtDescB = TextBox("txtDescB", 50);
  // The number and the short name beside the name, so that the window fits
  // a small screen.
  auto* lblNumber = new QLabel("#", top);
  lblNumber->setBuddy(txtNumber);
  auto* lblShortName = new QLabel("Short Name", top);
  lblShortName->setBuddy(txtShortName);
  topRows.Add("Name", {txtName, lblNumber, txtNumber, lblShortName, txtShortName});
  topRows.Add("Decription Line 1", {txtDescA});
  topRows.Add("Description Line 2", {txtDescB});
  body()->addWidget(top);

  auto* cmdOther = NewButton(this, "cmdOther", "&Abilities");
  auto* switches = new QHBoxLayout;
  switches->addWidget(cmdOther);
  switches->addStretch(1);
  body()->addLayout(switches);

  auto* pages = new PageStack("fraPages", this);
  body()->addWidget(pages, 1);
  // The first caption belongs to the General page and the second to the Abilities page, each
  // naming the page the button leads to. The pages have to be added in that same order.
  pages->AddToggle(cmdOther, {"&Abilities", "&General"});

  // Frame "General".
  QGridLayout* generalGrid = nullptr;
  QGroupBox* general = pages->AddPage("General", &generalGrid);
  // Three column pairs: the kinds, the costs, the increases.
  FormRows rows(general, generalGrid, 3);
  QComboBox* cmbSpellType = NewDropDown(general, "cmbSpellType", core::kSpellTypeNames);
  QComboBox* cmbTarget = NewDropDown(general, "cmbTarget", core::kSpellTargetNames);
  QComboBox* cmbMageryA = NewDropDown(general, "cmbMageryA", core::kMagicTypeNames);
  QLineEdit* txtMageryB = number("txtMageryB");
  QComboBox* cmbTypeOfAttack = NewDropDown(general, "cmbTypeOfAttack", core::kAttackElementNames);
  QComboBox* cmbResistAbility = NewDropDown(general, "cmbResistAbility", core::kResistAbilityNames);
  QComboBox* cmbTypeOfResists = NewDropDown(general, "cmbTypeOfResists", core::kResistTypeNames);
  QComboBox* cmbMsgStyle = NewDropDown(general, "cmbMsgStyle", core::kSpellMsgStyleNames, true);
  QLineEdit* txtUNDEFINED01 = number("txtUNDEFINED01");
  QLineEdit* txtUNDEFINED02 = NewNumberBox(general, "txtUNDEFINED02", 0, 6);
  QLineEdit* txtLevel = number("txtLevel");
  QLineEdit* txtEnergy = number("txtEnergy");
  QLineEdit* txtMana = number("txtMana");
  QLineEdit* txtDifficulty = number("txtDifficulty");
  rows.Add("Spell Type", {cmbSpellType});
  rows.Add("Target", {cmbTarget});
  rows.Add("Magery", {cmbMageryA, txtMageryB});
  rows.Add("Type of Attack", {cmbTypeOfAttack});
  rows.Add("Resist Ability", {cmbResistAbility});
  rows.Add("Type of Resists", {cmbTypeOfResists});
  rows.Add("Norm Msg Style", {cmbMsgStyle});
  rows.Add("unknowns", {txtUNDEFINED01, txtUNDEFINED02});
  rows.Add("Req .Level", {txtLevel}, 1);
  rows.Add("Energy", {txtEnergy}, 1);
  rows.Add("Mana", {txtMana}, 1);
  rows.Add("Difficulty", {txtDifficulty}, 1);
  // One row of the increases table. The box starts as null and is filled in by the loop below, and
  // the binding table later picks it out by the row's position.
  struct Increase {
    const char* label;
    const char* name;
    std::uint8_t& field;
    QLineEdit* box = nullptr;
  };
  Increase increases[] = {{"LVL Increase Cap", "txtLevelCap", s.LevelCap},
                          {"LVLs for Min increase", "txtLVLSMinIncr", s.LevelsMinIncrease},
                          {"How much Min increase", "txtMinIncrease", s.MinIncrease},
                          {"LVLs for Max increase", "txtLVLSMaxIncr", s.LevelsMaxIncrease},
                          {"How much Max increase", "txtMaxIncrease", s.MaxIncrease},
                          {"LVLs for Dur. increase", "txtLVLSDurIncr", s.LevelsDurIncrease},
                          {"How much Dur. increase", "txtDurIncrease", s.DurIncrease}};
  // Iterates by reference for two reasons: the new box has to be stored in the array itself, and
  // comparing addresses is how the first row is recognised. That row, the level cap, joins the
  // costs in column pair 1; the other six go to pair 2.
  for (Increase& i : increases) {
    i.box = number(i.name);
    rows.Add(i.label, {i.box}, &i == increases ? 1 : 2);
  }
  // The cast messages with their first lines.
  auto* casts = new QWidget(general);
  FormRows castRows(casts, new QGridLayout(casts));
  QLineEdit* txtCastMsgA = number("txtCastMsgA");
  QLineEdit* txtCastADisplay = NewDisplayBox(casts, "txtCastADisplay", kMessageDisplayCharacters);
  QLineEdit* txtCastMsgB = number("txtCastMsgB");
  QLineEdit* txtCastBDisplay = NewDisplayBox(casts, "txtCastBDisplay", kMessageDisplayCharacters);
  castRows.Add("Cast Msg A", {txtCastMsgA, txtCastADisplay});
  castRows.Add("Cast Msg B", {txtCastMsgB, txtCastBDisplay});
  // The rows sit in a widget nested in the page, so margins of their own would indent them against
  // the rows around them.
  castRows.grid()->setContentsMargins(0, 0, 0, 0);
  rows.AddWide(casts);
  // Min, Max and Duration: the base, and its value at the required level
  // and at the level cap.
  auto* growth = new QWidget(general);
  auto* growthGrid = new QGridLayout(growth);
  growthGrid->setContentsMargins(0, 0, 0, 0);
  // One row of the growth grid. The references lead straight to fields of the record, which is
  // what lets Growth go on using them after this local array is gone. Copies here would leave its
  // lambdas with dangling references.
  struct Figure {
    const char* label;
    const char* base;
    const char* atLevel;
    const char* atCap;
    std::int16_t& value;
    std::uint8_t& increase;
    std::uint8_t& levels;
    QLineEdit* boxes[3] = {};
  };
  Figure figures[] = {{"Min", "txtMin", "txtMinMin", "txtMinMax", s.Min, s.MinIncrease, s.LevelsMinIncrease},
                      {"Max", "txtMax", "txtMaxMin", "txtMaxMax", s.Max, s.MaxIncrease, s.LevelsMaxIncrease},
                      {"Duration", "txtDuration", "txtDurMin", "txtDurMax", s.Duration, s.DurIncrease,
                       s.LevelsDurIncrease}};
  for (int row = 0; row < 3; ++row) {
    Figure& f = figures[row];
    // Row 0 is kept for the headings and column 0 for the labels, hence the + 1 on rows and
    // columns: the base box of Max, row 1, lands in grid row 2, column 1.
    growthGrid->addWidget(new QLabel(f.label, growth), row + 1, 0);
    f.boxes[0] = number(f.base);
    for (int c = 1; c < 3; ++c) {
      // Up to 15 significant digits, a sign and a point.
      f.boxes[c] = NewNumberBox(growth, c == 1 ? f.atLevel : f.atCap, 0, 17);
    }
    for (int c = 0; c < 3; ++c) growthGrid->addWidget(f.boxes[c], row + 1, c + 1, Qt::AlignLeft);
  }
  const char* headings[] = {"Base", "@ReqLVL", "@LVLCap"};
  for (int c = 0; c < 3; ++c) {
    auto* heading = new QLabel(headings[c], growth);
    // Needs the boxes of the first figure, so the headings are made after the loop although they
    // stand above it.
    MarkHeading(heading, figures[0].boxes[c]);
    growthGrid->addWidget(heading, 0, c + 1, Qt::AlignLeft | Qt::AlignBottom);
  }
  // Column 4 holds nothing and takes up the spare width, which keeps the four used columns
  // together on the left.
  growthGrid->setColumnStretch(4, 1);
  rows.AddWide(growth);
  rows.Finish();

  // Frame "Abilities".
  QGridLayout* abilityGrid = nullptr;
  QGroupBox* abilityPage = pages->AddPage("Abilities", &abilityGrid);
  const auto abilitySlots = AddAbilitySlots(abilities, 10, abilityPage, abilityGrid, 0, true);

  // The binding table, in show order; saved in the same order.
  Bind(txtNumber, core::ShowOnly(core::Unsigned16(s.Number)));
  Bind(txtName, Trimmed(s.Name));
  Bind(txtDescA, Trimmed(s.DescA));
  Bind(txtDescB, Trimmed(s.DescB));
  Bind(txtCastMsgA, Signed(s.CastMsgA));
  Bind(txtEnergy, Signed(s.Energy));
  Bind(txtLevel, Signed(s.Level));
  Bind(figures[0].boxes[0], Signed(s.Min));
  Bind(figures[1].boxes[0], Signed(s.Max));
  Bind(increases[0].box, Signed(s.LevelCap));
  Bind(txtCastMsgB, Signed(s.CastMsgB));
  Bind(txtDifficulty, Signed(s.Difficulty));
  Bind(txtMana, Signed(s.Mana));
  // The index is the position in the increases table: 0 is the cap, 1 and 2 belong to Min, 3 and 4
  // to Max, 5 and 6 to Duration. A row added or moved there shifts these, and boxes would then
  // save into the wrong fields.
  Bind(increases[4].box, Signed(s.MaxIncrease));
  Bind(increases[3].box, Signed(s.LevelsMaxIncrease));
  Bind(txtShortName, Trimmed(s.ShortName));
  // Set after the Bind call, so that this limit is the one that stands.
  txtShortName->setMaxLength(4);  // and its NUL
  Bind(figures[2].boxes[0], Signed(s.Duration));
  Bind(txtMageryB, Signed(s.MageryLevel));
  Bind(cmbTypeOfResists, Signed(s.TypeOfResist));
  Bind(cmbSpellType, Signed(s.SpellType));
  Bind(cmbTarget, Signed(s.Target));
  Bind(cmbResistAbility, Signed(s.ResistAbility));
  Bind(cmbTypeOfAttack, Signed(s.TypeOfAttack));
  Bind(cmbMageryA, Signed(s.MageryType));
  // Derived from the message number bound earlier; the 1 selects the first line of that message.
  Bind(txtCastADisplay, core::MessageLineOf(s.CastMsgA, 1, files, prompter));
  Bind(txtCastBDisplay, core::MessageLineOf(s.CastMsgB, 1, files, prompter));
  // The older message styles read as the two of today, and are saved so.
  // A typed style that is neither "Yes" nor "No" fails the save.
  RefuseUnlistedText(Bind(cmbMsgStyle, core::ReadingAs(Signed(s.MsgStyle), {{32, 0}, {114, 0}, {33, 1}, {115, 1}})));
  // Slot k pairs entry k of both arrays. The count comes from the controls made above, so asking
  // for more than ten slots there needs arrays of at least that length.
  for (std::size_t k = 0; k < abilitySlots.size(); ++k) {
    Bind(abilitySlots[k], s.Ability[k], s.AbilityValue[k], core::Conversion::Stored);
  }
  Bind(txtUNDEFINED01, Signed(s.Undefined01));
  Bind(txtUNDEFINED02, Signed(s.Undefined02));
  Bind(increases[2].box, Signed(s.MinIncrease));
  Bind(increases[1].box, Signed(s.LevelsMinIncrease));
  Bind(increases[6].box, Signed(s.DurIncrease));
  Bind(increases[5].box, Signed(s.LevelsDurIncrease));
  // Box 1 uses the required level and box 2 the level cap. With base 10 and an increase of 3 for
  // every 2 levels, a spell of level 5 capped at 20 shows 17.5 and 40.
  for (const Figure& f : figures) {
    Bind(f.boxes[1], Growth(f.value, f.increase, f.levels, s.Level));
    Bind(f.boxes[2], Growth(f.value, f.increase, f.levels, s.LevelCap));
  }
  // Has to stay the last step, when the controls and their bindings are complete.
  Open();
}

}  // namespace qst::gui
