/*
 * Turns one record at a time into a line of the text export or a row of the Access export. The
 * constructor looks up each column's fields once; header, line, column list and row then walk the
 * same bound list, which keeps names and values in step. AppendValue and AccessRow each switch on
 * the column's conversion, and the two differ: the text side applies every arithmetic rule, the
 * Access side mostly passes on the stored number.
 */
#include "core/export/export_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/runtime_error.h"
#include "core/records/message_textblock_bank.h"

namespace qst::core {

namespace {

// 24 characters hold the longest value, 20 with its minus sign. std::to_chars writes no NUL, so
// the end pointer marks the length.
void AppendInteger(std::string& out, std::int64_t v) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// Undoes the sign of 2- and 4-byte fields, so -1 stored in 2 bytes gives 65535; other widths pass
// unchanged.
std::int64_t Unsigned(const FieldEntry& entry, const void* record) {
  const std::int64_t v = EntryNumber(entry, record);
  if (entry.width == 2) return StoredToUInt16(static_cast<std::int16_t>(v));
  if (entry.width == 4) return static_cast<std::int64_t>(StoredToUInt32(static_cast<std::int32_t>(v)));
  return v;
}

}  // namespace

// Appends to `out` without clearing it. For "AB", NUL, "C", space, NUL the end is cut back to the
// C, and the loop then joins the pieces around the inner NUL to "ABC".
void AppendCleanText(std::string& out, std::string_view field) {
  // What follows the last character that is neither NUL nor space would be
  // removed entirely: NULs everywhere, spaces at the end.
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  field = field.substr(0, end);
  while (!field.empty()) {
    const std::size_t nul = field.find('\0');
    out.append(field.substr(0, nul));
    if (nul == std::string_view::npos) break;
    field.remove_prefix(nul + 1);
  }
}

void AppendFloating(std::string& out, double value) {
  // The limit keeps the cast within 64 bits and matches the 15 digits below: 999999999999999 is
  // written out, 10^15 becomes "1E+15".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    AppendInteger(out, static_cast<std::int64_t>(value));
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  out += buffer;
}

// Keeps pointers to the elements of `columns` and to the entries Find returns, so `columns` and
// `map` must outlive this object. The check here lets the other methods dereference `entry`
// untested.
BoundColumns::BoundColumns(const std::vector<ExportColumn>& columns, const FieldMap& map) {
  bound_.reserve(columns.size());
  for (const ExportColumn& c : columns) {
    Bound b{&c, map.Find(c.field, c.index), c.other != nullptr ? map.Find(c.other, c.otherIndex) : nullptr};
    if (b.entry == nullptr || (c.other != nullptr && b.other == nullptr)) {
      throw std::logic_error("export column \"" + c.name + "\" names a field the " + map.entity() +
                             " layout does not have");
    }
    bound_.push_back(b);
  }
}

std::string BoundColumns::Header(bool endsWithTab) const {
  std::string out;
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    out += bound_[i].column->name;
    if (endsWithTab || i + 1 < bound_.size()) out += '\t';
  }
  return out;
}

