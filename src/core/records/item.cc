/*
 * Maps the item record's members to named fields and lists the columns that the text export and
 * the Access export write for an item. The lists find their fields by the names registered in the
 * map, so the two must change together. The exports differ in column order, in several headings
 * and in the Negate columns, so a new field has to be placed in each list separately.
 */
#include "core/records/item.h"

#include "core/records/export_columns.h"

namespace qst::core {

// Each string repeats its member's name, and the column lists below look fields up by it. Ability
// and AbilityValue are registered far apart, but AbilityPairs joins them by index: element k of
// one goes with element k of the other.
FieldMap ItemFieldMap() {
  using R = ItemRecord;
  return FieldMapBuilder<R>("Item")
      .Int(&R::Number, "Number")
      .Int(&R::Reserved4, "Reserved4")
      .Int(&R::GameLimit, "GameLimit")
      .Int(&R::Reserved8, "Reserved8")
      .Int(&R::Reserved10, "Reserved10")
      .Int(&R::Reserved12, "Reserved12")
      .Int(&R::Reserved14, "Reserved14")
      .Text(&R::Reserved16, "Reserved16")
      .Byte(&R::Reserved172, "Reserved172")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved202, "Reserved202")
      .Text(&R::Desc1, "Desc1")
      .Byte(&R::Reserved263, "Reserved263")
      .Text(&R::Desc2, "Desc2")
      .Byte(&R::Reserved324, "Reserved324")
      .Text(&R::Desc3, "Desc3")
      .Byte(&R::Reserved385, "Reserved385")
      .Text(&R::Desc4, "Desc4")
      .Byte(&R::Reserved446, "Reserved446")
      .Text(&R::Desc5, "Desc5")
      .Byte(&R::Reserved507, "Reserved507")
      .Text(&R::Desc6, "Desc6")
      .Byte(&R::Reserved568, "Reserved568")
      .Text(&R::Reserved569, "Reserved569")
      .Byte(&R::Reserved629, "Reserved629")
      .Text(&R::Reserved630, "Reserved630")
      .Byte(&R::Reserved690, "Reserved690")
      .Text(&R::Reserved691, "Reserved691")
      .Byte(&R::Reserved751, "Reserved751")
      .Int(&R::Reserved752, "Reserved752")
      .Int(&R::Weight, "Weight")
      .Int(&R::Type, "Type")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::Uses, "Uses")
      .Int(&R::Reserved800, "Reserved800")
      .Int(&R::Cost, "Cost")
      .IntArray(&R::Class, "Class")
      .IntArray(&R::Reserved824, "Reserved824")
      .Int(&R::MinHit, "MinHit")
      .Int(&R::MaxHit, "MaxHit")
      .Int(&R::AC, "AC")
      .IntArray(&R::Race, "Race")
      .IntArray(&R::Reserved856, "Reserved856")
      .IntArray(&R::Negate, "Negate")
      .IntArray(&R::Reserved886, "Reserved886")
      .Int(&R::Weapon, "Weapon")
      .Int(&R::Armour, "Armour")
      .Int(&R::WornOn, "WornOn")
      .Int(&R::Accuracy, "Accuracy")
      .Int(&R::DR, "DR")
      .Int(&R::Gettable, "Gettable")
      .Int(&R::RequiredStrength, "RequiredStrength")
      .IntArray(&R::Reserved930, "Reserved930")
      .Int(&R::Speed, "Speed")
      .Int(&R::Reserved992, "Reserved992")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Reserved1034, "Reserved1034")
      .Int(&R::HitMsg, "HitMsg")
      .Int(&R::MissMsg, "MissMsg")
      .Int(&R::ReadMsg, "ReadMsg")
      .Int(&R::DestructMsg, "DestructMsg")
      .IntArray(&R::Reserved1052, "Reserved1052")
      .Byte(&R::NotDroppable, "NotDroppable")
      .Byte(&R::CostType, "CostType")
      .Int(&R::Reserved1066, "Reserved1066")
      .Byte(&R::DestroyOnDeath, "DestroyOnDeath")
      .Byte(&R::Reserved1069, "Reserved1069")
      .Build();
}

