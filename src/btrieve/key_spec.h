// The shape of a record-manager file: record length, page size and the key
// definitions with their segments and alternate collating sequences. Shared by
// the .DB store, the .DAT reader and create.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qst::btrieve {

// Key segment attribute bits, as stored in key descriptors.
namespace attr {
inline constexpr std::uint16_t kDuplicates = 0x0001;
inline constexpr std::uint16_t kModifiable = 0x0002;
inline constexpr std::uint16_t kOldBinary = 0x0004;
inline constexpr std::uint16_t kNullAll = 0x0008;
inline constexpr std::uint16_t kSegmented = 0x0010;
inline constexpr std::uint16_t kAcs = 0x0020;
inline constexpr std::uint16_t kDescending = 0x0040;
inline constexpr std::uint16_t kRepeatingDuplicates = 0x0080;
inline constexpr std::uint16_t kExtendedType = 0x0100;
inline constexpr std::uint16_t kNullAny = 0x0200;
inline constexpr std::uint16_t kPerKeyAcs = 0x0400;
}  // namespace attr

// Key data types (extended type codes, plus the two codes used for keys
// defined without an extended type).
enum class KeyType : std::uint8_t {
  String = 0,
  Integer = 1,
  Float = 2,
  Date = 3,
  Time = 4,
  Decimal = 5,
  Money = 6,
  Logical = 7,
  Numeric = 8,
  BFloat = 9,
  LString = 10,
  ZString = 11,
  Unsigned = 13,
  UnsignedBinary = 14,
  AutoIncrement = 15,
  OldAscii = 0x20,
  OldBinary = 0x21,
};

const char* KeyTypeName(std::uint8_t type);

// The text types whose stored value is the text itself (lstring, zstring,
// old ascii); string keys (type 0) are compared byte for byte instead.
bool IsTextKeyType(std::uint8_t type);

// An alternate collating sequence: byte b sorts as table[b].
struct Acs {
  std::string name;
  std::array<std::uint8_t, 256> table{};
  bool operator==(const Acs&) const = default;
};

struct KeySegment {
  std::uint16_t attributes = 0;
  std::uint8_t dataType = 0;      // KeyType value
  std::uint16_t offset = 0;       // 0-based offset in the record
  std::uint16_t length = 0;
  std::uint8_t nullValue = 0;
  std::optional<Acs> acs;         // present when the segment collates through an ACS

  bool usesAcs() const { return (attributes & attr::kAcs) != 0 && acs.has_value(); }
  bool operator==(const KeySegment&) const = default;
};

struct KeyDefinition {
  int number = 0;
  std::vector<KeySegment> segments;

  const KeySegment& primary() const { return segments.front(); }
  std::uint8_t primaryType() const { return primary().dataType; }
  bool composite() const { return segments.size() > 1; }
  bool allowsDuplicates() const {
    return (primary().attributes & (attr::kDuplicates | attr::kRepeatingDuplicates)) != 0;
  }
  bool unique() const { return !allowsDuplicates(); }
  bool modifiable() const { return (primary().attributes & attr::kModifiable) != 0; }
  // A key whose stored value can be NULL: a null key, or one of the text types.
  bool nullable() const;
  bool autoIncrement() const {
    return !composite() && primaryType() == static_cast<std::uint8_t>(KeyType::AutoIncrement);
  }
  // A single-segment descending key; descending segments inside a composite
  // key are kept ascending, as the stored key values cannot express them.
  bool descending() const {
    return !composite() && (primary().attributes & attr::kDescending) != 0;
  }
  std::uint16_t length() const;
  bool operator==(const KeyDefinition&) const = default;
};

struct FileSpec {
  std::uint16_t recordLength = 0;          // fixed portion, in bytes
  std::uint16_t physicalRecordLength = 0;  // informational
  std::uint16_t pageLength = 4096;         // informational
  bool variableLength = false;
  std::vector<KeyDefinition> keys;
  bool operator==(const FileSpec&) const = default;
};

// One record as read from a file: the fixed portion followed by any variable part.
using RecordBytes = std::vector<std::uint8_t>;

}  // namespace qst::btrieve
