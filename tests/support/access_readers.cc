/*
 * Checks that a database file holds the expected tables by reading it back through independent
 * readers and comparing with the same TableData list. One path uses the in-process jet::MdbReader;
 * the other two run mdbtools and a Node script through Shell and compare the printed text exactly.
 * For those, the expected output is rebuilt here from the columns and rows, so the formatting
 * helpers must match each tool's output byte for byte. Table, column and row order all count. The
 * Node path depends on node and an installed package, which HaveMdbReader can test beforehand.
 */
#include "support/access_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef QST_MDB_READER_DIR
#error "QST_MDB_READER_DIR must name the folder where the npm package mdb-reader is installed"
#endif

namespace qst::test {
namespace fs = std::filesystem;
using jet::Column;
using jet::Row;
using jet::Value;

// Runs the command through the system shell and collects all it prints until end of file. Standard
// error is merged into the text, so a tool's warning also lands in what callers compare.
ShellOutput Shell(const std::string& command) {
  ShellOutput out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  // pclose waits for the command and gives its wait status, not the plain exit code: exit code 1
  // shows as 256 on Linux. Callers therefore only compare it with 0.
  out.status = ::pclose(pipe);
  return out;
}

// Wraps text in single quotes so that the shell takes it as one literal word. A single quote
// cannot be escaped inside them, so each one closes the quotes, adds an escaped quote and reopens:
// it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool HaveCommand(const std::string& name) { return Shell("command -v " + name).status == 0; }

// A final line break adds no empty line: "a\nb\n" gives two entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// For failure messages only: control characters and quotes are not escaped. The quotes around text
// tell an empty string, or the text null, from a null value.
std::string Show(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
  return "\"" + std::get<std::string>(v) + "\"";
}

// Must write strings just as JSON.stringify does, since the results are compared as text. Line
// breaks come out escaped, which keeps each document of the script on a single line.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
    // control characters below. As unsigned values they are copied through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string Json(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
  return Json(std::get<std::string>(v));
}

// The size checks come first so that the indexing below stays in range. A failed ASSERT leaves
// only this function; the caller carries on with its next table.
void ExpectSameRows(const std::vector<Row>& expected, const std::vector<Row>& actual, const std::string& table) {
  ASSERT_EQ(expected.size(), actual.size()) << "rows of " << table;
  for (std::size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(expected[r].size(), actual[r].size()) << table << " row " << r;
    for (std::size_t c = 0; c < expected[r].size(); ++c) {
      ASSERT_EQ(expected[r][c], actual[r][c])
          << table << " row " << r << " column " << c << ": expected " << Show(expected[r][c]) << ", read "
          << Show(actual[r][c]);
    }
  }
}

void ExpectOwnReaderReads(const fs::path& file, const std::vector<TableData>& tables) {
  std::string error;
  auto reader = jet::MdbReader::Open(file.string(), error);
  // A fatal check, because everything below dereferences the reader.
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->version(), 1);
  std::vector<std::string> names;
  for (const TableData& t : tables) names.push_back(t.name);
  EXPECT_EQ(reader->tables(), names);

  for (const TableData& t : tables) {
    std::vector<jet::ColumnInfo> columns;
    ASSERT_TRUE(reader->ReadColumns(t.name, columns, error)) << error;
    ASSERT_EQ(columns.size(), t.columns.size()) << t.name;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i].name, t.columns[i].name);
      // A column that is not Long is expected to be text. Long columns must report 4 bytes,
      // whatever size the expected column carries.
      EXPECT_EQ(columns[i].type, t.columns[i].type == Column::Long ? jet::kLongInteger : jet::kText)
          << columns[i].name;
      EXPECT_EQ(columns[i].size, t.columns[i].type == Column::Long ? 4 : t.columns[i].size) << columns[i].name;
    }
    std::vector<Row> rows;
    ASSERT_TRUE(reader->ReadRows(t.name, rows, error)) << error;
    ExpectSameRows(t.rows, rows, t.name);
  }
}

