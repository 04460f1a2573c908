/*
 * Builds the item editor: its pages of controls and the table that ties them to the fields of the
 * one item record in the file set. The constructor first creates the controls page by page, then
 * binds them in an order of its own, and calls Open last. Controls needed by the binding part are
 * kept in local variables and arrays until then. The bindings refer to `files.Item`, and the name
 * displays also look up other records through `files`, so the file set has to outlive the editor.
 */
#include "gui/editors/item_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "core/data/prompter.h"
#include "core/editors/name_displays.h"
#include "core/records/item.h"
#include "gui/abilities/ability_slot.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Signed;

ListEditorSpec ItemSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Item;
  s.caption = "Item Editor";
  // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel: 9600 by 7200 is 640 by
  // 480 pixels.
  s.widthTwips = 9600;
  s.heightTwips = 7200;
  s.firstReadMessage = "LoadItem, BGETFIRST, Item, Error: ";
  s.nextReadMessage = "LoadItem, BGETNEXT, Item, Error: ";
  s.reReadMessage = "Save Error on BGETEQUAL: ";
  s.updateMessage = "SaveRecord, BUPDATE: ";
  s.numberPrompt = "New Item Number:";
  s.numberTitle = "Insert";
  s.asksName = false;
  s.newName = "New Item";
  s.proposesNext = false;
  s.number = files.Item.Number;
  s.name = files.Item.Name;
  return s;
}

// A stored text without its trailing spaces.
core::FieldBinding Trimmed(core::FieldRef field) { return core::TrimmedRight(core::Text(field)); }

}  // namespace

