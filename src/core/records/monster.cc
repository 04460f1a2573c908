/*
 * Binds the monster row to named fields and lays out its two exports, one as text and one as an
 * Access table. Both exports look fields up by the names given in the map, list the single fields
 * in their own order and headings, then let MonsterSlotColumns append the repeated groups. The
 * text export converts some values on the way, such as dates, times and out-of-range kinds, where
 * the Access table takes the plain number. The reserved fields are mapped but appear in neither
 * export.
 */
#include "core/records/monster.h"

#include "core/records/export_columns.h"

namespace qst::core {

// Array elements count one by one, so Ability adds ten entries and Reserved432 seven towards the
// 183. The number in a reserved name is its row offset, which helps to check a layout change:
// Number, Reserved4 and Name take 4 + 50 + 29 bytes, and Reserved83 follows.
FieldMap MonsterFieldMap() {
  using R = MonsterRecord;
  return FieldMapBuilder<R>("Monster")
      .Int(&R::Number, "Number")
      .Text(&R::Reserved4, "Reserved4")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved83, "Reserved83")
      .Int(&R::Group, "Group")
      .Int(&R::Reserved88, "Reserved88")
      .Int(&R::Index, "Index")
      .Int(&R::Reserved96, "Reserved96")
      .Int(&R::Weapon, "Weapon")
      .Int(&R::DR, "DR")
      .Int(&R::AC, "AC")
      .Int(&R::Reserved108, "Reserved108")
      .Int(&R::Follow, "Follow")
      .Int(&R::MR, "MR")
      .Int(&R::Reserved114, "Reserved114")
      .Int(&R::Experience, "Experience")
      .Int(&R::HitPoints, "HitPoints")
      .Int(&R::Energy, "Energy")
      .Int(&R::HpRegen, "HpRegen")
      .IntArray(&R::Ability, "Ability")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::GameLimit, "GameLimit")
      .Int(&R::Active, "Active")
      .Int(&R::Type, "Type")
      .Byte(&R::Reserved172, "Reserved172")
      .Byte(&R::Undead, "Undead")
      .Int(&R::Alignment, "Alignment")
      .Int(&R::Reserved176, "Reserved176")
      .Int(&R::RegenTime, "RegenTime")
      .Int(&R::DateKilled, "DateKilled")
      .Int(&R::TimeKilled, "TimeKilled")
      .Int(&R::MoveMsg, "MoveMsg")
      .Int(&R::DeathMsg, "DeathMsg")
      .IntArray(&R::DropItem, "DropItem")
      .IntArray(&R::DropUses, "DropUses")
      .ByteArray(&R::DropPercent, "DropPercent")
      .Int(&R::Reserved262, "Reserved262")
      .Int(&R::Runic, "Runic")
      .Int(&R::Platinum, "Platinum")
      .Int(&R::Gold, "Gold")
      .Int(&R::Silver, "Silver")
      .Int(&R::Copper, "Copper")
      .Int(&R::GreetTxt, "GreetTxt")
      .Int(&R::CharmLevel, "CharmLevel")
      .Int(&R::Reserved290, "Reserved290")
      .Int(&R::DescTxt, "DescTxt")
      .ByteArray(&R::AttackType, "AttackType")
      .Byte(&R::Reserved301, "Reserved301")
      .IntArray(&R::AttackAccuSpell, "AttackAccuSpell")
      .ByteArray(&R::AttackPercent, "AttackPercent")
      .Byte(&R::Reserved317, "Reserved317")
      .IntArray(&R::AttackMinHitCast, "AttackMinHitCast")
      .IntArray(&R::AttackMaxHitCastLevel, "AttackMaxHitCastLevel")
      .Int(&R::Reserved338, "Reserved338")
      .IntArray(&R::AttackHitMsg, "AttackHitMsg")
      .IntArray(&R::AttackDodgeMsg, "AttackDodgeMsg")
      .IntArray(&R::AttackMissMsg, "AttackMissMsg")
      .IntArray(&R::AttackEnergy, "AttackEnergy")
      .Int(&R::Reserved410, "Reserved410")
      .Int(&R::TalkTxt, "TalkTxt")
      .Int(&R::Reserved416, "Reserved416")
      .Int(&R::Reserved418, "Reserved418")
      .IntArray(&R::AttackHitSpell, "AttackHitSpell")
      .Int(&R::DeathSpell, "DeathSpell")
      .IntArray(&R::Reserved432, "Reserved432")
      .Int(&R::CreateSpell, "CreateSpell")
      .IntArray(&R::SpellNumber, "SpellNumber")
      .ByteArray(&R::SpellCastPercent, "SpellCastPercent")
      .ByteArray(&R::SpellCastLevel, "SpellCastLevel")
      .Text(&R::Desc1, "Desc1")
      .Int(&R::Reserved538, "Reserved538")
      .Text(&R::Desc2, "Desc2")
      .Int(&R::Reserved609, "Reserved609")
      .Text(&R::Desc3, "Desc3")
      .Int(&R::Reserved680, "Reserved680")
      .Text(&R::Desc4, "Desc4")
      .Int(&R::Reserved751, "Reserved751")
      .Byte(&R::Gender, "Gender")
      .Byte(&R::Reserved753, "Reserved753")
      .Int(&R::Reserved754, "Reserved754")
      .Build();
}

