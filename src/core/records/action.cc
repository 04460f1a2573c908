/*
 * Describes the action record to the rest of the program in three ways: a field map, the 30-byte
 * key for direct reads, and the column lists of the two exports. The column lists refer to fields
 * by the names given in the field map, so a name changed there must change in the lists too. Both
 * exports walk one table of messages, which keeps their message columns in the same order.
 */
#include "core/records/action.h"

#include <algorithm>
#include <cstring>

#include "core/records/export_columns.h"

namespace qst::core {

FieldMap ActionFieldMap() {
  using R = ActionRecord;
  return FieldMapBuilder<R>("Action")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved29, "Reserved29")
      .Text(&R::SingleToUser, "SingleToUser")
      .IntArray(&R::Reserved104, "Reserved104")
      .Text(&R::SingleToRoom, "SingleToRoom")
      .IntArray(&R::Reserved184, "Reserved184")
      .Text(&R::UserToUser, "UserToUser")
      .IntArray(&R::Reserved264, "Reserved264")
      .Text(&R::UserToOtherUser, "UserToOtherUser")
      .IntArray(&R::Reserved344, "Reserved344")
      .Text(&R::UserToRoom, "UserToRoom")
      .IntArray(&R::Reserved424, "Reserved424")
      .Text(&R::MonsterToUser, "MonsterToUser")
      .IntArray(&R::Reserved504, "Reserved504")
      .Text(&R::MonsterToRoom, "MonsterToRoom")
      .IntArray(&R::Reserved584, "Reserved584")
      .Text(&R::InventoryToUser, "InventoryToUser")
      .IntArray(&R::Reserved664, "Reserved664")
      .Text(&R::InventoryToRoom, "InventoryToRoom")
      .IntArray(&R::Reserved744, "Reserved744")
      .Text(&R::FloorItemToUser, "FloorItemToUser")
      .IntArray(&R::Reserved824, "Reserved824")
      .Text(&R::FloorItemToRoom, "FloorItemToRoom")
      .Build();
}

ActionKey ActionKey::ForWord(std::string_view word) {
  ActionKey key;
  // Leaves room for the NUL: a longer word is cut to 29 characters, without an error.
  const std::size_t n = std::min(word.size(), kSize - 1);
  std::copy_n(word.begin(), n, key.Bytes.begin());
  key.Bytes[n] = '\0';
  // Blanks fill the rest, so "smile" takes bytes 0 to 4, the NUL byte 5 and blanks bytes 6 to 29.
  // Equality compares all 30 bytes, padding included, so equal words need equal padding.
  std::fill(key.Bytes.begin() + static_cast<std::ptrdiff_t>(n) + 1, key.Bytes.end(), ' ');
  return key;
}

std::string ActionKey::Word() const {
  // Without a NUL, as a key filled by Read may be, the word is all 30 bytes.
  const auto end = std::find(Bytes.begin(), Bytes.end(), '\0');
  return std::string(Bytes.begin(), end);
}

// `out` must have room for kSize bytes; no terminator is added beyond them.
void ActionKey::Write(std::uint8_t* out) const { std::memcpy(out, Bytes.data(), kSize); }

ActionKey ActionKey::Read(const std::uint8_t* in) {
  ActionKey key;
  // Takes the bytes as they are, without renewing the padding, so the result equals ForWord of the
  // same word only if the source was padded the same way.
  std::memcpy(key.Bytes.data(), in, kSize);
  return key;
}

namespace {

struct ActionMessage {
  const char* field;
  const char* accessName;
};
// The eleven messages in export order; the text column is the member name.
constexpr ActionMessage kActionMessages[] = {
    {"SingleToUser", "Single to User"},       {"SingleToRoom", "Single to Room"},
    {"UserToUser", "User to User"},           {"UserToOtherUser", "User to Other User"},
    {"UserToRoom", "User to Room"},           {"MonsterToUser", "Monster to User"},
    {"MonsterToRoom", "Monster to Room"},     {"InventoryToUser", "Inventory to User"},
    {"InventoryToRoom", "Inventory to Room"}, {"FloorItemToUser", "Floor Item to User"},
    {"FloorItemToRoom", "Floor Item to Room"}};

}  // namespace

std::vector<ExportColumn> ActionTextColumns() {
  ExportColumnList c;
  c.Text("Name", "Name");
  for (const ActionMessage& m : kActionMessages) c.Text(m.field, m.field);
  return c.Build();
}

std::vector<ExportColumn> ActionAccessColumns() {
  ExportColumnList c;
  // The Access table heads this column "Action", while the text export calls it "Name"; both read
  // the field Name.
  c.Text("Action", "Name");
  for (const ActionMessage& m : kActionMessages) c.Text(m.accessName, m.field);
  return c.Build();
}

}  // namespace qst::core
