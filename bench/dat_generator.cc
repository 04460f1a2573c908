#include "dat_generator.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace qst::bench {
namespace bt = qst::btrieve;
namespace {

// File control record fields (page 0), as byte offsets inside the page.
constexpr std::size_t kFcrFormat = 0x06;         // u16: 0x0500 for the 5.x layout
constexpr std::size_t kFcrPageLength = 0x08;
constexpr std::size_t kFcrFreeChain = 0x10;      // swapped: first deleted slot
constexpr std::size_t kFcrKeyCount = 0x14;
constexpr std::size_t kFcrRecordLength = 0x16;
constexpr std::size_t kFcrPhysicalLength = 0x18;
constexpr std::size_t kFcrRecordCount = 0x1A;    // swapped
constexpr std::size_t kFcrPageCount = 0x26;      // swapped
constexpr std::size_t kFcrFirstDescriptor = 0x110;
constexpr std::uint16_t kFormat5 = 0x0500;

// Key descriptors: 30 bytes each, one per segment, in key order.
constexpr std::size_t kDescriptorSize = 30;
constexpr std::size_t kDescRootPage = 0x00;      // swapped
constexpr std::size_t kDescAttributes = 0x08;
constexpr std::size_t kDescKeyLength = 0x0A;     // whole key, on the first segment only
constexpr std::size_t kDescPosition = 0x14;      // 0-based offset in the record
constexpr std::size_t kDescLength = 0x16;
constexpr std::size_t kDescDataType = 0x1C;      // when the extended type bit is set
constexpr std::size_t kDescNullValue = 0x1D;

// The collating sequence page: fixed header, 8-byte name, 256-byte table.
constexpr std::uint8_t kAcsHeader[7] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAC};
constexpr std::size_t kAcsName = 0x07;
constexpr std::size_t kAcsNameLength = 8;
constexpr std::size_t kAcsTable = 0x0F;

// Pages: the number of the page (swapped) and a usage word whose bit 15 marks
// a data page; slots follow the 6-byte header.
constexpr std::size_t kPageHeader = 6;
constexpr std::uint16_t kDataPageUsage = 0x8001;

// Each key that allows duplicates adds two 4-byte links to every slot, which
// chain the records sharing a value. Without index pages there is nothing to
// chain, so every record ends its own chain.
constexpr std::size_t kDuplicateLinks = 8;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

void PutU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Two 16-bit words, high word first.
void PutSwapped32(std::uint8_t* at, std::uint32_t value) {
  PutU16(at, static_cast<std::uint16_t>(value >> 16));
  PutU16(at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

std::uint32_t GetSwapped32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 16) | (std::uint32_t{at[1]} << 24) | at[2] |
         (std::uint32_t{at[3]} << 8);
}

// A segment as it is written: attributes settled so that a reader gets back
// the same type, segmentation and collating sequence.
struct Descriptor {
  bt::KeySegment segment;
  std::uint16_t keyLength = 0;  // non-zero on the first segment of a key
};

