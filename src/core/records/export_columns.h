// The columns that the text export and the Access export write for a
// record: each names the record field (by its field-map member name and
// element) and how the field's value becomes the column's value. Every
// record layout declares its two lists beside its field map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/game_files.h"

namespace qst::core {

enum class ExportConversion : std::uint8_t {
  // An integer field as stored, signed; bytes and 1-byte integers as 0 to 255.
  Number,
  // The stored bits of an integer field read as unsigned.
  Unsigned,
  // Text export: the field cleaned (every NUL removed, then the trailing
  // spaces). Access: the field's full stored width, as a text column of that
  // many characters.
  Text,
  // Always empty.
  Empty,
  // The low 8 bits of an integer field, as 0 to 255.
  LowByte,
  // The field plus `constant`.
  Plus,
  // The field plus the field `other` (or plus `constant` when there is no
  // other field), in signed 16-bit arithmetic: a result outside it is the
  // overflow failure.
  SumInt16,
  // The field, or 0 when it is above `constant`.
  ZeroAbove,
  // GameDateText and GameTimeText of the field.
  GameDate,
  GameTime,
  // field x 1,000,000,000 + `other`, both read unsigned, as a floating-point
  // value (the user's experience).
  Billions,
  // Text export: "[TBLOCK]", the decoded textblock text, "[/TBLOCK]".
  TextblockText,
  // Access: piece `constant` (from 0) of kTextblockPartLength characters of
  // the decoded textblock text, as a text column of that many characters.
  TextblockPart,
};

inline constexpr int kTextblockPartLength = 250;

struct ExportColumn {
  std::string name;
  const char* field = "";  // member name in the record's field map
  std::int16_t index = -1;  // element of an array member
  ExportConversion conversion = ExportConversion::Number;
  const char* other = nullptr;  // the second field of SumInt16 and Billions
  std::int16_t otherIndex = -1;
  std::int32_t constant = 0;

  // Whether the Access column holds text rather than a long integer.
  bool IsAccessText() const {
    return conversion == ExportConversion::Text || conversion == ExportConversion::TextblockPart;
  }
};

// Builds a column list in order; "k" forms append the slot number.
class ExportColumnList {
 public:
  ExportColumnList& Number(std::string name, const char* field, int index = -1);
  ExportColumnList& Unsigned(std::string name, const char* field, int index = -1);
  ExportColumnList& Text(std::string name, const char* field, int index = -1);
  ExportColumnList& Empty(std::string name, const char* field);
  ExportColumnList& Plus(std::string name, const char* field, int index, std::int32_t constant);
  ExportColumnList& SumInt16(std::string name, const char* field, const char* other);
  ExportColumnList& SumInt16(std::string name, const char* field, std::int32_t constant);
  ExportColumnList& ZeroAbove(std::string name, const char* field, int index, std::int32_t limit);
  ExportColumnList& Add(ExportColumn column);
  // "Ability k" and "Ability Value k" (members Ability and AbilityValue)
  // for each slot k from 0.
  ExportColumnList& AbilityPairs(int slots);

  std::vector<ExportColumn> Build() { return std::move(columns_); }

 private:
  std::vector<ExportColumn> columns_;
};

// "Ability " followed by 3, and the like.
std::string Slot(const std::string& prefix, int k);

// The text export's columns of a file, in order.
const std::vector<ExportColumn>& TextExportColumns(GameFileId id);
// The columns of a file's Access table, in order; empty for the files that
// have no table (users and bankbooks).
const std::vector<ExportColumn>& AccessExportColumns(GameFileId id);

// Each layout's lists, declared here and defined beside its field map.
std::vector<ExportColumn> RaceTextColumns();
std::vector<ExportColumn> RaceAccessColumns();
std::vector<ExportColumn> ClassTextColumns();
std::vector<ExportColumn> ClassAccessColumns();
std::vector<ExportColumn> SpellTextColumns();
std::vector<ExportColumn> SpellAccessColumns();
std::vector<ExportColumn> MonsterTextColumns();
std::vector<ExportColumn> MonsterAccessColumns();
std::vector<ExportColumn> ItemTextColumns();
std::vector<ExportColumn> ItemAccessColumns();
std::vector<ExportColumn> ShopTextColumns();
std::vector<ExportColumn> ShopAccessColumns();
std::vector<ExportColumn> RoomTextColumns();
std::vector<ExportColumn> RoomAccessColumns();
std::vector<ExportColumn> MessageTextColumns();
std::vector<ExportColumn> MessageAccessColumns();
std::vector<ExportColumn> TextblockTextColumns();
std::vector<ExportColumn> TextblockAccessColumns();
std::vector<ExportColumn> BankTextColumns();
std::vector<ExportColumn> ActionTextColumns();
std::vector<ExportColumn> ActionAccessColumns();
std::vector<ExportColumn> UserTextColumns();

}  // namespace qst::core