ItemEditor::ItemEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                       QWidget* parent)
    : ListEditor(ItemSpec(files), files, prompter, parent) {
  setObjectName("frmItem");
  SetReportUnlisted(false);
  core::ItemRecord& r = files.Item;
  // No parent is passed here; adding a box to a page's grid makes it a child of the widget that
  // grid is installed on.
  auto number = [this](const char* name) { return NumberBox(name); };

  // General.
  QWidget* general = AddPage("General");
  // Two column pairs: the rows from Number to Uses go into pair 0, those from Min Hit on into pair
  // 1. Both end up with ten rows, so Finish stretches row 10.
  FormRows rows(general, new QGridLayout(general), 2);
  QLineEdit* txtNumber = number("txtNumber");
  QLineEdit* txtName = TextBox("txtName", kNameDisplayCharacters);
  QComboBox* txtType = NewDropDown(general, "txtType", core::kItemTypeNames);
  QComboBox* txtWornOn = NewDropDown(general, "txtWornOn", core::kWornOnNames);
  QComboBox* txtArmour = NewDropDown(general, "txtArmour", core::kArmourNames);
  QComboBox* txtWeapon = NewDropDown(general, "txtWeapon", core::kItemWeaponNames);
  QLineEdit* txtLimit = number("txtLimit");
  QLineEdit* txtWeight = number("txtWeight");
  QLineEdit* txtCost = number("txtCost");
  QComboBox* txtCostType = NewDropDown(general, "txtCostType", core::kCostTypeNames);
  QLineEdit* txtUses = number("txtUses");
  QLineEdit* txtMinHit = number("txtMinHit");
  QLineEdit* txtMaxHit = number("txtMaxHit");
  QLineEdit* txtSpeed = NumberBox("txtSpeed", 4);
  QLineEdit* txtAccuracy = number("txtAccuracy");
  QLineEdit* txtReqSTR = number("txtReqSTR");
  QLineEdit* txtAC = number("txtAC");
  QLineEdit* txtDR = number("txtDR");
  QCheckBox* chkGettable = NewCheckBox(general, "chkGettable", "Gettable");
  QCheckBox* chkNotDroppable = NewCheckBox(general, "chkNotDroppable", "Not Droppable");
  QCheckBox* chkDestroy = NewCheckBox(general, "chkDestroy", "DestroyOnDeath");
  rows.Add("Number", {txtNumber});
  rows.Add("Name", {txtName});
  rows.Add("Type", {txtType});
  rows.Add("Worn", {txtWornOn});
  rows.Add("Armour", {txtArmour});
  rows.Add("Weapon", {txtWeapon});
  rows.Add("Game Limit", {txtLimit});
  rows.Add("Weight", {txtWeight});
  // The label is the buddy of the first control, the amount, so the amount has to come before its
  // currency.
  rows.Add("Cost", {txtCost, txtCostType});
  rows.Add("Uses", {txtUses});
  rows.Add("Min Hit", {txtMinHit}, 1);
  rows.Add("Max Hit", {txtMaxHit}, 1);
  rows.Add("Speed", {txtSpeed}, 1);
  rows.Add("Accuracy", {txtAccuracy}, 1);
  rows.Add("Req STR", {txtReqSTR}, 1);
  rows.Add("AC/DR", {txtAC, txtDR}, 1);
  // An empty label still takes up the label column, which keeps the note and the check boxes below
  // it in line with the fields.
  rows.Add("", {new QLabel("(AC and DR are multiplied by 10)", general)}, 1);
  rows.Add("", {chkGettable}, 1);
  rows.Add("", {chkNotDroppable}, 1);
  rows.Add("", {chkDestroy}, 1);
  rows.Finish();

  // Desc/Msg.
  QWidget* texts = AddPage("Desc/Msg");
  auto* textsLayout = new QVBoxLayout(texts);
  QGridLayout* descGrid = nullptr;
  QGroupBox* description = NewFrame("Description", texts, &descGrid);
  QLineEdit* txtDesc[6];
  for (int i = 0; i < 6; ++i) {
    // Object names count from 1 while the array and the grid rows count from 0: txtDesc[0] is
    // "txtDesc1" in row 0.
    txtDesc[i] = TextBox(QString("txtDesc%1").arg(i + 1), 60);
    descGrid->addWidget(txtDesc[i], i, 0);
  }
  textsLayout->addWidget(description);
  QGridLayout* messageGrid = nullptr;
  QGroupBox* messages = NewFrame("Messages", texts, &messageGrid);
  FormRows messageRows(messages, messageGrid);
  // One message field of the record with its controls. The pointers stay null until the loop below
  // creates the controls; the binding part then reads them from here.
  struct Message {
    const char* label;
    const char* name;
    // A reference, not a copy, so that the bindings made from it reach the record itself.
    std::int32_t& field;
    bool isUnsigned = false;  // shown and saved unsigned, up to 10 digits
    QLineEdit* box = nullptr;
    QLineEdit* display = nullptr;
  };
  // This order is that of the rows on the page. The binding part picks entries by index (0 Hit, 1
  // Read, 2 Miss, 3 Destruct), so a change of order here has to be followed there.
  Message messageFields[] = {{"Hit", "txtHitMsg", r.HitMsg},
                             {"Read", "txtReadMsg", r.ReadMsg},
                             {"Miss", "txtMissMsg", r.MissMsg},
                             {"Destruct", "txtDistructMsg", r.DestructMsg, true}};
  // By reference, because the controls have to be stored in the array itself; with a copy the
  // binding part would find null pointers.
  for (Message& m : messageFields) {
    // Ten digits hold the largest unsigned 32-bit number, 4294967295.
    m.box = NumberBox(m.name, m.isUnsigned ? 10 : 5);
    m.display = NewDisplayBox(messages, QString(m.name) + "Display", kMessageDisplayCharacters);
    messageRows.Add(m.label, {m.box, m.display});
  }
  textsLayout->addWidget(messages);
  textsLayout->addStretch(1);

  // Race/Class/Negate.
  QWidget* restrictions = AddPage("Race/Class/Negate");
  auto* restrictionsLayout = new QHBoxLayout(restrictions);
  QGridLayout* racesGrid = nullptr;
  QGroupBox* races = NewFrame("Races", restrictions, &racesGrid);
  QGridLayout* classesGrid = nullptr;
  QGroupBox* classes = NewFrame("Classes", restrictions, &classesGrid);
  QComboBox* cmbRace[10];
  QComboBox* cmbClass[10];
  for (int k = 0; k < 10; ++k) {
    // These names count from 0, as the record's Race and Class arrays do, so k is the same in
    // name, grid row and field.
    cmbRace[k] = NewNameDropDown(races, QString("cmbRace%1").arg(k), files.raceList);
    racesGrid->addWidget(cmbRace[k], k, 0);
    cmbClass[k] = NewNameDropDown(classes, QString("cmbClass%1").arg(k), files.classList);
    classesGrid->addWidget(cmbClass[k], k, 0);
  }
  // The ten lists fill rows 0 to 9; the empty row 10 takes the spare height and keeps them at the
  // top.
  racesGrid->setRowStretch(10, 1);
  classesGrid->setRowStretch(10, 1);
  QGridLayout* negateGrid = nullptr;
  QGroupBox* negate = NewFrame("Negate Spells", restrictions, &negateGrid);
  // Slots 0 to 4, each a number box and the name found for it. Both headings are empty, so the
  // slots start in row 0. The SlotGrid is a local that only finds the boxes again for binding; the
  // boxes belong to the frame and outlive it.
  const SlotGrid negates(negate, negateGrid,
                         {{"", "txtNegate"}, {"", "txtNegateName", SlotColumn::Kind::Display, 0, kNameDisplayCharacters}},
                         0, 5);
  restrictionsLayout->addWidget(races);
  restrictionsLayout->addWidget(classes);
  // Only this frame stretches, so spare width goes to the spell names rather than to the race and
  // class lists.
  restrictionsLayout->addWidget(negate, 1);

  // Abilities p1 and p2.
  std::vector<AbilitySlot*> abilitySlots;
  for (int page = 0; page < 2; ++page) {
    QWidget* p = AddPage(QString("Abilities p%1").arg(page + 1));
    auto* frame = new QGroupBox("Abilities", p);
    (new QVBoxLayout(p))->addWidget(frame);
    // The last argument is 0 for the first page and 10 for the second, so the second page carries
    // on where the first ends.
    const auto slots = AddAbilitySlots(abilities, 10, frame, new QGridLayout(frame), 0, true, 10 * page);
    // Appended in page order, because the place in this list is later the index into the record's
    // ability arrays.
    abilitySlots.insert(abilitySlots.end(), slots.begin(), slots.end());
  }

  // The binding table, in show order; saved in the same order.
  auto message = [&](const Message& m) {
    // The field is a signed 32-bit integer in either case; a stored -1 reads as 4294967295 when
    // taken as unsigned.
    Bind(m.box, m.isUnsigned ? core::Unsigned32(m.field) : Signed(m.field));
    // The display is bound to the same field as the number box, so it shows the line of the
    // message whose number stands beside it.
    Bind(m.display, core::MessageLineOf(m.field, 1, files, prompter));
  };
  Bind(txtNumber, core::ShowOnly(Signed(r.Number)));
  Bind(txtName, Trimmed(r.Name));
  // The six lines are separate members of the record; pointers to them let one loop pair
  // txtDesc[0] with Desc1, up to txtDesc[5] with Desc6.
  core::FixedText<60>* desc[] = {&r.Desc1, &r.Desc2, &r.Desc3, &r.Desc4, &r.Desc5, &r.Desc6};
  for (int i = 0; i < 6; ++i) Bind(txtDesc[i], Trimmed(*desc[i]));
  Bind(txtLimit, Signed(r.GameLimit));
  Bind(txtWeight, Signed(r.Weight));
  Bind(txtType, Signed(r.Type));
  Bind(txtUses, Signed(r.Uses));
  Bind(txtCost, Signed(r.Cost));
  // A currency outside the list is also told in hexadecimal.
  const int costType = Bind(txtCostType, Signed(r.CostType));
  // The index returned by Bind ties this handler to the currency list alone. A stored 171 is told
  // as "AB".
  OnUnlisted(costType, [&prompter](std::int64_t stored) {
    prompter.message(QString::number(stored, 16).toUpper().toStdString());
  });
  Bind(chkDestroy, Signed(r.DestroyOnDeath));
  for (std::size_t k = 0; k < 10; ++k) Bind(cmbClass[k], Signed(r.Class[k]));
  for (std::size_t k = 0; k < 10; ++k) Bind(cmbRace[k], Signed(r.Race[k]));
  for (std::size_t k = 0; k < abilitySlots.size(); ++k) {
    // An ability and its value share the index k, so one slot control is bound to both fields at
    // once.
    Bind(abilitySlots[k], r.Ability[k], r.AbilityValue[k], core::Conversion::Stored);
  }
  Bind(txtMinHit, Signed(r.MinHit));
  Bind(txtMaxHit, Signed(r.MaxHit));
  Bind(txtAC, Signed(r.AC));
  for (int k = 0; k < 5; ++k) {
    // The grid takes the slot number as an int, the record's array an unsigned index; both count
    // from 0.
    const auto i = static_cast<std::size_t>(k);
    Bind(negates.box("txtNegate", k), Signed(r.Negate[i]));
    Bind(negates.box("txtNegateName", k), core::SpellNameOf(r.Negate[i], files, prompter));
  }
  Bind(txtWeapon, Signed(r.Weapon));
  Bind(txtArmour, Signed(r.Armour));
  Bind(txtWornOn, Signed(r.WornOn));
  Bind(txtAccuracy, Signed(r.Accuracy));
  Bind(txtDR, Signed(r.DR));
  Bind(chkGettable, Signed(r.Gettable));
  Bind(txtReqSTR, Signed(r.RequiredStrength));
  Bind(txtSpeed, Signed(r.Speed));
  // Miss, Hit, Destruct, Read: the order of binding, which differs from that of the rows on the
  // page.
  message(messageFields[2]);
  message(messageFields[0]);
  message(messageFields[3]);
  message(messageFields[1]);
  Bind(chkNotDroppable, Signed(r.NotDroppable));
  // Comes after the last Bind, so that the editor opens with its whole binding table in place; a
  // new field has to be bound above this call.
  Open();
}

}  // namespace qst::gui