class Plan {
 public:
  bool make(const bt::FileSpec& spec, std::uint32_t records, std::string& why) {
    if (spec.variableLength) return fail(why, "variable-length files are not written");
    if (spec.recordLength == 0) return fail(why, "record length is 0");
    const std::uint16_t page = spec.pageLength;
    if (page < 512 || page % 512 != 0) {
      return fail(why, "page length " + std::to_string(page) + " is not a multiple of 512");
    }
    std::size_t duplicateKeys = 0;
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      if (!addKey(spec.keys[k], k, spec.recordLength, why)) return false;
      if (spec.keys[k].allowsDuplicates()) ++duplicateKeys;
    }
    if (kFcrFirstDescriptor + kDescriptorSize * descriptors.size() > page) {
      return fail(why, std::to_string(descriptors.size()) +
                           " key segments do not fit in the file control record");
    }
    const std::size_t physical = spec.recordLength + kDuplicateLinks * duplicateKeys;
    if (physical > page - kPageHeader) {
      return fail(why, "a slot of " + std::to_string(physical) + " bytes does not fit in a " +
                           std::to_string(page) + "-byte page");
    }
    layout.physicalRecordLength = static_cast<std::uint16_t>(physical);
    layout.slotsPerPage = static_cast<std::uint32_t>((page - kPageHeader) / physical);
    layout.firstDataPage = acs ? 2 : 1;
    layout.dataPages = records / layout.slotsPerPage + (records % layout.slotsPerPage != 0);
    const std::uint64_t pages = std::uint64_t{layout.firstDataPage} + layout.dataPages;
    layout.fileBytes = pages * page;
    // Records are addressed by 32-bit file offsets.
    if (layout.fileBytes > kNone) {
      return fail(why, std::to_string(records) + " records need " +
                           std::to_string(layout.fileBytes) + " bytes, beyond 4 GiB");
    }
    layout.totalPages = static_cast<std::uint32_t>(pages);
    return true;
  }

  DatLayout layout;
  std::vector<Descriptor> descriptors;
  std::optional<bt::Acs> acs;  // the file's one collating sequence, on page 1

 private:
  static bool fail(std::string& why, std::string what) {
    why = std::move(what);
    return false;
  }

  bool addKey(const bt::KeyDefinition& key, std::size_t number, std::uint16_t recordLength,
              std::string& why) {
    const std::string name = "key " + std::to_string(number);
    if (key.number != static_cast<int>(number)) {
      return fail(why, name + " is numbered " + std::to_string(key.number));
    }
    if (key.segments.empty()) return fail(why, name + " has no segments");
    std::size_t total = 0;
    for (std::size_t i = 0; i < key.segments.size(); ++i) {
      bt::KeySegment seg = key.segments[i];
      const std::string where = name + " segment " + std::to_string(i);
      if (seg.length == 0) return fail(why, where + " has length 0");
      if (std::size_t{seg.offset} + seg.length > recordLength) {
        return fail(why, where + " lies beyond the record length");
      }
      total += seg.length;
      // Every segment but the last says that another follows.
      if (i + 1 < key.segments.size()) {
        seg.attributes |= bt::attr::kSegmented;
      } else {
        seg.attributes &= static_cast<std::uint16_t>(~bt::attr::kSegmented);
      }
      // The two types of keys defined without an extended type come from the
      // binary bit; every other type is written in the descriptor.
      const auto type = static_cast<bt::KeyType>(seg.dataType);
      seg.attributes &= static_cast<std::uint16_t>(~(bt::attr::kExtendedType | bt::attr::kOldBinary));
      if (type == bt::KeyType::OldBinary) {
        seg.attributes |= bt::attr::kOldBinary;
      } else if (type != bt::KeyType::OldAscii) {
        seg.attributes |= bt::attr::kExtendedType;
      }
      if ((seg.attributes & bt::attr::kPerKeyAcs) != 0) {
        return fail(why, where + " asks for a collating sequence of its own, which 5.x files lack");
      }
      if (seg.acs) {
        seg.attributes |= bt::attr::kAcs;
        if (seg.acs->name.size() > kAcsNameLength) {
          return fail(why, where + ": collating sequence name \"" + seg.acs->name +
                               "\" is longer than 8 characters");
        }
        if (!acs) {
          acs = seg.acs;
        } else if (!(*acs == *seg.acs)) {
          return fail(why, where + " uses a second collating sequence; 5.x files hold one");
        }
      } else if ((seg.attributes & bt::attr::kAcs) != 0) {
        return fail(why, where + " uses a collating sequence but none is given");
      }
      descriptors.push_back(Descriptor{std::move(seg), 0});
    }
    if (total > 0xFFFF) return fail(why, name + " is longer than 65535 bytes");
    descriptors[descriptors.size() - key.segments.size()].keyLength =
        static_cast<std::uint16_t>(total);
    return true;
  }
};

// Page sink: receives each finished page in file order; false stops the writer.
using PageSink = std::function<bool(const std::vector<std::uint8_t>& page)>;

