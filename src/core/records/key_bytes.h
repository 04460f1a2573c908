// Little-endian integers in key buffers, as the record manager compares them.
#pragma once

#include <cstdint>

#include "btrieve/little_endian.h"

namespace qst::core {

inline void PutLittleEndian16(std::uint8_t* out, std::int16_t value) {
  btrieve::StoreU16(out, static_cast<std::uint16_t>(value));
}

inline void PutLittleEndian32(std::uint8_t* out, std::int32_t value) {
  btrieve::StoreU32(out, static_cast<std::uint32_t>(value));
}

inline std::int16_t GetLittleEndian16(const std::uint8_t* in) {
  return static_cast<std::int16_t>(btrieve::LoadU16(in));
}

inline std::int32_t GetLittleEndian32(const std::uint8_t* in) {
  return static_cast<std::int32_t>(btrieve::LoadU32(in));
}

}  // namespace qst::core
