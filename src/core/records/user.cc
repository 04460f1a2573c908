/*
 * Maps the user row to named fields, lists the columns of the text export, carries uninterpreted
 * fields from one user to another, and reads and writes the experience total. Columns find their
 * data through the names in the map, so both sides must agree on each string. Experience is spread
 * over two stored fields, billions and units; ExperienceOf joins them and SetExperience splits a
 * total again, so code that changes one half directly has to keep the other in step.
 */
#include "core/records/user.h"

#include "core/data/conversions.h"
#include "core/records/export_columns.h"

namespace qst::core {

FieldMap UserFieldMap() {
  using R = UserRecord;
  // The Reserved entries are mapped as well, which gives their bytes a place in the record.
  // CopyNotInterpreted lists the same Reserved members by hand, so one added or split here needs a
  // matching line there.
  return FieldMapBuilder<R>("User")
      .Text(&R::BbsName, "BbsName")
      .Text(&R::FirstName, "FirstName")
      .Byte(&R::Reserved40, "Reserved40")
      .Text(&R::LastName, "LastName")
      .Byte(&R::Reserved59, "Reserved59")
      .Int(&R::Reserved60, "Reserved60")
      .IntArray(&R::SpellCasted, "SpellCasted")
      .IntArray(&R::SpellValue, "SpellValue")
      .IntArray(&R::SpellRounds, "SpellRounds")
      .Text(&R::Title, "Title")
      .Int(&R::Race, "Race")
      .Int(&R::Class, "Class")
      .Int(&R::Level, "Level")
      .IntArray(&R::Stat, "Stat")
      .Int(&R::MaxHP, "MaxHP")
      .Int(&R::CurrentHP, "CurrentHP")
      .Int(&R::MaxEncumbrance, "MaxEncumbrance")
      .Int(&R::CurrentEncumbrance, "CurrentEncumbrance")
      .IntArray(&R::Reserved182, "Reserved182")
      .Int(&R::MR, "MR")
      .Int(&R::MR2, "MR2")
      .Int(&R::MapNumber, "MapNumber")
      .Int(&R::RoomNumber, "RoomNumber")
      .IntArray(&R::Reserved204, "Reserved204")
      .IntArray(&R::Reserved212, "Reserved212")
      .Int(&R::Reserved214, "Reserved214")
      .IntArray(&R::Item, "Item")
      .IntArray(&R::ItemUses, "ItemUses")
      .Int(&R::Reserved816, "Reserved816")
      .IntArray(&R::Key, "Key")
      .IntArray(&R::KeyUses, "KeyUses")
      .IntArray(&R::Reserved1120, "Reserved1120")
      .Int(&R::ExperienceBillions, "ExperienceBillions")
      .Int(&R::ExperienceUnits, "ExperienceUnits")
      .Int(&R::Reserved1144, "Reserved1144")
      .IntArray(&R::Spellbook, "Spellbook")
      .Int(&R::EvilPoints, "EvilPoints")
      .IntArray(&R::Reserved1348, "Reserved1348")
      .IntArray(&R::LastMap, "LastMap")
      .IntArray(&R::LastRoom, "LastRoom")
      .Int(&R::Reserved1520, "Reserved1520")
      .Int(&R::BroadcastChannel, "BroadcastChannel")
      .Int(&R::Reserved1524, "Reserved1524")
      .Int(&R::Perception, "Perception")
      .Int(&R::Stealth, "Stealth")
      .Int(&R::MartialArts, "MartialArts")
      .Int(&R::Thievery, "Thievery")
      .Int(&R::MaxMana, "MaxMana")
      .Int(&R::CurrentMana, "CurrentMana")
      .Int(&R::Spellcasting, "Spellcasting")
      .Int(&R::Traps, "Traps")
      .Int(&R::Reserved1544, "Reserved1544")
      .Int(&R::Picklocks, "Picklocks")
      .Int(&R::Tracking, "Tracking")
      .Int(&R::Reserved1550, "Reserved1550")
      .Int(&R::Runic, "Runic")
      .Int(&R::Platinum, "Platinum")
      .Int(&R::Gold, "Gold")
      .Int(&R::Silver, "Silver")
      .Int(&R::Copper, "Copper")
      .Int(&R::WeaponHand, "WeaponHand")
      .Int(&R::Reserved1576, "Reserved1576")
      .IntArray(&R::WornItem, "WornItem")
      .IntArray(&R::Reserved1660, "Reserved1660")
      .Int(&R::LivesLeft, "LivesLeft")
      .IntArray(&R::Reserved1704, "Reserved1704")
      .Text(&R::GangName, "GangName")
      .IntArray(&R::Reserved1755, "Reserved1755")
      .Int(&R::CpLeft, "CpLeft")
      .Text(&R::SuicidePassword, "SuicidePassword")
      .IntArray(&R::Reserved1772, "Reserved1772")
      .IntArray(&R::Ability, "Ability")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Build();
}

// Users have no Access table.
std::vector<ExportColumn> UserTextColumns() {
  ExportColumnList c;
  c.Text("BBS Name", "BbsName").Text("First Name", "FirstName").Text("Last Name", "LastName");
  c.Number("Race", "Race").Number("Class", "Class").Number("Level", "Level");
  // One column drawn from two fields: the initialiser names the billions, and other supplies the
  // units. Without other the conversion would lack the part below a billion.
  ExportColumn experience{"Experience", "ExperienceBillions", -1, ExportConversion::Billions};
  experience.other = "ExperienceUnits";
  c.Add(std::move(experience));
  c.Number("Max HP", "MaxHP").Number("Current HP", "CurrentHP").Number("Max Mana", "MaxMana");
  c.Number("Current Mana", "CurrentMana").Number("Spellcasting", "Spellcasting").Number("Live Left", "LivesLeft");
  c.Number("CP Left", "CpLeft").Number("Perception", "Perception").Number("Stealth", "Stealth");
  c.Number("Thievery", "Thievery").Number("Traps", "Traps").Number("Picklocks", "Picklocks");
  c.Number("Tracking", "Tracking").Number("Martial Arts", "MartialArts").Number("MR", "MR").Number("MR2", "MR2");
  c.Number("Broadcast", "BroadcastChannel");
  // The coins are requested as unsigned, since a stored value with its top bit set would otherwise
  // come out negative.
  c.Unsigned("Runic", "Runic").Unsigned("Platinum", "Platinum").Unsigned("Gold", "Gold");
  c.Unsigned("Silver", "Silver").Unsigned("Copper", "Copper");
  c.Number("Max ENC", "MaxEncumbrance").Number("Current ENC", "CurrentEncumbrance");
  c.Number("Evil Points", "EvilPoints").Text("Gang Name", "GangName");
  // The column keeps its place in the list, so the headings and positions of those after it do not
  // shift.
  c.Empty("Suicide Pass", "SuicidePassword");  // never written out
  // The room comes before the map here, the reverse of RoomKey, so a reader that builds a key from
  // these columns has to swap them.
  c.Text("Title", "Title").Number("Room Number", "RoomNumber").Number("Map Number", "MapNumber");
  c.Number("Weapon Hand", "WeaponHand");
  for (int k = 0; k < 12; ++k) c.Number(Slot("Stat ", k), "Stat", k);
  // Users have 30 ability slots where spells have 10, so the count cannot be shared between the
  // lists.
  c.AbilityPairs(30);
  // The three arrays describe one spell per slot and are interleaved by slot, not written one
  // array after another.
  for (int k = 0; k < 10; ++k) {
    c.Number(Slot("Spell Casted ", k), "SpellCasted", k).Number(Slot("Spell Value ", k), "SpellValue", k);
    c.Number(Slot("Spell Rounds ", k), "SpellRounds", k);
  }
  for (int k = 0; k < 20; ++k) c.Number(Slot("Last Map ", k), "LastMap", k).Number(Slot("Last Room ", k), "LastRoom", k);
  for (int k = 0; k < 20; ++k) c.Number(Slot("Worn Item ", k), "WornItem", k);
  // The loop bounds here are literals, not taken from the arrays, so a resized array in the record
  // needs its bound changed by hand.
  for (int k = 0; k < 100; ++k) c.Number(Slot("Item ", k), "Item", k).Number(Slot("Item Uses ", k), "ItemUses", k);
  for (int k = 0; k < 50; ++k) c.Number(Slot("Key ", k), "Key", k).Number(Slot("Key Uses ", k), "KeyUses", k);
  for (int k = 0; k < 100; ++k) c.Number(Slot("Spellbook ", k), "Spellbook", k);
  return c.Build();
}

// Overwrites the Reserved members of into and leaves its other members, such as names, items and
// SuicidePassword, as they were. Each Reserved entry of UserFieldMap has its line here; one left
// out would silently keep the target's old bytes.
void CopyNotInterpreted(const UserRecord& from, UserRecord& into) {
  into.Reserved40 = from.Reserved40;
  into.Reserved59 = from.Reserved59;
  into.Reserved60 = from.Reserved60;
  into.Reserved182 = from.Reserved182;
  into.Reserved204 = from.Reserved204;
  into.Reserved212 = from.Reserved212;
  into.Reserved214 = from.Reserved214;
  into.Reserved816 = from.Reserved816;
  into.Reserved1120 = from.Reserved1120;
  into.Reserved1144 = from.Reserved1144;
  into.Reserved1348 = from.Reserved1348;
  into.Reserved1520 = from.Reserved1520;
  into.Reserved1524 = from.Reserved1524;
  into.Reserved1544 = from.Reserved1544;
  into.Reserved1550 = from.Reserved1550;
  into.Reserved1576 = from.Reserved1576;
  into.Reserved1660 = from.Reserved1660;
  into.Reserved1704 = from.Reserved1704;
  into.Reserved1755 = from.Reserved1755;
  into.Reserved1772 = from.Reserved1772;
}

// Both halves are read as unsigned and widened to 64 bits before the multiplication, because 5 *
// 1000000000 already exceeds 32 bits. Billions 3 and units 250000000 give 3250000000. Even with
// both halves at 4294967295 the sum is about 4.29e18, which fits a signed 64-bit integer.
std::int64_t ExperienceOf(const UserRecord& user) {
  constexpr std::int64_t kBillion = 1000000000;
  return static_cast<std::int64_t>(StoredToUInt32(user.ExperienceBillions)) * kBillion +
         static_cast<std::int64_t>(StoredToUInt32(user.ExperienceUnits));
}

// Stores a total so that ExperienceOf returns it again, as long as both parts fit an unsigned
// 32-bit field. The prompter is handed to both conversions, units first.
void SetExperience(UserRecord& user, std::int64_t experience, Prompter& prompter) {
  constexpr std::int64_t kBillion = 1000000000;
  std::int64_t billions = 0;
  std::int64_t units = experience;
  // The comparison is strict, so exactly 1000000000 stays whole in the units with billions 0, and
  // still reads back as the same total. 3250000000 splits into units 250000000 and billions 3. A
  // negative total skips the split and reaches the conversion of the units unchanged.
  if (experience > kBillion) {
    units = experience % kBillion;
    billions = experience / kBillion;
  }
  // The detour through double loses nothing: units that came from the split are below a billion,
  // and the largest possible billions part is about 9.2e9, both far under the 2^53 up to which a
  // double holds each integer exactly.
  user.ExperienceUnits = UInt32ToStored(static_cast<double>(units), prompter);
  user.ExperienceBillions = UInt32ToStored(static_cast<double>(billions), prompter);
}

}  // namespace qst::core
