/*
 * Builds the window that edits the shop record held in files.Shop, from boxes laid out on pages
 * and a table that ties them to fields of that record. ShopSpec gives the list editor base its
 * titles, messages, number and name; the constructor then creates the controls, binds them and
 * calls Open. Showing and saving both go through the one shared record, so files has to outlive
 * the window.
 */
#include "gui/editors/shop_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>

#include "core/editors/name_displays.h"
#include "core/records/shop.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace {

using core::Signed;

// Runs while the base class is being constructed, before there are any controls, so it can draw on
// nothing but files. New shops start with the fixed name below, because the user is asked for a
// number only.
ListEditorSpec ShopSpec(core::GameFileSet& files) {
  ListEditorSpec s;
  s.file = core::GameFileId::Shop;
  s.caption = "Shop Editor";
  s.widthTwips = 9600;
  s.heightTwips = 6000;
  s.firstReadMessage = "LoadShopes, BGETFIRST, Error: ";
  s.nextReadMessage = "LoadShop, BGETNEXT, , Error: ";
  s.reReadMessage = "Error on BGETEQUAL: ";
  s.numberPrompt = "New Shop Number:";
  s.numberTitle = "Insert";
  s.asksName = false;
  s.newName = "New Shop";
  s.proposesNext = false;
  s.wholeNumber = true;
  s.number = files.Shop.Number;
  s.name = files.Shop.Name;
  return s;
}

// Slot k belongs to page k / 10, so slot 13 is the fourth row of the second page. The binding loop
// covers two such pages, which means the item arrays of the record need at least 20 entries.
constexpr int kSlotsPerPage = 10;

}  // namespace

