#include "btrieve/db_file.h"
#include "btrieve/store_header.h"
#include "btrieve/store_holders.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <system_error>

#include "btrieve/leftovers.h"

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

// How long a write waits for another program (the running host) to let go of
// the file before it reports the file as in use.
constexpr int kBusyTimeoutMs = 3000;

struct StmtReset {
  sqlite3_stmt* stmt;
  ~StmtReset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

Status StatusFromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return status::kSuccess;
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_TRIGGER) return status::kModifiableKeyValue;
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        return status::kDuplicateKey;
      }
      return status::kIoError;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return status::kFileInUse;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return status::kAccessDenied;
    case SQLITE_FULL:
      return status::kDiskFull;
    case SQLITE_NOTADB:
      return status::kNotBtrieveFile;
    case SQLITE_CANTOPEN:
      return status::kFileNotFound;
    default:
      return status::kIoError;
  }
}

bool IsTableMissing(sqlite3* db, const char* table) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1,
                         &stmt, nullptr) != SQLITE_OK) {
    return true;
  }
  sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
  const bool missing = sqlite3_step(stmt) != SQLITE_ROW;
  sqlite3_finalize(stmt);
  return missing;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string("PRAGMA table_info(") + table + ")";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  bool found = false;
  while (!found && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    found = name != nullptr && sqlite3_stricmp(name, column) == 0;
  }
  sqlite3_finalize(stmt);
  return found;
}

std::optional<Acs> ReadAcs(sqlite3_stmt* stmt, int nameColumn, int tableColumn, bool& corrupt) {
  if (sqlite3_column_type(stmt, tableColumn) == SQLITE_NULL) return std::nullopt;
  const int n = sqlite3_column_bytes(stmt, tableColumn);
  if (n != 256) {
    corrupt = true;
    return std::nullopt;
  }
  Acs acs;
  std::memcpy(acs.table.data(), sqlite3_column_blob(stmt, tableColumn), 256);
  if (const auto* name = sqlite3_column_text(stmt, nameColumn)) {
    acs.name = reinterpret_cast<const char*>(name);
  }
  return acs;
}

std::string KeyColumn(int key) { return "key_" + std::to_string(key); }

// The operating system's words for the failure SQLite met, where it kept
// them. A full disk is reported by SQLite without the system's number.
std::string SystemWords(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  if (primary == SQLITE_FULL) return std::strerror(ENOSPC);
  if (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN && primary != SQLITE_PERM) return {};
  const int e = db != nullptr ? sqlite3_system_errno(db) : 0;
  return e != 0 ? std::strerror(e) : std::string();
}

// The first read of a connection: the schema's row count. Gives SQLite's code
// (SQLITE_ROW when the file reads).
int ProbeSchema(sqlite3* db) {
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  return rc;
}

// SQLite keeps a row in one page when it fits, so a 4096-byte page holds a
// single record of 2 KB and leaves the rest empty: a file of such records is
// twice the size of its rows, and twice as slow to write. A new store gets
// pages large enough for at least four records (any page size reads the same).
int SqlitePageSizeFor(const FileSpec& spec) {
  const int row = spec.recordLength + 16;  // the record with its cell's overhead
  int page = 4096;
  while (page < 65536 && (page - 8) / row < 4) page *= 2;
  return page;
}

// What is wrong with a record of `size` bytes in a file of `spec`, or
// nothing: the records of a fixed-length file are its record length
// exactly, those of a variable-length file at least that (their fixed part).
std::string RowLengthFault(const FileSpec& spec, std::size_t size) {
  const std::string length = std::to_string(spec.recordLength);
  if (spec.variableLength) {
    if (size >= spec.recordLength) return {};
    return "its record is " + std::to_string(size) + " bytes long, shorter than the " + length +
           "-byte fixed part of the file's records";
  }
  if (size == spec.recordLength) return {};
  return "its record is " + std::to_string(size) + " bytes long where the file's records are " + length + " bytes";
}

}  // namespace

DbFile::~DbFile() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  if (probe_ != nullptr) sqlite3_close(probe_);
  if (db_ != nullptr) sqlite3_close(db_);
}

Status DbFile::Fail(int rc, const std::string& what) {
  Status s = StatusFromSqlite(rc);
  if ((rc & 0xff) == SQLITE_CANTOPEN && db_ != nullptr) {
    // A file that is there but may not be opened is no missing file.
    const int e = sqlite3_system_errno(db_);
    if (e == EACCES || e == EPERM || e == EROFS) s = status::kAccessDenied;
    if (e == EISDIR) s = status::kIoError;
  }
  message_ = name() + ": " + what;
  if (db_ != nullptr && rc != SQLITE_OK) {
    message_ += ": ";
    message_ += sqlite3_errmsg(db_);
  }
  if (const std::string words = SystemWords(db_, rc); !words.empty()) message_ += " (" + words + ")";
  if ((rc & 0xff) == SQLITE_READONLY && rc != SQLITE_READONLY_ROLLBACK) {
    // SQLite says only "readonly": the system says why the file, or the
    // folder where its journal goes, may not be written.
    const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    if (::access(path_.c_str(), W_OK) != 0) {
      message_ += " (the file cannot be written: " + std::string(std::strerror(errno)) + ")";
    } else if (::access(folder.c_str(), W_OK) != 0) {
      message_ += " (the folder " + folder.string() + " cannot be written: " + std::strerror(errno) + ")";
    }
  }
  if (s == status::kFileInUse) message_ += " (the file is held by another program)";
  if ((rc & 0xff) == SQLITE_CORRUPT) message_ += "; " + std::string(kDamagedAdvice);
  return s == status::kSuccess ? status::kIoError : s;
}

Status DbFile::Open(const fs::path& path, bool readOnly, std::shared_ptr<DbFile>& out,
                    std::string& message) {
  std::shared_ptr<DbFile> file(new DbFile());
  file->path_ = path;
  std::error_code ec;
  const std::string name = path.filename().string();
  if (fs::is_directory(path, ec)) {
    message = name + ": is a folder, where a record-manager store should be";
    return status::kIoError;
  }
  if (!fs::is_regular_file(path, ec)) {
    message = name + ": no such file";
    return status::kFileNotFound;
  }
  if (fs::file_size(path, ec) == 0 && !ec) {
    message = name + ": the file is empty (0 bytes): it is not a record-manager store";
    return status::kNotBtrieveFile;
  }
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.string().c_str(), &file->db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const Status s = file->Fail(rc, "cannot open");
    message = file->message_;
    return s;
  }
  sqlite3_busy_timeout(file->db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(file->db_, 1);
  file->readOnly_ = readOnly || sqlite3_db_readonly(file->db_, "main") == 1;
  if (!readOnly && file->readOnly_) {
    // Asked for writing, the file could only be opened for reading: keep the
    // system's reason for the writes that will be refused.
    file->readOnlyCause_ = ::access(path.c_str(), W_OK) != 0 ? std::strerror(errno) : "opened for reading only";
  }
  // The first read: it rolls back a journal a killed writer left, where this
  // connection may write.
  Status s = file->RecoverJournal(ProbeSchema(file->db_));
  if (s == status::kSuccess) s = file->CheckWholePages();
  if (s == status::kSuccess) s = file->LoadSchema();
  if (s != status::kSuccess) {
    message = file->message_;
    return s;
  }
  out = std::move(file);
  return status::kSuccess;
}

