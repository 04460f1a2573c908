#include "btrieve/dat_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace qst::btrieve {
namespace {

// Layout of the file control record (FCR): byte offsets inside its page.
namespace fcr {
constexpr std::size_t kUsageCount = 0x04;  // v6: selects the active copy
constexpr std::size_t kPageLength = 0x08;
constexpr std::size_t kAccelerated = 0x0A;
constexpr std::size_t kFreeChain = 0x10;  // v5: first deleted slot, swapped
constexpr std::size_t kKeyCount = 0x14;
constexpr std::size_t kRecordLength = 0x16;
constexpr std::size_t kPhysicalLength = 0x18;
constexpr std::size_t kRecordCount = 0x1A;   // swapped
constexpr std::size_t kRecoveryMark = 0x22;  // v5: 0xFFFF = needs recovery
constexpr std::size_t kPageCount = 0x26;     // swapped
constexpr std::size_t kVariableMark = 0x38;
constexpr std::size_t kKeyTableEntries = 0x76;  // v6
constexpr std::size_t kKeyTableOffset = 0x78;   // v6
constexpr std::size_t kFileFlags = 0x106;
constexpr std::size_t kFirstKeyDescriptor = 0x110;
}  // namespace fcr

// Bits of the file flags word at 0x106.
constexpr std::uint16_t kFlagVariable = 0x0001;
constexpr std::uint16_t kFlagBlankTruncation = 0x0002;
constexpr std::uint16_t kFlagCompressed = 0x0008;
constexpr std::uint16_t kFlagVariableTables = 0x0800;

// Values of the variable-record mark at 0x38.
constexpr std::uint8_t kMarkBlankTruncation = 0xFD;

// Key descriptors: 30 bytes each.
namespace desc {
constexpr std::size_t kSize = 30;
constexpr std::size_t kAttributes = 0x08;
constexpr std::size_t kPosition = 0x14;
constexpr std::size_t kLength = 0x16;
constexpr std::size_t kAcsPageHigh = 0x19;
constexpr std::size_t kAcsPageLow = 0x1A;
constexpr std::size_t kDataType = 0x1C;
constexpr std::size_t kNullValue = 0x1D;
}  // namespace desc

// An alternate collating sequence page: 7-byte header, 8-byte name, 256-byte table.
constexpr std::size_t kAcsNameOffset = 0x07;
constexpr std::size_t kAcsNameLength = 8;
constexpr std::size_t kAcsTableOffset = 0x0F;

// Every page starts with a 6-byte header; byte 5 bit 7 marks a data page.
constexpr std::size_t kPageHeaderSize = 6;
constexpr std::uint8_t kDataPageBit = 0x80;

// Variable-data pages: fragment count at 0x0A, fragment data from 0x0C, and an
// array of u16 fragment offsets growing down from the end of the page.
constexpr std::size_t kFragmentCountOffset = 0x0A;
constexpr std::size_t kFragmentDataStart = 0x0C;
constexpr std::uint16_t kEmptyFragmentSlot = 0xFFFF;
constexpr std::uint16_t kFragmentHasNext = 0x8000;
constexpr std::uint8_t kNoFragment = 0xFF;
constexpr std::size_t kRecordPointerSize = 4;

// Page-allocation-table entry types (v6).
constexpr std::uint8_t kPatAcs = 'A';
constexpr std::uint8_t kPatData = 'D';
constexpr std::uint8_t kPatVariable = 'V';
constexpr std::uint8_t kPatExtra = 'E';
constexpr std::uint8_t kPatFree = 0x00;
constexpr std::uint8_t kPatIndexFirst = 0x80;
constexpr std::uint32_t kPatUnmapped = 0xFFFFFF;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;

// Blank padding restored to truncated records may add at most this many bytes
// per byte of file, so a hostile file cannot make the reader allocate without bound.
constexpr std::uint64_t kPaddingPerFileByte = 64;

struct ReadFailure {
  Status status;
  std::string what;
};

[[noreturn]] void Fail(std::string what, Status code = status::kNotBtrieveFile) {
  throw ReadFailure{code, std::move(what)};
}

std::string Hex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return "0x" + text;
}

