/*
 * Supplies the builder with which record layouts list their export columns, and the lookup that
 * returns a file's finished list. Each builder call appends one column description and returns the
 * builder, so calls chain and their order is the column order. Nothing here reads a record: a
 * column only names its field and the conversion to apply.
 */
#include "core/records/export_columns.h"

#include <array>

namespace qst::core {

namespace {

// Sets what all conversions share; `other`, `otherIndex` and `constant` keep their defaults until
// a caller fills them in. An index of -1 means that no array element is chosen.
ExportColumn Column(std::string name, const char* field, int index, ExportConversion conversion) {
  ExportColumn c;
  c.name = std::move(name);
  c.field = field;
  c.index = static_cast<std::int16_t>(index);
  c.conversion = conversion;
  return c;
}

}  // namespace

std::string Slot(const std::string& prefix, int k) { return prefix + std::to_string(k); }

ExportColumnList& ExportColumnList::Add(ExportColumn column) {
  columns_.push_back(std::move(column));
  return *this;
}

ExportColumnList& ExportColumnList::Number(std::string name, const char* field, int index) {
  return Add(Column(std::move(name), field, index, ExportConversion::Number));
}

ExportColumnList& ExportColumnList::Unsigned(std::string name, const char* field, int index) {
  return Add(Column(std::move(name), field, index, ExportConversion::Unsigned));
}

ExportColumnList& ExportColumnList::Text(std::string name, const char* field, int index) {
  return Add(Column(std::move(name), field, index, ExportConversion::Text));
}

ExportColumnList& ExportColumnList::Empty(std::string name, const char* field) {
  return Add(Column(std::move(name), field, -1, ExportConversion::Empty));
}

ExportColumnList& ExportColumnList::Plus(std::string name, const char* field, int index, std::int32_t constant) {
  ExportColumn c = Column(std::move(name), field, index, ExportConversion::Plus);
  c.constant = constant;
  return Add(std::move(c));
}

ExportColumnList& ExportColumnList::SumInt16(std::string name, const char* field, const char* other) {
  ExportColumn c = Column(std::move(name), field, -1, ExportConversion::SumInt16);
  // A non-null `other` selects the second field as the addend; the overload below leaves it null,
  // so `constant` is added.
  c.other = other;
  return Add(std::move(c));
}

ExportColumnList& ExportColumnList::SumInt16(std::string name, const char* field, std::int32_t constant) {
  ExportColumn c = Column(std::move(name), field, -1, ExportConversion::SumInt16);
  c.constant = constant;
  return Add(std::move(c));
}

ExportColumnList& ExportColumnList::ZeroAbove(std::string name, const char* field, int index, std::int32_t limit) {
  ExportColumn c = Column(std::move(name), field, index, ExportConversion::ZeroAbove);
  c.constant = limit;
  return Add(std::move(c));
}

ExportColumnList& ExportColumnList::AbilityPairs(int slots) {
  // The two columns of a slot stand side by side: "Ability 0", "Ability Value 0", "Ability 1" and
  // so on, so 20 slots make 40 columns.
  for (int k = 0; k < slots; ++k) Number(Slot("Ability ", k), "Ability", k).Number(Slot("Ability Value ", k), "AbilityValue", k);
  return *this;
}

const std::vector<ExportColumn>& TextExportColumns(GameFileId id) {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The position in this list is the numeric value of GameFileId, so the order must follow
  // that enum.
  static const std::array<std::vector<ExportColumn>, kGameFileCount> lists = {
      RaceTextColumns(),    ClassTextColumns(),  SpellTextColumns(),   MonsterTextColumns(),
      ItemTextColumns(),    ShopTextColumns(),   RoomTextColumns(),    MessageTextColumns(),
      TextblockTextColumns(), UserTextColumns(), ActionTextColumns(), BankTextColumns()};
  return lists[static_cast<std::size_t>(id)];
}

const std::vector<ExportColumn>& AccessExportColumns(GameFileId id) {
  // The empty lists hold the places of users and bankbooks; dropping the first would shift the
  // actions to the wrong index.
  static const std::array<std::vector<ExportColumn>, kGameFileCount> lists = {
      RaceAccessColumns(), ClassAccessColumns(), SpellAccessColumns(),   MonsterAccessColumns(),
      ItemAccessColumns(), ShopAccessColumns(),  RoomAccessColumns(),    MessageAccessColumns(),
      TextblockAccessColumns(), {},             ActionAccessColumns(), {}};
  return lists[static_cast<std::size_t>(id)];
}

}  // namespace qst::core