Status DbFile::RecoverJournal(int probeRc) {
  if (probeRc != SQLITE_READONLY_ROLLBACK) return status::kSuccess;
  // A journal left by a writer that was killed partway ("hot"): the file
  // holds part of an unfinished change, which the journal undoes. This
  // connection may not write, so a connection of its own that may rolls it
  // back, as any writer would on its first read; then the file reads as it
  // was before the unfinished change.
  const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
  const std::string journal = name() + "-journal";
  std::string why;
  if (::access(folder.c_str(), W_OK) != 0) {
    why = "the folder " + folder.string() + " cannot be written: " + std::strerror(errno);
  } else if (::access(path_.c_str(), W_OK) != 0) {
    why = "the file cannot be written: " + std::string(std::strerror(errno));
  } else {
    sqlite3* writer = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(writer, kBusyTimeoutMs);
      rc = ProbeSchema(writer);
    }
    if (rc != SQLITE_ROW) why = std::string("rolling it back failed: ") + sqlite3_errmsg(writer);
    sqlite3_close(writer);
    if (rc == SQLITE_ROW && ProbeSchema(db_) == SQLITE_ROW) return status::kSuccess;
  }
  message_ = name() + ": a program that was writing the file stopped partway and left " + journal +
             " to undo its unfinished change, and this program cannot roll it back (" + why +
             "). Run any quillstone-cli command on the world, or start the host, as a user who may write " +
             "the file and its folder: the change is then rolled back. Do not remove " + journal + ".";
  return status::kAccessDenied;
}

Status DbFile::CheckWholePages() {
  // A SQLite file is a whole number of pages; the page size is in its header
  // (bytes 16 and 17, big-endian; 1 stands for 65536).
  std::error_code ec;
  const auto size = fs::file_size(path_, ec);
  if (ec) return status::kSuccess;
  // Read through the connection's own descriptor: another connection of
  // this process may hold the file locked, and closing a descriptor of our
  // own would drop that lock.
  unsigned char header[100];
  if (!ReadStoreBytes(db_, header, sizeof header, 0) || std::memcmp(header, "SQLite format 3", 16) != 0) {
    return status::kSuccess;  // not a SQLite file: reading its schema says so
  }
  std::uint32_t page = static_cast<std::uint32_t>(header[16]) << 8 | header[17];
  if (page == 1) page = 65536;
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return status::kSuccess;
  if (size % page == 0) return status::kSuccess;
  message_ = name() + ": the file is cut short: its " + std::to_string(size) +
             " bytes are not a whole number of its " + std::to_string(page) + "-byte pages; " + kDamagedAdvice;
  return status::kIoError;
}

Status DbFile::LoadSchema() {
  // Reading the schema needs the file's first page; a file that is not a
  // SQLite database fails here.
  int rc = ProbeSchema(db_);
  if (rc != SQLITE_ROW) {
    const Status held = StatusFromSqlite(rc);
    const bool unreadable = held == status::kFileInUse || held == status::kAccessDenied;
    const Status s = Fail(rc, unreadable ? "cannot read the file" : "not a record-manager store");
    return s == status::kIoError ? status::kNotBtrieveFile : s;
  }
  if (IsTableMissing(db_, "metadata_t") || IsTableMissing(db_, "keys_t") ||
      IsTableMissing(db_, "data_t")) {
    message_ = name() + ": not a record-manager store (tables missing)";
    return status::kNotBtrieveFile;
  }

  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db_,
                          "SELECT record_length, physical_record_length, page_length, "
                          "variable_length_records, version FROM metadata_t",
                          -1, &stmt, nullptr);
  if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW) {
    sqlite3_finalize(stmt);
    message_ = name() + ": metadata_t holds no row";
    return status::kNotBtrieveFile;
  }
  const auto recordLength = sqlite3_column_int64(stmt, 0);
  const auto physicalLength = sqlite3_column_int64(stmt, 1);
  const auto pageLength = sqlite3_column_int64(stmt, 2);
  spec_.variableLength = sqlite3_column_int64(stmt, 3) != 0;
  version_ = static_cast<int>(sqlite3_column_int64(stmt, 4));
  sqlite3_finalize(stmt);
  if (version_ < 1 || version_ > 3) {
    message_ = name() + ": unknown store version " + std::to_string(version_);
    return status::kNotBtrieveFile;
  }
  if (recordLength <= 0 || recordLength > 0xffff || physicalLength < 0 || physicalLength > 0xffff ||
      pageLength < 0 || pageLength > 0xffff) {
    message_ = name() + ": record or page length out of range";
    return status::kNotBtrieveFile;
  }
  spec_.recordLength = static_cast<std::uint16_t>(recordLength);
  spec_.physicalRecordLength = static_cast<std::uint16_t>(physicalLength);
  spec_.pageLength = static_cast<std::uint16_t>(pageLength);

  // Versions 1 and 2 keep one collating sequence for the whole file in
  // metadata_t; version 3 keeps one per key segment in keys_t.
  bool corrupt = false;
  std::optional<Acs> fileAcs;
  if (version_ < 3 && HasColumn(db_, "metadata_t", "acs")) {
    if (sqlite3_prepare_v2(db_, "SELECT acs_name, acs FROM metadata_t", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      fileAcs = ReadAcs(stmt, 0, 1, corrupt);
    }
    sqlite3_finalize(stmt);
  }
  const bool perKeyAcs = version_ == 3 && HasColumn(db_, "keys_t", "acs");
  const char* keySql = perKeyAcs
      ? "SELECT number, segment, attributes, data_type, offset, length, null_value, acs_name, acs "
        "FROM keys_t ORDER BY number, segment"
      : "SELECT number, segment, attributes, data_type, offset, length, null_value "
        "FROM keys_t ORDER BY number, segment";
  if (sqlite3_prepare_v2(db_, keySql, -1, &stmt, nullptr) != SQLITE_OK) {
    const Status s = Fail(SQLITE_ERROR, "keys_t cannot be read");
    sqlite3_finalize(stmt);
    return s == status::kIoError ? status::kNotBtrieveFile : s;
  }
  bool badKeys = false;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto number = sqlite3_column_int64(stmt, 0);
    const auto segment = sqlite3_column_int64(stmt, 1);
    const auto attributes = sqlite3_column_int64(stmt, 2);
    const auto type = sqlite3_column_int64(stmt, 3);
    const auto offset = sqlite3_column_int64(stmt, 4);
    const auto length = sqlite3_column_int64(stmt, 5);
    const auto nullValue = sqlite3_column_int64(stmt, 6);
    if (number != static_cast<std::int64_t>(spec_.keys.size()) &&
        number != static_cast<std::int64_t>(spec_.keys.size()) - 1) {
      badKeys = true;
      break;
    }
    if (number == static_cast<std::int64_t>(spec_.keys.size())) {
      spec_.keys.push_back(KeyDefinition{static_cast<int>(number), {}});
    }
    auto& key = spec_.keys.back();
    if (segment != static_cast<std::int64_t>(key.segments.size()) || attributes < 0 ||
        attributes > 0xffff || type < 0 || type > 0xff || offset < 0 || length <= 0 ||
        offset + length > 0xffff || nullValue < 0 || nullValue > 0xff) {
      badKeys = true;
      break;
    }
    KeySegment seg;
    seg.attributes = static_cast<std::uint16_t>(attributes);
    seg.dataType = static_cast<std::uint8_t>(type);
    seg.offset = static_cast<std::uint16_t>(offset);
    seg.length = static_cast<std::uint16_t>(length);
    seg.nullValue = static_cast<std::uint8_t>(nullValue);
    // Whether a segment collates through the sequence is decided by its
    // attribute bit alone: files carry a sequence on segments that do not use it.
    if ((seg.attributes & attr::kAcs) != 0) {
      seg.acs = perKeyAcs ? ReadAcs(stmt, 7, 8, corrupt) : fileAcs;
    }
    key.segments.push_back(std::move(seg));
  }
  sqlite3_finalize(stmt);
  if (badKeys || corrupt || (rc != SQLITE_DONE && rc != SQLITE_ROW)) {
    message_ = name() + ": the key definitions in keys_t are damaged";
    return status::kNotBtrieveFile;
  }
  if (spec_.keys.empty()) {
    // Every record-manager file has a key; without one no row can be read
    // by key, and a reader would take the file for an empty one.
    message_ = name() + ": keys_t holds no key definition (every record-manager store has at least one key); " +
               kDamagedAdvice;
    return status::kIoError;
  }
  for (auto& key : spec_.keys) {
    if (key.length() == 0) {
      message_ = name() + ": a key has no length";
      return status::kNotBtrieveFile;
    }
  }

  // Every key must have its column; a file without them is not one of ours.
  std::string sql = "SELECT id, data";
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k));
  sql += " FROM data_t LIMIT 0";
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &check, nullptr);
  sqlite3_finalize(check);
  if (rc != SQLITE_OK) {
    const Status s = Fail(rc, "data_t does not match keys_t");
    return s == status::kIoError ? status::kNotBtrieveFile : s;
  }
  return status::kSuccess;
}

