// Reading every row of a game file's store in key-0 order, apart from the
// files the program has open: through a record manager of the reader's own,
// with the store opened for reading only (a .DAT is read as it is, nothing
// is written beside it). Comparing two worlds and indexing references read
// this way, so that the shared records and positions of the open game files
// stay as the editors left them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/record_manager.h"
#include "btrieve/status.h"

namespace qst::core {

// One row as stored, with the bytes of its key 0.
struct StoredRow {
  std::string key;
  std::vector<std::uint8_t> data;

  bool operator==(const StoredRow&) const = default;
};

class StoreReader {
 public:
  explicit StoreReader(btrieve::RecordManager& manager) : manager_(manager) {}
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // Opens the store at `path` (a game file's name as the host gives it, or
  // the .DB or .DAT itself) for reading only. 0, or the failure's status
  // with message() naming the file and the cause.
  btrieve::Status Open(const std::filesystem::path& path);
  // The next row in key 0 order (the first after Open): 0, 9 past the last
  // row, or the status of a failure with message().
  btrieve::Status Next(StoredRow& row);
  // The definition of the store's key 0 (once open).
  const btrieve::KeyDefinition& key0() const { return key0_; }
  // Where the store is on disk (the .DB, or the .DAT read in memory).
  const std::filesystem::path& store() const { return store_; }
  const std::string& message() const { return message_; }

 private:
  btrieve::Status Fail(btrieve::Status s);

  btrieve::RecordManager& manager_;
  std::array<std::uint8_t, btrieve::kPositionBlockSize> block_{};
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(0xffff);
  std::array<std::uint8_t, 256> key_{};
  btrieve::KeyDefinition key0_;
  bool open_ = false;
  bool started_ = false;
  std::filesystem::path store_;
  std::string message_;
};

// Every row of the store at `path`, in key 0 order. 0, or the status of the
// first failure (any but 0 and 9) with `why` naming the file and the cause;
// `rows` then holds nothing, never part of the file.
btrieve::Status ReadStoreRows(btrieve::RecordManager& manager, const std::filesystem::path& path,
                              std::vector<StoredRow>& rows, std::string& why);

}  // namespace qst::core
