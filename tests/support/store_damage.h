// Ways a store gets damaged on disk, done to a .DB file by hand: cut short,
// a page overwritten with random bytes, a row whose table page no longer
// matches its key index, an index that lists fewer rows than its table. For the tests of the record manager, of verify and
// of the jobs that walk the game files.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "btrieve/db_file.h"

namespace qst::test {

// The page size in a SQLite file's header.
inline std::uint32_t StorePageSize(const std::filesystem::path& db) {
  std::ifstream in(db, std::ios::binary);
  unsigned char header[18] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const std::uint32_t size = static_cast<std::uint32_t>(header[16]) << 8 | header[17];
  return size == 1 ? 65536 : size;
}

// The root page of a table or index, read without changing the file.
inline std::uint32_t RootPage(const std::filesystem::path& db, const std::string& name) {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(("file:" + db.string() + "?immutable=1").c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                  nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(handle, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  const std::uint32_t page = sqlite3_step(stmt) == SQLITE_ROW ? static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 0)) : 0;
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  if (page == 0) throw std::runtime_error(db.string() + ": no " + name);
  return page;
}

// The highest row id of table data_t, read without changing the file.
inline std::int64_t LastRowId(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(("file:" + db.string() + "?immutable=1").c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                  nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(handle, "SELECT max(id) FROM data_t", -1, &stmt, nullptr);
  const std::int64_t id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  if (id == 0) throw std::runtime_error(db.string() + ": no rows");
  return id;
}

namespace damage_detail {

inline std::uint32_t Be(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

inline std::uint64_t Varint(const std::string& b, std::size_t& at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    const auto c = static_cast<unsigned char>(b[at++]);
    if (i == 8) return v << 8 | c;
    v = v << 7 | (c & 0x7f);
    if ((c & 0x80) == 0) break;
  }
  return v;
}

}  // namespace damage_detail

// The leaf page of table data_t that holds the row `id`, found by walking the
// table's b-tree in the file's bytes.
inline std::uint32_t LeafPageOfRow(const std::filesystem::path& db, std::int64_t id) {
  using namespace damage_detail;
  std::ifstream in(db, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::uint32_t pageSize = StorePageSize(db);
  std::uint32_t page = RootPage(db, "data_t");
  for (int depth = 0; depth < 32; ++depth) {
    const std::size_t start = static_cast<std::size_t>(page - 1) * pageSize;
    const std::size_t header = start + (page == 1 ? 100 : 0);
    const auto type = static_cast<unsigned char>(bytes.at(header));
    if (type == 0x0d) return page;
    if (type != 0x05) throw std::runtime_error("not a table page");
    const std::uint32_t cells = Be(bytes, header + 3, 2);
    std::uint32_t next = Be(bytes, header + 8, 4);  // right-most child
    for (std::uint32_t c = 0; c < cells; ++c) {
      std::size_t at = start + Be(bytes, header + 12 + 2 * c, 2);
      const std::uint32_t child = Be(bytes, at, 4);
      at += 4;
      if (static_cast<std::int64_t>(Varint(bytes, at)) >= id) {
        next = child;
        break;
      }
    }
    page = next;
  }
  throw std::runtime_error("the table's b-tree is too deep");
}

// Writes `bytes` (a page's worth) over page `page` (counted from 1).
inline void WritePage(const std::filesystem::path& db, std::uint32_t page, const std::string& bytes) {
  std::fstream io(db, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(page - 1) * StorePageSize(db));
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites page `page` (counted from 1) with random bytes.
inline void OverwritePage(const std::filesystem::path& db, std::uint32_t page, unsigned seed = 24) {
  std::string noise(StorePageSize(db), '\0');
  std::mt19937 rng(seed);
  for (auto& ch : noise) ch = static_cast<char>(rng());
  WritePage(db, page, noise);
}

// Overwrites page `page` (counted from 1) with zero bytes, as a block the
// disk lost reads back.
inline void ZeroPage(const std::filesystem::path& db, std::uint32_t page) {
  WritePage(db, page, std::string(StorePageSize(db), '\0'));
}

// Overwrites the page in the middle of a store with random bytes, as a bad
// disk block would, and returns its number (counted from 1).
inline std::uint32_t OverwriteMiddlePage(const std::filesystem::path& db, unsigned seed = 20261215) {
  const auto pages = static_cast<std::uint32_t>(std::filesystem::file_size(db) / StorePageSize(db));
  if (pages < 3) throw std::runtime_error(db.string() + ": too few pages to damage one in the middle");
  const std::uint32_t page = pages / 2 + 1;
  OverwritePage(db, page, seed);
  return page;
}

// Changes a row behind its key indexes' back: `sql` runs on a copy of the
// store (for example an UPDATE of row 100 that keeps the row's size), and the
// copy's table page holding the row then replaces the store's own. The
// store's indexes still list the row as it was.
inline void ChangeRowBehindTheIndexes(const std::filesystem::path& db, std::int64_t id, const std::string& sql) {
  const std::filesystem::path copy = db.string() + ".changed";
  std::filesystem::copy_file(db, copy, std::filesystem::copy_options::overwrite_existing);
  sqlite3* handle = nullptr;
  sqlite3_open(copy.string().c_str(), &handle);
  char* error = nullptr;
  // The copy may change keys that its trigger guards; the store keeps its own.
  const int rc = sqlite3_exec(handle, ("DROP TRIGGER IF EXISTS non_modifiable; " + sql).c_str(), nullptr, nullptr,
                              &error);
  const std::string why = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
  const std::uint32_t page = LeafPageOfRow(copy, id);
  if (page != LeafPageOfRow(db, id)) throw std::runtime_error("the row moved to another page");
  const std::uint32_t pageSize = StorePageSize(db);
  std::string bytes(pageSize, '\0');
  {
    std::ifstream in(copy, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(page - 1) * pageSize);
    in.read(bytes.data(), static_cast<std::streamsize>(pageSize));
  }
  std::fstream io(db, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
  io.write(bytes.data(), static_cast<std::streamsize>(pageSize));
  io.close();
  std::filesystem::remove(copy);
}

// Runs `sql` on a store through a connection of its own.
inline void ExecOnStore(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.string().c_str(), &handle);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  const std::string why = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
}

// Rebuilds index `index` of column `column` with only the rows `where`
// holds for, and then has the schema call it a whole index again: the
// index lists fewer rows than its table, as one that lost entries would.
inline void LeaveRowsOutOfIndex(const std::filesystem::path& db, const std::string& index, const std::string& column,
                                const std::string& where) {
  const std::string whole = "CREATE INDEX " + index + " on data_t(" + column + ")";
  ExecOnStore(db, "DROP INDEX " + index + "; " + whole + " WHERE " + where +
                      "; PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '" + whole + "' WHERE name = '" +
                      index + "'; PRAGMA writable_schema = OFF");
}

// Cuts `bytes` off the end of a file, as `truncate -s -N` does.
inline void CutShort(const std::filesystem::path& file, std::uintmax_t bytes = 1) {
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - bytes);
}

// A store to damage: kDamageStoreRows rows of 100 bytes; row i (id i) holds
// number 10 i (key 0, unique, ordered by SQLite), a name (key 1, zstring
// with duplicates) and the pair (i % 7, i) (key 2, two integer segments,
// ordered by the record manager in memory).
inline constexpr int kDamageStoreRows = 400;

inline btrieve::FileSpec DamageStoreSpec() {
  using namespace btrieve;
  auto segment = [](KeyType type, std::uint16_t offset, std::uint16_t length, std::uint16_t attributes) {
    KeySegment s;
    s.dataType = static_cast<std::uint8_t>(type);
    s.offset = offset;
    s.length = length;
    s.attributes = static_cast<std::uint16_t>(attributes | attr::kExtendedType);
    return s;
  };
  FileSpec spec;
  spec.recordLength = 100;
  spec.keys.push_back(KeyDefinition{0, {segment(KeyType::Integer, 0, 4, 0)}});
  spec.keys.push_back(KeyDefinition{1, {segment(KeyType::ZString, 4, 20, attr::kDuplicates)}});
  spec.keys.push_back(KeyDefinition{2, {segment(KeyType::Integer, 24, 4, attr::kDuplicates | attr::kSegmented),
                                        segment(KeyType::Integer, 28, 4, attr::kDuplicates)}});
  return spec;
}

inline btrieve::RecordBytes DamageStoreRow(int i) {
  btrieve::RecordBytes r(100, 0);
  const std::int32_t number = i * 10, group = i % 7;
  std::memcpy(r.data(), &number, 4);
  const std::string name = "Name " + std::to_string((i * 37) % kDamageStoreRows);
  std::memcpy(r.data() + 4, name.data(), name.size());
  std::memcpy(r.data() + 24, &group, 4);
  std::memcpy(r.data() + 28, &i, 4);
  std::memset(r.data() + 40, 'a' + i % 26, 60);
  return r;
}

inline std::filesystem::path MakeDamageStore(const std::filesystem::path& path) {
  std::vector<btrieve::RecordBytes> rows;
  for (int i = 1; i <= kDamageStoreRows; ++i) rows.push_back(DamageStoreRow(i));
  std::string message;
  if (btrieve::DbFile::Create(path, DamageStoreSpec(), 3, message, &rows) != btrieve::status::kSuccess) {
    throw std::runtime_error(message);
  }
  return path;
}

// Writes `value` over the key of row `id`'s entries in the indexes of key 0
// (key_0_index and the index of its UNIQUE column), in the bytes the old
// value took: the entries then lie out of order among their neighbours.
// Returns the entries changed.
inline int SetIndexEntry(const std::filesystem::path& db, std::int64_t id, std::int32_t value) {
  using damage_detail::Be;
  using damage_detail::Varint;
  std::string bytes;
  {
    std::ifstream in(db, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::uint32_t pageSize = StorePageSize(db);
  std::vector<std::uint32_t> pages;
  for (const char* index : {"key_0_index", "sqlite_autoindex_data_t_1"}) {
    try {
      pages.push_back(RootPage(db, index));
    } catch (const std::runtime_error&) {
    }
  }
  int changed = 0;
  while (!pages.empty()) {
    const std::uint32_t page = pages.back();
    pages.pop_back();
    const std::size_t start = static_cast<std::size_t>(page - 1) * pageSize;
    const auto type = static_cast<unsigned char>(bytes.at(start));
    const bool interior = type == 0x02;
    if (!interior && type != 0x0a) throw std::runtime_error("not an index page");
    const std::size_t header = start + (interior ? 12 : 8);
    if (interior) pages.push_back(Be(bytes, start + 8, 4));
    for (std::uint32_t c = 0; c < Be(bytes, start + 3, 2); ++c) {
      std::size_t at = start + Be(bytes, header + 2 * c, 2);
      if (interior) {
        pages.push_back(Be(bytes, at, 4));
        at += 4;
      }
      Varint(bytes, at);  // the payload's size
      const std::size_t record = at;
      const auto headerSize = Varint(bytes, at);
      const auto keyType = Varint(bytes, at);
      const auto idType = Varint(bytes, at);
      // Integers of 1 to 8 bytes (serial types 1 to 6), or the constants 0
      // and 1 (types 8 and 9), which take no bytes.
      static const int widths[] = {0, 1, 2, 3, 4, 6, 8, 0, 0, 0};
      if (keyType > 9 || idType > 9 || keyType == 0 || keyType == 7 || idType == 0 || idType == 7) {
        throw std::runtime_error("an unexpected index entry");
      }
      const std::size_t keyAt = record + headerSize;
      const int keyWidth = widths[keyType];
      const std::size_t idAt = keyAt + static_cast<std::size_t>(keyWidth);
      std::int64_t rowid = idType == 9 ? 1 : 0;
      for (int i = 0; i < widths[idType]; ++i) {
        rowid = rowid << 8 | static_cast<unsigned char>(bytes[idAt + static_cast<std::size_t>(i)]);
      }
      if (rowid != id) continue;
      if (keyWidth == 0) throw std::runtime_error("the entry's key takes no bytes to change");
      for (int i = 0; i < keyWidth; ++i) {
        bytes[keyAt + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::int64_t>(value) >> (8 * (keyWidth - 1 - i)));
      }
      ++changed;
    }
  }
  std::fstream io(db, std::ios::binary | std::ios::in | std::ios::out);
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return changed;
}

}  // namespace qst::test