namespace {

// The key indexes and the trigger guarding keys that may not change: made
// with the tables for an empty store, and after the rows when a store is
// loaded with many rows at once (building an index from sorted rows is much
// faster than growing it row by row). Unique keys are still enforced while
// the rows go in, by the UNIQUE of their columns.
std::vector<std::string> IndexSql(const FileSpec& spec, int version) {
  std::vector<std::string> ddl;
  for (const auto& key : spec.keys) {
    ddl.push_back(std::string("CREATE ") + (key.unique() ? "UNIQUE " : "") + "INDEX " +
                  KeyColumn(key.number) + "_index on data_t(" + KeyColumn(key.number) + ")");
  }
  std::string trigger;
  for (const auto& key : spec.keys) {
    if (key.modifiable()) continue;
    const auto col = KeyColumn(key.number);
    trigger += " WHEN NEW." + col + " != OLD." + col + " THEN RAISE (ABORT,'You modified a non-modifiable " +
               col + "!')";
  }
  if (version >= 2 && !trigger.empty()) {
    ddl.push_back("CREATE TRIGGER non_modifiable BEFORE UPDATE ON data_t BEGIN SELECT CASE" + trigger +
                  " END; END");
  }
  return ddl;
}

Status ExecAll(sqlite3* db, const std::vector<std::string>& sql, std::string& message) {
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    message = std::string("begin: ") + sqlite3_errmsg(db);
    return status::kCreateIoError;
  }
  for (const auto& stmt : sql) {
    if (sqlite3_exec(db, stmt.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      message = std::string("indexes: ") + sqlite3_errmsg(db);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return status::kCreateIoError;
    }
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    message = std::string("commit: ") + sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return status::kCreateIoError;
  }
  return status::kSuccess;
}

// A connection to a store nobody else sees yet: no journal on disk (it stays
// in memory, so that a row refused for a duplicate key is taken back cleanly)
// and no syncing; the store is synced once when it is complete.
void WriteUnseen(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
}

std::atomic<StoreSync> storeSync{nullptr};

// Makes the names in a folder durable (a rename into it).
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int SyncStoreFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

StoreSync SetStoreSync(StoreSync sync) { return storeSync.exchange(sync); }

Status DbFile::BuildSchema(sqlite3* db, const FileSpec& spec, int version, std::string& message,
                           bool withIndexes) {
  if (spec.keys.empty()) {
    message = "the file layout defines no key (every record-manager store has at least one)";
    return status::kNumberOfKeys;
  }
  std::vector<std::string> ddl;
  std::string meta =
      "CREATE TABLE metadata_t(record_length INTEGER NOT NULL, physical_record_length INTEGER NOT "
      "NULL, page_length INTEGER NOT NULL, variable_length_records INTEGER NOT NULL, version "
      "INTEGER NOT NULL";
  if (version < 3) meta += ", acs_name STRING, acs BLOB";
  ddl.push_back(meta + ")");
  std::string keys =
      "CREATE TABLE keys_t(id INTEGER PRIMARY KEY, number INTEGER NOT NULL, segment INTEGER NOT "
      "NULL, attributes INTEGER NOT NULL, data_type INTEGER NOT NULL, offset INTEGER NOT NULL, "
      "length INTEGER NOT NULL, null_value INTEGER NOT NULL, ";
  if (version >= 3) keys += "acs_name STRING, acs BLOB, ";
  ddl.push_back(keys + "UNIQUE(number, segment))");
  std::string data = "CREATE TABLE data_t(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (const auto& key : spec.keys) data += ", " + KeyColumn(key.number) + " " + KeyColumnSql(key);
  ddl.push_back(data + ")");
  if (withIndexes) {
    for (auto& stmt : IndexSql(spec, version)) ddl.push_back(std::move(stmt));
  }

  auto fail = [&](const char* what) {
    message = std::string(what) + ": " + sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return status::kCreateIoError;
  };
  const std::string pageSize = "PRAGMA page_size = " + std::to_string(SqlitePageSizeFor(spec));
  if (sqlite3_exec(db, pageSize.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail("page size");
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
  for (const auto& stmt : ddl) {
    if (sqlite3_exec(db, stmt.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail("schema");
  }

  // In versions 1 and 2 the file has one collating sequence, the first one used.
  const Acs* fileAcs = nullptr;
  for (const auto& key : spec.keys) {
    for (const auto& seg : key.segments) {
      if (fileAcs == nullptr && seg.usesAcs()) fileAcs = &*seg.acs;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const char* metaSql = version < 3
      ? "INSERT INTO metadata_t(record_length, physical_record_length, page_length, "
        "variable_length_records, version, acs_name, acs) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
      : "INSERT INTO metadata_t(record_length, physical_record_length, page_length, "
        "variable_length_records, version) VALUES(?1, ?2, ?3, ?4, ?5)";
  if (sqlite3_prepare_v2(db, metaSql, -1, &stmt, nullptr) != SQLITE_OK) return fail("metadata");
  sqlite3_bind_int(stmt, 1, spec.recordLength);
  sqlite3_bind_int(stmt, 2, spec.physicalRecordLength != 0 ? spec.physicalRecordLength : spec.recordLength);
  sqlite3_bind_int(stmt, 3, spec.pageLength);
  sqlite3_bind_int(stmt, 4, spec.variableLength ? 1 : 0);
  sqlite3_bind_int(stmt, 5, version);
  if (version < 3 && fileAcs != nullptr) {
    sqlite3_bind_text(stmt, 6, fileAcs->name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 7, fileAcs->table.data(), 256, SQLITE_TRANSIENT);
  }
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return fail("metadata");

  const char* keySql = version >= 3
      ? "INSERT INTO keys_t(number, segment, attributes, data_type, offset, length, null_value, "
        "acs_name, acs) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
      : "INSERT INTO keys_t(number, segment, attributes, data_type, offset, length, null_value) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  if (sqlite3_prepare_v2(db, keySql, -1, &stmt, nullptr) != SQLITE_OK) return fail("keys");
  for (const auto& key : spec.keys) {
    for (std::size_t s = 0; s < key.segments.size(); ++s) {
      const auto& seg = key.segments[s];
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      sqlite3_bind_int(stmt, 1, key.number);
      sqlite3_bind_int(stmt, 2, static_cast<int>(s));
      sqlite3_bind_int(stmt, 3, seg.attributes);
      sqlite3_bind_int(stmt, 4, seg.dataType);
      sqlite3_bind_int(stmt, 5, seg.offset);
      sqlite3_bind_int(stmt, 6, seg.length);
      sqlite3_bind_int(stmt, 7, seg.nullValue);
      if (version >= 3 && seg.usesAcs()) {
        sqlite3_bind_text(stmt, 8, seg.acs->name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 9, seg.acs->table.data(), 256, SQLITE_TRANSIENT);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        sqlite3_finalize(stmt);
        return fail("keys");
      }
    }
  }
  sqlite3_finalize(stmt);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
  return status::kSuccess;
}

Status DbFile::Create(const fs::path& path, const FileSpec& spec, int schemaVersion,
                      std::string& message, std::vector<RecordBytes>* rows, std::size_t* skipped,
                      const RowProgress& progress) {
  // Build the new store under a temporary name beside the target and move it
  // into place only when it is complete: a failed create leaves nothing behind
  // and never a half-written store under the real name. Because nobody else
  // sees the temporary file, a store loaded with rows is written without a
  // journal on disk and without syncing; every new store is made durable
  // once at the end, before the rename.
  // The hidden name carries this process's number, so that a later create
  // in the folder knows a dead run's leftover from a store still being built.
  static std::atomic<unsigned> counter{0};
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".new-" +
                                              std::to_string(::getpid()) + "." + std::to_string(++counter));
  RemoveLeftovers(path.parent_path(), TempStoreMaker);
  const bool loading = rows != nullptr;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temp.string().c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::error_code ec;
  if (rc != SQLITE_OK) {
    message = path.filename().string() + ": cannot create: " + sqlite3_errmsg(db);
    sqlite3_close(db);
    fs::remove(temp, ec);
    return status::kCreateIoError;
  }
  if (loading) WriteUnseen(db);
  std::string why;
  Status s = BuildSchema(db, spec, schemaVersion, why, !loading);
  rc = sqlite3_close(db);
  if (s == status::kSuccess && rc != SQLITE_OK) s = status::kCreateIoError;
  if (s == status::kSuccess && loading) {
    std::shared_ptr<DbFile> file;
    s = Open(temp, false, file, why);
    std::size_t left = 0;
    if (s == status::kSuccess) {
      WriteUnseen(file->db_);
      s = file->InsertAll(*rows, left, false, progress);
      if (s != status::kSuccess) why = file->message();
    }
    if (s == status::kSuccess) s = ExecAll(file->db_, IndexSql(spec, schemaVersion), why);
    if (skipped != nullptr) *skipped = left;
    file.reset();  // closes the store before it is synced and renamed
  }
  if (s == status::kSuccess) {
    // The store's bytes are on the disk before its name points at them, so
    // that a crash never leaves the name on a store partly written.
    const StoreSync sync = storeSync.load();
    if (const int e = sync != nullptr ? sync(temp) : SyncStoreFile(temp); e != 0) {
      why = std::string("cannot write it to the disk: ") + std::strerror(e);
      s = status::kCreateIoError;
    }
  }
  if (s != status::kSuccess) {
    message = path.filename().string() + ": cannot create: " + why;
    fs::remove(temp, ec);
    return s;
  }
  fs::rename(temp, path, ec);
  if (ec) {
    message = path.filename().string() + ": cannot create: " + ec.message();
    fs::remove(temp, ec);
    return status::kCreateIoError;
  }
  SyncFolder(path.parent_path());
  return status::kSuccess;
}

std::optional<long> DbFile::TempStoreMaker(std::string_view fileName) {
  // ".NAME.new-PID.N", perhaps with "-journal" (or "-wal", "-shm") behind.
  if (!fileName.starts_with('.')) return std::nullopt;
  for (const std::string_view side : {"-journal", "-wal", "-shm"}) {
    if (fileName.ends_with(side)) {
      fileName.remove_suffix(side.size());
      break;
    }
  }
  const auto at = fileName.rfind(".new-");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view tail = fileName.substr(at + 5);
  const auto dot = tail.find('.');
  if (dot == std::string_view::npos || !ReadPid(tail.substr(dot + 1))) return std::nullopt;
  return ReadPid(tail.substr(0, dot));
}

Status DbFile::CreateInMemory(const FileSpec& spec, std::shared_ptr<DbFile>& out,
                              std::string& message) {
  std::shared_ptr<DbFile> file(new DbFile());
  file->path_ = ":memory:";
  if (sqlite3_open_v2(":memory:", &file->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    message = "cannot open an in-memory store";
    return status::kIoError;
  }
  sqlite3_extended_result_codes(file->db_, 1);
  Status s = BuildSchema(file->db_, spec, 3, message, true);
  if (s == status::kSuccess) s = file->LoadSchema();
  if (s != status::kSuccess) {
    if (message.empty()) message = file->message_;
    return s;
  }
  out = std::move(file);
  return status::kSuccess;
}

Status DbFile::Prepare(const std::string& sql, sqlite3_stmt*& stmt) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    stmt = it->second;
    return status::kSuccess;
  }
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "cannot prepare a query");
  statements_.emplace(sql, stmt);
  return status::kSuccess;
}

std::string DbFile::QuerySql(int key, Seek seek, bool nullValue, bool& nullTail) const {
  // Rows are ordered by (key value, id) forward and the reverse backward, so
  // that equal keys keep their insertion order. A descending key runs its
  // column the other way. NULL keys sort lowest in the column: where a query
  // runs on past the non-null values into the NULL rows, those are read by a
  // second, "tail" query, so that the main query keeps to its index range.
  const auto& def = spec_.keys[static_cast<std::size_t>(key)];
  const bool asc = !def.descending();
  const bool nullable = def.nullable();
  const std::string k = KeyColumn(key);
  const std::string fwd = " ORDER BY " + k + (asc ? " ASC" : " DESC") + ", id ASC";
  const std::string back = " ORDER BY " + k + (asc ? " DESC" : " ASC") + ", id DESC";
  const std::string gt = asc ? ">" : "<";
  const std::string lt = asc ? "<" : ">";
  const std::string head = "SELECT id, data, " + k + " FROM data_t WHERE ";
  nullTail = false;
  auto range = [&](const std::string& op, bool nullsBeyond, const std::string& order) {
    nullTail = nullsBeyond && nullable;
    return head + k + " " + op + " ?1" + order;
  };
  switch (seek) {
    case Seek::First: return head + "1" + fwd;
    case Seek::Last: return head + "1" + back;
    case Seek::Equal:
      return head + k + (nullValue ? " IS NULL" : " = ?1") + " ORDER BY id ASC";
    case Seek::Greater:
      if (nullValue) return head + (asc ? k + " IS NOT NULL" : "0") + fwd;
      return range(gt, !asc, fwd);
    case Seek::GreaterEq:
      if (nullValue) return head + (asc ? "1" : k + " IS NULL") + fwd;
      return range(gt + "=", !asc, fwd);
    case Seek::Less:
      if (nullValue) return head + (asc ? "0" : k + " IS NOT NULL") + back;
      return range(lt, asc, back);
    case Seek::LessEq:
      if (nullValue) return head + (asc ? k + " IS NULL" : "1") + back;
      return range(lt + "=", asc, back);
    case Seek::After:
      if (nullValue) {
        return head + (asc ? "(" + k + " IS NOT NULL OR id > ?2)" : k + " IS NULL AND id > ?2") + fwd;
      }
      nullTail = !asc && nullable;
      return head + k + " " + gt + "= ?1 AND (" + k + " " + gt + " ?1 OR id > ?2)" + fwd;
    case Seek::Before:
      if (nullValue) {
        return head + (asc ? k + " IS NULL AND id < ?2" : "(" + k + " IS NOT NULL OR id < ?2)") + back;
      }
      nullTail = asc && nullable;
      return head + k + " " + lt + "= ?1 AND (" + k + " " + lt + " ?1 OR id < ?2)" + back;
  }
  return head + "1";
}

Status DbFile::Query(int key, Seek seek, const KeyValue& value, std::int64_t id, std::size_t limit,
                     RowBatch& rows) {
  // A read that fails partway gives no rows at all: none of a batch cut
  // short is ever served.
  const std::size_t start = rows.size;
  const Status s = QueryRows(key, seek, value, id, limit, rows);
  if (s != status::kSuccess) rows.size = start;
  return s;
}

Status DbFile::QueryRows(int key, Seek seek, const KeyValue& value, std::int64_t id, std::size_t limit,
                         RowBatch& rows) {
  if (NeedsNativeOrder(spec_.keys[static_cast<std::size_t>(key)])) {
    return QueryNative(key, seek, value, id, limit, rows);
  }
  bool nullTail = false;
  const std::string sql = QuerySql(key, seek, value.isNull(), nullTail);
  const std::size_t start = rows.size;
  if (Status s = Read(sql, &value, id, limit, rows); s != status::kSuccess) return s;
  const std::size_t got = rows.size - start;
  if (!nullTail || got >= limit) return status::kSuccess;
  const bool forward = seek == Seek::Greater || seek == Seek::GreaterEq || seek == Seek::After;
  const std::string k = KeyColumn(key);
  return Read("SELECT id, data, " + k + " FROM data_t WHERE " + k + " IS NULL ORDER BY id " +
                  (forward ? "ASC" : "DESC"),
              nullptr, 0, limit - got, rows);
}

Status DbFile::Read(const std::string& sql, const KeyValue* value, std::int64_t id,
                    std::size_t limit, RowBatch& rows) {
  sqlite3_stmt* stmt = nullptr;
  if (Status s = Prepare(sql, stmt); s != status::kSuccess) return s;
  StmtReset guard{stmt};
  const int params = sqlite3_bind_parameter_count(stmt);
  if (value != nullptr && !value->isNull() && params >= 1) BindKeyValue(stmt, 1, *value);
  if (params >= 2) sqlite3_bind_int64(stmt, 2, id);
  int rc = SQLITE_ROW;
  for (std::size_t n = 0; n < limit && (rc = sqlite3_step(stmt)) == SQLITE_ROW; ++n) {
    Row& row = rows.append();
    row.id = sqlite3_column_int64(stmt, 0);
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 1));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
    row.data.assign(blob, blob + size);
    ReadKeyValue(stmt, 2, row.key);
    if (Status s = CheckRowLength(row.id, size); s != status::kSuccess) return s;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc, "read failed");
  return status::kSuccess;
}

Status DbFile::CheckRowLength(std::int64_t id, std::size_t size) {
  const std::string fault = RowLengthFault(spec_, size);
  if (fault.empty()) return status::kSuccess;
  message_ = name() + ": row " + std::to_string(id) + ": " + fault + "; " + kDamagedAdvice;
  return status::kIoError;
}

Status DbFile::DataVersion(std::int64_t& version) {
  sqlite3_stmt* stmt = nullptr;
  if (Status s = Prepare("PRAGMA data_version", stmt); s != status::kSuccess) return s;
  StmtReset guard{stmt};
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) return Fail(rc, "read failed");
  version = sqlite3_column_int64(stmt, 0);
  return status::kSuccess;
}

Status DbFile::EnsureNative(int key) {
  std::int64_t version = 0;
  if (Status s = DataVersion(version); s != status::kSuccess) return s;
  if (version != dataVersion_) {
    native_.clear();
    dataVersion_ = version;
  }
  native_.resize(spec_.keys.size());
  auto& index = native_[static_cast<std::size_t>(key)];
  if (index) return status::kSuccess;
  auto built = std::make_unique<NativeIndex>(spec_.keys[static_cast<std::size_t>(key)]);
  const std::string col = KeyColumn(key);
  sqlite3_stmt* stmt = nullptr;
  if (Status s = Prepare("SELECT id, " + col + " FROM data_t", stmt); s != status::kSuccess) return s;
  StmtReset guard{stmt};
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
    built->Put(sqlite3_column_int64(stmt, 0), n > 0 ? std::string(p, n) : std::string());
  }
  if (rc != SQLITE_DONE) return Fail(rc, "read failed");
  index = std::move(built);
  return status::kSuccess;
}

