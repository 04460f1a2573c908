/*
 * Binds race and class rows to named fields and lists the columns of their text and Access
 * exports. Columns find their fields by the names given in the maps, so both sides have to change
 * together. The race exports carry the same values in different column orders; the class exports
 * also differ in content, since the text one computes three of its columns. Every list ends with
 * the ten ability pairs.
 */
#include "core/records/race_class.h"

#include "core/records/export_columns.h"

namespace qst::core {

FieldMap RaceFieldMap() {
  using R = RaceRecord;
  // Ability and AbilityValue are not neighbours in the map: Cp lies between them. Element k of one
  // belongs to element k of the other by index alone.
  return FieldMapBuilder<R>("Race")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved31, "Reserved31")
      .Int(&R::MinIntellect, "MinIntellect")
      .Int(&R::MinWillpower, "MinWillpower")
      .Int(&R::MinStrength, "MinStrength")
      .Int(&R::MinHealth, "MinHealth")
      .Int(&R::MinAgility, "MinAgility")
      .Int(&R::MinCharm, "MinCharm")
      .Int(&R::HpBonus, "HpBonus")
      .Int(&R::Reserved46, "Reserved46")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::Cp, "Cp")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Reserved92, "Reserved92")
      .Int(&R::Reserved96, "Reserved96")
      .Int(&R::ExpChart, "ExpChart")
      .Int(&R::Reserved100, "Reserved100")
      .Int(&R::MaxIntellect, "MaxIntellect")
      .Int(&R::MaxWillpower, "MaxWillpower")
      .Int(&R::MaxStrength, "MaxStrength")
      .Int(&R::MaxHealth, "MaxHealth")
      .Int(&R::MaxAgility, "MaxAgility")
      .Int(&R::MaxCharm, "MaxCharm")
      .Int(&R::Reserved114, "Reserved114")
      .Int(&R::Reserved118, "Reserved118")
      .Int(&R::Reserved122, "Reserved122")
      .Build();
}

FieldMap ClassFieldMap() {
  using R = ClassRecord;
  // Five fields, MagicType to Combat, separate the two ability arrays here.
  return FieldMapBuilder<R>("Class")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved31, "Reserved31")
      .Int(&R::MinHP, "MinHP")
      .Int(&R::HPRange, "HPRange")
      .Int(&R::ExpPercent, "ExpPercent")
      .Int(&R::Reserved38, "Reserved38")
      .Int(&R::Reserved40, "Reserved40")
      .Int(&R::Reserved42, "Reserved42")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::MagicType, "MagicType")
      .Int(&R::MagicLevel, "MagicLevel")
      .Int(&R::Weapon, "Weapon")
      .Int(&R::Armour, "Armour")
      .Int(&R::Combat, "Combat")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Reserved94, "Reserved94")
      .Int(&R::Reserved96, "Reserved96")
      .Int(&R::Reserved98, "Reserved98")
      .Int(&R::TitleText, "TitleText")
      .Build();
}

std::vector<ExportColumn> RaceTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Number("EXP %", "ExpChart").Number("HP Bonus", "HpBonus");
  c.Number("CP", "Cp");
  // The stats run INT, AGL, STR, WIL, CHM, HEA, which is not the map's order: AGL is second here
  // but fifth in the map. Keep each heading with its own field when moving columns.
  c.Number("Min INT", "MinIntellect").Number("Min AGL", "MinAgility").Number("Min STR", "MinStrength");
  c.Number("Min WIL", "MinWillpower").Number("Min CHM", "MinCharm").Number("Min HEA", "MinHealth");
  c.Number("Max INT", "MaxIntellect").Number("Max AGL", "MaxAgility").Number("Max STR", "MaxStrength");
  c.Number("Max WIL", "MaxWillpower").Number("Max CHM", "MaxCharm").Number("Max HEA", "MaxHealth");
  c.AbilityPairs(10);
  return c.Build();
}

std::vector<ExportColumn> RaceAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name");
  // Here the stats follow the map's order, INT, WIL, STR, HEA, AGL, CHM, for minimum and maximum
  // alike.
  c.Number("Min INT", "MinIntellect").Number("Min WIL", "MinWillpower").Number("Min STR", "MinStrength");
  c.Number("Min HEA", "MinHealth").Number("Min AGL", "MinAgility").Number("Min CHM", "MinCharm");
  c.Number("Max INT", "MaxIntellect").Number("Max WIL", "MaxWillpower").Number("Max STR", "MaxStrength");
  c.Number("Max HEA", "MaxHealth").Number("Max AGL", "MaxAgility").Number("Max CHM", "MaxCharm");
  c.Number("HP Bonus", "HpBonus").Number("CP", "Cp").Number("EXP %", "ExpChart");
  c.AbilityPairs(10);
  return c.Build();
}

// The text export writes what the Class editor shows (maximum hit points,
// experience percentage, combat level); the Access table the stored fields.
std::vector<ExportColumn> ClassTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Number("Min HP", "MinHP");
  // SumInt16 adds either a second field or a constant to the first field. MinHP 4 with HPRange 6
  // gives a Max HP of 10, and a stored ExpPercent of 50 gives 150.
  c.SumInt16("Max HP", "MinHP", "HPRange").SumInt16("EXP %", "ExpPercent", 100);
  // Combat is stored two above the level shown, so a stored 5 is written as 3.
  c.Number("Magic LVL", "MagicLevel").SumInt16("Combat Level", "Combat", -2).Number("Title Text", "TitleText");
  c.Number("Magic Type", "MagicType").Number("Weapon", "Weapon").Number("Armour", "Armour");
  c.AbilityPairs(10);
  return c.Build();
}

std::vector<ExportColumn> ClassAccessColumns() {
  ExportColumnList c;
  // "Max HP" holds the bare HPRange in this table: with MinHP 4 and HPRange 6 it is 6, where the
  // text export writes 10 under the same heading. "EXP %" likewise lacks the added 100.
  c.Number("Number", "Number").Text("Name", "Name").Number("Min HP", "MinHP").Number("Max HP", "HPRange");
  c.Number("EXP %", "ExpPercent").Number("Magic Type", "MagicType").Number("Magic LVL", "MagicLevel");
  // The heading is "Combat", not "Combat Level", and the value comes without the subtraction of 2.
  c.Number("Weapon", "Weapon").Number("Armour", "Armour").Number("Combat", "Combat").Number("Title Text", "TitleText");
  c.AbilityPairs(10);
  return c.Build();
}

}  // namespace qst::core
