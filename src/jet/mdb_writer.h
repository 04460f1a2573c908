// Writes a new Access 2000 (Jet 4) database from nothing: the system catalog
// Jet expects, then any number of plain tables of long-integer and text
// columns, without keys or indexes of their own.
//
// The file is built beside the target under a temporary name and moved over
// the target only by Finish(), once it is complete and on disk: a crash or a
// failure leaves the old file (or no file) and never a broken one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qst::jet {

// One column of a table.
struct Column {
  enum Type { Long, Text };

  std::string name;
  Type type = Long;
  // Text: the declared size in characters, 1 to 255. Long: 4 (or 0).
  int size = 0;
};

// One value of a row: null, a long integer, or text in UTF-8.
using Value = std::variant<std::monostate, std::int32_t, std::string>;

class MdbWriter {
 public:
  // Starts a database that Finish() will place at `path`, replacing any file
  // there. Returns null with `error` set when the temporary file beside
  // `path` cannot be made.
  static std::unique_ptr<MdbWriter> Create(const std::string& path, std::string& error);

  // Removes the temporary file unless Finish() succeeded.
  ~MdbWriter();
  MdbWriter(const MdbWriter&) = delete;
  MdbWriter& operator=(const MdbWriter&) = delete;

  // Adds an empty table. Table names are 1 to 64 characters of letters A-Z
  // and a-z, digits, space and underscore, not starting with a space or with
  // "MSys", and unique without regard to case. Column names are 1 to 64
  // characters without control characters or any of . ! ` [ ], not starting
  // with a space, and unique within the table without regard to case.
  bool AddTable(const std::string& name, const std::vector<Column>& columns, std::string& error);

  // Appends a row to a table: one value per column in column order, each
  // null or of the column's type; text at most the column's size in UTF-16
  // code units. Text may hold NUL characters; such text is stored
  // uncompressed, as the compressed form cannot carry them. A row takes at
  // most 4060 bytes as stored.
  bool AppendRow(const std::string& table, const std::vector<Value>& row, std::string& error);

  // The database as it stands, to go back to with Rollback.
  class Savepoint;
  std::shared_ptr<const Savepoint> Mark() const;
  // Takes back every table added and every row appended since `point` was
  // marked, and the pages they took: the finished file is as if they had
  // never been added. False, with `error` set, for a point of another writer
  // or once the database is finished.
  bool Rollback(const Savepoint& point, std::string& error);

  // Completes the file and moves it over the target. After a failure the
  // target is untouched and the writer accepts nothing more.
  bool Finish(std::string& error);

 private:
  struct State;
  explicit MdbWriter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qst::jet