namespace {

// Code points of UTF-8 text.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte. For C3 A9, n is 2 and the mask
    // 0x1F, giving 3; the next byte adds 0x29, so the result is (3 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// What mdb-export prints for a value: mdbtools converts text from UCS-2 into
// a C string, so a character beyond the first plane (two code units) shows
// as "??" and the text ends at a NUL; empty text prints like null.
std::string MdbtoolsText(const Value& v) {
  if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
  const auto* s = std::get_if<std::string>(&v);
  if (s == nullptr) return "<NULL>";
  // Without a NUL, find gives npos and substr keeps the whole text. Text that starts with a NUL
  // becomes empty and so prints as null too.
  const std::string text = s->substr(0, s->find('\0'));
  if (text.empty()) return "<NULL>";
  std::string out;
  std::size_t i = 0;
  for (char32_t cp : CodePoints(text)) {
    const std::size_t n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    out += n == 4 ? "??" : text.substr(i, n);
    i += n;
  }
  return out;
}

// Prints, one JSON document a line: the password and the system tables;
// the table names; then for each table its counts and columns, followed by
// its rows as arrays in column order. Throws on whatever mdb-reader rejects.
constexpr const char* kMdbReaderScript = R"js(
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { readFileSync } from "node:fs";
const require = createRequire(process.argv[2] + "/");
const { default: MDBReader } = await import(pathToFileURL(require.resolve("mdb-reader")).href);
const reader = new MDBReader(readFileSync(process.argv[3]));
const lines = [];
lines.push(JSON.stringify({ password: reader.getPassword(),
  system: reader.getTableNames({ normalTables: false, systemTables: true }) }));
const names = reader.getTableNames();
lines.push(JSON.stringify(names));
for (const name of names) {
  const table = reader.getTable(name);
  const columns = table.getColumns();
  const rows = table.getData();
  lines.push(JSON.stringify({ name, rowCount: table.rowCount, rowsRead: rows.length,
    columns: columns.map(c => [c.name, c.type, c.size]) }));
  for (const row of rows) lines.push(JSON.stringify(columns.map(c => row[c.name])));
}
process.stdout.write(lines.join("\n") + "\n");
)js";

}  // namespace

void ExpectMdbtoolsRead(const fs::path& path, const std::vector<TableData>& tables) {
  // The presence of mdb-export stands for the whole package; the other commands are not looked up.
  ASSERT_TRUE(HaveCommand("mdb-export")) << "the mdbtools commands are missing (Debian package mdbtools)";
  const std::string file = ShellQuote(path.string());

  const ShellOutput ver = Shell("mdb-ver " + file);
  EXPECT_EQ(ver.status, 0);
  EXPECT_EQ(ver.text, "JET4\n");

  std::string names;
  for (const TableData& t : tables) names += t.name + "\n";
  EXPECT_EQ(Shell("mdb-tables -1 " + file).text, names);

  const ShellOutput schema = Shell("mdb-schema " + file);
  EXPECT_EQ(schema.status, 0) << schema.text;
  for (const TableData& t : tables) {
    // Copies the layout of mdb-schema to the character, including the space after each comma and
    // no comma after the last column. The block is searched for, not compared with the whole
    // output, which holds other text as well.
    std::string block = "CREATE TABLE [" + t.name + "]\n (\n";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      block += "\t[" + c.name + "]\t\t\t" +
               (c.type == Column::Long ? std::string("Long Integer") : "Text (" + std::to_string(c.size) + ")") +
               (i + 1 < t.columns.size() ? ", \n" : "\n");
    }
    block += ");\n";
    EXPECT_NE(schema.text.find(block), std::string::npos) << "mdb-schema lacks\n" << block << "in\n" << schema.text;
  }

  for (const TableData& t : tables) {
    const ShellOutput count = Shell("mdb-count " + file + " " + ShellQuote(t.name));
    EXPECT_EQ(count.text, std::to_string(t.rows.size()) + "\n") << t.name;

    // One line per row; text that holds line breaks spans several lines.
    const ShellOutput exported = Shell("mdb-export -H -Q -d '\t' -0 '<NULL>' " + file + " " + ShellQuote(t.name));
    ASSERT_EQ(exported.status, 0) << exported.text;
    // Position in the output up to which everything has matched. It moves on by the length of each
    // expected row instead of to the next line break, so a value containing line breaks is
    // compared whole. Since it only advances after a match, it never passes the end of the text
    // and substr cannot throw.
    std::size_t at = 0;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      std::string expected;
      for (std::size_t c = 0; c < t.rows[r].size(); ++c) expected += (c ? "\t" : "") + MdbtoolsText(t.rows[r][c]);
      expected += "\n";
      ASSERT_EQ(exported.text.substr(at, expected.size()), expected) << t.name << " row " << r;
      at += expected.size();
    }
    // Output left over after the last expected row fails here.
    EXPECT_EQ(exported.text.size(), at) << t.name << ": more than its rows";
  }
}

