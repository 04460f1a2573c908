/*
 * Fetches raw bytes of a store file and decodes the big-endian change counter from them, through
 * an open connection's file handle or, for a copy, by path. A failed counter read gives an empty
 * optional, not zero.
 */
#include "btrieve/store_header.h"

#include <sqlite3.h>

#include <fstream>

namespace qst::btrieve {

bool ReadStoreBytes(sqlite3* db, void* buffer, std::size_t size, std::int64_t offset) {
  sqlite3_file* file = nullptr;
  // SQLite leaves pMethods null on a file that is not open, and xRead is called through it below.
  if (db == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return false;
  }
  // xRead fills a short read with zeros and says SQLITE_IOERR_SHORT_READ.
  return file->pMethods->xRead(file, buffer, static_cast<int>(size), offset) == SQLITE_OK;
}

namespace {

// Bytes 24 to 27 of a store's header, big-endian.
std::uint32_t Counter(const unsigned char* bytes) {
  // Each byte is widened before its shift, so a first byte of 0x80 or more cannot reach an int's
  // sign bit; bytes 0, 0, 1, 2 give 258.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

std::optional<std::uint32_t> StoreChangeCounter(sqlite3* db) {
  unsigned char bytes[4];
  if (!ReadStoreBytes(db, bytes, sizeof bytes, 24)) return std::nullopt;
  return Counter(bytes);
}

std::optional<std::uint32_t> CopyChangeCounter(const std::filesystem::path& copy) {
  std::ifstream in(copy, std::ios::binary);
  unsigned char header[28] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  return Counter(header + 24);
}

}  // namespace qst::btrieve
