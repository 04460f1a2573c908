// A record manager that fails chosen calls on one store, as a full disk or a
// damaged page would, and passes every other call through: inserts into the
// update file, or a read partway through a game file's walk.
#pragma once

#include <algorithm>
#include <functional>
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

  // Fails the `number`th get-first or get-next (counted from now, 1 = the
  // next one) on stores whose name holds `storeName`, with `status` and no
  // words of the record manager's; the reads before it pass through.
  // `whenFailing` runs just before, to look at what the job has done so far.
  void FailRead(std::string storeName, int number, btrieve::Status status,
                std::function<void()> whenFailing = {}) {
    readStore_ = std::move(storeName);
    failRead_ = number;
    readStatus_ = status;
    whenFailing_ = std::move(whenFailing);
    reads_ = 0;
  }
  // Reads counted on that store so far.
  int reads() const { return reads_; }

  btrieve::Status Call(std::uint16_t operation, void* block, void* data, std::uint16_t* length, void* key,
                       std::uint8_t keyLength, std::int8_t keyNumber) override {
    if (operation == btrieve::op::kInsert) {
      const btrieve::DbFile* file = FileOf(block);
      if (file != nullptr && file->path().filename().string().find(storeName_) != std::string::npos &&
          std::find(failInserts_.begin(), failInserts_.end(), ++inserts_) != failInserts_.end()) {
        return failWith;
      }
    }
    if ((operation == btrieve::op::kGetFirst || operation == btrieve::op::kGetNext) && failRead_ > 0) {
      const btrieve::DbFile* file = FileOf(block);
      if (file != nullptr && file->path().filename().string().find(readStore_) != std::string::npos &&
          ++reads_ == failRead_) {
        if (whenFailing_) whenFailing_();
        // The read itself runs, so that no words of an earlier call remain.
        RecordManager::Call(operation, block, data, length, key, keyLength, keyNumber);
        return readStatus_;
      }
    }
    return RecordManager::Call(operation, block, data, length, key, keyLength, keyNumber);
  }

 private:
  std::string storeName_;
  std::vector<int> failInserts_;
  int inserts_ = 0;
  std::string readStore_;
  int failRead_ = 0;
  btrieve::Status readStatus_ = btrieve::status::kIoError;
  std::function<void()> whenFailing_;
  int reads_ = 0;
};

}  // namespace qst::test
