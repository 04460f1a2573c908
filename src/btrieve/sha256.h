// SHA-256 message digest (FIPS 180-4), used to fingerprint record bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qst::btrieve {

// Incremental SHA-256: feed bytes with update() in any number of pieces, then
// call finish() once to get the 32-byte digest. After finish() the object is
// reset and can hash a new message.
class Sha256 {
 public:
  Sha256() { reset(); }
  void update(const std::uint8_t* data, std::size_t size);
  std::array<std::uint8_t, 32> finish();

 private:
  void reset();
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest of data[0..size) as 64 lower-case hex digits.
std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace qst::btrieve
