// Reading a store's own file through the SQLite connection that has it open.
//
// POSIX locks belong to the process, and closing any descriptor of a file
// drops every lock the process holds on it. A store that one of our
// connections has open (and may hold locked for a transaction) is therefore
// never opened by its path outside SQLite: what we need of its bytes is read
// through the descriptor SQLite itself keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

struct sqlite3;

namespace qst::btrieve {

// Reads `size` bytes at `offset` of the main database file of `db` through
// SQLite's own file handle. False when the file is shorter or the read fails.
bool ReadStoreBytes(sqlite3* db, void* buffer, std::size_t size, std::int64_t offset);

// The file change counter in the store's header (bytes 24 to 27): SQLite
// moves it on at every commit that changes the file in rollback-journal
// mode, so two equal readings under a lock mean nobody wrote in between.
std::optional<std::uint32_t> StoreChangeCounter(sqlite3* db);

// The same counter in a store file that no connection of ours has open (a
// copy made aside), read by its path: the counter of the store it was copied
// from, at the moment of the copy.
std::optional<std::uint32_t> CopyChangeCounter(const std::filesystem::path& copy);

}  // namespace qst::btrieve