Status DbFile::QueryNative(int key, Seek seek, const KeyValue& value, std::int64_t id,
                           std::size_t limit, RowBatch& rows) {
  if (Status s = EnsureNative(key); s != status::kSuccess) return s;
  const NativeIndex& index = *native_[static_cast<std::size_t>(key)];
  const auto& set = index.entries();
  const std::pair<std::string, std::int64_t> low{value.bytes, INT64_MIN};
  const std::pair<std::string, std::int64_t> high{value.bytes, INT64_MAX};
  const std::pair<std::string, std::int64_t> at{value.bytes, id};
  auto it = set.begin();
  bool forward = true;
  switch (seek) {
    case Seek::First: it = set.begin(); break;
    case Seek::Last: it = set.end(); forward = false; break;
    case Seek::Equal:
      it = set.lower_bound(low);
      if (it == set.end() || CompareNative(index.key(), it->first, value.bytes) != 0) return status::kSuccess;
      limit = 1;
      break;
    case Seek::Greater: it = set.upper_bound(high); break;
    case Seek::GreaterEq: it = set.lower_bound(low); break;
    case Seek::Less: it = set.lower_bound(low); forward = false; break;
    case Seek::LessEq: it = set.upper_bound(high); forward = false; break;
    case Seek::After: it = set.upper_bound(at); break;
    case Seek::Before: it = set.lower_bound(at); forward = false; break;
  }
  // Backward queries start just before `it`.
  std::vector<const std::pair<std::string, std::int64_t>*> ids;
  if (forward) {
    for (; it != set.end() && ids.size() < limit; ++it) ids.push_back(&*it);
  } else {
    while (it != set.begin() && ids.size() < limit) ids.push_back(&*--it);
  }
  // One read transaction for the whole batch: the file is locked and its
  // cache checked once, not once per row.
  const bool own = sqlite3_get_autocommit(db_) != 0 && ids.size() > 1 &&
                   sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  Status result = status::kSuccess;
  for (const auto* entry : ids) {
    Row& row = rows.append();
    const Status s = Fetch(entry->second, -1, row);
    if (s != status::kSuccess) {
      --rows.size;
      if (s == status::kKeyNotFound) continue;
      result = s;
      break;
    }
    // The row's place is where the order has it (as SQLite gives a key
    // read through its index): a walk goes on from there, whatever the row.
    if (entry->first.empty()) {
      row.key = KeyValue::Null();
    } else {
      row.key.kind = KeyValue::Kind::Blob;
      row.key.bytes = entry->first;
    }
  }
  if (own) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  return result;
}

