/*
 * Identifies a record by the key fields of its packed row, writes that identity as text and orders
 * such identities. RecordOfRow fills only the members that its file's key uses and leaves the
 * others at zero or empty. RecordText and RecordLess rely on that same choice of members per file.
 */
#include "core/data/record_ref.h"

#include <algorithm>
#include <tuple>

namespace qst::core {

std::string RecordText(const RecordRef& record) {
  switch (record.file) {
    case GameFileId::Room:
      return std::to_string(record.number) + "/" + std::to_string(record.second);
    case GameFileId::Textblock:
      // Part 0 is left out, so block 12 reads "12" for its first part and "12 part 1" for the
      // next.
      return std::to_string(record.number) + (record.second != 0 ? " part " + std::to_string(record.second) : "");
    case GameFileId::User:
    case GameFileId::Action:
      return record.name;
    case GameFileId::Bank:
      return record.name + " at " + std::to_string(record.number);
    default:
      return std::to_string(record.number);
  }
}

namespace {

// A field the map does not have reads as 0, so a misspelt name gives a wrong record number rather
// than an error.
std::int64_t NumberOf(const FieldMap& map, const char* name, const std::uint8_t* row) {
  const FieldEntry* e = map.Find(name);
  return e == nullptr ? 0 : RowEntryNumber(*e, row);
}

std::string NameOf(const FieldMap& map, const char* name, const std::uint8_t* row) {
  const FieldEntry* e = map.Find(name);
  if (e == nullptr) return {};
  const std::string_view text = RowEntryText(*e, row);
  // Without a NUL, find returns npos and the minimum picks the full length, so a name that fills
  // its field is kept whole.
  return std::string(text.substr(0, std::min(text.find('\0'), text.size())));
}

}  // namespace

RecordRef RecordOfRow(GameFileId file, const std::uint8_t* row) {
  const FieldMap& map = SharedFieldMap(file);
  RecordRef r;
  r.file = file;
  switch (file) {
    case GameFileId::Race:
    case GameFileId::Class:
    case GameFileId::Spell:
      // Going through 16 unsigned bits turns -25536 into 40000.
      r.number = static_cast<std::uint16_t>(NumberOf(map, "Number", row));
      break;
    case GameFileId::Room:
      r.number = NumberOf(map, "MapNumber", row);
      r.second = NumberOf(map, "RoomNumber", row);
      break;
    case GameFileId::Textblock:
      r.number = NumberOf(map, "Number", row);
      r.second = NumberOf(map, "PartNumber", row);
      break;
    case GameFileId::User:
      r.name = NameOf(map, "BbsName", row);
      break;
    case GameFileId::Action:
      r.name = NameOf(map, "Name", row);
      break;
    case GameFileId::Bank:
      r.number = NumberOf(map, "ShopNumber", row);
      r.name = NameOf(map, "BBSName", row);
      break;
    default:
      r.number = NumberOf(map, "Number", row);
      break;
  }
  return r;
}

bool RecordLess(const RecordRef& a, const RecordRef& b) {
  // The file is compared first, so a mixed list is grouped by file. Members a file does not use
  // are equal on both sides and drop out: users sort by name alone, bankbooks by bank and then
  // owner.
  return std::tie(a.file, a.number, a.second, a.name) < std::tie(b.file, b.number, b.second, b.name);
}

}  // namespace qst::core
