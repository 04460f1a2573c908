// Reading an Access file back with every independent reader available here
// (the mdbtools commands, the npm package mdb-reader run with node) and with
// our own libmdb reader, and comparing what each sees with what was meant to
// be written: tables in order, column names, types and sizes, every value.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "jet/mdb_reader.h"
#include "jet/mdb_writer.h"

namespace qst::test {

// A table as it is meant to be in the file.
struct TableData {
  std::string name;
  std::vector<jet::Column> columns;
  std::vector<jet::Row> rows;
};

struct ShellOutput {
  int status = -1;
  std::string text;
};

// Runs a shell command; its stderr goes with its stdout, so that a warning
// from a reader spoils a comparison.
ShellOutput Shell(const std::string& command);
// The text as one shell word.
std::string ShellQuote(const std::string& s);
bool HaveCommand(const std::string& name);
std::vector<std::string> Lines(const std::string& text);

// A value as a test message shows it.
std::string Show(const jet::Value& v);
// JSON as JSON.stringify writes it.
std::string Json(const std::string& s);
std::string Json(const jet::Value& v);

// Reports the first row that differs, rather than thousands.
void ExpectSameRows(const std::vector<jet::Row>& expected, const std::vector<jet::Row>& actual,
                    const std::string& table);

// Our own reader: the Jet 4 version, the tables in order, their columns and
// every row in stored order.
void ExpectOwnReaderReads(const std::filesystem::path& file, const std::vector<TableData>& tables);

// mdb-ver, mdb-tables, mdb-schema, mdb-count and mdb-export. mdbtools hands
// text on as C strings, so what it shows of text ends at a NUL character.
void ExpectMdbtoolsRead(const std::filesystem::path& file, const std::vector<TableData>& tables);

// Whether node and the npm package mdb-reader are installed; if not, why.
bool HaveMdbReader(std::string& why);
// Whether a missing mdb-reader fails the test instead of skipping it: set
// QST_REQUIRE_MDB_READER=1 (CI does), so that a run without the independent
// reader cannot pass as if it had checked our files.
bool MdbReaderRequired();

// Skips the test when mdb-reader is missing, or fails it when it is required.
#define QST_NEED_MDB_READER()                                    \
  do {                                                           \
    std::string mdbReaderMissing;                                \
    if (!::qst::test::HaveMdbReader(mdbReaderMissing)) {         \
      if (::qst::test::MdbReaderRequired()) FAIL() << mdbReaderMissing; \
      GTEST_SKIP() << mdbReaderMissing;                          \
    }                                                            \
  } while (false)
// The npm package mdb-reader: no password, the four system tables, then the
// tables, their columns and every value. `scratch` is a folder for the
// script it runs.
void ExpectMdbReaderReads(const std::filesystem::path& file, const std::vector<TableData>& tables,
                          const std::filesystem::path& scratch);

}  // namespace qst::test