void DbFile::NoteWritten(std::int64_t id, const RecordBytes* record) {
  for (std::size_t k = 0; k < native_.size(); ++k) {
    if (!native_[k]) continue;
    if (record == nullptr) {
      native_[k]->Erase(id);
      continue;
    }
    ExtractKeyBytes(spec_.keys[k], record->data(), record->size(), keyScratch_);
    const KeyValue v = EncodeKey(spec_.keys[k], reinterpret_cast<const std::uint8_t*>(keyScratch_.data()));
    native_[k]->Put(id, v.bytes);
  }
}

Status DbFile::Fetch(std::int64_t id, int key, Row& row) {
  // The statement of each key is looked up once; fetching runs once per row
  // in walks over keys ordered in memory.
  fetchStatements_.resize(spec_.keys.size() + 1, nullptr);
  sqlite3_stmt*& stmt = fetchStatements_[static_cast<std::size_t>(key + 1)];
  if (stmt == nullptr) {
    const std::string sql = key >= 0 ? "SELECT id, data, " + KeyColumn(key) + " FROM data_t WHERE id = ?1"
                                     : std::string("SELECT id, data FROM data_t WHERE id = ?1");
    if (Status s = Prepare(sql, stmt); s != status::kSuccess) return s;
  }
  StmtReset guard{stmt};
  sqlite3_bind_int64(stmt, 1, id);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return status::kKeyNotFound;
  if (rc != SQLITE_ROW) return Fail(rc, "read failed");
  row.id = sqlite3_column_int64(stmt, 0);
  const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 1));
  row.data.assign(blob, blob + sqlite3_column_bytes(stmt, 1));
  row.key = key >= 0 ? ColumnKeyValue(stmt, 2) : KeyValue::Null();
  return CheckRowLength(row.id, row.data.size());
}

