/*
 * Maps the 260-byte spell row to named fields and builds the column lists of its text and Access
 * exports. The lists are independent: the same field often has another heading and another
 * position in each, and a few fields appear in one list alone. What links a column to its data is
 * the second string, which has to match a name in the map; the heading has no part in that.
 */
#include "core/records/spell.h"

#include "core/records/export_columns.h"

namespace qst::core {

FieldMap SpellFieldMap() {
  using R = SpellRecord;
  // The widths add up without gaps to the 260 bytes of the row, with the Reserved numbers as check
  // points: LevelCap at 162 follows Reserved140, whose 11 values take 22 bytes. AbilityValue
  // (offset 168) comes well before Ability (offset 216), so the two must not be swapped to match
  // the order other records use.
  return FieldMapBuilder<R>("Spell")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved31, "Reserved31")
      .Text(&R::DescA, "DescA")
      .Byte(&R::Reserved82, "Reserved82")
      .Text(&R::DescB, "DescB")
      .Byte(&R::Reserved133, "Reserved133")
      .Int(&R::Reserved134, "Reserved134")
      .Int(&R::CastMsgA, "CastMsgA")
      .IntArray(&R::Reserved140, "Reserved140")
      .Byte(&R::LevelCap, "LevelCap")
      .Byte(&R::Reserved163, "Reserved163")
      .Byte(&R::MsgStyle, "MsgStyle")
      .Byte(&R::Reserved165, "Reserved165")
      .Byte(&R::Reserved166, "Reserved166")
      .Byte(&R::Reserved167, "Reserved167")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Energy, "Energy")
      .Int(&R::Level, "Level")
      .Int(&R::Min, "Min")
      .Int(&R::Max, "Max")
      .Int(&R::SpellType, "SpellType")
      .Int(&R::TypeOfResist, "TypeOfResist")
      .Int(&R::Difficulty, "Difficulty")
      .Int(&R::Undefined01, "Undefined01")
      .Int(&R::Target, "Target")
      .Int(&R::Duration, "Duration")
      .Int(&R::TypeOfAttack, "TypeOfAttack")
      .Int(&R::Undefined02, "Undefined02")
      .Int(&R::ResistAbility, "ResistAbility")
      .Int(&R::MageryType, "MageryType")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::CastMsgB, "CastMsgB")
      .Int(&R::Mana, "Mana")
      .Byte(&R::MaxIncrease, "MaxIncrease")
      .Byte(&R::LevelsMaxIncrease, "LevelsMaxIncrease")
      .Int(&R::MageryLevel, "MageryLevel")
      .Byte(&R::MinIncrease, "MinIncrease")
      .Byte(&R::LevelsMinIncrease, "LevelsMinIncrease")
      .Byte(&R::DurIncrease, "DurIncrease")
      .Byte(&R::LevelsDurIncrease, "LevelsDurIncrease")
      .Text(&R::ShortName, "ShortName")
      .Byte(&R::Reserved255, "Reserved255")
      .Int(&R::Reserved256, "Reserved256")
      .Build();
}

std::vector<ExportColumn> SpellTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Text("Short Name", "ShortName");
  c.Text("Desc A", "DescA").Text("Desc B", "DescB");
  c.Number("Magery Type", "MageryType").Number("Magery Level", "MageryLevel").Number("Mana", "Mana");
  c.Number("Energy", "Energy").Number("Level", "Level").Number("Min", "Min").Number("Max", "Max");
  // These headings differ from the field names: "Level Mod" is LevelsMaxIncrease, "Increase" is
  // MaxIncrease, and "Length" on the next line is Duration.
  c.Number("Msg Style", "MsgStyle").Number("Level Mod", "LevelsMaxIncrease").Number("Increase", "MaxIncrease");
  c.Number("Level Cap", "LevelCap").Number("Difficulty", "Difficulty").Number("Length", "Duration");
  c.Number("Type of Resist", "TypeOfResist").Number("Spell Type", "SpellType").Number("Target", "Target");
  c.Number("Resist Ability", "ResistAbility").Number("Type of Attack", "TypeOfAttack");
  c.Number("Cast Msg A", "CastMsgA").Number("Cast Msg B", "CastMsgB");
  // The count is the length of Ability and AbilityValue in SpellRecord; element k of one belongs
  // to element k of the other.
  c.AbilityPairs(10);
  // The UNDEFINED headings do not follow the field names. UNDEFINED03 to 06 carry the minimum and
  // duration increases, and the last two put the levels before the increase, the reverse of the
  // first two. The field Undefined02 has no column in this list.
  c.Number("UNDEFINED01", "Undefined01").Number("UNDEFINED03", "MinIncrease");
  c.Number("UNDEFINED04", "LevelsMinIncrease").Number("UNDEFINED05", "LevelsDurIncrease");
  c.Number("UNDEFINED06", "DurIncrease");
  return c.Build();
}

// Compared with the text list, this one adds Undefined02, has no column for Level, and gives the
// increase fields descriptive headings in place of UNDEFINED03 to 06.
std::vector<ExportColumn> SpellAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Text("Short Name", "ShortName");
  c.Text("Desc 1", "DescA").Text("Desc 2", "DescB");
  c.Number("Cast MSG A", "CastMsgA").Number("Cast MSG B", "CastMsgB").Number("MSG Style", "MsgStyle");
  c.Number("Energy", "Energy").Number("Mana", "Mana").Number("Min", "Min").Number("Max", "Max");
  c.Number("Spell Type", "SpellType").Number("Type of Resists", "TypeOfResist").Number("Difficulty", "Difficulty");
  c.Number("Target", "Target").Number("Duration", "Duration").Number("Attack Type", "TypeOfAttack");
  // "Magery A" is the type and "Magery B" the level within it.
  c.Number("Resist Ability", "ResistAbility").Number("Magery A", "MageryType").Number("Magery B", "MageryLevel");
  c.Number("Level Cap", "LevelCap").Number("LVLS Max Increase", "LevelsMaxIncrease");
  c.Number("Max Increase", "MaxIncrease").Number("LVLS Min Increase", "LevelsMinIncrease");
  c.Number("Min Increase", "MinIncrease").Number("LVLS Dur Increase", "LevelsDurIncrease");
  c.Number("Dur Increase", "DurIncrease").Number("UNDEFINED01", "Undefined01").Number("UNDEFINED02", "Undefined02");
  c.AbilityPairs(10);
  return c.Build();
}

}  // namespace qst::core
