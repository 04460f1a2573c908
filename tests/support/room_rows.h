// Rows of the room file as bytes, for tests that check what a step wrote:
// one row by key, all rows, small edits, and a host that refuses to write a
// given room (a trigger in the store, as a locked or damaged row would).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "btrieve/file_names.h"
#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/map/room_map.h"

namespace qst::test {

using RoomRow = std::vector<std::uint8_t>;

// The room's row as the file holds it (empty when there is none). Moves the
// room file's position and replaces its shared record.
inline RoomRow RowOf(core::GameFileSet& files, core::RoomKey key) {
  core::GameFile& f = files.file(core::GameFileId::Room);
  if (core::ReadRoom(files, key) != 0) return {};
  return RoomRow(f.data.begin(), f.data.end());
}

inline std::map<std::pair<std::int32_t, std::int32_t>, RoomRow> AllRoomRows(core::GameFileSet& files) {
  std::map<std::pair<std::int32_t, std::int32_t>, RoomRow> rows;
  core::GameFile& f = files.file(core::GameFileId::Room);
  for (auto s = f.Call(btrieve::op::kGetFirst); s == 0; s = f.Call(btrieve::op::kGetNext)) {
    f.ToRecord();
    rows[{files.Room.MapNumber, files.Room.RoomNumber}] = RoomRow(f.data.begin(), f.data.end());
  }
  return rows;
}

// Reads the room, lets `change` edit its shared record, and writes it back.
template <typename Change>
inline btrieve::Status EditRoom(core::GameFileSet& files, core::RoomKey key, Change change) {
  core::GameFile& f = files.file(core::GameFileId::Room);
  if (const auto s = core::ReadRoom(files, key); s != 0) return s;
  change(files.Room);
  f.FromRecord();
  return f.Call(btrieve::op::kUpdate);
}

inline std::int32_t Int32At(const RoomRow& row, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(row[offset]) | (static_cast<std::uint32_t>(row[offset + 1]) << 8) |
                                   (static_cast<std::uint32_t>(row[offset + 2]) << 16) |
                                   (static_cast<std::uint32_t>(row[offset + 3]) << 24));
}
inline void PutInt32At(RoomRow& row, std::size_t offset, std::int32_t v) {
  for (std::size_t i = 0; i < 4; ++i) row.at(offset + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}
inline void PutInt16At(RoomRow& row, std::size_t offset, std::int16_t v) {
  row.at(offset) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v));
  row.at(offset + 1) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}

// From now on the store refuses to `what` ("UPDATE" or "INSERT") the row of
// room `key`, as a host would whose row is locked: the record manager
// reports the refusal as a status. Empty text, or what went wrong.
inline std::string RefuseRoomWrites(core::GameFileSet& files, core::RoomKey key, const std::string& what) {
  sqlite3* db = nullptr;
  std::string error;
  const std::string store = btrieve::LocateStore(files.file(core::GameFileId::Room).Path).db.string();
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + store;
  }
  char hex[17];
  std::uint8_t bytes[8];
  key.Write(bytes);
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
  const std::string row = what == "INSERT" ? "NEW" : "OLD";
  const std::string sql = "CREATE TRIGGER refuse_" + what + "_" + std::string(hex) + " BEFORE " + what +
                          " ON data_t WHEN substr(" + row + ".data, 1, 8) = X'" + hex +
                          "' BEGIN SELECT RAISE(ABORT, 'refused'); END";
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message != nullptr ? message : "failed";
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return error;
}

}  // namespace qst::test