Status DbFile::AllRows(RowBatch& rows) {
  rows.clear();
  return Read("SELECT id, data, NULL FROM data_t ORDER BY id", nullptr, 0, SIZE_MAX, rows);
}

Status DbFile::Count(std::int64_t& count) { return CountRows("SELECT count(*) FROM data_t", count); }

std::optional<DbFile::WriteStamp> DbFile::Stamp() {
  WriteStamp stamp{0, generation_};
  if (DataVersion(stamp.version) != status::kSuccess) return std::nullopt;
  return stamp;
}

Status DbFile::CountTableRows(std::int64_t& count) {
  // Counting the table reads every page of it: the count is kept for as
  // long as nobody writes to the file (we, or another program).
  WriteStamp stamp{0, generation_};
  if (Status s = DataVersion(stamp.version); s != status::kSuccess) return s;
  if (tableRows_ && tableRows_->stamp == stamp) {
    count = tableRows_->count;
    return status::kSuccess;
  }
  if (Status s = CountRows("SELECT count(*) FROM data_t NOT INDEXED", count); s != status::kSuccess) return s;
  tableRows_ = TableRows{stamp, count};
  return status::kSuccess;
}

Status DbFile::CountRows(const char* sql, std::int64_t& count) {
  sqlite3_stmt* stmt = nullptr;
  if (Status s = Prepare(sql, stmt); s != status::kSuccess) return s;
  StmtReset guard{stmt};
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) return Fail(rc, "count failed");
  count = sqlite3_column_int64(stmt, 0);
  return status::kSuccess;
}

Status DbFile::Step(const char* sql, const char* what) {
  sqlite3_stmt* stmt = nullptr;
  if (Status s = Prepare(sql, stmt); s != status::kSuccess) return s;
  StmtReset guard{stmt};
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Fail(rc, what);
  return status::kSuccess;
}

Status DbFile::RefuseReadOnly() {
  message_ = name() + (readOnlyCause_.empty() ? ": the file is open for reading only"
                                              : ": the file cannot be written: " + readOnlyCause_);
  return status::kAccessDenied;
}

Status DbFile::RefuseLost() {
  message_ = name() + ": an earlier failure undid the transaction: " + lostCause_;
  return status::kTransactionError;
}

Status DbFile::Begin(bool several) {
  if (readOnly_) return RefuseReadOnly();
  if (transaction_ == TransactionState::Lost) return RefuseLost();
  if (transaction_ == TransactionState::Open) {
    return several ? Step("SAVEPOINT qst_write", "cannot start a write") : status::kSuccess;
  }
  if (Status s = RefuseHeldOpen(); s != status::kSuccess) return s;
  const Status s = Step("BEGIN IMMEDIATE", "cannot start a write");
  NameWriter(s);
  return s;
}

void DbFile::NameWriter(Status s) {
  if (s != status::kFileInUse || path_.empty()) return;
  for (const LockHolder& h : StoreLockHolders(path_)) {
    if (!h.writing) continue;
    message_ += "; " + ProcessName(h.pid) + " is writing to it: try again once it is done";
    return;
  }
}

std::optional<std::uint32_t> DbFile::changeCounter() {
  if (db_ == nullptr || path_.empty()) return std::nullopt;
  sqlite3_stmt* stmt = nullptr;
  if (Prepare("PRAGMA journal_mode", stmt) != status::kSuccess) return std::nullopt;
  StmtReset guard{stmt};
  if (sqlite3_step(stmt) != SQLITE_ROW) return std::nullopt;
  const auto* mode = sqlite3_column_text(stmt, 0);
  if (mode == nullptr || std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0) return std::nullopt;
  return StoreChangeCounter(db_);
}

Status DbFile::RefuseHeldOpen() {
  if (path_.empty()) return status::kSuccess;
  // Looked at once in a while: a run of single writes asks the system once.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastHolderCheck_ < std::chrono::milliseconds(200)) return status::kSuccess;
  if (probe_ == nullptr) probe_ = OpenLockProbe(path_);
  if (probe_ == nullptr) return status::kSuccess;  // the write's own lock says what is wrong
  if (const auto reader = LastingReader(probe_, path_)) {
    message_ = HeldOpenMessage(path_, *reader);
    return status::kFileInUse;
  }
  lastHolderCheck_ = std::chrono::steady_clock::now();
  return status::kSuccess;
}

Status DbFile::Commit(bool several) {
  if (transaction_ == TransactionState::Open) {
    if (several) {
      if (Status s = Step("RELEASE qst_write", "cannot finish a write"); s != status::kSuccess) {
        Rollback(several);
        CheckTransaction(s);
        return s;
      }
    }
    ++generation_;
    return status::kSuccess;
  }
  if (Status s = Step("COMMIT", "cannot commit"); s != status::kSuccess) {
    Rollback();
    return s;
  }
  ++generation_;
  return status::kSuccess;
}

Status DbFile::Finish(Status s, std::int64_t id, const RecordBytes* record, bool keysMoved) {
  if (s != status::kSuccess) {
    Rollback();
    CheckTransaction(s);
    return s;
  }
  s = Commit();
  if (s == status::kSuccess && keysMoved) NoteWritten(id, record);
  return s;
}

void DbFile::Rollback(bool several) {
  if (sqlite3_get_autocommit(db_) != 0) return;
  if (transaction_ == TransactionState::None) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else if (several) {
    sqlite3_exec(db_, "ROLLBACK TO qst_write; RELEASE qst_write", nullptr, nullptr, nullptr);
  }
}

void DbFile::CheckTransaction(Status s) {
  if (transaction_ != TransactionState::Open) return;
  // These failures are found before the row is written, or undone by SQLite
  // with the one statement that met them; the transaction goes on.
  const bool rowOnly = s == status::kDuplicateKey || s == status::kModifiableKeyValue ||
                       s == status::kInvalidPositioning || s == status::kAutoincrement ||
                       s == status::kKeyNotFound;
  if (rowOnly && sqlite3_get_autocommit(db_) == 0) return;
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  transaction_ = TransactionState::Lost;
  // The failure's own words (without the file's name, which every message
  // starts with) go into the messages of the failures that follow.
  const std::string prefix = name() + ": ";
  lostCause_ = message_.starts_with(prefix) ? message_.substr(prefix.size()) : message_;
  ForgetWrites();
}

void DbFile::ForgetWrites() {
  ForgetChanges();
  native_.clear();
  dataVersion_ = -1;
  ++generation_;
}

