/*
 * Checks how exported values become text and how column lists bind to record layouts. The text
 * tests append each case to a string and compare the whole result. The last test walks the game
 * file table, so its checks follow the table's entries.
 */
#include "core/export/export_values.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/data/game_files.h"
#include "core/export/export_files.h"

namespace qst::core {
namespace {

// NULs must go first: trimming "ab\0 cd \0  " first would stop at the last NUL and leave "ab cd "
// with its space.
TEST(ExportValues, CleaningRemovesEveryNulThenTheTrailingSpaces) {
  const struct {
    std::string field;
    std::string cleaned;
  } cases[] = {
      {std::string("Bob\0                         ", 29), "Bob"},
      {std::string("Rusty\0Dagger\0    ", 17), "RustyDagger"},
      {std::string("ab\0 cd \0  ", 10), "ab cd"},
      {"  leading and inner  spaces  ", "  leading and inner  spaces"},
      {std::string(29, '\0'), ""},
      {std::string(5, ' '), ""},
      {"tab\tand\r\nbreak ", "tab\tand\r\nbreak"},
  };
  for (const auto& c : cases) {
    // Earlier text must survive, even when the cleaned field is empty.
    std::string out = "kept\t";
    AppendCleanText(out, c.field);
    EXPECT_EQ(out, "kept\t" + c.cleaned) << testing::PrintToString(c.field);
  }
}

// Exponent form keeps at most 15 significant digits: 4294967295999999999 rounds to
// 4.294967296E+18, trailing zeros dropped.
TEST(ExportValues, FloatingValuesAreWholeBelowTenToTheFifteenthAndExponentsAbove) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {4294967295.0, "4294967295"},
      {2500000123.0, "2500000123"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E+15"},
      {4294967295999999999.0, "4.294967296E+18"},
      {1234567890123456789.0, "1.23456789012346E+18"},
      {1.5, "1.5"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFloating(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

TEST(ExportValues, EveryColumnListNamesFieldsItsLayoutHas) {
  for (const auto& info : GameFileTable()) {
    const FieldMap map = FieldMapOf(info.id);
    EXPECT_NO_THROW(BoundColumns(TextExportColumns(info.id), map)) << info.entity;
    EXPECT_NO_THROW(BoundColumns(AccessExportColumns(info.id), map)) << info.entity;
    // A file has Access columns exactly when it has an Access table.
    EXPECT_EQ(AccessExportColumns(info.id).empty(), ExportFileOf(info.id).accessTable == nullptr) << info.entity;
  }
  // Shows that an unknown field does throw; otherwise the loop would prove nothing.
  const std::vector<ExportColumn> wrong = ExportColumnList().Number("Nothing", "NoSuchField").Build();
  EXPECT_THROW(BoundColumns(wrong, FieldMapOf(GameFileId::Race)), std::logic_error);
}

}  // namespace
}  // namespace qst::core
