/*
 * Carries the ability table between the Access file and memory. OpenAbilityTable writes the
 * default table when the file does not exist and then, unless that write failed, loads from disk,
 * so the rows in use always come from the file. Loading finds the columns by name, converts each
 * cell and hands over the rows once the whole read has succeeded. Loading and saving report
 * failure as false with the cause in `error`; OpenAbilityTable turns that into a message and an
 * empty table.
 */
#include "core/abilities/ability_file.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <variant>

#include "core/data/prompter.h"
#include "jet/mdb_reader.h"
#include "jet/mdb_writer.h"

namespace qst::core {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTable = "TABLE";

// Text is read by std::stol, which stops at the first character that is no digit, so "12abc" gives
// 12. Text without a leading number, and a cell of any other type, count as 0 instead of failing
// the load.
std::int32_t NumberOf(const jet::Value& v) {
  if (const auto* n = std::get_if<std::int32_t>(&v)) return *n;
  if (const auto* s = std::get_if<std::string>(&v)) {
    try {
      return static_cast<std::int32_t>(std::stol(*s));
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

std::string TextOf(const jet::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
  return {};
}

}  // namespace

bool LoadAbilityFile(const fs::path& path, AbilityTable& table, std::string& error) {
  auto reader = jet::MdbReader::Open(path.string(), error);
  if (!reader) return false;
  std::vector<jet::ColumnInfo> columns;
  if (!reader->ReadColumns(kTable, columns, error)) return false;
  // Columns are found by name, so a table Access laid out otherwise reads too.
  const char* wanted[] = {"Number", "Name", "Description", "RED", "GREEN", "BLUE"};
  // at[w] is the place of wanted[w] in a stored row, -1 while not found. With RED as the first
  // stored column, at[3] is 0.
  int at[6];
  for (int w = 0; w < 6; ++w) {
    at[w] = -1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // The lengths are compared first because std::equal reads as many characters of wanted[w] as
      // the column name has.
      if (columns[c].name.size() == std::string(wanted[w]).size() &&
          std::equal(columns[c].name.begin(), columns[c].name.end(), wanted[w],
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                 std::tolower(static_cast<unsigned char>(b)); })) {
        at[w] = static_cast<int>(c);
      }
    }
    if (at[w] < 0) {
      error = path.filename().string() + ": table \"TABLE\" has no column \"" + wanted[w] + "\"";
      return false;
    }
  }
  std::vector<AbilityRow> rows;
  const bool ok = reader->ForEachRow(kTable, [&](const jet::Row& row) {
    AbilityRow r;
    r.Number = NumberOf(row[static_cast<std::size_t>(at[0])]);
    r.Name = TextOf(row[static_cast<std::size_t>(at[1])]);
    r.Description = TextOf(row[static_cast<std::size_t>(at[2])]);
    r.Red = NumberOf(row[static_cast<std::size_t>(at[3])]);
    r.Green = NumberOf(row[static_cast<std::size_t>(at[4])]);
    r.Blue = NumberOf(row[static_cast<std::size_t>(at[5])]);
    rows.push_back(std::move(r));
    return true;
  }, error);
  if (!ok) return false;
  // Reached only when every row was read, so a failed load leaves the caller's table and its
  // current row untouched.
  table = AbilityTable(std::move(rows));
  table.MoveFirst();
  return true;
}

bool SaveAbilityFile(const fs::path& path, const AbilityTable& table, std::string& error) {
  auto writer = jet::MdbWriter::Create(path.string(), error);
  if (!writer) return false;
  // Each row built below must list its values in this column order, and its cuts at 50 and 255
  // repeat the widths given here.
  const std::vector<jet::Column> columns = {{"Number", jet::Column::Long, 4},   {"Name", jet::Column::Text, 50},
                                            {"Description", jet::Column::Text, 255}, {"RED", jet::Column::Long, 4},
                                            {"GREEN", jet::Column::Long, 4},     {"BLUE", jet::Column::Long, 4}};
  if (!writer->AddTable(kTable, columns, error)) return false;
  for (const auto& r : table.rows()) {
    // Text longer than its column is cut, as Access would refuse it.
    const std::vector<jet::Value> row = {r.Number, r.Name.substr(0, 50), r.Description.substr(0, 255),
                                         r.Red, r.Green, r.Blue};
    if (!writer->AppendRow(kTable, row, error)) return false;
  }
  return writer->Finish(error);
}

void OpenAbilityTable(const fs::path& programFolder, AbilityTable& table, Prompter& prompter) {
  const fs::path path = programFolder / kAbilityFileName;
  std::error_code ec;
  std::string error;
  if (!fs::exists(path, ec)) {
    const AbilityTable defaults = AbilityTable::Defaults();
    if (!SaveAbilityFile(path, defaults, error)) {
      prompter.message("The ability table " + path.string() + " could not be written: " + error +
                           "\r\n\r\nAbility numbers are shown without names until it can be.",
                       Icon::Exclamation);
      table = AbilityTable();
      return;
    }
  }
  if (!LoadAbilityFile(path, table, error)) {
    prompter.message("The ability table " + path.string() + " could not be opened: " + error +
                         "\r\n\r\nAbility numbers are shown without names.",
                     Icon::Exclamation);
    // A failed load has not changed the table, so whatever the caller passed in is dropped here.
    table = AbilityTable();
  }
}

}  // namespace qst::core