Status DbFile::BeginTransaction(bool trackChanges) {
  if (transaction_ != TransactionState::None) {
    message_ = name() + ": a transaction is going on already";
    return status::kTransactionActive;
  }
  if (readOnly_) return RefuseReadOnly();
  // A program that keeps a read of the file going would let no commit
  // through: say so now, before any work and without taking the lock
  // (waiting for it with the lock held would stop that program's writes).
  // Asked every time: a reader may have come since a write a moment ago.
  lastHolderCheck_ = {};
  if (Status s = RefuseHeldOpen(); s != status::kSuccess) return s;
  if (Status s = Step("BEGIN IMMEDIATE", "cannot start a transaction"); s != status::kSuccess) {
    NameWriter(s);
    return s;
  }
  transaction_ = TransactionState::Open;
  trackChanges_ = trackChanges;
  untrackedWrites_ = false;
  lockTaken_ = std::chrono::steady_clock::now();
  lostCause_.clear();
  // Rows read before the write lock was taken may have been changed by
  // another program since: readers holding rows read ahead drop them.
  ++generation_;
  return status::kSuccess;
}

Status DbFile::CommitTransaction() {
  if (transaction_ == TransactionState::None) {
    message_ = name() + ": no transaction is going on";
    return status::kEndAbortTransaction;
  }
  if (transaction_ == TransactionState::Lost) {
    transaction_ = TransactionState::None;
    return RefuseLost();
  }
  transaction_ = TransactionState::None;
  const Status committed = Step("COMMIT", "cannot commit the transaction");
  lastLockHeld_ = std::chrono::steady_clock::now() - lockTaken_;
  if (Status s = committed; s != status::kSuccess) {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    ForgetWrites();
    return s;
  }
  ForgetChanges();
  return status::kSuccess;
}

void DbFile::AbortTransaction() {
  if (transaction_ == TransactionState::None) return;
  lastLockHeld_ = std::chrono::steady_clock::now() - lockTaken_;
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  transaction_ = TransactionState::None;
  ForgetWrites();
}

Status DbFile::FillAutoIncrement(RecordBytes& record) {
  for (const auto& key : spec_.keys) {
    if (!key.autoIncrement()) continue;
    const auto& seg = key.primary();
    if (seg.offset + seg.length > record.size()) continue;
    bool zero = true;
    for (std::size_t i = 0; i < seg.length && zero; ++i) zero = record[seg.offset + i] == seg.nullValue;
    if (!zero) continue;
    sqlite3_stmt* stmt = nullptr;
    if (Status s = Prepare("SELECT max(" + KeyColumn(key.number) + ") FROM data_t", stmt);
        s != status::kSuccess) {
      return s;
    }
    StmtReset guard{stmt};
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) return Fail(rc, "cannot read the highest number");
    // The next number above the highest in the file; 1 in an empty file.
    const std::int64_t highest = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(stmt, 0);
    const std::int64_t limit = seg.length >= 8 ? INT64_MAX
                                               : (std::int64_t{1} << (seg.length * 8 - 1)) - 1;
    if (highest >= limit) {
      message_ = name() + ": no number is left for key " + std::to_string(key.number);
      return status::kAutoincrement;
    }
    const auto next = static_cast<std::uint64_t>(highest < 0 ? 1 : highest + 1);
    for (std::size_t i = 0; i < seg.length; ++i) {
      record[seg.offset + i] = static_cast<std::uint8_t>(i < 8 ? next >> (8 * i) : 0);
    }
  }
  return status::kSuccess;
}

Status DbFile::Write(std::int64_t id, const RecordBytes& record, bool insert, std::int64_t* newId) {
  // The insert and update statements of a file are prepared once; writes run
  // for every row of a conversion or a bulk change. Both take the row's id
  // last: an insert given none (0) binds null there, so that SQLite numbers
  // the row itself.
  sqlite3_stmt*& stmt = insert ? insertStatement_ : updateStatement_;
  if (stmt == nullptr) {
    std::string sql;
    if (insert) {
      sql = "INSERT INTO data_t(data";
      for (const auto& key : spec_.keys) sql += ", " + KeyColumn(key.number);
      sql += ", id) VALUES(?1";
      for (std::size_t k = 0; k < spec_.keys.size(); ++k) sql += ", ?" + std::to_string(k + 2);
      sql += ", ?" + std::to_string(spec_.keys.size() + 2) + ")";
    } else {
      sql = "UPDATE data_t SET data = ?1";
      for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
        sql += ", " + KeyColumn(static_cast<int>(k)) + " = ?" + std::to_string(k + 2);
      }
      sql += " WHERE id = ?" + std::to_string(spec_.keys.size() + 2);
    }
    if (Status s = Prepare(sql, stmt); s != status::kSuccess) return s;
  }
  StmtReset guard{stmt};
  sqlite3_bind_blob(stmt, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    ExtractKeyBytes(spec_.keys[k], record.data(), record.size(), keyScratch_);
    BindKeyValue(stmt, static_cast<int>(k + 2),
                 EncodeKey(spec_.keys[k], reinterpret_cast<const std::uint8_t*>(keyScratch_.data())));
  }
  const int idParameter = static_cast<int>(spec_.keys.size() + 2);
  if (insert && id == 0) {
    sqlite3_bind_null(stmt, idParameter);
  } else {
    sqlite3_bind_int64(stmt, idParameter, id);
  }
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
      message_ = name() + ": a row with that key exists already";
      return status::kDuplicateKey;
    }
    return Fail(rc, insert ? "insert failed" : "update failed");
  }
  if (!insert && sqlite3_changes(db_) == 0) {
    message_ = name() + ": there is no current row to update";
    return status::kInvalidPositioning;
  }
  if (newId != nullptr) *newId = sqlite3_last_insert_rowid(db_);
  return status::kSuccess;
}

Status DbFile::Insert(RecordBytes& record, std::int64_t& id) {
  if (Status s = Begin(); s != status::kSuccess) return s;
  Status s = FillAutoIncrement(record);
  if (s == status::kSuccess) s = Write(0, record, true, &id);
  s = Finish(s, id, &record);
  if (s == status::kSuccess) Track(id, nullptr, &record);
  return s;
}

Status DbFile::InsertWithId(std::int64_t id, const RecordBytes& record) {
  if (Status s = Begin(); s != status::kSuccess) return s;
  Status s = Write(id, record, true, nullptr);
  s = Finish(s, id, &record);
  if (s == status::kSuccess) Track(id, nullptr, &record);
  return s;
}

void DbFile::Track(std::int64_t id, const RecordBytes* before, const RecordBytes* after) {
  if (transaction_ != TransactionState::Open) return;
  if (!trackChanges_) {
    untrackedWrites_ = true;
    return;
  }
  const auto [at, fresh] = changeIndex_.try_emplace(id, changes_.size());
  if (fresh) {
    Change& c = changes_.emplace_back();
    c.id = id;
    if (before != nullptr) c.before = *before;
  }
  Change& c = changes_[at->second];
  if (after != nullptr) {
    c.after = *after;
  } else {
    c.after.reset();
  }
}

void DbFile::ForgetChanges() {
  changes_.clear();
  changeIndex_.clear();
  untrackedWrites_ = false;
}