template <typename T>
std::string N(T value) {
  return std::to_string(value);
}

class DatDecoder {
 public:
  DatDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  DatFile decode() {
    readControlRecord();
    if (version_ == 6) scanAllocationTable();
    readKeys();
    if (version_ == 5) readFreeChain();
    readRecords();
    return std::move(out_);
  }

 private:
  struct PatEntry {
    std::uint8_t type = 0;
    std::uint32_t physical = kPatUnmapped;
  };

  // --- bounds-checked access ------------------------------------------------

  void need(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) {
      Fail("the file ends at byte " + N(size_) + ", inside data it refers to at offset " +
           N(offset) + " (truncated?)");
    }
  }
  std::uint8_t u8(std::uint64_t offset) const {
    need(offset, 1);
    return data_[offset];
  }
  std::uint16_t u16(std::uint64_t offset) const {
    need(offset, 2);
    return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  std::uint32_t u32(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(u16(offset)) |
           (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
  }
  // Two 16-bit words, high word first.
  std::uint32_t swapped32(std::uint64_t offset) const {
    return (static_cast<std::uint32_t>(u16(offset)) << 16) | u16(offset + 2);
  }
  std::uint64_t pageStart(std::uint64_t page) const { return page * pageLength_; }

  // --- file control record --------------------------------------------------

  void readControlRecord() {
    if (size_ == 0) Fail("the file is empty");
    if (size_ < fcr::kFirstKeyDescriptor) {
      Fail("the file is too short (" + N(size_) + " bytes) to hold a file control record");
    }
    const std::uint8_t b0 = data_[0], b1 = data_[1], b2 = data_[2], b3 = data_[3];
    if (b0 == 'F' && b1 == 'C' && b2 == 0 && b3 == 0) {
      version_ = 6;
    } else if (b0 != 0 && b1 != 0 && b2 != 0 && b3 != 0) {
      Fail("not a record-manager data file (it starts " + Hex(b0, 2) + " " + Hex(b1, 2) + " " +
           Hex(b2, 2) + " " + Hex(b3, 2) + ")");
    } else {
      const std::uint8_t major = data_[7];
      if (major < 3 || major > 5) {
        Fail("unknown file format version " + Hex(major, 2) + " at offset 7");
      }
      version_ = 5;
    }

    pageLength_ = u16(fcr::kPageLength);
    if (pageLength_ < 512) Fail("page length " + N(pageLength_) + " is below 512");
    if (pageLength_ % 512 != 0) {
      Fail("page length " + N(pageLength_) + " is not a multiple of 512");
    }
    if (size_ % pageLength_ != 0) {
      Fail("the file length " + N(size_) + " is not a whole number of " + N(pageLength_) +
           "-byte pages (truncated?)");
    }
    filePages_ = size_ / pageLength_;

    if (version_ == 6) {
      // Two copies of the control record, pages 0 and 1: the one with the higher
      // usage count is current, and a tie goes to page 1.
      if (filePages_ < 2) Fail("the file ends before the second file control record (truncated?)");
      const std::uint32_t count0 = u32(fcr::kUsageCount);
      const std::uint32_t count1 = u32(pageStart(1) + fcr::kUsageCount);
      fcr_ = count0 > count1 ? 0 : pageStart(1);
    }

    const std::uint16_t accelerated = u16(fcr_ + fcr::kAccelerated);
    if (accelerated != 0) {
      Fail("the file is flagged as accelerated (" + Hex(accelerated, 4) +
           "), which is not supported");
    }
    if (version_ == 5 && u16(fcr::kRecoveryMark) == 0xFFFF) {
      Fail("the file is marked as inconsistent and needs recovery", status::kIoError);
    }
    const std::uint16_t flags = u16(fcr_ + fcr::kFileFlags);
    if ((flags & kFlagCompressed) != 0) Fail("compressed records are not supported");
    if (version_ == 6 && (flags & kFlagVariableTables) != 0) {
      Fail("variable-allocation tables are not supported (their record data would be lost)");
    }

    numKeys_ = u16(fcr_ + fcr::kKeyCount);
    recordLength_ = u16(fcr_ + fcr::kRecordLength);
    physicalLength_ = u16(fcr_ + fcr::kPhysicalLength);
    declared_ = swapped32(fcr_ + fcr::kRecordCount);
    pageCount_ = swapped32(fcr_ + fcr::kPageCount);
    freeChain_ = swapped32(fcr_ + fcr::kFreeChain);
    const std::uint8_t mark = u8(fcr_ + fcr::kVariableMark);
    variable_ = mark != 0 || (flags & kFlagVariable) != 0;
    blankTruncation_ =
        variable_ && (mark == kMarkBlankTruncation || (flags & kFlagBlankTruncation) != 0);
    slotPrefix_ = version_ == 6 ? 2 : 0;

    if (recordLength_ == 0) Fail("record length is 0");
    const std::uint64_t slotNeeds =
        std::uint64_t{slotPrefix_} + recordLength_ + (variable_ ? kRecordPointerSize : 0);
    if (physicalLength_ < slotNeeds) {
      Fail("physical record length " + N(physicalLength_) + " is too short for record length " +
           N(recordLength_));
    }
    if (physicalLength_ > pageLength_ - kPageHeaderSize) {
      Fail("physical record length " + N(physicalLength_) + " does not fit in a " + N(pageLength_) +
           "-byte page");
    }
    slotsPerPage_ = (pageLength_ - kPageHeaderSize) / physicalLength_;

    if (version_ == 5 && pageCount_ > filePages_) {
      Fail("the file control record counts " + N(pageCount_) + " pages but the file holds " +
           N(filePages_) + " (truncated?)");
    }
    // The count is only a stopping point for the scan; a count no file of this
    // size could hold means the header is damaged.
    if (declared_ > filePages_ * slotsPerPage_) {
      Fail("the file control record declares " + N(declared_) +
           " records, more than the file can hold");
    }
    if (version_ == 6) {
      const std::uint8_t entries = u8(fcr_ + fcr::kKeyTableEntries);
      if (entries != (numKeys_ & 0xFF)) {
        Fail("the key table holds " + N(entries) + " entries but the file has " + N(numKeys_) +
             " keys");
      }
    }

    out_.formatVersion = version_;
    out_.declaredRecords = declared_;
    out_.spec.recordLength = recordLength_;
    out_.spec.physicalRecordLength = physicalLength_;
    out_.spec.pageLength = pageLength_;
    out_.spec.variableLength = variable_;
    paddingBudget_ = kPaddingPerFileByte * size_;
  }

  // --- v6 page allocation table ---------------------------------------------

  // Each group of logical pages has its table in two copies on consecutive
  // physical pages; the copy with the higher usage count is current (a tie
  // goes to the second). Group k sits at physical page 2 + k * (pageLength / 4).
  std::uint64_t activeTablePage(std::uint64_t group) {
    if (const auto found = tablePages_.find(group); found != tablePages_.end()) {
      return found->second;
    }
    const std::uint64_t first = 2 + group * (pageLength_ / 4);
    if (first + 1 >= filePages_) {
      Fail("the page allocation table at page " + N(first) +
           " lies beyond the end of the file (truncated?)");
    }
    const auto isTable = [&](std::uint64_t page) {
      return data_[pageStart(page)] == 'P' && data_[pageStart(page) + 1] == 'P';
    };
    const bool firstOk = isTable(first), secondOk = isTable(first + 1);
    if (!firstOk && !secondOk) Fail("page " + N(first) + " is not a page allocation table");
    const bool useFirst =
        firstOk && (!secondOk || u32(pageStart(first) + 4) > u32(pageStart(first + 1) + 4));
    const std::uint64_t active = useFirst ? first : first + 1;
    tablePages_.emplace(group, active);
    return active;
  }

  PatEntry patEntry(std::uint32_t logical) {
    if (logical == 0 || logical >= pageCount_) {
      Fail("logical page " + N(logical) + " is outside the file's " + N(pageCount_) +
           " logical pages");
    }
    const std::uint64_t perTable = pageLength_ / 4 - 2;
    const std::uint64_t group = (logical - 1) / perTable;
    const std::uint64_t index = logical - group * perTable;
    // Entry L of a table is at byte 4 + 4 * L; bytes 0-7 hold "PP" and the usage count.
    const std::uint64_t at = pageStart(activeTablePage(group)) + 4 + 4 * index;
    PatEntry entry;
    entry.type = data_[at + 1];
    entry.physical =
        (std::uint32_t{data_[at]} << 16) | (std::uint32_t{data_[at + 3]} << 8) | data_[at + 2];
    return entry;
  }

  // The physical page behind a logical page that must hold something.
  std::uint64_t mappedPage(std::uint32_t logical, const char* what) {
    const PatEntry entry = patEntry(logical);
    if (entry.physical == kPatUnmapped) {
      Fail("logical page " + N(logical) + " (" + what + ") is not mapped to a page");
    }
    if (entry.physical < 2 || entry.physical >= filePages_) {
      Fail("logical page " + N(logical) + " (" + what + ") maps to page " + N(entry.physical) +
           ", outside the file's " + N(filePages_) + " pages");
    }
    return entry.physical;
  }

  void scanAllocationTable() {
    std::set<std::uint64_t> seen;
    for (std::uint32_t logical = 1; logical < pageCount_; ++logical) {
      const PatEntry entry = patEntry(logical);
      const std::uint8_t type = entry.type;
      const bool known = type == kPatAcs || type == kPatData || type == kPatVariable ||
                         type == kPatExtra || type == kPatFree || type >= kPatIndexFirst;
      if (!known) {
        Fail("logical page " + N(logical) + " has unknown page type " + Hex(type, 2));
      }
      if (type == kPatAcs) fileAcsPage_ = logical;
      if (type != kPatData && type != kPatVariable) continue;
      const std::uint64_t physical = mappedPage(logical, "record data");
      if (!seen.insert(physical).second) {
        Fail("page " + N(physical) + " is allocated to two logical pages");
      }
      if ((data_[pageStart(physical) + 5] & kDataPageBit) != 0) dataPages_.push_back(physical);
    }
  }

  // --- keys and collating sequences ------------------------------------------

  std::optional<Acs> acsAt(std::uint64_t physical) const {
    const std::uint64_t at = pageStart(physical);
    need(at, kAcsTableOffset + 256);
    const std::uint8_t* page = data_ + at;
    Acs acs;
    for (std::size_t i = 0; i < kAcsNameLength && page[kAcsNameOffset + i] != 0; ++i) {
      acs.name.push_back(static_cast<char>(page[kAcsNameOffset + i]));
    }
    while (!acs.name.empty() && acs.name.back() == ' ') acs.name.pop_back();
    std::copy_n(page + kAcsTableOffset, acs.table.size(), acs.table.begin());
    return acs;
  }

  // v5 keeps at most one collating sequence, on page 1, with a fixed header.
  std::optional<Acs> version5Acs() const {
    static constexpr std::uint8_t kHeader[7] = {0, 0, 1, 0, 0, 0, 0xAC};
    if (filePages_ < 2 ||
        !std::equal(std::begin(kHeader), std::end(kHeader), data_ + pageStart(1))) {
      return std::nullopt;
    }
    return acsAt(1);
  }

  // v6 keys name the logical page of their collating sequence; a key that
  // names none uses the file's own (the last 'A' page in the table).
  const Acs& version6Acs(std::uint32_t logical, int key) {
    if (logical == 0) logical = fileAcsPage_;
    if (logical == 0) {
      Fail("key " + N(key) + " uses an alternate collating sequence, but the file holds none");
    }
    if (const auto found = acsByPage_.find(logical); found != acsByPage_.end()) {
      return found->second;
    }
    const std::uint64_t physical = mappedPage(logical, "collating sequence");
    const std::uint8_t* page = data_ + pageStart(physical);
    if (page[1] != 'A' && page[6] != 0xAC) {
      Fail("page " + N(physical) + " (logical " + N(logical) +
           ") is not an alternate collating sequence");
    }
    return acsByPage_.emplace(logical, *acsAt(physical)).first->second;
  }

  KeySegment readSegment(std::uint64_t at, int key, std::size_t index) {
    const auto where = [&] { return "key " + N(key) + " segment " + N(index); };
    KeySegment segment;
    segment.attributes = u16(at + desc::kAttributes);
    const std::uint16_t position = u16(at + desc::kPosition);
    // v6 stores the position 2 higher: the record follows a 2-byte slot prefix.
    if (position < slotPrefix_) Fail(where() + " has position " + N(position));
    segment.offset = static_cast<std::uint16_t>(position - slotPrefix_);
    segment.length = u16(at + desc::kLength);
    if ((segment.attributes & attr::kExtendedType) != 0) {
      segment.dataType = u8(at + desc::kDataType);
    } else {
      segment.dataType = static_cast<std::uint8_t>(
          (segment.attributes & attr::kOldBinary) != 0 ? KeyType::OldBinary : KeyType::OldAscii);
    }
    segment.nullValue = u8(at + desc::kNullValue);
    if (segment.length == 0) Fail(where() + " has length 0");
    if (std::uint64_t{segment.offset} + segment.length > recordLength_) {
      Fail(where() + " (offset " + N(segment.offset) + ", length " + N(segment.length) +
           ") lies beyond the record length " + N(recordLength_));
    }
    if ((segment.attributes & attr::kAcs) != 0) {
      if (version_ == 5) {
        if (!v5Acs_) {
          Fail(where() + " uses an alternate collating sequence, but the file holds none");
        }
        segment.acs = *v5Acs_;
      } else {
        const std::uint32_t logical =
            (std::uint32_t{u8(at + desc::kAcsPageHigh)} << 16) | u16(at + desc::kAcsPageLow);
        segment.acs = version6Acs(logical, key);
      }
    }
    return segment;
  }

  // Reads the segments of one key, starting at the descriptor at `at` inside the
  // active control record page; returns the offset after its last descriptor.
  std::uint64_t readKey(std::uint64_t at, int number) {
    KeyDefinition key;
    key.number = number;
    const std::uint64_t pageEnd = fcr_ + pageLength_;
    for (;;) {
      if (at + desc::kSize > pageEnd) {
        Fail("the descriptors of key " + N(number) +
             " run past the end of the file control record");
      }
      key.segments.push_back(readSegment(at, number, key.segments.size()));
      at += desc::kSize;
      if ((key.segments.back().attributes & attr::kSegmented) == 0) break;
    }
    out_.spec.keys.push_back(std::move(key));
    return at;
  }

  void readKeys() {
    if (version_ == 5) {
      v5Acs_ = version5Acs();
      std::uint64_t at = fcr::kFirstKeyDescriptor;
      for (int k = 0; k < numKeys_; ++k) at = readKey(at, k);
      return;
    }
    const std::uint16_t table = u16(fcr_ + fcr::kKeyTableOffset);
    if (std::uint64_t{table} + 2u * numKeys_ > pageLength_) {
      Fail("the key table at offset " + N(table) + " runs past the file control record");
    }
    for (int k = 0; k < numKeys_; ++k) {
      const std::uint16_t first = u16(fcr_ + table + 2u * static_cast<unsigned>(k));
      readKey(fcr_ + first, k);
    }
  }

  // --- records ---------------------------------------------------------------

  // v5 deleted slots form a chain through their first four bytes, starting at
  // the control record. Every link must name a slot in a data area.
  void readFreeChain() {
    for (std::uint32_t link = freeChain_; link != kEndOfChain;) {
      const std::uint64_t page = link / pageLength_;
      const std::uint64_t within = link % pageLength_;
      const bool isSlot = page >= 1 && page < filePages_ && within >= kPageHeaderSize &&
                          (within - kPageHeaderSize) % physicalLength_ == 0 &&
                          (within - kPageHeaderSize) / physicalLength_ < slotsPerPage_;
      if (!isSlot) {
        Fail("the deleted-record chain points at offset " + N(link) +
             ", which is not a record slot");
      }
      if (!freeSlots_.insert(link).second) {
        Fail("the deleted-record chain loops at offset " + N(link));
      }
      link = swapped32(link);
    }
  }

  bool isUnusedVersion5Slot(std::uint64_t slot) const {
    const std::uint8_t* bytes = data_ + slot;
    for (std::size_t i = 4; i < physicalLength_; ++i) {
      if (bytes[i] != 0) return false;
    }
    return swapped32(slot) < size_;
  }

  // Appends the variable part of a record whose 4-byte record pointer is at
  // `pointer`: a chain of fragments on variable-data pages.
  void appendVariablePart(RecordBytes& record, std::uint64_t pointer) {
    std::uint32_t page = (std::uint32_t{data_[pointer]} << 16) |
                         (std::uint32_t{data_[pointer + 2]} << 8) | data_[pointer + 1];
    std::uint8_t fragment = data_[pointer + 3];
    while (fragment != kNoFragment) {
      const std::uint64_t physical =
          version_ == 6 ? mappedPage(page, "variable-length data") : page;
      if (physical == 0 || physical >= filePages_) {
        Fail("a record's variable-length data is on page " + N(physical) + ", outside the file's " +
             N(filePages_) + " pages");
      }
      const std::string here = "fragment " + N(fragment) + " of page " + N(physical);
      // Every fragment belongs to exactly one record, once: this ends chains
      // that loop and bounds the work on a hostile file.
      if (!usedFragments_.insert((physical << 8) | fragment).second) {
        Fail(here + " is reached twice (a variable-length chain loops)");
      }
      const std::uint64_t base = pageStart(physical);
      const std::uint16_t count = u16(base + kFragmentCountOffset);
      if (2 * (std::uint64_t{count} + 1) > pageLength_ - kFragmentDataStart) {
        Fail("page " + N(physical) + " claims " + N(count) + " fragments, more than it can hold");
      }
      // Fragment data ends where the offset array (count entries plus an end marker) begins.
      const std::uint64_t dataEnd = pageLength_ - 2 * (std::uint64_t{count} + 1);
      if (fragment >= count) {
        Fail(here + " is named by a record, but the page holds " + N(count) + " fragments");
      }
      const auto slot = [&](std::uint64_t index) {
        return u16(base + pageLength_ - 2 - 2 * index);
      };
      // The whole 16 bits are compared with the empty-slot filler before the
      // offset bits are taken: a masked filler would look like a huge offset.
      const std::uint16_t value = slot(fragment);
      if (value == kEmptyFragmentSlot) Fail(here + " is named by a record but is empty");
      const std::uint64_t start = value & 0x7FFF;
      std::optional<std::uint64_t> end;
      for (std::uint64_t next = fragment + 1u; next <= count && !end; ++next) {
        const std::uint16_t following = slot(next);
        if (following != kEmptyFragmentSlot) end = following & 0x7FFF;
      }
      if (!end || start < kFragmentDataStart || *end < start || *end > dataEnd) {
        Fail(here + " has no valid extent on its page");
      }
      // v5 flags a fragment that continues; in v6 every fragment starts with
      // the pointer to the next one.
      const bool hasNext = version_ == 6 || (value & kFragmentHasNext) != 0;
      std::uint64_t from = base + start;
      if (hasNext) {
        if (*end - start < kRecordPointerSize)
          Fail(here + " is too short to hold its next pointer");
        page = (std::uint32_t{data_[from]} << 16) | (std::uint32_t{data_[from + 2]} << 8) |
               data_[from + 1];
        fragment = data_[from + 3];
        from += kRecordPointerSize;
      } else {
        fragment = kNoFragment;
      }
      record.insert(record.end(), data_ + from, data_ + base + *end);
    }
  }

  RecordBytes readRecord(std::uint64_t slot) {
    const std::uint64_t start = slot + slotPrefix_;
    RecordBytes record(data_ + start, data_ + start + recordLength_);
    if (variable_) {
      appendVariablePart(record, start + recordLength_);
      if (blankTruncation_) {
        // The number of trailing blanks removed when the record was written.
        const std::uint16_t blanks = u16(start + recordLength_ + 2);
        if (blanks > paddingBudget_) {
          Fail("the restored blank padding grows far beyond the file's size");
        }
        paddingBudget_ -= blanks;
        record.insert(record.end(), blanks, ' ');
      }
    }
    return record;
  }

  bool complete() const { return out_.records.size() >= declared_; }

  void readVersion5Page(std::uint64_t page) {
    for (std::uint64_t j = 0; j < slotsPerPage_ && !complete(); ++j) {
      const std::uint64_t slot = pageStart(page) + kPageHeaderSize + j * physicalLength_;
      if (freeSlots_.count(slot) != 0) continue;
      // Records are packed at the front of a v5 page: the first never-used
      // slot ends the page.
      if (isUnusedVersion5Slot(slot)) break;
      out_.records.push_back(readRecord(slot));
    }
  }

  void readVersion6Page(std::uint64_t page) {
    for (std::uint64_t j = 0; j < slotsPerPage_ && !complete(); ++j) {
      const std::uint64_t slot = pageStart(page) + kPageHeaderSize + j * physicalLength_;
      // v6 frees slots anywhere in a page: skip a free one and keep going.
      if (u16(slot) == 0) continue;
      out_.records.push_back(readRecord(slot));
    }
  }

  void readRecords() {
    if (version_ == 5) {
      for (std::uint64_t page = 1; page < filePages_ && !complete(); ++page) {
        if ((data_[pageStart(page) + 5] & kDataPageBit) != 0) readVersion5Page(page);
      }
    } else {
      for (std::size_t i = 0; i < dataPages_.size() && !complete(); ++i) {
        readVersion6Page(dataPages_[i]);
      }
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;

  int version_ = 0;
  std::uint16_t pageLength_ = 0;
  std::uint64_t filePages_ = 0;
  std::uint64_t fcr_ = 0;  // offset of the active file control record
  std::uint16_t numKeys_ = 0;
  std::uint16_t recordLength_ = 0;
  std::uint16_t physicalLength_ = 0;
  std::uint16_t slotPrefix_ = 0;
  std::uint64_t slotsPerPage_ = 0;
  std::uint32_t declared_ = 0;
  std::uint32_t pageCount_ = 0;
  std::uint32_t freeChain_ = kEndOfChain;
  bool variable_ = false;
  bool blankTruncation_ = false;
  std::uint64_t paddingBudget_ = 0;

  std::map<std::uint64_t, std::uint64_t> tablePages_;  // table group -> active physical page
  std::vector<std::uint64_t> dataPages_;               // v6, in logical page order
  std::uint32_t fileAcsPage_ = 0;
  std::map<std::uint32_t, Acs> acsByPage_;
  std::optional<Acs> v5Acs_;
  std::unordered_set<std::uint64_t> freeSlots_;
  std::unordered_set<std::uint64_t> usedFragments_;

  DatFile out_;
};

}  // namespace

DatReadResult ReadDatBytes(const std::uint8_t* data, std::size_t size,
                           const std::string& nameForMessages) {
  DatReadResult result;
  try {
    result.file = DatDecoder(data, size).decode();
  } catch (const ReadFailure& failure) {
    result.status = failure.status;
    result.message = nameForMessages + ": " + failure.what;
    return result;
  }
  const std::uint64_t found = result.file.records.size();
  if (found < result.file.declaredRecords) {
    result.message = nameForMessages + ": found " + N(found) + " of the " +
                     N(result.file.declaredRecords) + " records the file declares";
  }
  return result;
}

DatReadResult ReadDatFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  DatReadResult result;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    result.status = status::kFileNotFound;
    result.message = name + ": file not found";
    return result;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::vector<std::uint8_t> bytes;
  bool read = !error;
  if (read) {
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    read = in.good() && static_cast<std::uintmax_t>(in.gcount()) == size;
  }
  if (!read) {
    result.status = status::kIoError;
    result.message = name + ": the file could not be read";
    return result;
  }
  return ReadDatBytes(bytes.data(), bytes.size(), name);
}

}  // namespace qst::btrieve