namespace {

// The attack and spell slots, then the drop slots, then the abilities: the
// same names and order in both exports.
void MonsterSlotColumns(ExportColumnList& c, bool text) {
  // Columns are grouped by slot, not by field: the 13 columns of slot 0 come first, then those of
  // slot 1, 65 in all. Attack and spell slots share the loop because both have five elements;
  // index k is the one link between the arrays of a group.
  for (int k = 0; k < 5; ++k) {
    // Both branches use the same heading, so the column keeps its place in either export. A stored
    // 7 comes out as 0 in the text export and stays 7 in the Access table.
    if (text) {
      c.ZeroAbove(Slot("Attack Type ", k), "AttackType", k, 3);  // kinds above Rob read as None
    } else {
      c.Number(Slot("Attack Type ", k), "AttackType", k);
    }
    c.Number(Slot("Attack Accu/Spell ", k), "AttackAccuSpell", k).Number(Slot("Attack % ", k), "AttackPercent", k);
    c.Number(Slot("Attack Min Hit/Cast % ", k), "AttackMinHitCast", k);
    c.Number(Slot("Attack Max Hit/Cast LVL ", k), "AttackMaxHitCastLevel", k);
    c.Number(Slot("Attack Hit Msg ", k), "AttackHitMsg", k).Number(Slot("Attack Dodge Msg ", k), "AttackDodgeMsg", k);
    c.Number(Slot("Attack Miss Msg ", k), "AttackMissMsg", k).Number(Slot("Attack Energy ", k), "AttackEnergy", k);
    c.Number(Slot("Attack Hit Spell ", k), "AttackHitSpell", k).Number(Slot("Spell Number ", k), "SpellNumber", k);
    c.Number(Slot("Spell Cast % ", k), "SpellCastPercent", k).Number(Slot("Spell Cast LVL ", k), "SpellCastLevel", k);
  }
  // DropItem, DropUses and DropPercent are parallel arrays of ten, so these three columns must
  // share the same k to describe one drop.
  for (int k = 0; k < 10; ++k) {
    c.Number(Slot("Item Number ", k), "DropItem", k).Number(Slot("Item Uses ", k), "DropUses", k);
    c.Number(Slot("Item Drop % ", k), "DropPercent", k);
  }
  // The 10 is the length of Ability and AbilityValue in the record and has to follow it. The call
  // passes no field names, so renaming either array in the map also concerns AbilityPairs.
  c.AbilityPairs(10);
}

}  // namespace

