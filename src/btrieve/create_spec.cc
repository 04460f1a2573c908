/*
 * Translates between the packed byte layout of a create request and a FileSpec, in both
 * directions. Parsing checks the fixed description first, then walks the key descriptors, and only
 * then reads the collating sequences, because the descriptors determine how many blocks must
 * follow. Encoding runs the same order from a finished spec and numbers the sequences itself. The
 * two directions share the descriptor offsets and the 1-based key positions, so a change to one
 * side's layout needs the matching change on the other.
 */
#include "btrieve/create_spec.h"

#include "btrieve/little_endian.h"

#include <algorithm>
#include <cstring>

namespace qst::btrieve {
namespace {


constexpr std::uint16_t kFlagVariable = 0x0001;
constexpr std::uint16_t kFlagBlankTruncation = 0x0002;
constexpr std::size_t kMaxKeys = 119;

// Sets no upper bound for the integer types; the caller's check against the record length limits
// those.
bool ValidLength(std::uint8_t type, std::uint16_t length) {
  switch (static_cast<KeyType>(type)) {
    case KeyType::AutoIncrement: return length == 2 || length == 4 || length == 8;
    case KeyType::Float:
    case KeyType::BFloat: return length == 4 || length == 8;
    case KeyType::Integer:
    case KeyType::Unsigned:
    case KeyType::UnsignedBinary: return length >= 1;
    case KeyType::Logical: return length == 1 || length == 2;
    case KeyType::Date:
    case KeyType::Time: return length == 4;
    default: return length >= 1 && length <= 255;
  }
}

}  // namespace

Status ParseCreateSpec(const std::uint8_t* data, std::size_t size, FileSpec& spec,
                       std::string& message) {
  if (size < kFileDescriptionSize) {
    message = "the file layout is shorter than 16 bytes";
    return status::kDataBufferLength;
  }
  // A buffer too short for the description leaves the caller's spec untouched, but a later failure
  // leaves it partly filled, so use it only on success.
  spec = FileSpec{};
  spec.recordLength = LoadU16(data);
  spec.physicalRecordLength = spec.recordLength;
  spec.pageLength = LoadU16(data + 2);
  const std::size_t keyCount = data[4];
  const std::uint16_t flags = LoadU16(data + 10);
  spec.variableLength = (flags & (kFlagVariable | kFlagBlankTruncation)) != 0;
  if (spec.recordLength == 0) {
    message = "record length 0";
    return status::kInvalidRecordLength;
  }
  if (spec.pageLength < 512 || spec.pageLength % 512 != 0 || spec.pageLength > 16384) {
    message = "page size " + std::to_string(spec.pageLength) + " is not a multiple of 512 up to 16384";
    return status::kPageSize;
  }
  if (keyCount > kMaxKeys) {
    message = "too many keys";
    return status::kNumberOfKeys;
  }

  // Segment descriptors: a key runs on while its segment has the segmented bit.
  std::size_t at = kFileDescriptionSize;
  std::vector<int> acsNumbers;
  int highestAcs = -1;
  for (std::size_t k = 0; k < keyCount; ++k) {
    KeyDefinition key;
    key.number = static_cast<int>(k);
    // The key count counts keys, not descriptors: with two keys and the segmented bit on the first
    // descriptor only, key 0 takes two descriptors and key 1 the third.
    bool more = true;
    while (more) {
      if (at + kSegmentDescriptorSize > size) {
        message = "the file layout ends inside the key descriptors";
        return status::kDataBufferLength;
      }
      const std::uint8_t* d = data + at;
      at += kSegmentDescriptorSize;
      const std::uint16_t position = LoadU16(d);
      KeySegment seg;
      seg.length = LoadU16(d + 2);
      seg.attributes = LoadU16(d + 4);
      seg.dataType = (seg.attributes & attr::kExtendedType) != 0
          ? d[10]
          : static_cast<std::uint8_t>((seg.attributes & attr::kOldBinary) != 0 ? KeyType::OldBinary
                                                                               : KeyType::OldAscii);
      seg.nullValue = d[11];
      if (seg.length == 0 || !ValidLength(seg.dataType, seg.length)) {
        message = "key " + std::to_string(k) + " has an invalid length for its type";
        return status::kInvalidKeyLength;
      }
      // Positions count from 1, and 0 must be refused first because subtracting 1u would wrap. In
      // a 100-byte record, position 97 with length 4 gives 96 + 4 = 100 and fits; position 98
      // gives 101 and fails.
      if (position == 0 || position - 1u + seg.length > spec.recordLength) {
        message = "key " + std::to_string(k) + " lies outside the record";
        return status::kInvalidKeyPosition;
      }
      seg.offset = static_cast<std::uint16_t>(position - 1);
      // The blocks lie after the last descriptor, so only the number can be noted here, in segment
      // order.
      if ((seg.attributes & attr::kAcs) != 0) {
        acsNumbers.push_back(d[15]);
        highestAcs = std::max<int>(highestAcs, d[15]);
      }
      more = (seg.attributes & attr::kSegmented) != 0;
      key.segments.push_back(std::move(seg));
    }
    spec.keys.push_back(std::move(key));
  }

  // Collating sequences follow the descriptors; segments name theirs by number.
  std::vector<Acs> sequences;
  // Blocks are read up to the highest number named, including any no segment uses: a lone segment
  // naming 2 needs three blocks. With no number noted the limit stays -1 and nothing is read.
  for (int n = 0; n <= highestAcs; ++n) {
    if (at + kAcsBlockSize > size) {
      message = "the file layout ends inside a collating sequence";
      return status::kDataBufferLength;
    }
    const std::uint8_t* b = data + at;
    at += kAcsBlockSize;
    if (b[0] != 0xAC) {
      message = "collating sequence " + std::to_string(n) + " does not start with 0xAC";
      return status::kInvalidAcs;
    }
    Acs acs;
    const auto* name = reinterpret_cast<const char*>(b + 1);
    // A full 8-byte name has no terminator, so the length is capped.
    acs.name.assign(name, strnlen(name, 8));
    while (!acs.name.empty() && acs.name.back() == ' ') acs.name.pop_back();
    std::memcpy(acs.table.data(), b + 9, 256);
    sequences.push_back(std::move(acs));
  }
  // This walk must visit segments in the order they were parsed and test the same bit, or the
  // noted numbers would go to the wrong segments.
  std::size_t next = 0;
  for (auto& key : spec.keys) {
    for (auto& seg : key.segments) {
      if ((seg.attributes & attr::kAcs) != 0) seg.acs = sequences[static_cast<std::size_t>(acsNumbers[next++])];
    }
  }
  return status::kSuccess;
}

std::vector<std::uint8_t> EncodeCreateSpec(const FileSpec& spec, std::uint32_t recordCount) {
  // Points into the spec's own segments; a sequence's place here is the number its descriptors
  // carry.
  std::vector<const Acs*> sequences;
  std::size_t segments = 0;
  for (const auto& key : spec.keys) segments += key.segments.size();
  std::vector<std::uint8_t> out(kFileDescriptionSize + kSegmentDescriptorSize * segments, 0);
  StoreU16(out.data(), spec.recordLength);
  StoreU16(out.data() + 2, spec.pageLength);
  out[4] = static_cast<std::uint8_t>(spec.keys.size());
  StoreU32(out.data() + 6, recordCount);
  StoreU16(out.data() + 10, static_cast<std::uint16_t>(spec.variableLength ? kFlagVariable : 0));
  std::size_t at = kFileDescriptionSize;
  for (const auto& key : spec.keys) {
    for (const auto& seg : key.segments) {
      std::uint8_t* d = out.data() + at;
      at += kSegmentDescriptorSize;
      StoreU16(d, static_cast<std::uint16_t>(seg.offset + 1u));
      StoreU16(d + 2, seg.length);
      StoreU16(d + 4, seg.attributes);
      d[10] = seg.dataType;
      d[11] = seg.nullValue;
      d[14] = static_cast<std::uint8_t>(key.number);
      if (seg.usesAcs()) {
        // Compares contents, not addresses, so segments holding equal copies share one block:
        // sequences A, B, A are numbered 0, 1, 0.
        auto it = std::find_if(sequences.begin(), sequences.end(),
                               [&](const Acs* a) { return *a == *seg.acs; });
        if (it == sequences.end()) it = sequences.insert(sequences.end(), &*seg.acs);
        d[15] = static_cast<std::uint8_t>(it - sequences.begin());
      }
    }
  }
  // Appending may reallocate the buffer, so it waits until no descriptor pointer is in use.
  for (const Acs* acs : sequences) {
    std::uint8_t block[kAcsBlockSize] = {};
    block[0] = 0xAC;
    std::memcpy(block + 1, acs->name.data(), std::min<std::size_t>(acs->name.size(), 8));
    std::memcpy(block + 9, acs->table.data(), 256);
    out.insert(out.end(), block, block + kAcsBlockSize);
  }
  return out;
}

}  // namespace qst::btrieve