// Only the exact value 1 counts; unset, empty or any other value means not required.
bool MdbReaderRequired() {
  const char* required = std::getenv("QST_REQUIRE_MDB_READER");
  return required != nullptr && std::string(required) == "1";
}

// Fills why only when it returns false. The package is looked for as a folder and is not loaded,
// so a broken installation still passes here and fails when the script runs.
bool HaveMdbReader(std::string& why) {
  const fs::path package = fs::path(QST_MDB_READER_DIR) / "node_modules" / "mdb-reader";
  if (!HaveCommand("node")) {
    why = "node is not installed; mdb-reader cannot run";
    return false;
  }
  if (!fs::exists(package)) {
    why = "mdb-reader is not installed in " + std::string(QST_MDB_READER_DIR);
    return false;
  }
  return true;
}

// The scratch folder must exist and be writable, since the script is written there. The script
// gets the package folder as an argument because it lies outside that folder and a plain import
// would not find the package.
void ExpectMdbReaderReads(const fs::path& file, const std::vector<TableData>& tables, const fs::path& scratch) {
  const fs::path script = scratch / "read.mjs";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before node reads it.
  std::ofstream(script) << kMdbReaderScript;

  const ShellOutput out = Shell("node " + ShellQuote(script.string()) + " " + ShellQuote(QST_MDB_READER_DIR) + " " +
                                ShellQuote(file.string()));
  ASSERT_EQ(out.status, 0) << out.text.substr(0, 2000);
  std::vector<std::string> expected;
  // The expected lines follow the order in which the script prints: this one, the table names,
  // then for each table a header line and its rows.
  expected.push_back(R"({"password":null,"system":["MSysObjects","MSysACEs","MSysQueries","MSysRelationships"]})");
  std::string names;
  for (const TableData& t : tables) names += (names.empty() ? "" : ",") + Json(t.name);
  expected.push_back("[" + names + "]");
  for (const TableData& t : tables) {
    std::string columns;
    for (const Column& c : t.columns) {
      // The first entry is recognised by the string still being empty, which works because each
      // entry adds at least its brackets. Text sizes are doubled because mdb-reader reports bytes
      // at two per character: size 50 is expected as 100.
      columns += (columns.empty() ? "[" : ",[") + Json(c.name) + "," +
                 (c.type == Column::Long ? "\"long\",4]" : "\"text\"," + std::to_string(2 * c.size) + "]");
    }
    const std::string count = std::to_string(t.rows.size());
    expected.push_back("{\"name\":" + Json(t.name) + ",\"rowCount\":" + count + ",\"rowsRead\":" + count +
                       ",\"columns\":[" + columns + "]}");
    for (const Row& r : t.rows) {
      std::string row;
      for (const Value& v : r) row += (row.empty() ? "" : ",") + Json(v);
      expected.push_back("[" + row + "]");
    }
  }
  const std::vector<std::string> lines = Lines(out.text);
  // Comparing the counts first keeps expected[i] in range below. A warning from node would add a
  // line and fail here, with the start of the output shown.
  ASSERT_EQ(lines.size(), expected.size()) << out.text.substr(0, 2000);
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
}

}  // namespace qst::test