std::vector<ExportColumn> MonsterTextColumns() {
  ExportColumnList c;
  // Experience needs Unsigned because its uint32 bits sit in a signed member: 3000000000 is held
  // as -1294967296.
  c.Number("Number", "Number").Text("Name", "Name").Unsigned("Experience", "Experience").Number("Index", "Index");
  c.Number("Weapon", "Weapon").Number("AC", "AC").Number("DR", "DR").Number("Follow", "Follow").Number("MR", "MR");
  // HitPoints has the same need at 16 bits: 40000 is held as -25536.
  c.Unsigned("HPs", "HitPoints").Number("Energy", "Energy").Number("HP Regen", "HpRegen");
  c.Number("Game Limit", "GameLimit").Number("Active", "Active").Number("Type", "Type");
  c.Number("Alignment", "Alignment").Number("Gender", "Gender").Number("Group", "Group");
  c.Number("Regen Time", "RegenTime");
  // Add takes a whole column here because a date needs its own conversion; the -1 stands where
  // array columns give their slot, as DateKilled is a single field.
  c.Add({"Date Killed", "DateKilled", -1, ExportConversion::GameDate});
  c.Add({"Time Killed", "TimeKilled", -1, ExportConversion::GameTime});
  // The limit of 1 makes Undead a plain 0 or 1 in the text: a stored 2 is written as 0.
  c.Number("Charm LVL", "CharmLevel").ZeroAbove("Undead", "Undead", -1, 1);
  c.Number("Move MSG", "MoveMsg").Number("Death MSG", "DeathMsg").Number("Greet TXT", "GreetTxt");
  c.Number("Desc TXT", "DescTxt").Number("Talk TXT", "TalkTxt").Number("Death Spell", "DeathSpell");
  c.Number("Create Spell", "CreateSpell").Number("Runic", "Runic").Number("Platinum", "Platinum");
  c.Number("Gold", "Gold").Number("Silver", "Silver").Number("Copper", "Copper");
  c.Text("Desc 1", "Desc1").Text("Desc 2", "Desc2").Text("Desc 3", "Desc3").Text("Desc 4", "Desc4");
  // The list is passed by reference, so the slot columns land behind the single fields added
  // above. True selects the limited attack kinds.
  MonsterSlotColumns(c, true);
  return c.Build();
}

std::vector<ExportColumn> MonsterAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Name", "Name").Number("Group", "Group").Number("Index", "Index");
  // Headings differ from the text export for the same field, such as "Weapon Number" for "Weapon"
  // and "Hit Points" for "HPs", so the two lists cannot be swapped for one another.
  c.Number("Weapon Number", "Weapon").Number("AC", "AC").Number("DR", "DR").Number("Follow", "Follow");
  c.Number("MR", "MR").Number("Experience", "Experience").Number("Hit Points", "HitPoints");
  c.Number("Energy", "Energy").Number("HP Regen", "HpRegen").Number("Game Limit", "GameLimit");
  c.Number("Active", "Active").Number("Type", "Type").Number("Undead", "Undead").Number("Alignment", "Alignment");
  // DateKilled and TimeKilled go out as their stored numbers, without the date and time
  // conversions of the text export.
  c.Number("Regen Time", "RegenTime").Number("Date Killed", "DateKilled").Number("Time Killed", "TimeKilled");
  c.Number("Move Msg", "MoveMsg").Number("Death Msg", "DeathMsg").Number("Runic", "Runic");
  c.Number("Platinum", "Platinum").Number("Gold", "Gold").Number("Silver", "Silver").Number("Copper", "Copper");
  c.Number("Greet Txt", "GreetTxt").Number("Charm LvL", "CharmLevel").Number("Desc Txt", "DescTxt");
  c.Number("Talk Txt", "TalkTxt").Number("Death Spell", "DeathSpell").Number("Create Spell", "CreateSpell");
  c.Text("Desc 1", "Desc1").Text("Desc 2", "Desc2").Text("Desc 3", "Desc3").Text("Desc 4", "Desc4");
  // Gender closes the single fields here, while the text export has it right after Alignment.
  c.Number("Gender", "Gender");
  MonsterSlotColumns(c, false);
  return c.Build();
}

}  // namespace qst::core