// Conversions that write nothing still leave their place in the line, since the tabs come from
// AppendLine.
void BoundColumns::AppendValue(std::string& out, const Bound& b, const void* record) const {
  const ExportColumn& c = *b.column;
  switch (c.conversion) {
    case ExportConversion::Number:
      AppendInteger(out, EntryNumber(*b.entry, record));
      break;
    case ExportConversion::Unsigned:
      AppendFloating(out, static_cast<double>(Unsigned(*b.entry, record)));
      break;
    case ExportConversion::Text:
      AppendCleanText(out, EntryText(*b.entry, record));
      break;
    case ExportConversion::Empty:
      break;
    case ExportConversion::LowByte:
      // Only the lowest 8 bits count: 300 is written as 44, -1 as 255.
      AppendInteger(out, EntryNumber(*b.entry, record) & 0xFF);
      break;
    case ExportConversion::Plus:
      AppendInteger(out, EntryNumber(*b.entry, record) + c.constant);
      break;
    // The sum is formed in 64 bits so that the test sees its true value: 30000 + 5000 throws
    // instead of wrapping round.
    case ExportConversion::SumInt16: {
      const std::int64_t sum =
          EntryNumber(*b.entry, record) + (b.other != nullptr ? EntryNumber(*b.other, record) : c.constant);
      if (sum < -32768 || sum > 32767) throw RuntimeFailure(failure::kOverflow);
      AppendInteger(out, sum);
      break;
    }
    // The constant itself still passes: with a constant of 10, 10 stays 10 and 11 becomes 0.
    case ExportConversion::ZeroAbove: {
      const std::int64_t v = EntryNumber(*b.entry, record);
      AppendInteger(out, v > c.constant ? 0 : v);
      break;
    }
    case ExportConversion::GameDate:
      // Read unsigned, so that a 2-byte value with its top bit set reaches the formatter as a
      // positive number.
      out += GameDateText(static_cast<std::int32_t>(Unsigned(*b.entry, record)));
      break;
    case ExportConversion::GameTime:
      out += GameTimeText(static_cast<std::int32_t>(Unsigned(*b.entry, record)));
      break;
    // The first field counts billions and the second is added: 3 and 500000000 give 3500000000.
    // `other` is dereferenced untested, so such a column must name a second field.
    case ExportConversion::Billions:
      AppendFloating(out, static_cast<double>(Unsigned(*b.entry, record)) * 1e9 +
                              static_cast<double>(Unsigned(*b.other, record)));
      break;
    case ExportConversion::TextblockText:
      out += "[TBLOCK]";
      AppendTextblockText(out, EntryText(*b.entry, record));
      out += "[/TBLOCK]";
      break;
    case ExportConversion::TextblockPart:
      // Access only; the text export writes the whole text.
      break;
  }
}

void BoundColumns::AppendLine(std::string& out, const void* record, bool endsWithTab) const {
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    AppendValue(out, bound_[i], record);
    if (endsWithTab || i + 1 < bound_.size()) out += '\t';
  }
}

// The types must agree with what AccessRow puts in the same place: a string for the text kinds, a
// 32-bit integer for the rest.
std::vector<jet::Column> BoundColumns::AccessColumns() const {
  std::vector<jet::Column> columns;
  columns.reserve(bound_.size());
  for (const Bound& b : bound_) {
    if (b.column->conversion == ExportConversion::TextblockPart) {
      columns.push_back({b.column->name, jet::Column::Text, kTextblockPartLength});
    } else if (b.column->IsAccessText()) {
      columns.push_back({b.column->name, jet::Column::Text, b.entry->width});
    } else {
      columns.push_back({b.column->name, jet::Column::Long, 4});
    }
  }
  return columns;
}

void BoundColumns::AccessRow(const void* record, std::vector<jet::Value>& row) const {
  row.resize(bound_.size());
  std::string decoded;
  bool haveDecoded = false;
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    const Bound& b = bound_[i];
    const ExportColumn& c = *b.column;
    switch (c.conversion) {
      case ExportConversion::Text:
        // The full stored width: NULs and what follows them included.
        row[i] = Cp437ToUtf8(EntryText(*b.entry, record));
        break;
      case ExportConversion::TextblockPart: {
        // The text is decoded once per record and shared by its part columns, which must therefore
        // all be bound to the same field.
        if (!haveDecoded) {
          decoded = DecodeTextblockText(EntryText(*b.entry, record));
          haveDecoded = true;
        }
        // The constant is the part's number from 0. The text is cut before its conversion to
        // UTF-8, so no character is split, and a part starting at or past the end is empty.
        const auto from = static_cast<std::size_t>(c.constant) * kTextblockPartLength;
        row[i] = from < decoded.size() ? Cp437ToUtf8(std::string_view(decoded).substr(from, kTextblockPartLength))
                                       : std::string();
        break;
      }
      case ExportConversion::Plus:
        row[i] = static_cast<std::int32_t>(EntryNumber(*b.entry, record) + c.constant);
        break;
      default:
        // No other conversion is applied here: a 2-byte -1 goes in as -1, even where the text
        // export would write 65535.
        row[i] = static_cast<std::int32_t>(EntryNumber(*b.entry, record));
        break;
    }
  }
}

}  // namespace qst::core