ShopEditor::ShopEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : ListEditor(ShopSpec(files), files, prompter, parent) {
  setObjectName("frmShop");
  SetReportUnlisted(false);
  core::ShopRecord& s = files.Shop;

  // The top frame.
  QGridLayout* topGrid = nullptr;
  QGroupBox* top = NewFrame("", this, &topGrid);
  FormRows topRows(top, topGrid);
  QLineEdit* txtNumber = NumberBox("txtNumber");
  QLineEdit* txtName = TextBox("txtName", 42);
  topRows.Add("Number", {txtNumber});
  topRows.Add("Name", {txtName});
  body()->addWidget(top);

  QPushButton* cmdOther = NewButton(this, "cmdOther", "Ite&ms Sold");
  QPushButton* cmdA = NewButton(this, "cmdA", "1 - &10");
  QPushButton* cmdB = NewButton(this, "cmdB", "11 - &20");
  auto* switches = new QHBoxLayout;
  switches->addWidget(cmdOther);
  switches->addStretch(1);
  switches->addWidget(cmdA);
  switches->addWidget(cmdB);
  body()->addLayout(switches);

  auto* pages = new PageStack("fraPages", this);
  body()->addWidget(pages, 1);

  // Frame "General".
  QGridLayout* generalGrid = nullptr;
  QGroupBox* general = pages->AddPage("General", &generalGrid);
  FormRows rows(general, generalGrid);
  QComboBox* cmbType = NewDropDown(general, "cmbType", core::kShopTypeNames);
  QComboBox* cmbClasses = NewNameDropDown(general, "cmbClasses", files.classList);
  QLineEdit* txtShopMinLvl = NumberBox("txtShopMinLvl");
  QLineEdit* txtShopMaxLvl = NumberBox("txtShopMaxLvl");
  QLineEdit* txtShopMarkup = NumberBox("txtShopMarkup");
  rows.Add("Type", {cmbType});
  rows.Add("Class", {cmbClasses});
  rows.Add("Min/Max LVL", {txtShopMinLvl, txtShopMaxLvl});
  rows.Add("Markup %", {txtShopMarkup});
  rows.Finish();

  // Frame "Items Sold": the slots ten at a time.
  QGridLayout* soldGrid = nullptr;
  pages->AddPage("Items Sold", &soldGrid);
  auto* slotPages = new PageStack("fraItemPages", pages);
  soldGrid->addWidget(slotPages, 0, 0);
  // One row of these boxes stands for one slot. The binding loop finds a box by the name given
  // here, so a name changed here has to change there too, while the order of the columns can
  // differ from the order of binding.
  const std::vector<SlotColumn> columns = {
      {"#", "txtShopItemNumber", SlotColumn::Kind::Number, 4, 5},
      {"Item Name", "txtShopItemName", SlotColumn::Kind::Display, 0, kNameDisplayCharacters},
      {"Norm", "txtShopNormal", SlotColumn::Kind::Number, 0, 6},
      {"Max", "txtShopMax", SlotColumn::Kind::Number, 0, 6},
      {"Time", "txtShopRgnTime", SlotColumn::Kind::Number, 0, 6},
      {"Rgn%", "txtRgnPercentage", SlotColumn::Kind::Number, 0, 6},
      {"Rgn#", "txtRgnNumber", SlotColumn::Kind::Number, 0, 6}};
  std::vector<SlotGrid> slotGrids;
  for (int page = 0; page < 2; ++page) {
    // Page 0 starts at slot 0 and is titled 1 - 10; page 1 starts at slot 10 and is titled 11 -
    // 20. The grid is told its first slot, so its boxes are later asked for by slot number, not by
    // row.
    const int first = page * kSlotsPerPage;
    QGridLayout* grid = nullptr;
    QGroupBox* frame = slotPages->AddPage(QString("%1 - %2").arg(first + 1).arg(first + kSlotsPerPage), &grid);
    slotGrids.emplace_back(frame, grid, columns, first, kSlotsPerPage);
  }
  pages->AddToggle(cmdOther, {"Ite&ms Sold", "&General"});
  // Index 1 is Items Sold, the second page added above, so the range buttons appear only with the
  // slots they switch between.
  pages->ShowOnlyWith(cmdA, 1);
  pages->ShowOnlyWith(cmdB, 1);
  slotPages->AddPageButton(cmdA, 0);
  slotPages->AddPageButton(cmdB, 1);

  // The binding table, in show order; saved in the same order.
  Bind(txtNumber, core::ShowOnly(Signed(s.Number)));
  Bind(txtName, core::Text(s.Name));
  Bind(cmbType, Signed(s.Type));
  Bind(txtShopMinLvl, Signed(s.MinLevel));
  Bind(txtShopMaxLvl, Signed(s.MaxLevel));
  Bind(txtShopMarkup, Signed(s.Markup));
  for (int k = 0; k < 2 * kSlotsPerPage; ++k) {
    const SlotGrid& g = slotGrids[static_cast<std::size_t>(k / kSlotsPerPage)];
    const auto i = static_cast<std::size_t>(k);
    Bind(g.box("txtShopItemNumber", k), Signed(s.Item[i]));
    // The name is worked out from the item number bound just above and has no field of its own in
    // the shop record.
    Bind(g.box("txtShopItemName", k), core::ItemNameOf(s.Item[i], files, prompter));
    Bind(g.box("txtShopMax", k), Signed(s.ItemMax[i]));
    Bind(g.box("txtShopNormal", k), Signed(s.ItemNormal[i]));
    Bind(g.box("txtShopRgnTime", k), Signed(s.ItemRegenTime[i]));
    Bind(g.box("txtRgnNumber", k), Signed(s.ItemRegenNumber[i]));
    Bind(g.box("txtRgnPercentage", k), Signed(s.ItemRegenPercent[i]));
  }
  // A class number from 0 to 255.
  Bind(cmbClasses, core::Within(Signed(s.ClassLimit), 0, 255));
  // Comes after the whole table, so that no control is still unbound when the base starts to show
  // records.
  Open();
}

}  // namespace qst::gui
