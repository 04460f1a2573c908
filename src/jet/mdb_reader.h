// Reads Access databases (Jet 3 and Jet 4, and the later formats libmdb
// knows) through libmdb: the user tables, their columns and their rows in
// stored order.
//
// libmdb consults the environment (MDBPATH, MDB_ICONV, MDB_JET3_CHARSET);
// the reader does not let any of them change what it returns: files are
// opened only by their own path, and text always comes back as UTF-8. What
// libmdb itself prints to stderr about damaged files cannot be silenced;
// the reader reports every failure it sees through its `error` strings.
//
// One reader is used by one thread at a time; separate readers are
// independent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/mdb_writer.h"

namespace qst::jet {

// Column type codes as Access files store them.
enum ColumnType : int {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,
  kLongInteger = 0x04,
  kCurrency = 0x05,
  kSingle = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kDecimal = 0x10,
  kComplex = 0x12,
};

// A column as the file declares it.
struct ColumnInfo {
  std::string name;
  int type = 0;  // a ColumnType
  // Text: characters. Other types: bytes as declared (0 for memo and OLE).
  int size = 0;
};

// The values of one row, in column order. Boolean, byte, integer and long
// integer columns read as numbers (a Boolean as 0 or 1), text and memo as
// UTF-8; other types as the text libmdb makes of them (dates as
// "YYYY-MM-DD HH:MM:SS"), binary as its bytes, OLE as the bytes stored in
// the row (the reference to the object, not the object).
using Row = std::vector<Value>;

class MdbReader {
 public:
  // Opens the file for reading. Returns null with `error` set when it is
  // missing, unreadable or not an Access database.
  static std::unique_ptr<MdbReader> Open(const std::string& path, std::string& error);

  ~MdbReader();
  MdbReader(const MdbReader&) = delete;
  MdbReader& operator=(const MdbReader&) = delete;

  // The format byte of the file: 0 Jet 3, 1 Jet 4, 2 and up the Access 2007
  // and later formats.
  int version() const;

  // The user tables, in catalog order.
  const std::vector<std::string>& tables() const;

  // The columns of a table, in column order. Table names are matched
  // exactly, or else without regard to case.
  bool ReadColumns(const std::string& table, std::vector<ColumnInfo>& columns, std::string& error);

  // Calls `row` for each row of the table in stored order, until it returns
  // false.
  bool ForEachRow(const std::string& table, const std::function<bool(const Row&)>& row, std::string& error);

  // All rows of the table, in stored order.
  bool ReadRows(const std::string& table, std::vector<Row>& rows, std::string& error);

 private:
  struct State;
  explicit MdbReader(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qst::jet
