// Field maps: the ordered (type, width) list that describes a packed game
// row, bound to the members of the in-memory record, and the two conversions
// between a file's data buffer and its record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qst::core {

enum class FieldType : std::uint8_t {
  Text = 0,     // fixed-width single-byte text, no terminator of its own
  Integer = 1,  // little-endian two's complement, width 1, 2 or 4
  Byte = 19,    // one byte
};

// A fixed-width text member: exactly N single-byte (CP437) characters.
template <std::size_t N>
using FixedText = std::array<char, N>;

struct FieldEntry {
  FieldType type = FieldType::Integer;
  std::uint16_t width = 0;
  std::uint16_t rowOffset = 0;     // sum of the widths before this entry
  std::uint32_t memberOffset = 0;  // where the member lies in the record
  const char* name = "";           // the record member's name
  std::int16_t index = -1;         // element of an array member, or -1
};

class FieldMap {
 public:
  FieldMap() = default;
  explicit FieldMap(std::string_view entity) : entity_(entity) {}

  // Fills entry `entry` (entries are set in row order from 0) with its type
  // and width, bound to the record member at `memberOffset`.
  void SetField(std::size_t entry, FieldType type, std::uint16_t width, std::uint32_t memberOffset,
                const char* name, std::int16_t index = -1);

  const std::vector<FieldEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // The mapped row length: the sum of all widths.
  std::uint16_t rowLength() const { return rowLength_; }
  const std::string& entity() const { return entity_; }
  // The entry for a member by name (and element), or null.
  const FieldEntry* Find(std::string_view name, std::int16_t index = -1) const;

 private:
  std::string entity_;
  std::vector<FieldEntry> entries_;
  std::uint16_t rowLength_ = 0;
};

// Fills every member of `record` from the first rowLength() bytes of `row`.
// Text is copied byte for byte, NULs and what follows them included.
void RowToStruct(const std::uint8_t* row, const FieldMap& map, void* record);
// The same for only the members of `entries` (a list that needs two members
// of every row need not convert the hundreds of others).
void RowToStructEntries(const std::uint8_t* row, const std::vector<FieldEntry>& entries, void* record);
// The entries whose members lie in the `size` bytes at `member`, a place in
// `record`.
std::vector<FieldEntry> EntriesAt(const FieldMap& map, const void* record, const void* member, std::size_t size);
// Writes every member of `record` into the first rowLength() bytes of `row`;
// nothing behind the mapped row is touched.
void StructToRow(std::uint8_t* row, const FieldMap& map, const void* record);

// Reads an integer or byte entry of a record as a number (signed for
// integers of width 2 and 4, unsigned for width 1 and bytes).
std::int64_t EntryNumber(const FieldEntry& entry, const void* record);
// The raw characters of a text entry of a record.
std::string_view EntryText(const FieldEntry& entry, const void* record);
// The same two read straight from a packed row (at least the entry's end
// long), without converting the row into a record first.
std::int64_t RowEntryNumber(const FieldEntry& entry, const std::uint8_t* row);
std::string_view RowEntryText(const FieldEntry& entry, const std::uint8_t* row);

// Builds a field map for record type R, binding each entry to a member by
// pointer-to-member. Arrays become one entry per element.
template <typename R>
class FieldMapBuilder {
 public:
  explicit FieldMapBuilder(std::string_view entity) : map_(entity) {}

  template <std::size_t N>
  FieldMapBuilder& Text(FixedText<N> R::*member, const char* name) {
    Add(FieldType::Text, static_cast<std::uint16_t>(N), Offset(member), name, -1);
    return *this;
  }
  template <std::size_t N, std::size_t W>
  FieldMapBuilder& TextArray(std::array<FixedText<W>, N> R::*member, const char* name) {
    for (std::size_t k = 0; k < N; ++k) {
      Add(FieldType::Text, static_cast<std::uint16_t>(W), Offset(member) + static_cast<std::uint32_t>(k * W),
          name, static_cast<std::int16_t>(k));
    }
    return *this;
  }
  // Integers: width from the member type (int16_t: 2, int32_t: 4, uint8_t: 1).
  template <typename T>
  FieldMapBuilder& Int(T R::*member, const char* name) {
    static_assert(std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                  std::is_same_v<T, std::uint8_t>);
    Add(FieldType::Integer, sizeof(T), Offset(member), name, -1);
    return *this;
  }
  template <typename T, std::size_t N>
  FieldMapBuilder& IntArray(std::array<T, N> R::*member, const char* name) {
    static_assert(std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                  std::is_same_v<T, std::uint8_t>);
    for (std::size_t k = 0; k < N; ++k) {
      Add(FieldType::Integer, sizeof(T), Offset(member) + static_cast<std::uint32_t>(k * sizeof(T)),
          name, static_cast<std::int16_t>(k));
    }
    return *this;
  }
  FieldMapBuilder& Byte(std::uint8_t R::*member, const char* name) {
    Add(FieldType::Byte, 1, Offset(member), name, -1);
    return *this;
  }
  template <std::size_t N>
  FieldMapBuilder& ByteArray(std::array<std::uint8_t, N> R::*member, const char* name) {
    for (std::size_t k = 0; k < N; ++k) {
      Add(FieldType::Byte, 1, Offset(member) + static_cast<std::uint32_t>(k), name, static_cast<std::int16_t>(k));
    }
    return *this;
  }

  FieldMap Build() { return std::move(map_); }

 private:
  template <typename M>
  static std::uint32_t Offset(M R::*member) {
    static const R probe{};
    return static_cast<std::uint32_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                      reinterpret_cast<const char*>(&probe));
  }
  void Add(FieldType type, std::uint16_t width, std::uint32_t offset, const char* name, std::int16_t index) {
    map_.SetField(next_++, type, width, offset, name, index);
  }

  FieldMap map_;
  std::size_t next_ = 0;
};

}  // namespace qst::core
