// A position block with its buffers, for driving the record manager in tests
// the way the program does.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/record_manager.h"

namespace qst::test {

class Handle {
 public:
  explicit Handle(btrieve::RecordManager& manager) : manager_(manager) {}

  btrieve::Status Open(const std::filesystem::path& path, std::int8_t mode = 0) {
    SetKey(path.string());
    return Call(btrieve::op::kOpen, mode);
  }
  btrieve::Status Close() { return Call(btrieve::op::kClose); }

  // Calls with the data buffer holding `length` bytes and the key buffer as it is.
  btrieve::Status Call(std::uint16_t operation, std::int8_t keyNumber = 0,
                       std::uint8_t keyLength = 255) {
    length = static_cast<std::uint16_t>(data.size());
    return manager_.Call(operation, block.data(), data.data(), &length, key.data(), keyLength,
                         keyNumber);
  }
  btrieve::Status CallWithLength(std::uint16_t operation, std::uint16_t dataLength,
                                 std::int8_t keyNumber = 0, std::uint8_t keyLength = 255) {
    length = dataLength;
    return manager_.Call(operation, block.data(), data.data(), &length, key.data(), keyLength,
                         keyNumber);
  }
  // A get that takes a key value.
  btrieve::Status Get(std::uint16_t operation, std::int8_t keyNumber, const std::string& keyBytes) {
    SetKey(keyBytes);
    return Call(operation, keyNumber);
  }
  // Writes `record` (its length is the data length) with insert or update.
  btrieve::Status Put(std::uint16_t operation, const std::vector<std::uint8_t>& record,
                      std::int8_t keyNumber = 0) {
    std::memcpy(data.data(), record.data(), record.size());
    length = static_cast<std::uint16_t>(record.size());
    return manager_.Call(operation, block.data(), data.data(), &length, key.data(), 255, keyNumber);
  }

  void SetKey(const std::string& bytes) {
    key.fill(0);
    std::memcpy(key.data(), bytes.data(), std::min(bytes.size(), key.size()));
  }
  std::vector<std::uint8_t> Record() const { return {data.begin(), data.begin() + length}; }

  std::array<std::uint8_t, btrieve::kPositionBlockSize> block{};
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(8192);
  std::array<std::uint8_t, 256> key{};
  std::uint16_t length = 0;

 private:
  btrieve::RecordManager& manager_;
};

}  // namespace qst::test