namespace {

// ExportColumn keeps only a pointer to the field name, so the names must outlive the columns.
// These literals do; a string put together with Slot would be gone after the statement.
constexpr const char* kItemDescFields[] = {"Desc1", "Desc2", "Desc3", "Desc4", "Desc5", "Desc6"};

}  // namespace

// Yields 96 columns: 31 single ones including the six descriptions, 5 for Negate, 10 each for
// Class and Race, and 40 for the ability pairs.
std::vector<ExportColumn> ItemTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name");
  // k counts from 1 for the heading and the table from 0, so "Desc 1" takes entry 0, which is
  // Desc1.
  for (int k = 1; k <= 6; ++k) c.Text(Slot("Desc ", k), kItemDescFields[static_cast<std::size_t>(k - 1)]);
  c.Number("Game Limit", "GameLimit").Number("Weight", "Weight").Number("Type", "Type").Number("Uses", "Uses");
  // CostType is a byte field, so Number writes it as 0 to 255, while the integer fields around it
  // come out signed.
  c.Number("Cost", "Cost").Number("Cost Type", "CostType").Number("Min Hit", "MinHit").Number("Max Hit", "MaxHit");
  c.Number("Weapon", "Weapon").Number("Armour", "Armour").Number("WornOn", "WornOn").Number("Accuracy", "Accuracy");
  c.Number("DR", "DR").Number("AC", "AC").Number("Gettable", "Gettable");
  c.Number("Required Strength", "RequiredStrength").Number("Speed", "Speed").Number("Miss MSG", "MissMsg");
  c.Number("Hit MSG", "HitMsg").Number("Destruct MSG", "DestructMsg").Number("Read MSG", "ReadMsg");
  c.Number("Not Droppable", "NotDroppable").Number("Destroy on Death", "DestroyOnDeath");
  // Only the heading is shifted: "Negate 1" reads element 0 and "Negate 5" element 4. Class and
  // Race below use the element number itself.
  for (int k = 0; k < 5; ++k) c.Number(Slot("Negate ", k + 1), "Negate", k);  // named from 1
  for (int k = 0; k < 10; ++k) c.Number(Slot("Class ", k), "Class", k);
  for (int k = 0; k < 10; ++k) c.Number(Slot("Race ", k), "Race", k);
  // Reads elements 0 to 19 of both Ability and AbilityValue.
  c.AbilityPairs(20);
  return c.Build();
}

// The Access table has no negated spells.
std::vector<ExportColumn> ItemAccessColumns() {
  // Yields 91 columns, the text export's 96 less the five for Negate. Game Limit comes before the
  // descriptions here and after them in the text export.
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Number("Game Limit", "GameLimit");
  // The headings have no space, "Desc1" to "Desc6", unlike the text export's "Desc 1". A Text
  // column here keeps the field's full stored width, where the text export drops NULs and trailing
  // spaces.
  for (int k = 1; k <= 6; ++k) c.Text(Slot("Desc", k), kItemDescFields[static_cast<std::size_t>(k - 1)]);
  c.Number("Weight", "Weight").Number("Type", "Type").Number("Uses", "Uses").Number("Cost", "Cost");
  c.Number("Cost Type", "CostType").Number("Min Hit", "MinHit").Number("Max Hit", "MaxHit").Number("AC", "AC");
  // Headings are separate from field names: "Worn On" here and "WornOn" in the text export both
  // read the field WornOn. Only the second argument has to match the field map.
  c.Number("Weapon", "Weapon").Number("Armour", "Armour").Number("Worn On", "WornOn").Number("Accuracy", "Accuracy");
  c.Number("DR", "DR").Number("Gettable", "Gettable").Number("Req Str", "RequiredStrength").Number("Speed", "Speed");
  c.Number("Hit Msg", "HitMsg").Number("Miss Msg", "MissMsg").Number("Read Msg", "ReadMsg");
  c.Number("Distruct Msg", "DestructMsg").Number("Not Droppable", "NotDroppable");
  c.Number("Destroy On Death", "DestroyOnDeath");
  for (int k = 0; k < 10; ++k) c.Number(Slot("Class ", k), "Class", k);
  for (int k = 0; k < 10; ++k) c.Number(Slot("Race ", k), "Race", k);
  c.AbilityPairs(20);
  return c.Build();
}

}  // namespace qst::core
