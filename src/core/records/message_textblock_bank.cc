/*
 * Ties three record types to named fields, converts textblock text between its stored and plain
 * forms, and lists export columns. A column pairs a heading with the name of a map entry, so an
 * entry renamed in a map has to be renamed in the column lists as well. Textblock Data is exported
 * through conversions rather than as a plain text field.
 */
#include "core/records/message_textblock_bank.h"

#include <algorithm>

#include "core/records/export_columns.h"
#include "core/records/key_bytes.h"

namespace qst::core {

FieldMap MessageFieldMap() {
  using R = MessageRecord;
  // An array counts one entry per element: four single fields and two arrays of 4 make the 12
  // entries.
  return FieldMapBuilder<R>("Message")
      .Int(&R::Number, "Number")
      .Text(&R::Line1, "Line1")
      .IntArray(&R::Reserved78, "Reserved78")
      .Text(&R::Line2, "Line2")
      .IntArray(&R::Reserved160, "Reserved160")
      .Text(&R::Line3, "Line3")
      .Build();
}

FieldMap TextblockFieldMap() {
  using R = TextblockRecord;
  return FieldMapBuilder<R>("Textblock")
      .Int(&R::PartNumber, "PartNumber")
      .ByteArray(&R::Reserved2, "Reserved2")
      .Int(&R::Number, "Number")
      .Int(&R::LinkTo, "LinkTo")
      .Text(&R::Data, "Data")
      .Build();
}

FieldMap BankFieldMap() {
  using R = BankRecord;
  return FieldMapBuilder<R>("Bank")
      .Text(&R::BBSName, "BBSName")
      .Int(&R::Reserved30, "Reserved30")
      .Int(&R::ShopNumber, "ShopNumber")
      .Int(&R::Amount, "Amount")
      .Build();
}

void TextblockKey::Write(std::uint8_t* out) const {
  PutLittleEndian16(out, PartNumber);
  std::copy(Filler.begin(), Filler.end(), out + 2);
  PutLittleEndian16(out + 16, Number);
  // With these zeros, bytes 16 to 19 equal the row's 4-byte Number for values from 0 up: block 300
  // gives 44, 1, 0, 0.
  out[18] = 0;
  out[19] = 0;
}

TextblockKey TextblockKey::Read(const std::uint8_t* in) {
  TextblockKey key;
  key.PartNumber = GetLittleEndian16(in);
  // The filler is taken from the buffer, not from kTextblockKeyFiller, so a key with other filler
  // bytes compares unequal to one built by default.
  std::copy(in + 2, in + 16, key.Filler.begin());
  key.Number = GetLittleEndian16(in + 16);
  return key;
}

namespace {
constexpr unsigned kCodeOffset = 32;
constexpr unsigned kHighestStorable = 255 - kCodeOffset;
}  // namespace

void AppendTextblockText(std::string& out, std::string_view stored) {
  for (const char c : stored) {
    // Plain char may be signed: 'i' is stored as 137, which would turn negative and be skipped
    // below.
    const auto b = static_cast<unsigned char>(c);
    // A NUL is skipped, not taken as the end, so text behind it is still decoded.
    if (b < kCodeOffset) continue;
    if (b == kCodeOffset) break;  // the character of code 0 ends the text
    out.push_back(static_cast<char>(b - kCodeOffset));
  }
}

std::string DecodeTextblockText(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  AppendTextblockText(text, stored);
  return text;
}

std::string EncodeTextblockText(std::string_view text, std::size_t width) {
  std::string stored;
  stored.reserve(width);
  for (const char c : text) {
    if (stored.size() == width) break;
    const auto code = static_cast<unsigned char>(c);
    // 224 + 32 would be 256 and wrap to 0. A dropped character uses up none of the width.
    if (code > kHighestStorable) continue;
    stored.push_back(static_cast<char>(code + kCodeOffset));
  }
  stored.resize(width, '\0');
  return stored;
}

std::vector<ExportColumn> MessageTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Line1", "Line1").Text("Line2", "Line2").Text("Line3", "Line3");
  return c.Build();
}

std::vector<ExportColumn> MessageAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Text("Line 1", "Line1").Text("Line 2", "Line2").Text("Line 3", "Line3");
  return c.Build();
}

std::vector<ExportColumn> TextblockTextColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Number("Part#", "PartNumber").Number("LinkTo", "LinkTo");
  c.Add({"Data", "Data", -1, ExportConversion::TextblockText});
  return c.Build();
}

std::vector<ExportColumn> TextblockAccessColumns() {
  ExportColumnList c;
  c.Number("Number", "Number").Number("Part #", "PartNumber").Number("Link To", "LinkTo");
  // All eight columns name the same Data field; `constant`, 0 to 7, tells the parts apart, while
  // the headings count from 1.
  for (int k = 0; k < 8; ++k) {
    ExportColumn part{Slot("Data Part ", k + 1), "Data", -1, ExportConversion::TextblockPart};
    part.constant = k;
    c.Add(std::move(part));
  }
  return c.Build();
}

std::vector<ExportColumn> BankTextColumns() {
  ExportColumnList c;
  c.Text("BBS Name", "BBSName").Number("Shop Number", "ShopNumber").Unsigned("Amount", "Amount");
  return c.Build();
}

}  // namespace qst::core
