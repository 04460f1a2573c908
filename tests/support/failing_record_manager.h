// A record manager that fails chosen inserts into one file, as a full disk
// would, and passes every other call through.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"

namespace qst::test {

class FailingRecordManager : public btrieve::RecordManager {
 public:
  // Inserts into stores whose name holds `storeName` are counted.
  explicit FailingRecordManager(std::string storeName = "UPDA2") : storeName_(std::move(storeName)) {}

  btrieve::Status failWith = btrieve::status::kDiskFull;

  // Fails these inserts, counted from now (1 = the next one).
  void FailInserts(std::vector<int> numbers) {
    failInserts_ = std::move(numbers);
    inserts_ = 0;
  }

  btrieve::Status Call(std::uint16_t operation, void* block, void* data, std::uint16_t* length, void* key,
                       std::uint8_t keyLength, std::int8_t keyNumber) override {
    if (operation == btrieve::op::kInsert) {
      const btrieve::DbFile* file = FileOf(block);
      if (file != nullptr && file->path().filename().string().find(storeName_) != std::string::npos &&
          std::find(failInserts_.begin(), failInserts_.end(), ++inserts_) != failInserts_.end()) {
        return failWith;
      }
    }
    return RecordManager::Call(operation, block, data, length, key, keyLength, keyNumber);
  }

 private:
  std::string storeName_;
  std::vector<int> failInserts_;
  int inserts_ = 0;
};

}  // namespace qst::test
