// Turning a record into the values of its export columns: the text export's
// line and the Access export's row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/data/field_map.h"
#include "core/records/export_columns.h"
#include "jet/mdb_writer.h"

namespace qst::core {

// Text fields in the text export: every NUL removed wherever it stands, then
// the trailing spaces; leading and inner spaces stay.
void AppendCleanText(std::string& out, std::string_view field);

// A value computed in floating point: the shortest decimal form with up to
// 15 significant digits; a whole number below 10^15 as an integer, larger
// ones in exponent form ("4.294967296E+18").
void AppendFloating(std::string& out, double value);

// The export columns of one record layout, each tied to its field-map
// entries.
class BoundColumns {
 public:
  // Throws std::logic_error when a column names a field the map lacks.
  BoundColumns(const std::vector<ExportColumn>& columns, const FieldMap& map);

  // The column names joined by tabs, with a tab after the last when asked.
  std::string Header(bool endsWithTab) const;

  // Appends one line of the text export (without the line end). A value
  // that overflows its arithmetic throws RuntimeFailure(overflow).
  void AppendLine(std::string& out, const void* record, bool endsWithTab) const;

  // The Access columns (long integer, or text of the field's width).
  std::vector<jet::Column> AccessColumns() const;
  // The values of one Access row, in column order.
  void AccessRow(const void* record, std::vector<jet::Value>& row) const;

  std::size_t size() const { return bound_.size(); }

  // Column `i` alone, as AppendLine writes it; and what it is bound to (the
  // import reads each column back into the same fields).
  void AppendColumn(std::string& out, std::size_t i, const void* record) const { AppendValue(out, bound_[i], record); }
  const ExportColumn& column(std::size_t i) const { return *bound_[i].column; }
  const FieldEntry& entry(std::size_t i) const { return *bound_[i].entry; }
  // The second field of SumInt16 and Billions, or null.
  const FieldEntry* other(std::size_t i) const { return bound_[i].other; }

 private:
  struct Bound {
    const ExportColumn* column;
    const FieldEntry* entry;
    const FieldEntry* other;
  };
  void AppendValue(std::string& out, const Bound& b, const void* record) const;

  std::vector<Bound> bound_;
};

}  // namespace qst::core
