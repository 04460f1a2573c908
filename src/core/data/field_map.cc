/*
 * Describes packed rows as lists of entries and moves values between a row and its in-memory
 * record. SetField builds the list and derives the row offsets; the converters then walk the
 * entries, pairing each row offset with its member offset. Numbers are little-endian in the row
 * and native in the record, while text and single bytes are copied unchanged. The reading
 * functions at the end take one entry from either side without converting the rest.
 */
#include "core/data/field_map.h"

#include <cstring>

#include "core/records/key_bytes.h"
#include <stdexcept>

namespace qst::core {

// An `entry` equal to the current size appends, a smaller one overwrites, and a larger one would
// leave a gap and throws. Only the `name` pointer is kept, so its characters must outlive the map.
void FieldMap::SetField(std::size_t entry, FieldType type, std::uint16_t width,
                        std::uint32_t memberOffset, const char* name, std::int16_t index) {
  if (entry > entries_.size()) throw std::logic_error("field map entries must be set in order");
  if (entry == entries_.size()) entries_.emplace_back();
  FieldEntry& e = entries_[entry];
  e.type = type;
  e.width = width;
  e.memberOffset = memberOffset;
  e.name = name;
  e.index = index;
  // Offsets follow from the widths before each entry.
  unsigned offset = 0;
  // All offsets are recomputed because overwriting an entry can change its width and shift those
  // behind it. Widths 4, 29 and 2 give offsets 0, 4 and 33 and a row length of 35.
  for (auto& f : entries_) {
    f.rowOffset = static_cast<std::uint16_t>(offset);
    offset += f.width;
  }
  rowLength_ = static_cast<std::uint16_t>(offset);
}

// An array element is found only with its index; the default -1 matches plain members. The pointer
// leads into entries_, so a later SetField that appends can invalidate it.
const FieldEntry* FieldMap::Find(std::string_view name, std::int16_t index) const {
  for (const auto& e : entries_) {
    if (name == e.name && e.index == index) return &e;
  }
  return nullptr;
}

void RowToStruct(const std::uint8_t* row, const FieldMap& map, void* record) {
  RowToStructEntries(row, map.entries(), record);
}

std::vector<FieldEntry> EntriesAt(const FieldMap& map, const void* record, const void* member, std::size_t size) {
  const auto from = static_cast<std::size_t>(static_cast<const std::uint8_t*>(member) -
                                             static_cast<const std::uint8_t*>(record));
  std::vector<FieldEntry> found;
  for (const auto& e : map.entries()) {
    // Only the start of a member counts: with from = 8 and size = 4, offsets 8 to 11 match.
    if (e.memberOffset >= from && e.memberOffset < from + size) found.push_back(e);
  }
  return found;
}

// Members without an entry in the list keep their values. The memcpy calls avoid any need for the
// record address to be aligned.
void RowToStructEntries(const std::uint8_t* row, const std::vector<FieldEntry>& entries, void* record) {
  auto* base = static_cast<std::uint8_t*>(record);
  for (const auto& e : entries) {
    const std::uint8_t* from = row + e.rowOffset;
    std::uint8_t* to = base + e.memberOffset;
    if (e.type == FieldType::Text || e.width == 1) {
      std::memcpy(to, from, e.width);
    } else if (e.width == 2) {
      const std::int16_t v = GetLittleEndian16(from);
      std::memcpy(to, &v, 2);
    } else {
      const std::int32_t v = GetLittleEndian32(from);
      std::memcpy(to, &v, 4);
    }
  }
}

void StructToRow(std::uint8_t* row, const FieldMap& map, const void* record) {
  const auto* base = static_cast<const std::uint8_t*>(record);
  for (const auto& e : map.entries()) {
    const std::uint8_t* from = base + e.memberOffset;
    std::uint8_t* to = row + e.rowOffset;
    if (e.type == FieldType::Text || e.width == 1) {
      std::memcpy(to, from, e.width);
    } else if (e.width == 2) {
      std::int16_t v;
      std::memcpy(&v, from, 2);
      PutLittleEndian16(to, v);
    } else {
      std::int32_t v;
      std::memcpy(&v, from, 4);
      PutLittleEndian32(to, v);
    }
  }
}

// The width alone picks the reading, not the entry's type. Two bytes FF FF give -1, but a single
// FF gives 255.
std::int64_t EntryNumber(const FieldEntry& entry, const void* record) {
  const auto* p = static_cast<const std::uint8_t*>(record) + entry.memberOffset;
  switch (entry.width) {
    case 2: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 4: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return *p;
  }
}

// The view points into the record and is valid only as long as it; it spans the full width, NULs
// and padding included.
std::string_view EntryText(const FieldEntry& entry, const void* record) {
  const auto* p = static_cast<const char*>(record) + entry.memberOffset;
  return {p, entry.width};
}

std::int64_t RowEntryNumber(const FieldEntry& entry, const std::uint8_t* row) {
  const std::uint8_t* p = row + entry.rowOffset;
  switch (entry.width) {
    case 2: return GetLittleEndian16(p);
    case 4: return GetLittleEndian32(p);
    default: return *p;
  }
}

std::string_view RowEntryText(const FieldEntry& entry, const std::uint8_t* row) {
  return {reinterpret_cast<const char*>(row) + entry.rowOffset, entry.width};
}

}  // namespace qst::core