bool Generate(const bt::FileSpec& spec, std::uint32_t records, const RecordGenerator& generate,
              const PageSink& sink, std::string& why) {
  Plan plan;
  if (!plan.make(spec, records, why)) return false;
  const DatLayout& layout = plan.layout;
  const std::size_t pageLength = spec.pageLength;
  std::vector<std::uint8_t> page(pageLength);
  const auto sinkFailed = [&] {
    if (why.empty()) why = "the file could not be written";
    return false;
  };

  // Page 0: the file control record and the key descriptors.
  std::uint8_t* p = page.data();
  PutU16(p + kFcrFormat, kFormat5);
  PutU16(p + kFcrPageLength, spec.pageLength);
  PutSwapped32(p + kFcrFreeChain, kNone);
  PutU16(p + kFcrKeyCount, static_cast<std::uint16_t>(spec.keys.size()));
  PutU16(p + kFcrRecordLength, spec.recordLength);
  PutU16(p + kFcrPhysicalLength, layout.physicalRecordLength);
  PutSwapped32(p + kFcrRecordCount, records);
  PutSwapped32(p + kFcrPageCount, layout.totalPages);
  for (std::size_t i = 0; i < plan.descriptors.size(); ++i) {
    const Descriptor& d = plan.descriptors[i];
    std::uint8_t* at = p + kFcrFirstDescriptor + kDescriptorSize * i;
    PutSwapped32(at + kDescRootPage, kNone);  // no index pages are written
    PutU16(at + kDescAttributes, d.segment.attributes);
    PutU16(at + kDescKeyLength, d.keyLength);
    PutU16(at + kDescPosition, d.segment.offset);
    PutU16(at + kDescLength, d.segment.length);
    if ((d.segment.attributes & bt::attr::kExtendedType) != 0) at[kDescDataType] = d.segment.dataType;
    at[kDescNullValue] = d.segment.nullValue;
  }
  if (!sink(page)) return sinkFailed();

  // Page 1, when a key collates through a sequence.
  if (plan.acs) {
    std::fill(page.begin(), page.end(), std::uint8_t{0});
    std::copy(std::begin(kAcsHeader), std::end(kAcsHeader), page.begin());
    std::copy(plan.acs->name.begin(), plan.acs->name.end(), page.begin() + kAcsName);
    std::copy(plan.acs->table.begin(), plan.acs->table.end(), page.begin() + kAcsTable);
    if (!sink(page)) return sinkFailed();
  }

  // Data pages: records packed from the front of each page, in order.
  const std::size_t recordLength = spec.recordLength;
  const std::size_t physical = layout.physicalRecordLength;
  std::uint32_t index = 0;
  for (std::uint32_t n = 0; n < layout.dataPages; ++n) {
    const std::uint32_t number = layout.firstDataPage + n;
    std::fill(page.begin(), page.end(), std::uint8_t{0});
    PutSwapped32(page.data(), number);
    PutU16(page.data() + 4, kDataPageUsage);
    for (std::uint32_t j = 0; j < layout.slotsPerPage && index < records; ++j, ++index) {
      std::uint8_t* slot = page.data() + kPageHeader + physical * j;
      generate(index, std::span<std::uint8_t>(slot, recordLength));
      std::fill(slot + recordLength, slot + physical, std::uint8_t{0xFF});
      // A slot whose bytes after the first four are all zero, and whose first
      // four could be a file offset, reads as never used and ends its page.
      if (std::all_of(slot + 4, slot + physical, [](std::uint8_t b) { return b == 0; }) &&
          GetSwapped32(slot) < layout.fileBytes) {
        why = "record " + std::to_string(index) +
              " is zero after its first four bytes and would read as an unused slot";
        return false;
      }
    }
    if (!sink(page)) return sinkFailed();
  }
  return true;
}

}  // namespace

bool PlanDat(const bt::FileSpec& spec, std::uint32_t records, DatLayout& layout,
             std::string& why) {
  Plan plan;
  if (!plan.make(spec, records, why)) return false;
  layout = plan.layout;
  return true;
}

bool WriteDat(const std::filesystem::path& path, const bt::FileSpec& spec, std::uint32_t records,
              const RecordGenerator& generate, std::string& why) {
  why.clear();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    why = path.string() + ": cannot create";
    return false;
  }
  const PageSink sink = [&](const std::vector<std::uint8_t>& page) {
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    return out.good();
  };
  bool ok = Generate(spec, records, generate, sink, why);
  out.close();
  if (ok && !out) {
    ok = false;
    why = "the file could not be written";
  }
  if (!ok) {
    why = path.string() + ": " + why;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return ok;
}

bool BuildDat(const bt::FileSpec& spec, std::uint32_t records, const RecordGenerator& generate,
              std::vector<std::uint8_t>& out, std::string& why) {
  why.clear();
  out.clear();
  DatLayout layout;
  if (PlanDat(spec, records, layout, why)) out.reserve(layout.fileBytes);
  const PageSink sink = [&](const std::vector<std::uint8_t>& page) {
    out.insert(out.end(), page.begin(), page.end());
    return true;
  };
  if (!Generate(spec, records, generate, sink, why)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace qst::bench
