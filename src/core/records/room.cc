/*
 * Ties the members of a room row to field names, converts the room key to and from its 8 bytes,
 * and lists the columns of the room exports. A column finds its source by the same string that the
 * map gives the member, so the compiler does not notice when the two drift apart. RoomKey::Write
 * and RoomKey::Read mirror each other and must change together. Text and Access exports share one
 * column list.
 */
#include "core/records/room.h"

#include "core/records/export_columns.h"
#include "core/records/key_bytes.h"

namespace qst::core {

FieldMap RoomFieldMap() {
  using R = RoomRecord;
  // The calls follow the row byte by byte without gaps, and the number in a Reserved name is its
  // row offset. For example, Exit starts at 8 + 253 + 53 + 7 * 71 + 13 = 824, and the exit arrays,
  // CurrentRoomMon, RoomType and ShopNumber bring the sum to 1058, where Reserved1058 begins. A
  // changed width or a moved entry breaks that sum for what follows.
  return FieldMapBuilder<R>("Room")
      .Int(&R::MapNumber, "MapNumber")
      .Int(&R::RoomNumber, "RoomNumber")
      .Text(&R::Reserved8, "Reserved8")
      .Text(&R::Name, "Name")
      .TextArray(&R::Desc, "Desc")
      .Text(&R::AnsiMap, "AnsiMap")
      .IntArray(&R::Exit, "Exit")
      .IntArray(&R::ExitType, "ExitType")
      .IntArray(&R::Para1, "Para1")
      .IntArray(&R::Para2, "Para2")
      .IntArray(&R::Para3, "Para3")
      .IntArray(&R::Para4, "Para4")
      .IntArray(&R::CurrentRoomMon, "CurrentRoomMon")
      .Int(&R::RoomType, "RoomType")
      .Int(&R::ShopNumber, "ShopNumber")
      .IntArray(&R::Reserved1058, "Reserved1058")
      .Int(&R::MinIndex, "MinIndex")
      .Int(&R::MaxIndex, "MaxIndex")
      .IntArray(&R::Reserved1094, "Reserved1094")
      .Int(&R::Light, "Light")
      .Int(&R::Reserved1102, "Reserved1102")
      .IntArray(&R::RoomItem, "RoomItem")
      .IntArray(&R::Reserved1172, "Reserved1172")
      .IntArray(&R::HiddenItem, "HiddenItem")
      .IntArray(&R::Reserved1268, "Reserved1268")
      .Int(&R::Runic, "Runic")
      .Int(&R::Platinum, "Platinum")
      .Int(&R::Gold, "Gold")
      .Int(&R::Silver, "Silver")
      .Int(&R::Copper, "Copper")
      .IntArray(&R::Reserved1320, "Reserved1320")
      .Int(&R::MaxRegen, "MaxRegen")
      .Int(&R::MonsterType, "MonsterType")
      .Int(&R::Reserved1346, "Reserved1346")
      .Int(&R::Attributes, "Attributes")
      .Int(&R::Reserved1352, "Reserved1352")
      .Int(&R::DeathRoom, "DeathRoom")
      .Int(&R::ExitRoom, "ExitRoom")
      .IntArray(&R::RoomItemQty, "RoomItemQty")
      .IntArray(&R::HiddenItemQty, "HiddenItemQty")
      .Int(&R::CommandText, "CommandText")
      .IntArray(&R::Reserved1432, "Reserved1432")
      .Int(&R::Delay, "Delay")
      .Int(&R::MaxArea, "MaxArea")
      .Int(&R::Reserved1440, "Reserved1440")
      .Int(&R::ControlRoom, "ControlRoom")
      .Int(&R::PermNPC, "PermNPC")
      .IntArray(&R::PlacedItem, "PlacedItem")
      .IntArray(&R::Reserved1492, "Reserved1492")
      .Int(&R::Spell, "Spell")
      .Build();
}

// The caller provides at least kSize bytes at out; nothing is checked here. Map 1, room 258
// becomes 01 00 00 00 02 01 00 00.
void RoomKey::Write(std::uint8_t* out) const {
  PutLittleEndian32(out, MapNumber);
  PutLittleEndian32(out + 4, RoomNumber);
}

// Needs 8 readable bytes. The braces fill the members in declaration order, so MapNumber must stay
// declared before RoomNumber.
RoomKey RoomKey::Read(const std::uint8_t* in) {
  return {GetLittleEndian32(in), GetLittleEndian32(in + 4)};
}

namespace {

// Both exports name and order the room columns alike; quantities are
// stored minus one and exported as the real number of items.
std::vector<ExportColumn> RoomColumns() {
  ExportColumnList c;
  c.Number("Map Number", "MapNumber").Number("Room Number", "RoomNumber").Text("Name", "Name");
  for (int k = 0; k < 7; ++k) c.Text(Slot("Desc ", k), "Desc", k);
  c.Text("AnsiMap", "AnsiMap").Number("Type", "RoomType").Number("Shop Number", "ShopNumber");
  c.Number("Min Index", "MinIndex").Number("Max Index", "MaxIndex").Number("Light", "Light");
  c.Number("Runic", "Runic").Number("Platinum", "Platinum").Number("Gold", "Gold").Number("Silver", "Silver");
  c.Number("Copper", "Copper").Number("Max Regen", "MaxRegen").Number("Mon Type", "MonsterType");
  c.Number("Attributes", "Attributes").Number("Death Room", "DeathRoom").Number("Exit Room", "ExitRoom");
  c.Number("Command Text", "CommandText").Number("Delay", "Delay").Number("Max Area", "MaxArea");
  c.Number("Control Room", "ControlRoom").Number("Perm NPC", "PermNPC").Number("Spell", "Spell");
  // Slot k is one ExitDirection, so the first pass gives the six columns of north. They stay
  // together because Exit[k] alone may not identify the target: with ExitType 8 the map number is
  // in Para1[k].
  for (int k = 0; k < 10; ++k) {
    c.Number(Slot("Exit ", k), "Exit", k).Number(Slot("Type ", k), "ExitType", k);
    c.Number(Slot("Para1 ", k), "Para1", k).Number(Slot("Para2 ", k), "Para2", k);
    c.Number(Slot("Para3 ", k), "Para3", k).Number(Slot("Para4 ", k), "Para4", k);
  }
  // The bound is the length of RoomItem and RoomItemQty, which are paired by index. A stored
  // quantity of 4 goes out as 5, and a stored 0 as 1.
  for (int k = 0; k < 17; ++k) {
    c.Number(Slot("Room Item ", k), "RoomItem", k).Plus(Slot("Room Item ", k) + " QTY", "RoomItemQty", k, 1);
  }
  for (int k = 0; k < 15; ++k) {
    c.Number(Slot("Hidden Item ", k), "HiddenItem", k).Plus(Slot("Hidden Item ", k) + " QTY", "HiddenItemQty", k, 1);
  }
  for (int k = 0; k < 10; ++k) c.Number(Slot("Placed Item ", k), "PlacedItem", k);
  for (int k = 0; k < 15; ++k) c.Number(Slot("CurrentRoomMon ", k), "CurrentRoomMon", k);
  return c.Build();
}

}  // namespace

std::vector<ExportColumn> RoomTextColumns() { return RoomColumns(); }

std::vector<ExportColumn> RoomAccessColumns() { return RoomColumns(); }

}  // namespace qst::core
