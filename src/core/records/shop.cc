/*
 * Maps the shop row to named fields and builds two separate column lists, one for the text export
 * and one for the Access export. Both lists refer to fields by the names given in the map, so a
 * renamed entry has to be followed in both. They differ in headings, in the descriptions and in
 * how the class limit is converted.
 */
#include "core/records/shop.h"

#include "core/records/export_columns.h"

namespace qst::core {

FieldMap ShopFieldMap() {
  using R = ShopRecord;
  // Reserved43 is a 2-byte integer at odd row offset 43 (4 + 39), where an aligned struct member
  // cannot lie. The row therefore cannot be filled by copying ShopRecord as raw bytes.
  return FieldMapBuilder<R>("Shop")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Int(&R::Reserved43, "Reserved43")
      .Text(&R::DescA, "DescA")
      .Int(&R::Reserved97, "Reserved97")
      .Text(&R::DescB, "DescB")
      .Int(&R::Reserved150, "Reserved150")
      .Text(&R::DescC, "DescC")
      .Int(&R::Reserved203, "Reserved203")
      .Int(&R::Type, "Type")
      .Int(&R::MinLevel, "MinLevel")
      .Int(&R::MaxLevel, "MaxLevel")
      .Int(&R::Markup, "Markup")
      .Int(&R::Reserved212, "Reserved212")
      .Int(&R::ClassLimit, "ClassLimit")
      .IntArray(&R::Item, "Item")
      .IntArray(&R::ItemMax, "ItemMax")
      .IntArray(&R::ItemNormal, "ItemNormal")
      .IntArray(&R::ItemRegenTime, "ItemRegenTime")
      .IntArray(&R::ItemRegenNumber, "ItemRegenNumber")
      .ByteArray(&R::ItemRegenPercent, "ItemRegenPercent")
      .Build();
}

std::vector<ExportColumn> ShopTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Number("Shop Type", "Type").Number("Min LVL", "MinLevel");
  c.Number("Max LVL", "MaxLevel").Number("Markup", "Markup");
  // The index -1 marks a field that is not an array element. LowByte keeps the result within the 0
  // to 255 of a class number: a stored 261 (0x0105) gives 5, whereas the Access list takes the
  // field as a plain number.
  c.Add({"Class Limit", "ClassLimit", -1, ExportConversion::LowByte});
  for (int k = 0; k < 20; ++k) {
    c.Number(Slot("Item ", k), "Item", k).Number(Slot("Max ", k), "ItemMax", k);
    c.Number(Slot("Normal ", k), "ItemNormal", k).Number(Slot("Regen Time ", k), "ItemRegenTime", k);
    c.Number(Slot("Regen Number ", k), "ItemRegenNumber", k).Number(Slot("Regen %", k), "ItemRegenPercent", k);
  }
  return c.Build();
}

std::vector<ExportColumn> ShopAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name");
  // The three descriptions go to Access but are absent from the text list.
  c.Text("Desc A", "DescA").Text("Desc B", "DescB").Text("Desc C", "DescC");
  c.Number("Type", "Type").Number("Min Lvl", "MinLevel").Number("Max Lvl", "MaxLevel").Number("MarkUp", "Markup");
  c.Number("Class Limit", "ClassLimit");
  for (int k = 0; k < 20; ++k) {
    c.Number(Slot("Item ", k), "Item", k).Number(Slot("Max ", k), "ItemMax", k);
    c.Number(Slot("Normal ", k), "ItemNormal", k).Number(Slot("Regen Time ", k), "ItemRegenTime", k);
    c.Number(Slot("Regen Number", k), "ItemRegenNumber", k).Number(Slot("Regen %", k), "ItemRegenPercent", k);
  }
  return c.Build();
}

}  // namespace qst::core
