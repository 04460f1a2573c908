// The file layout that create takes and stat returns: a 16-byte file
// description, one 16-byte descriptor per key segment, then one 265-byte
// block per alternate collating sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/status.h"

namespace qst::btrieve {

inline constexpr std::size_t kFileDescriptionSize = 16;
inline constexpr std::size_t kSegmentDescriptorSize = 16;
inline constexpr std::size_t kAcsBlockSize = 265;

// Reads a create layout; fails with the record manager's status for
// what is wrong (22 short buffer, 24 page size, 26 keys, 27 key position,
// 28 record length, 29 key length, 48 collating sequence).
Status ParseCreateSpec(const std::uint8_t* data, std::size_t size, FileSpec& spec,
                       std::string& message);

// The same layout for `spec` (the stat reply, and what create takes).
std::vector<std::uint8_t> EncodeCreateSpec(const FileSpec& spec, std::uint32_t recordCount);

}  // namespace qst::btrieve
