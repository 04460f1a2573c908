// A record manager that lets a test act just before or after chosen calls
// (another program taking a lock, say), and that can make the end of a
// transaction fail as a commit that does not go through would: every file's
// changes undone, the failure status returned.
#pragma once

#include <functional>
#include <optional>

#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"

namespace qst::test {

class InterceptingRecordManager : public btrieve::RecordManager {
 public:
  // Called before every call with its operation and the store of its
  // position block (null for calls without one).
  std::function<void(std::uint16_t operation, const btrieve::DbFile* file)> before;
  // Called after every call, as `before` is, with its status.
  std::function<void(std::uint16_t operation, const btrieve::DbFile* file, btrieve::Status status)> after;
  // When set, end transaction undoes the transaction and returns this.
  std::optional<btrieve::Status> failEnd;
  // How many end-transaction calls were made.
  int ends = 0;

  btrieve::Status Call(std::uint16_t operation, void* block, void* data, std::uint16_t* length, void* key,
                       std::uint8_t keyLength, std::int8_t keyNumber) override {
    if (before) before(operation, FileOf(block));
    if (operation == btrieve::op::kEndTransaction) {
      ++ends;
      if (failEnd) {
        std::uint16_t none = 0;
        RecordManager::Call(btrieve::op::kAbortTransaction, nullptr, nullptr, &none, nullptr, 0, 0);
        return *failEnd;
      }
    }
    const btrieve::Status s = RecordManager::Call(operation, block, data, length, key, keyLength, keyNumber);
    if (after) after(operation, FileOf(block), s);
    return s;
  }
};

}  // namespace qst::test