Status DbFile::Update(std::int64_t id, RecordBytes& record, const RecordBytes* known) {
  if (Status s = Begin(); s != status::kSuccess) return s;
  // A key that may not change must keep its value, null or not; comparing the
  // values derived from the old and the new record catches every change.
  Row fetched;
  Status s = status::kSuccess;
  if (known == nullptr) {
    s = Fetch(id, -1, fetched);
    if (s == status::kKeyNotFound) {
      message_ = name() + ": there is no current row to update";
      s = status::kInvalidPositioning;
    }
  }
  const RecordBytes& oldData = known != nullptr ? *known : fetched.data;
  std::string oldKey;
  bool keysKept = true;
  for (std::size_t k = 0; s == status::kSuccess && k < spec_.keys.size(); ++k) {
    const auto& key = spec_.keys[k];
    ExtractKeyBytes(key, oldData.data(), oldData.size(), oldKey);
    ExtractKeyBytes(key, record.data(), record.size(), keyScratch_);
    if (oldKey == keyScratch_) continue;
    keysKept = false;
    if (key.modifiable()) continue;
    const auto before = EncodeKey(key, reinterpret_cast<const std::uint8_t*>(oldKey.data()));
    const auto after = EncodeKey(key, reinterpret_cast<const std::uint8_t*>(keyScratch_.data()));
    if (!(before == after)) {
      message_ = name() + ": key " + std::to_string(k) + " may not be changed";
      s = status::kModifiableKeyValue;
    }
  }
  // A row whose key bytes are all as they were keeps its key columns: only
  // the record is written, and the indexes are not touched.
  if (s == status::kSuccess) s = keysKept ? WriteRecordOnly(id, record) : Write(id, record, false, nullptr);
  // A row whose keys are all as they were stays where it is in the key
  // orders kept in memory.
  s = Finish(s, id, &record, !keysKept);
  if (s == status::kSuccess) Track(id, &oldData, &record);
  return s;
}

Status DbFile::WriteRecordOnly(std::int64_t id, const RecordBytes& record) {
  if (recordOnlyStatement_ == nullptr) {
    if (Status s = Prepare("UPDATE data_t SET data = ?1 WHERE id = ?2", recordOnlyStatement_);
        s != status::kSuccess) {
      return s;
    }
  }
  StmtReset guard{recordOnlyStatement_};
  sqlite3_bind_blob(recordOnlyStatement_, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  sqlite3_bind_int64(recordOnlyStatement_, 2, id);
  const int rc = sqlite3_step(recordOnlyStatement_);
  if (rc != SQLITE_DONE) return Fail(rc, "update failed");
  if (sqlite3_changes(db_) == 0) {
    message_ = name() + ": there is no current row to update";
    return status::kInvalidPositioning;
  }
  return status::kSuccess;
}

Status DbFile::Delete(std::int64_t id) {
  if (Status s = Begin(); s != status::kSuccess) return s;
  // Inside a transaction the row as it was goes into the transaction's
  // changes, which a commit across several files needs.
  Row old;
  if (transaction_ == TransactionState::Open && trackChanges_) {
    if (Status f = Fetch(id, -1, old); f != status::kSuccess && f != status::kKeyNotFound) return f;
  }
  sqlite3_stmt* stmt = nullptr;
  Status s = Prepare("DELETE FROM data_t WHERE id = ?1", stmt);
  if (s == status::kSuccess) {
    StmtReset guard{stmt};
    sqlite3_bind_int64(stmt, 1, id);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
      s = Fail(rc, "delete failed");
    } else if (sqlite3_changes(db_) == 0) {
      message_ = name() + ": there is no current row to delete";
      s = status::kInvalidPositioning;
    }
  }
  s = Finish(s, id, nullptr);
  if (s == status::kSuccess) Track(id, &old.data, nullptr);
  return s;
}

Status DbFile::InsertAll(std::vector<RecordBytes>& records, std::size_t& skipped,
                         bool fillAutoIncrement, const RowProgress& progress) {
  skipped = 0;
  if (Status s = Begin(true); s != status::kSuccess) return s;
  std::size_t done = 0;
  for (auto& record : records) {
    if (progress && done % 1024 == 0) progress(done, records.size());
    ++done;
    std::int64_t id = 0;
    Status s = fillAutoIncrement ? FillAutoIncrement(record) : status::kSuccess;
    if (s == status::kSuccess) s = Write(0, record, true, &id);
    if (s == status::kDuplicateKey) {
      ++skipped;
      continue;
    }
    if (s != status::kSuccess) {
      Rollback(true);
      CheckTransaction(s);
      return s;
    }
  }
  native_.clear();
  if (progress) progress(records.size(), records.size());
  return Commit(true);
}

namespace {

// A key value as a fault names it: numbers as numbers, text quoted (bytes
// outside printable ASCII as \xNN), blobs as hex.
std::string Shown(const KeyValue& v) {
  static const char* digits = "0123456789abcdef";
  switch (v.kind) {
    case KeyValue::Kind::Null: return "NULL";
    case KeyValue::Kind::Integer: return std::to_string(v.integer);
    case KeyValue::Kind::Real: {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", v.real);
      return text;
    }
    case KeyValue::Kind::Text: {
      std::string out = "'";
      for (const char ch : v.bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7f && ch != '\\') {
          out += ch;
        } else {
          out += "\\x";
          out += digits[b >> 4];
          out += digits[b & 15];
        }
      }
      return out + "'";
    }
    case KeyValue::Kind::Blob: {
      std::string out = "x'";
      for (const char ch : v.bytes) {
        out += digits[static_cast<unsigned char>(ch) >> 4];
        out += digits[static_cast<unsigned char>(ch) & 15];
      }
      return out + "'";
    }
  }
  return {};
}

// Whether a key column holds the value its record gives. SQLite keeps a real
// that is not a number as NULL.
bool Holds(const KeyValue& stored, const KeyValue& expected) {
  if (expected.kind == KeyValue::Kind::Real && std::isnan(expected.real)) return stored.isNull();
  if (stored.kind != expected.kind) return false;
  switch (stored.kind) {
    case KeyValue::Kind::Null: return true;
    case KeyValue::Kind::Integer: return stored.integer == expected.integer;
    case KeyValue::Kind::Real: return stored.real == expected.real;
    default: return stored.bytes == expected.bytes;
  }
}

}  // namespace

Status DbFile::CheckWhole(std::vector<std::string>& faults, std::size_t limit) {
  std::size_t found = 0;
  auto note = [&](std::string fault) {
    if (found++ < limit) faults.push_back(std::move(fault));
  };
  // A failure of the check itself: damage in words when SQLite met damage,
  // otherwise the check could not run.
  auto failed = [&](int rc, const char* what) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
      note(std::string(what) + ": " + sqlite3_errmsg(db_));
      return status::kSuccess;
    }
    return Fail(rc, what);
  };
  Status result = status::kSuccess;

  // SQLite's own check: every page, and every index against its table.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &stmt, nullptr);
  bool checked = true;
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text != nullptr && std::strcmp(text, "ok") != 0) note(std::string("SQLite's integrity check: ") + text);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    checked = false;
    result = failed(rc, "SQLite's integrity check failed");
  }

  // Our own: each key column against the key value of its row's record,
  // where SQLite could read the file through.
  if (checked) {
    std::string sql = "SELECT id, data";
    for (const auto& key : spec_.keys) sql += ", " + KeyColumn(key.number);
    sql += " FROM data_t NOT INDEXED ORDER BY id";
    rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    KeyValue stored;
    std::string bytes;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      rc = sqlite3_step(stmt);
      if (rc != SQLITE_ROW) break;
      const auto id = sqlite3_column_int64(stmt, 0);
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 1));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
      if (const std::string fault = RowLengthFault(spec_, size); !fault.empty()) {
        note("row " + std::to_string(id) + ": " + fault);
      }
      for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
        const auto& key = spec_.keys[k];
        ExtractKeyBytes(key, data, size, bytes);
        const KeyValue expected = EncodeKey(key, reinterpret_cast<const std::uint8_t*>(bytes.data()));
        ReadKeyValue(stmt, static_cast<int>(k + 2), stored);
        if (!Holds(stored, expected)) {
          note("row " + std::to_string(id) + ": its key " + std::to_string(k) + " column holds " + Shown(stored) +
               " where its record gives " + Shown(expected));
        }
      }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) result = failed(rc, "reading the rows failed");
  }
  if (found > limit) faults.push_back("and " + std::to_string(found - limit) + " more faults");
  return result;
}

}  // namespace qst::btrieve
