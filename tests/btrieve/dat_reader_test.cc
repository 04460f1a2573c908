/*
 * Tests the reader that turns version 5 and 6 data files into a file specification plus a list of
 * records. Real fixture files are compared with stored listings and known contents. The remaining
 * tests assemble small files in memory: an Image holds the bytes, MakeV5 or MakeV6 writes the
 * control structures from a Layout, and a test then marks data pages, fills slots and calls read.
 * Damaged files come from makers that build a valid file and then change it, and must give a
 * status and a message that begins with the file name.
 */
#include "btrieve/dat_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "btrieve/sha256.h"

namespace qst::btrieve {
namespace {

// The directory comes from a macro that the build has to define.
const std::filesystem::path kFixtures = QST_FIXTURES_DIR;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Takes a by value, so the caller's vector stays unchanged and can be used again.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> FixtureBytes(const std::string& name) {
  // A file that cannot be opened gives an empty vector and no test failure here, so a caller that
  // depends on the contents has to check the size.
  std::ifstream in(kFixtures / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// The fixture files
// ---------------------------------------------------------------------------

using Fingerprints = std::multiset<std::pair<std::size_t, std::string>>;

// Reduces each record to its length and digest. The multiset ignores the order in which records
// were read but still counts duplicates, so a record read twice or dropped makes the comparison
// fail.
Fingerprints FingerprintsOf(const std::vector<RecordBytes>& records) {
  Fingerprints result;
  for (const RecordBytes& record : records) {
    result.emplace(record.size(), Sha256Hex(record.data(), record.size()));
  }
  return result;
}

// Reads expected/<FILE>.key0.txt: "<ordinal> <length> <sha256>" lines, then "records=<n>".
Fingerprints ExpectedFingerprints(const std::string& file) {
  std::ifstream in(kFixtures / "expected" / (file + ".key0.txt"));
  // This check is what reports a missing listing by name: with no lines read, the count check at
  // the end would compare 0 with 0 and pass.
  EXPECT_TRUE(in) << "missing expected listing for " << file;
  Fingerprints result;
  std::size_t declaredLines = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("records=", 0) == 0) {
      // The prefix "records=" is 8 characters long, so "records=73" yields 73.
      declaredLines = std::stoul(line.substr(8));
      continue;
    }
    std::istringstream fields(line);
    // The ordinal is read only to get past it, because the comparison does not depend on order.
    std::size_t ordinal = 0, length = 0;
    std::string digest;
    fields >> ordinal >> length >> digest;
    result.emplace(length, digest);
  }
  // Guards against a listing that was cut short, which would otherwise look like a fault in the
  // reader.
  EXPECT_EQ(result.size(), declaredLines) << file;
  return result;
}

// Expected header values of one fixture. The physical length is the size of a record's slot on the
// page and exceeds the record length, for example 90 against 74 in MBBSEMU.DAT.
struct FixtureShape {
  const char* file;
  int version;
  std::uint16_t recordLength, physicalLength, pageLength;
  bool variable;
  std::uint32_t records;
};

const FixtureShape kFixtureShapes[] = {
    {"MBBSEMU.DAT", 5, 74, 90, 512, false, 4},
    {"VARIABLE.DAT", 5, 8, 20, 512, true, 1024},
    {"GALTELA.DAT", 6, 950, 968, 4096, false, 73},
};

TEST(DatReaderFixtures, RecordsMatchTheIndependentListing) {
  for (const FixtureShape& shape : kFixtureShapes) {
    SCOPED_TRACE(shape.file);
    const DatReadResult result = ReadDatFile(kFixtures / shape.file);
    ASSERT_EQ(result.status, 0) << result.message;
    // A status of 0 is not enough here: the reader also succeeds when it finds fewer records than
    // declared, and then says so in the message.
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.file.formatVersion, shape.version);
    EXPECT_EQ(result.file.spec.recordLength, shape.recordLength);
    EXPECT_EQ(result.file.spec.physicalRecordLength, shape.physicalLength);
    EXPECT_EQ(result.file.spec.pageLength, shape.pageLength);
    EXPECT_EQ(result.file.spec.variableLength, shape.variable);
    EXPECT_EQ(result.file.declaredRecords, shape.records);
    EXPECT_EQ(result.file.records.size(), shape.records);
    EXPECT_EQ(FingerprintsOf(result.file.records), ExpectedFingerprints(shape.file));
  }
}

// One expected segment: which key, its place in the record, type and flags.
struct SegmentShape {
  int key;
  std::uint16_t attributes;
  std::uint8_t type;
  std::uint16_t offset, length;
  const char* acs;  // nullptr when the segment collates without an ACS
};

// Flattens the keys into one row per segment, in file order, and compares row by row. A wrong
// grouping of segments therefore shows up as a wrong key number.
void ExpectKeys(const FileSpec& spec, const std::vector<SegmentShape>& expected) {
  std::vector<SegmentShape> actual;
  for (const KeyDefinition& key : spec.keys) {
    for (const KeySegment& segment : key.segments) {
      // The name pointer refers into spec, which outlives the rows; the loops must keep using
      // references, since a copied segment would leave the pointer dangling.
      actual.push_back({key.number, segment.attributes, segment.dataType, segment.offset,
                        segment.length, segment.acs ? segment.acs->name.c_str() : nullptr});
    }
  }
  // Stops before the loop can index past the shorter list. It leaves only this helper, so the
  // calling test carries on afterwards.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("segment row " + std::to_string(i));
    EXPECT_EQ(actual[i].key, expected[i].key);
    EXPECT_EQ(actual[i].attributes, expected[i].attributes);
    EXPECT_EQ(actual[i].type, expected[i].type);
    EXPECT_EQ(actual[i].offset, expected[i].offset);
    EXPECT_EQ(actual[i].length, expected[i].length);
    // A std::string must not be built from a null pointer, so "-" stands for no collating sequence
    // on both sides.
    EXPECT_EQ(std::string(actual[i].acs ? actual[i].acs : "-"),
              std::string(expected[i].acs ? expected[i].acs : "-"));
  }
}

constexpr std::uint8_t kZstring = static_cast<std::uint8_t>(KeyType::ZString);
constexpr std::uint8_t kInteger = static_cast<std::uint8_t>(KeyType::Integer);
constexpr std::uint8_t kAutoInc = static_cast<std::uint8_t>(KeyType::AutoIncrement);

TEST(DatReaderFixtures, KeyDefinitions) {
  const std::map<std::string, std::vector<SegmentShape>> expected = {
      {"MBBSEMU.DAT",
       {{0, 0x0101, kZstring, 2, 32, nullptr},   // duplicates
        {1, 0x0102, kInteger, 34, 4, nullptr},   // modifiable
        {2, 0x0103, kZstring, 38, 32, nullptr},  // duplicates, modifiable
        {3, 0x0100, kAutoInc, 70, 4, nullptr}}},
      {"VARIABLE.DAT",
       {{0, 0x0101, kInteger, 4, 2, nullptr}, {1, 0x0100, kInteger, 6, 2, nullptr}}},
      // v6 positions are stored 2 higher; these are offsets in the record.
      {"GALTELA.DAT",
       {{0, 0x0130, kZstring, 0, 16, "GALCAPS"},  // segmented, ACS
        {0, 0x0120, kZstring, 16, 16, "GALCAPS"},
        {1, 0x0121, kZstring, 0, 16, "GALCAPS"},
        {2, 0x0121, kZstring, 16, 16, "GALCAPS"}}},
  };
  for (const auto& [file, segments] : expected) {
    SCOPED_TRACE(file);
    const DatReadResult result = ReadDatFile(kFixtures / file);
    ASSERT_EQ(result.status, 0) << result.message;
    ExpectKeys(result.file.spec, segments);
  }
}

TEST(DatReaderFixtures, GaltelaCollatingSequenceUpperCases) {
  const DatReadResult result = ReadDatFile(kFixtures / "GALTELA.DAT");
  ASSERT_EQ(result.status, 0) << result.message;
  // The at calls throw when the key or segment is missing, but the dereference of acs is unchecked
  // and relies on the first segment having a sequence.
  const Acs& acs = *result.file.spec.keys.at(0).segments.at(0).acs;
  EXPECT_EQ(acs.table['a'], 'A');
  EXPECT_EQ(acs.table['z'], 'Z');
  EXPECT_EQ(acs.table['A'], 'A');
  EXPECT_EQ(acs.table['7'], '7');
  EXPECT_EQ(acs.table[0], 0);
  for (const KeyDefinition& key : result.file.spec.keys) {
    // Compares contents, not identity. A segment without a sequence compares unequal and fails as
    // well.
    for (const KeySegment& segment : key.segments) EXPECT_EQ(segment.acs, acs);
  }
}

// Copies the bytes, so the offset need not be aligned. The value comes out in the byte order of
// the host, which has to be little-endian to match the files. The record must hold at + 4 bytes.
std::uint32_t U32At(const RecordBytes& r, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

// Cuts the field at its first zero byte. When there is none, find returns npos and the whole field
// of the given length is kept.
std::string ZstringAt(const RecordBytes& r, std::size_t at, std::size_t length) {
  std::string s(reinterpret_cast<const char*>(r.data() + at), length);
  return s.substr(0, s.find('\0'));
}

TEST(DatReaderFixtures, MbbsemuRows) {
  const DatReadResult result = ReadDatFile(kFixtures / "MBBSEMU.DAT");
  ASSERT_EQ(result.status, 0) << result.message;
  struct Row {
    std::string key0;
    std::int32_t key1;
    std::string key2;
    std::uint32_t key3;
  };
  const std::vector<Row> expected = {{"Sysop", 3444, "3444", 1},
                                     {"Sysop", 7776, "7776", 2},
                                     {"Sysop", 1052234073, "StringValue", 3},
                                     {"Sysop", -615634567, "stringValue", 4}};
  ASSERT_EQ(result.file.records.size(), expected.size());
  // Unlike the fingerprint comparison, this one depends on order: record i must be row i, which
  // here follows the ascending value in the last field, 1 to 4.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RecordBytes& r = result.file.records[i];
    ASSERT_EQ(r.size(), 74u);
    EXPECT_EQ(ZstringAt(r, 2, 32), expected[i].key0);
    // The field is read unsigned and converted, so that the negative value in the last row
    // compares correctly.
    EXPECT_EQ(static_cast<std::int32_t>(U32At(r, 34)), expected[i].key1);
    EXPECT_EQ(ZstringAt(r, 38, 32), expected[i].key2);
    EXPECT_EQ(U32At(r, 70), expected[i].key3);
  }
}

TEST(DatReaderFixtures, VariableContentPattern) {
  const DatReadResult result = ReadDatFile(kFixtures / "VARIABLE.DAT");
  ASSERT_EQ(result.status, 0) << result.message;
  std::set<unsigned> seen;
  for (const RecordBytes& r : result.file.records) {
    ASSERT_GE(r.size(), 8u);
    // Bytes 6 and 7 hold the record's own number i, from which the rest is predicted. Record 300,
    // for example, has 300 % 64 = 44 in bytes 4 and 5, is 308 bytes long, and its variable byte
    // 299 is 43 because the pattern wraps at 256.
    const unsigned i = static_cast<unsigned>(r[6] | (r[7] << 8));
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(U32At(r, 0), 0xDEADBEEFu);
    EXPECT_EQ(static_cast<unsigned>(r[4] | (r[5] << 8)), i % 64);
    ASSERT_EQ(r.size(), 8u + i);
    for (unsigned k = 0; k < i; ++k) ASSERT_EQ(r[8 + k], static_cast<std::uint8_t>(k));
    EXPECT_TRUE(seen.insert(i).second) << "record read twice";
  }
  EXPECT_EQ(seen.size(), 1024u);
  // With 1024 distinct unsigned numbers and a largest of 1023, the set is exactly 0 to 1023, so no
  // record is missing.
  EXPECT_EQ(*seen.rbegin(), 1023u);
}

TEST(DatReaderFiles, MissingAndUnreadableFiles) {
  const DatReadResult missing = ReadDatFile(kFixtures / "NOSUCH.DAT");
  EXPECT_EQ(missing.status, status::kFileNotFound);
  EXPECT_EQ(missing.message.rfind("NOSUCH.DAT: ", 0), 0u) << missing.message;

  // A directory exists but cannot be read as a file, so it must give an I/O error and not "file
  // not found". The message starts with the bare name, without the path.
  const DatReadResult directory = ReadDatFile(kFixtures / "expected");
  EXPECT_EQ(directory.status, status::kIoError);
  EXPECT_EQ(directory.message.rfind("expected: ", 0), 0u) << directory.message;
}

// ---------------------------------------------------------------------------
// Synthetic files
// ---------------------------------------------------------------------------

// A file image under construction, with little helpers for the encodings.
class Image {
 public:
  // The image starts zero-filled, so whatever a test does not write reads as 0. The length is
  // widened before the multiplication so that the product is computed as size_t.
  Image(std::uint16_t length, std::size_t pages)
      : pageLength(length), bytes(std::size_t{length} * pages) {}

  std::size_t page(std::size_t n) const { return n * pageLength; }
  // The other writers end up here, and at throws when an offset lies outside the image. A wrong
  // offset in a test thus fails at once and does not corrupt memory.
  void u8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
  void u16(std::size_t at, std::uint16_t v) {
    u8(at, static_cast<std::uint8_t>(v));
    u8(at + 1, static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::size_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v));
    u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  // Two 16-bit words, high word first.
  void swapped(std::size_t at, std::uint32_t v) {
    // Each word is itself stored low byte first, so 0x00010002 becomes the bytes 01 00 02 00.
    u16(at, static_cast<std::uint16_t>(v >> 16));
    u16(at + 2, static_cast<std::uint16_t>(v));
  }
  void put(std::size_t at, const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < data.size(); ++i) u8(at + i, data[i]);
  }
  DatReadResult read(const std::string& name = "TEST.DAT") const {
    return ReadDatBytes(bytes.data(), bytes.size(), name);
  }

  std::uint16_t pageLength;
  std::vector<std::uint8_t> bytes;
};

// A record pointer: page bits 16-23, bits 0-7, bits 8-15, then the fragment.
std::vector<std::uint8_t> Pointer(std::uint32_t page, std::uint8_t fragment) {
  // Page 0x0102 with fragment 5 gives the bytes 00 02 01 05.
  return {static_cast<std::uint8_t>(page >> 16), static_cast<std::uint8_t>(page),
          static_cast<std::uint8_t>(page >> 8), fragment};
}
// Used in two places: in a record it means there is no variable part, and at the start of a
// fragment it ends the chain.
const std::vector<std::uint8_t> kNoVariableData = {0xFF, 0xFF, 0xFF, 0xFF};

// One fragment slot of a variable-data page.
struct Fragment {
  // The raw content of the slot. When the fragment begins with a next pointer, the caller has to
  // put that pointer in here; nextBit sets only the flag in the offset array.
  std::vector<std::uint8_t> bytes;
  bool filler = false;   // an empty slot (0xFFFF)
  bool nextBit = false;  // v5: the fragment starts with a next pointer
};
Fragment Filler() { return {{}, true, false}; }

// Lays out a variable-data page: fragment data from 0x0C, the offset array
// growing down from the end of the page, and an end marker after the last slot.
void FragmentPage(Image& image, std::size_t page, const std::vector<Fragment>& fragments) {
  const std::size_t base = image.page(page);
  // Data pages carry 0x8001 in this word. Leaving out the top bit keeps the record scan from
  // taking this page for one with record slots.
  image.u16(base + 4, 0x0001);  // usage count without the data-page bit
  image.u32(base + 6, 0xFFFFFFFF);
  // Empty slots count too, since pointers address fragments by slot number.
  image.u16(base + 0x0A, static_cast<std::uint16_t>(fragments.size()));
  std::uint16_t offset = 0x0C;
  // Slot 0 is the last word of the page and later slots lie below it: on a 512-byte page slot 0 is
  // at 510 and slot 1 at 508.
  const auto slotAt = [&](std::size_t f) { return base + image.pageLength - 2 - 2 * f; };
  for (std::size_t f = 0; f < fragments.size(); ++f) {
    if (fragments[f].filler) {
      // An empty slot takes no room in the data area, so the running offset stays where it is.
      image.u16(slotAt(f), 0xFFFF);
      continue;
    }
    // The top bit of the slot is the next-pointer flag and the remaining bits are the offset
    // within the page.
    image.u16(slotAt(f), static_cast<std::uint16_t>(offset | (fragments[f].nextBit ? 0x8000 : 0)));
    image.put(base + offset, fragments[f].bytes);
    offset = static_cast<std::uint16_t>(offset + fragments[f].bytes.size());
  }
  // No length is stored with a fragment, so it follows from where the next one starts. For "ab"
  // and "cd" the slots are 0x0C and 0x0E, and this marker of 0x10 gives the last fragment its 2
  // bytes.
  image.u16(slotAt(fragments.size()), offset);
}

// One key segment as a test describes it. The offset counts from 0 in the record, and
// WriteDescriptors turns it into the stored form. The segmented flag is left out here because the
// writer derives it from the key's shape.
struct Segment {
  std::uint16_t attributes = attr::kExtendedType;
  std::uint16_t offset = 0;
  std::uint16_t length = 1;
  std::uint8_t type = 0;
  std::uint8_t nullValue = 0;
  std::uint32_t acsPage = 0;  // v6: logical page of the key's collating sequence
};
using Keys = std::vector<std::vector<Segment>>;

// Settings from which MakeV5 and MakeV6 build a file. The defaults describe an empty file of four
// 512-byte pages with 8-byte records and one integer key in the first 4 bytes.
struct Layout {
  std::uint16_t pageLength = 512;
  std::size_t pages = 4;           // physical pages
  std::uint32_t logicalPages = 0;  // v6 page count; v5 writes `pages`
  std::uint16_t recordLength = 8;
  std::uint16_t physicalLength = 8;
  bool variable = false;
  std::uint32_t records = 0;
  Keys keys = {{Segment{attr::kExtendedType, 0, 4, kInteger}}};
};

// Writes key descriptors from `at`; returns the descriptor offset of each key.
std::vector<std::size_t> WriteDescriptors(Image& image, std::size_t at, const Keys& keys,
                                          std::uint16_t positionBias) {
  // Descriptors take 30 bytes each and follow one another without gaps between keys. Keys of 2, 1
  // and 1 segments written from 0x110 start at 0x110, 0x14C and 0x16A.
  std::vector<std::size_t> starts;
  for (const auto& key : keys) {
    starts.push_back(at);
    for (std::size_t s = 0; s < key.size(); ++s) {
      const Segment& seg = key[s];
      // The flag says that another segment of the same key follows, so the last segment must not
      // have it; otherwise the next key would be read as part of this one.
      const bool more = s + 1 < key.size();
      image.u16(at + 0x08,
                static_cast<std::uint16_t>(seg.attributes | (more ? attr::kSegmented : 0)));
      image.u16(at + 0x14, static_cast<std::uint16_t>(seg.offset + positionBias));
      image.u16(at + 0x16, seg.length);
      // The page number is split, with bits 16-23 in a byte of their own and the low 16 bits in
      // the word after it.
      image.u8(at + 0x19, static_cast<std::uint8_t>(seg.acsPage >> 16));
      image.u16(at + 0x1A, static_cast<std::uint16_t>(seg.acsPage));
      image.u8(at + 0x1C, seg.type);
      image.u8(at + 0x1D, seg.nullValue);
      at += 30;
    }
  }
  return starts;
}

void WriteCommonFcr(Image& image, std::size_t base, const Layout& l) {
  image.u16(base + 0x08, l.pageLength);
  // All ones means that the chain of deleted records is empty. A test with deleted slots writes
  // the first slot's file offset here.
  image.swapped(base + 0x10, 0xFFFFFFFF);
  image.u16(base + 0x14, static_cast<std::uint16_t>(l.keys.size()));
  image.u16(base + 0x16, l.recordLength);
  image.u16(base + 0x18, l.physicalLength);
  image.swapped(base + 0x1A, l.records);
  // Variable length is recorded in two places, this byte and the flag word at 0x106, and both are
  // kept in agreement. The blank truncation test later replaces this byte.
  image.u8(base + 0x38, l.variable ? 0xFF : 0x00);
  image.u16(base + 0x106, l.variable ? 0x0001 : 0x0000);
}

Image MakeV5(const Layout& l) {
  Image image(l.pageLength, l.pages);
  // Puts 4 in byte 7, the version byte, which the reader reports as format version 5.
  image.u16(0x06, 0x0400);
  WriteCommonFcr(image, 0, l);
  // The header's page count has to match the size of the file; a file with fewer pages than it
  // counts is rejected.
  image.swapped(0x26, static_cast<std::uint32_t>(l.pages));
  WriteDescriptors(image, 0x110, l.keys, 0);
  return image;
}

// Writes the page's own number and the usage word whose top bit marks a data page. Without this
// call a page stays zero and its slots are not scanned.
void MarkV5DataPage(Image& image, std::size_t page) {
  image.swapped(image.page(page), static_cast<std::uint32_t>(page));
  image.u16(image.page(page) + 4, 0x8001);
}

// Gives the file offset of slot j, after a 6-byte page header. Slot 2 of page 1 with 8-byte slots
// is at 512 + 6 + 16 = 534. The deleted-record chain of a v5 file uses these same offsets as its
// links.
std::size_t Slot(const Image& image, const Layout& l, std::size_t page, std::size_t j) {
  return image.page(page) + 6 + j * l.physicalLength;
}

// Offset of the key table within a control record. Descriptors start at 0x110, so there is room
// for six of 30 bytes before they would run into the table.
constexpr std::size_t kV6KeyTable = 0x1E0;

// Writes one complete control record copy on the given page. Calling it again for the same page
// overwrites the fields, which is how tests change the usage count or the declared records
// afterwards.
void WriteV6Fcr(Image& image, std::size_t page, std::uint32_t usage, const Layout& l) {
  const std::size_t base = image.page(page);
  image.u8(base, 'F');
  image.u8(base + 1, 'C');
  image.u32(base + 0x04, usage);
  WriteCommonFcr(image, base, l);
  image.u16(base + 0x22, 0xFFFF);  // as every v6 file has it
  image.swapped(base + 0x26, l.logicalPages);
  image.u16(base + 0x4A, 0x0600);
  // The key count is stored a second time here, and the reader rejects a file where it differs
  // from the one in the common part.
  image.u8(base + 0x76, static_cast<std::uint8_t>(l.keys.size()));
  image.u16(base + 0x78, kV6KeyTable);
  // The bias of 2 accounts for the usage word in front of each v6 record: a segment at record
  // offset 4 is stored as position 6.
  const auto starts = WriteDescriptors(image, base + 0x110, l.keys, 2);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // Table entries are relative to the control record's page, not to the file, so the entry for
    // key 0 is 0x110 in both copies.
    image.u16(base + kV6KeyTable + 2 * k, static_cast<std::uint16_t>(starts[k] - base));
  }
}

void WritePatHeader(Image& image, std::size_t page, std::uint32_t usage) {
  image.u8(image.page(page), 'P');
  image.u8(image.page(page) + 1, 'P');
  image.u32(image.page(page) + 4, usage);
}

// A v6 file: control records on pages 0 (usage 1) and 1 (usage 2, current),
// allocation table copies on pages 2 (usage 1, left empty) and 3 (usage 2).
Image MakeV6(const Layout& l) {
  // The layout needs at least four pages, or the writers throw. Entries of the allocation tables
  // stay zero, meaning free, until MapPage fills them.
  Image image(l.pageLength, l.pages);
  WriteV6Fcr(image, 0, 1, l);
  WriteV6Fcr(image, 1, 2, l);
  WritePatHeader(image, 2, 1);
  WritePatHeader(image, 3, 2);
  return image;
}

// Sets the entry for a logical page in the current table of its group.
void MapPage(Image& image, std::uint32_t logical, std::uint8_t type, std::uint32_t physical) {
  // Logical pages count from 1. With 512-byte pages a table has 512 / 4 - 2 = 126 entries after
  // its 8-byte header, and groups lie 128 pages apart. Logical 127 is therefore group 1, table
  // page 2 + 128 + 1 = 131, and the first entry at byte 8.
  const std::size_t perTable = image.pageLength / 4 - 2;
  const std::size_t group = (logical - 1) / perTable;
  // The final + 1 picks the second copy of the pair, so tests must give that copy the higher usage
  // count.
  const std::size_t table = 2 + group * (image.pageLength / 4) + 1;
  const std::size_t at = image.page(table) + 4 + 4 * (logical - group * perTable);
  // The page type sits between the high byte and the two low bytes of the physical page: type D on
  // page 260 is stored as 00 'D' 04 01.
  image.put(at, {static_cast<std::uint8_t>(physical >> 16), type,
                 static_cast<std::uint8_t>(physical), static_cast<std::uint8_t>(physical >> 8)});
}

// The header is written at the physical page but names the logical one. Both this and the table
// entry from MapPage are needed before records on the page are read.
void MarkV6DataPage(Image& image, std::size_t physical, std::uint32_t logical) {
  const std::size_t base = image.page(physical);
  image.put(base, {static_cast<std::uint8_t>(logical >> 16), 'D',
                   static_cast<std::uint8_t>(logical), static_cast<std::uint8_t>(logical >> 8)});
  image.u16(base + 4, 0x8001);
}

// A used v6 slot: a non-zero usage word, then the record.
void PutV6Record(Image& image, std::size_t slot, const std::vector<std::uint8_t>& record) {
  // Any bytes may follow a zero usage word, since the slot then counts as free. The slot offset
  // passed in is that of the usage word, not of the record.
  image.u16(slot, 0x0001);
  image.put(slot + 2, record);
}

std::vector<std::string> Texts(const std::vector<RecordBytes>& records) {
  std::vector<std::string> texts;
  for (const RecordBytes& r : records) texts.emplace_back(r.begin(), r.end());
  return texts;
}

using TextList = std::vector<std::string>;

// A v6 fixed-record file of 8-byte records with one data page (logical 1 ->
// physical 4); tests add pages and slots to it.
Layout V6Fixed(std::uint32_t records) {
  // Pages 0 to 3 hold the control records and tables, which leaves 4 and 5 for data. The physical
  // length of 10 is the 2-byte usage word plus the 8-byte record.
  Layout l;
  l.pages = 6;
  l.logicalPages = 3;
  l.physicalLength = 10;
  l.records = records;
  return l;
}

TEST(DatReaderV6, FreeSlotsBetweenUsedOnesAreSkipped) {
  const Layout l = V6Fixed(2);
  Image image = MakeV6(l);
  MapPage(image, 1, 'D', 4);
  MarkV6DataPage(image, 4, 1);
  // The text is written without a usage word, so the slot looks filled but is free. In v6 a free
  // slot does not end the page: slots 1 and 3 are both expected.
  image.put(Slot(image, l, 4, 0) + 2, Bytes("freed..0"));  // usage 0: free
  PutV6Record(image, Slot(image, l, 4, 1), Bytes("record-1"));
  image.put(Slot(image, l, 4, 2) + 2, Bytes("freed..2"));
  PutV6Record(image, Slot(image, l, 4, 3), Bytes("record-3"));
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"record-1", "record-3"}));
  EXPECT_EQ(result.message, "");
}

TEST(DatReaderV6, StaleShadowPageIsNotRead) {
  const Layout l = V6Fixed(1);
  Image image = MakeV6(l);
  // Logical 1 lives on page 5; page 4 is an old copy of it that still carries
  // a data header, and the table lists it as free (type 0).
  MapPage(image, 1, 'D', 5);
  MapPage(image, 2, 0x00, 4);
  MarkV6DataPage(image, 4, 1);
  PutV6Record(image, Slot(image, l, 4, 0), Bytes("stale..."));
  MarkV6DataPage(image, 5, 1);
  PutV6Record(image, Slot(image, l, 5, 0), Bytes("current!"));
  Layout more = l;
  more.records = 2;  // room for the stale record, were it read
  // Only the copy on page 1 is rewritten, because its usage count of 2 makes it the current one.
  // With the count left at 1 the scan could stop after one record and hide a wrongly read page.
  WriteV6Fcr(image, 1, 2, more);
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"current!"}));
}

TEST(DatReaderV6, ScanStopsAtTheDeclaredCount) {
  const Layout l = V6Fixed(2);
  Image image = MakeV6(l);
  MapPage(image, 1, 'D', 4);
  MarkV6DataPage(image, 4, 1);
  // Three slots are in use but two are declared, so the third must be left unread.
  for (std::size_t j = 0; j < 3; ++j) {
    PutV6Record(image, Slot(image, l, 4, j), Bytes("record-" + std::to_string(j)));
  }
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"record-0", "record-1"}));
}

TEST(DatReaderV6, ControlRecordCopyWithTheHigherUsageCountIsUsed) {
  struct Case {
    std::uint32_t usage0, usage1;
    std::uint32_t expectedDeclared;
  };
  // Page 0's copy declares 1 record, page 1's declares 2.
  const Case cases[] = {{2, 1, 1}, {1, 2, 2}, {5, 5, 2}, {0x00010000, 0x0000FFFF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("usage " + std::to_string(c.usage0) + " / " + std::to_string(c.usage1));
    Image image = MakeV6(V6Fixed(0));
    WriteV6Fcr(image, 0, c.usage0, V6Fixed(1));
    WriteV6Fcr(image, 1, c.usage1, V6Fixed(2));
    MapPage(image, 1, 'D', 4);
    MarkV6DataPage(image, 4, 1);
    // Both records are present in each case, so the number returned depends solely on which
    // control record was chosen.
    PutV6Record(image, Slot(image, V6Fixed(0), 4, 0), Bytes("record-0"));
    PutV6Record(image, Slot(image, V6Fixed(0), 4, 1), Bytes("record-1"));
    const DatReadResult result = image.read();
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.file.declaredRecords, c.expectedDeclared);
    EXPECT_EQ(result.file.records.size(), c.expectedDeclared);
  }
}

TEST(DatReaderV6, VariableLengthRecordsFollowFragmentChainsThroughTheTable) {
  Layout l;
  l.pages = 7;
  l.logicalPages = 4;
  l.recordLength = 6;
  // A slot consists of the usage word, the fixed part and the pointer to the variable part.
  l.physicalLength = 2 + 6 + 4;
  l.variable = true;
  l.records = 3;
  Image image = MakeV6(l);
  // Logical 1: records on page 4. Logical 2 and 3: variable data, mapped to
  // pages 6 and 5, so a reader that skipped the table would read the wrong page.
  MapPage(image, 1, 'D', 4);
  MapPage(image, 2, 'V', 6);
  MapPage(image, 3, 'V', 5);
  MarkV6DataPage(image, 4, 1);
  // The pointer names logical page 2, which is physical page 6. Its fragment 0 leads to logical
  // page 3 on physical page 5, giving "hello" and then " world".
  PutV6Record(image, Slot(image, l, 4, 0), Concat(Bytes("AAAAAA"), Pointer(2, 0)));
  PutV6Record(image, Slot(image, l, 4, 1), Concat(Bytes("BBBBBB"), kNoVariableData));
  PutV6Record(image, Slot(image, l, 4, 2), Concat(Bytes("CCCCCC"), Pointer(2, 1)));
  // Every v6 fragment starts with the pointer to the next one.
  FragmentPage(image, 6,
               {{Concat(Pointer(3, 0), Bytes("hello"))}, {Concat(kNoVariableData, Bytes("xyz"))}});
  FragmentPage(image, 5, {{Concat(kNoVariableData, Bytes(" world"))}});

  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_TRUE(result.file.spec.variableLength);
  EXPECT_EQ(Texts(result.file.records), (TextList{"AAAAAAhello world", "BBBBBB", "CCCCCCxyz"}));
}

TEST(DatReaderV6, LogicalPagesBeyondTheFirstTableUseTheNextTableGroup) {
  // 512-byte pages: a table holds 126 entries, and the second group's tables
  // sit at pages 130 and 131.
  Layout l = V6Fixed(2);
  // The last page used is 260, so the file needs 261. Declaring 130 logical pages makes the reader
  // go beyond the 126 entries of the first table.
  l.pages = 261;
  l.logicalPages = 130;
  Image image = MakeV6(l);
  // MakeV6 writes headers for the first group only, so the second pair is added here, again with
  // the higher count on the second copy.
  WritePatHeader(image, 130, 1);
  WritePatHeader(image, 131, 2);
  MapPage(image, 1, 'D', 4);
  MapPage(image, 127, 'D', 260);  // first entry of the second group
  MarkV6DataPage(image, 4, 1);
  PutV6Record(image, Slot(image, l, 4, 0), Bytes("group-0!"));
  MarkV6DataPage(image, 260, 127);
  PutV6Record(image, Slot(image, l, 260, 0), Bytes("group-1!"));
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"group-0!", "group-1!"}));
}

// Builds a table that maps byte b to b + shift, wrapping at 256. Different shifts give tables that
// differ at each byte, so a mix-up between sequences is noticed.
Acs MakeAcs(const std::string& name, int shift) {
  Acs acs;
  acs.name = name;
  for (std::size_t b = 0; b < 256; ++b)
    acs.table[b] = static_cast<std::uint8_t>(b + static_cast<std::size_t>(shift));
  return acs;
}

void PutAcsPage(Image& image, std::size_t page, const std::vector<std::uint8_t>& header,
                const std::string& paddedName, const Acs& acs) {
  // The 7-byte header ends with the 0xAC mark at byte 6, the name fills bytes 7 to 14 and the
  // table starts at 15. The name must be padded to 8 bytes, as a longer one would be overwritten
  // by the table.
  image.put(image.page(page), header);
  image.put(image.page(page) + 7, Bytes(paddedName));
  image.put(image.page(page) + 15, std::vector<std::uint8_t>(acs.table.begin(), acs.table.end()));
}

TEST(DatReaderV6, EachKeyReadsItsOwnCollatingSequence) {
  Layout l = V6Fixed(0);
  l.pages = 7;
  l.logicalPages = 4;
  const std::uint16_t withAcs = attr::kExtendedType | attr::kAcs;
  // The last field is a logical page: key 0 names page 2, key 1 names page 3, and key 2 leaves it
  // at 0.
  l.keys = {{Segment{withAcs, 0, 4, kZstring, 0, 2}},
            {Segment{withAcs | attr::kPerKeyAcs, 4, 4, kZstring, 0, 3}},
            {Segment{withAcs, 2, 2, kZstring, 0, 0}}};  // names no page: the file's ACS
  Image image = MakeV6(l);
  const Acs first = MakeAcs("ALLCAPS", 1), second = MakeAcs("LOWER", 2);
  MapPage(image, 2, 'A', 5);
  MapPage(image, 3, 'A', 6);
  PutAcsPage(image, 5, {0, 'A', 2, 0, 0, 0, 0xAC}, "ALLCAPS ", first);
  // The explicit length keeps the zero bytes that a plain literal would lose. The two names are
  // padded differently, one with a blank and one with zeros, and both must come back trimmed.
  PutAcsPage(image, 6, {0, 'A', 3, 0, 0, 0, 0xAC}, std::string("LOWER\0\0\0", 8), second);
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  ASSERT_EQ(result.file.spec.keys.size(), 3u);
  EXPECT_EQ(result.file.spec.keys[0].primary().acs, first);
  EXPECT_EQ(result.file.spec.keys[1].primary().acs, second);
  EXPECT_EQ(result.file.spec.keys[2].primary().acs, second);  // the last 'A' page
}

// v5 and v6 descriptors: data type from the extended byte or the old binary
// bit, position (v6 stores it 2 higher), null value, segment grouping.
TEST(DatReaderKeys, DescriptorDecoding) {
  // The keys without the extended flag carry 0x07 in the type byte, which must be ignored: their
  // type comes from the old binary flag alone.
  const Keys keys = {
      {Segment{attr::kExtendedType | attr::kDuplicates, 0, 4, kInteger, 0},
       Segment{attr::kExtendedType, 4, 2, static_cast<std::uint8_t>(KeyType::Unsigned), 0x20}},
      {Segment{attr::kOldBinary | attr::kModifiable, 6, 2, 0x07, 0}},  // no extended type: 0x21
      {Segment{attr::kNullAll, 1, 3, 0x07, 0xFF}},                     // no extended type: 0x20
  };
  const std::vector<SegmentShape> expected = {
      {0, attr::kExtendedType | attr::kDuplicates | attr::kSegmented, kInteger, 0, 4, nullptr},
      {0, attr::kExtendedType, static_cast<std::uint8_t>(KeyType::Unsigned), 4, 2, nullptr},
      {1, attr::kOldBinary | attr::kModifiable, 0x21, 6, 2, nullptr},
      {2, attr::kNullAll, 0x20, 1, 3, nullptr},
  };
  Layout l = V6Fixed(0);
  l.keys = keys;
  // Both versions must decode to the same offsets although the stored positions differ by 2. The
  // second segment of key 0 is stored as 4 in v5 and 6 in v6.
  for (const Image& image : {MakeV5(l), MakeV6(l)}) {
    const DatReadResult result = image.read();
    ASSERT_EQ(result.status, 0) << result.message;
    SCOPED_TRACE("version " + std::to_string(result.file.formatVersion));
    ExpectKeys(result.file.spec, expected);
    // Needed even after ExpectKeys, whose own assertion does not end this test, because the lines
    // below index the keys directly.
    ASSERT_EQ(result.file.spec.keys.size(), 3u);
    EXPECT_EQ(result.file.spec.keys[0].segments[1].nullValue, 0x20);
    EXPECT_EQ(result.file.spec.keys[2].segments[0].nullValue, 0xFF);
  }
}

TEST(DatReaderV5, CollatingSequenceOnPageOne) {
  Layout l;
  l.keys = {{Segment{attr::kExtendedType | attr::kAcs, 0, 4, kZstring}},
            {Segment{attr::kExtendedType, 4, 4, kZstring}}};
  Image image = MakeV5(l);
  const Acs acs = MakeAcs("UPPER", 3);
  // The v5 keys name no page for their sequence; it is expected on page 1. The usage word in this
  // header is 0, so the page is not scanned for records.
  PutAcsPage(image, 1, {0, 0, 1, 0, 0, 0, 0xAC}, "UPPER   ", acs);
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(result.file.spec.keys.at(0).primary().acs, acs);
  // A sequence in the file must not spread to keys that lack the flag.
  EXPECT_FALSE(result.file.spec.keys.at(1).primary().acs.has_value());
}

TEST(DatReaderV5, UnusedSlotEndsItsPageButNotTheScan) {
  Layout l;
  l.records = 4;
  Image image = MakeV5(l);
  MarkV5DataPage(image, 1);
  image.put(Slot(image, l, 1, 0), Bytes("record-0"));
  image.put(Slot(image, l, 1, 1), Bytes("record-1"));
  // slot 2 is all zero; slot 3 holds bytes left behind, never to be read
  image.put(Slot(image, l, 1, 3), Bytes("leftover"));
  // Page 2 stays unmarked, so the scan has to pass over a page that holds no data as well as the
  // early end of page 1.
  MarkV5DataPage(image, 3);
  image.put(Slot(image, l, 3, 0), Bytes("record-2"));
  const DatReadResult result = image.read("FEWER.DAT");
  // Fewer records than declared is not an error; the message says so.
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"record-0", "record-1", "record-2"}));
  EXPECT_EQ(result.file.declaredRecords, 4u);
  EXPECT_EQ(result.message, "FEWER.DAT: found 3 of the 4 records the file declares");
}

TEST(DatReaderV5, DeletedSlotsOnTheFreeChainAreSkipped) {
  Layout l;
  l.records = 2;
  Image image = MakeV5(l);
  MarkV5DataPage(image, 1);
  const std::size_t deleted0 = Slot(image, l, 1, 0), deleted2 = Slot(image, l, 1, 2);
  // The chain runs from the header to slot 2, then slot 0, then the end mark. It goes against slot
  // order on purpose, so the reader cannot depend on ascending links.
  image.swapped(0x10, static_cast<std::uint32_t>(deleted2));
  image.put(deleted2, Bytes("....gone"));
  // The link takes the first four bytes of the deleted slot, so it must be written after the text.
  // The rest stays non-zero, which keeps the slot from passing as an unused one.
  image.swapped(deleted2, static_cast<std::uint32_t>(deleted0));
  image.put(deleted0, Bytes("....gone"));
  image.swapped(deleted0, 0xFFFFFFFF);
  image.put(Slot(image, l, 1, 1), Bytes("record-1"));
  image.put(Slot(image, l, 1, 3), Bytes("record-3"));
  const DatReadResult result = image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records), (TextList{"record-1", "record-3"}));
}

// A v5 variable file with 8-byte records whose variable data lives on page 258
// (so the page number needs all three bytes of the record pointer in order).
struct V5VariableFile {
  static constexpr std::uint32_t kFragmentPage = 0x0102;
  Layout layout;
  Image image;

  // layout is declared before image and is therefore initialised first, which matters because the
  // image is built from it.
  explicit V5VariableFile(std::uint32_t records)
      : layout(MakeLayout(records)), image(MakeV5(layout)) {
    MarkV5DataPage(image, 1);
  }
  static Layout MakeLayout(std::uint32_t records) {
    Layout l;
    l.pages = kFragmentPage + 1;
    l.recordLength = 8;
    // A v5 slot has no usage word, so it is just the 8 fixed bytes and the 4-byte pointer.
    l.physicalLength = 12;
    l.variable = true;
    l.records = records;
    return l;
  }
  // The fixed part must be exactly 8 characters, or the pointer lands at the wrong place in the
  // slot.
  void record(std::size_t slot, const std::string& fixed,
              const std::vector<std::uint8_t>& pointer) {
    image.put(Slot(image, layout, 1, slot), Concat(Bytes(fixed), pointer));
  }
};

TEST(DatReaderV5, FragmentsWithFillersAndNextPointers) {
  V5VariableFile file(5);
  const std::uint32_t page = V5VariableFile::kFragmentPage;
  // Fragment 0 is followed by an empty slot, so its length has to come from the next used one:
  // 0x0F - 0x0C = 3. Fragment 6 has only an empty slot after it and ends at the marker, 0x20 -
  // 0x1C = 4.
  FragmentPage(file.image, page,
               {{Bytes("abc")},
                Filler(),
                {Bytes("defg")},
                Filler(),
                {Concat(Pointer(page, 5), Bytes("12")), false, true},  // continues in fragment 5
                {Bytes("345")},
                {Bytes("wxyz")},  // no next bit: all four bytes are data
                Filler()});
  file.record(0, "record-0", Pointer(page, 0));
  file.record(1, "record-1", Pointer(page, 2));
  file.record(2, "record-2", Pointer(page, 4));
  file.record(3, "record-3", Pointer(page, 6));
  file.record(4, "record-4", kNoVariableData);
  const DatReadResult result = file.image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records),
            (TextList{"record-0abc", "record-1defg", "record-212345", "record-3wxyz", "record-4"}));
}

TEST(DatReaderV5, BlankTruncationRestoresTheCountStoredAfterThePointer) {
  // The blank count is the 16-bit word 2 bytes into the record pointer; for a
  // pointer to fragment 1 of a page below 256 that reads as 256.
  V5VariableFile file(2);
  const std::uint32_t page = 2;
  FragmentPage(file.image, page, {{Bytes("ab")}, {Bytes("cd")}});
  // Selects blank truncation. It has to come after the constructor, which wrote the ordinary
  // variable-length value into this byte.
  file.image.u8(0x38, 0xFD);
  file.record(0, "record-0", Pointer(page, 0));
  // The pointer bytes are 00 02 00 01, so the word at offset 2 is 0x0100, or 256 blanks. For
  // fragment 0 the same word is 0 and nothing is added.
  file.record(1, "record-1", Pointer(page, 1));
  const DatReadResult result = file.image.read();
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_EQ(Texts(result.file.records),
            (TextList{"record-0ab", "record-1cd" + std::string(256, ' ')}));
}

TEST(DatReaderHeader, SwappedRecordCount) {
  struct Case {
    std::vector<std::uint8_t> raw;
    std::uint32_t value;
  };
  const Case cases[] = {{{0x00, 0x00, 0x04, 0x00}, 4},
                        {{0x01, 0x00, 0x00, 0x00}, 65536},
                        {{0x01, 0x00, 0x02, 0x00}, 0x00010002}};
  Layout l;
  l.pageLength = 4096;
  // The reader refuses counts that the file could not hold. The largest case is 65538, and 18
  // pages of 4090 slots give 73620.
  l.pages = 18;  // 18 pages of 4090 one-byte slots hold the largest count
  l.recordLength = 1;
  l.physicalLength = 1;
  l.keys = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Image image = MakeV5(l);
    // Overwrites the count with raw bytes, so the test does not depend on the swapped helper being
    // right. Read as a plain 32-bit value, the first case would be 0x00040000 instead of 4.
    image.put(0x1A, c.raw);
    const DatReadResult result = image.read();
    ASSERT_EQ(result.status, 0) << result.message;
    // No page is marked as data, so no records are found; the declared count is what matters here.
    EXPECT_EQ(result.file.declaredRecords, c.value);
  }
}

TEST(DatReaderHeader, RecoveryMarkRejectsOnlyVersion5) {
  Layout l = V6Fixed(0);
  Image v5 = MakeV5(l);
  // The same word is 0xFFFF in each control record that WriteV6Fcr produces, so the check has to
  // depend on the version.
  v5.u16(0x22, 0xFFFF);
  const DatReadResult rejected = v5.read("OLD.DAT");
  EXPECT_EQ(rejected.status, status::kIoError);
  EXPECT_EQ(rejected.message, "OLD.DAT: the file is marked as inconsistent and needs recovery");

  const Image v6 = MakeV6(l);  // carries 0xFFFF at 0x22 like every v6 file
  const DatReadResult accepted = v6.read();
  EXPECT_EQ(accepted.status, 0) << accepted.message;
  EXPECT_EQ(accepted.file.formatVersion, 6);
}

// ---------------------------------------------------------------------------
// Damaged and unsupported files
// ---------------------------------------------------------------------------

using Maker = std::function<std::vector<std::uint8_t>()>;
using Change = std::function<void(Image&, const Layout&)>;

// A maker for the bytes, the status they must give and a piece of text that the message must
// contain. The text shows that the file was refused for the intended reason and not by some other
// check.
struct DamagedCase {
  std::string what;
  Maker make;
  Status status;
  std::string messagePart;
};

Maker Truncated(const std::string& fixture, std::size_t length) {
  return [=] {
    std::vector<std::uint8_t> bytes = FixtureBytes(fixture);
    // The minimum keeps resize from lengthening a short fixture with zeros.
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
  };
}

// A valid v5 file with one 4-byte key and no records, then `change`.
Maker V5(Change change) {
  // Nothing is built until the maker is called. The capture by value lets the maker outlive this
  // function's arguments, which the table of cases relies on.
  return [=] {
    const Layout l;
    Image image = MakeV5(l);
    change(image, l);
    return image.bytes;
  };
}

// A valid v6 file with one record, then `change`.
Maker V6(Change change, Layout l = V6Fixed(1)) {
  // The starting file is readable, with logical page 1 mapped to page 4 and one used slot, so a
  // refusal comes from the change or from the layout passed in.
  return [=] {
    Image image = MakeV6(l);
    MapPage(image, 1, 'D', 4);
    MarkV6DataPage(image, 4, 1);
    PutV6Record(image, Slot(image, l, 4, 0), Bytes("record-0"));
    change(image, l);
    return image.bytes;
  };
}

// A v5 variable file: one record per pointer, variable data on one page.
Maker V5Variable(std::vector<Fragment> fragments, std::vector<std::vector<std::uint8_t>> pointers) {
  // Declares as many records as there are pointers and places pointer i in slot i, so the scan
  // reaches each one.
  return [=] {
    V5VariableFile file(static_cast<std::uint32_t>(pointers.size()));
    FragmentPage(file.image, V5VariableFile::kFragmentPage, fragments);
    for (std::size_t i = 0; i < pointers.size(); ++i) {
      file.record(i, "record-" + std::to_string(i), pointers[i]);
    }
    return file.image.bytes;
  };
}

// For cases where the layout itself is what makes the file unreadable.
void NoChange(Image&, const Layout&) {}

const std::vector<DamagedCase>& DamagedCases() {
  constexpr std::uint32_t kPage = V5VariableFile::kFragmentPage;
  // Page 1 holds the copy with the higher usage count, so changes have to go there to be noticed.
  // In a v5 file the first descriptor starts at 0x110, which puts its attributes at 0x118 and its
  // position at 0x124.
  const std::size_t v6Fcr = 512;  // the current control record of a V6() file
  static const std::vector<DamagedCase> cases = {
      {"empty file", Truncated("MBBSEMU.DAT", 0), 30, "the file is empty"},
      {"v5 cut inside the header", Truncated("MBBSEMU.DAT", 3), 30, "too short"},
      {"v5 cut before the key descriptors", Truncated("MBBSEMU.DAT", 0x100), 30, "too short"},
      {"v5 cut inside a page", Truncated("MBBSEMU.DAT", 2600), 30, "not a whole number"},
      {"v5 cut at a page boundary", Truncated("MBBSEMU.DAT", 2560), 30,
       "counts 6 pages but the file holds 5"},
      {"v5 variable cut in half", Truncated("VARIABLE.DAT", 512 * 578), 30, "truncated"},
      {"v6 first page only", Truncated("GALTELA.DAT", 4096), 30, "second file control record"},
      {"v6 control records only", Truncated("GALTELA.DAT", 8192), 30,
       "more than the file can hold"},
      {"v6 cut before its last data pages", Truncated("GALTELA.DAT", 81920), 30,
       "outside the file"},

      {"bytes 0-3 all non-zero", V5([](Image& i, const Layout&) {
         i.put(0, {1, 2, 3, 4});
       }),
       30, "not a record-manager data file"},
      {"unknown version byte", V5([](Image& i, const Layout&) { i.u8(7, 9); }), 30, "version 0x09"},
      {"page length 0", V5([](Image& i, const Layout&) { i.u16(8, 0); }), 30,
       "page length 0 is below 512"},
      {"page length 700", V5([](Image& i, const Layout&) { i.u16(8, 700); }), 30,
       "page length 700 is not a multiple of 512"},
      {"record length 0", V5([](Image& i, const Layout&) { i.u16(0x16, 0); }), 30,
       "record length is 0"},
      {"slot shorter than the record", V5([](Image& i, const Layout&) { i.u16(0x18, 7); }), 30,
       "physical record length 7 is too short"},
      {"huge record count", V5([](Image& i, const Layout&) { i.swapped(0x1A, 0xFFFFFFFF); }), 30,
       "declares 4294967295 records"},
      {"key offset beyond the record", V5([](Image& i, const Layout&) { i.u16(0x124, 6); }), 30,
       "key 0 segment 0 (offset 6, length 4) lies beyond the record length 8"},
      {"key segments run off the page", V5([](Image& i, const Layout&) {
         // Fills the page with eight descriptors, from 0x110 up to 512, each promising another
         // segment. A length of 1 keeps each segment within the record, so the missing end is what
         // fails.
         for (std::size_t at = 0x110; at + 30 <= 512; at += 30) {
           i.u16(at + 0x08, attr::kSegmented);
           i.u16(at + 0x16, 1);
         }
       }),
       30, "run past the end"},
      {"ACS key without an ACS", V5([](Image& i, const Layout&) { i.u16(0x118, 0x0120); }), 30,
       "holds none"},
      {"compressed", V5([](Image& i, const Layout&) { i.u16(0x106, 0x0008); }), 30, "compressed"},
      {"accelerated", V5([](Image& i, const Layout&) { i.u16(0x0A, 0x4000); }), 30, "accelerated"},
      {"needs recovery", V5([](Image& i, const Layout&) { i.u16(0x22, 0xFFFF); }), 2, "recovery"},
      {"free chain loops", V5([](Image& i, const Layout& l) {
         MarkV5DataPage(i, 1);
         const auto slot0 = static_cast<std::uint32_t>(Slot(i, l, 1, 0));
         const auto slot1 = static_cast<std::uint32_t>(Slot(i, l, 1, 1));
         // The header leads to slot 0, slot 0 to slot 1 and slot 1 back to slot 0. Both links are
         // valid slot offsets, 518 and 526, so the repetition is the one thing wrong.
         i.swapped(0x10, slot0);
         i.swapped(slot0, slot1);
         i.swapped(slot1, slot0);
       }),
       30, "deleted-record chain loops"},
      {"free chain points between slots", V5([](Image& i, const Layout&) { i.swapped(0x10, 519); }),
       30, "not a record slot"},

      {"fragment chain loops",
       V5Variable({{Concat(Pointer(kPage, 0), Bytes("x")), false, true}}, {Pointer(kPage, 0)}), 30,
       "reached twice"},
      {"two records share a fragment",
       V5Variable({{Bytes("x")}}, {Pointer(kPage, 0), Pointer(kPage, 0)}), 30, "reached twice"},
      {"pointer to an empty fragment slot",
       V5Variable({Filler(), {Bytes("x")}}, {Pointer(kPage, 0)}), 30, "is empty"},
      {"pointer beyond the fragment count", V5Variable({{Bytes("x")}}, {Pointer(kPage, 3)}), 30,
       "holds 1 fragments"},
      {"pointer beyond the file", V5Variable({{Bytes("x")}}, {Pointer(0x010000, 0)}), 30,
       "outside the file"},
      {"fragment too short for its next pointer",
       V5Variable({{Bytes("ab"), false, true}}, {Pointer(kPage, 0)}), 30, "too short"},

      {"v6 compressed", V6([=](Image& i, const Layout&) { i.u16(v6Fcr + 0x106, 0x0008); }), 30,
       "compressed"},
      {"v6 variable-allocation tables",
       V6([=](Image& i, const Layout&) { i.u16(v6Fcr + 0x106, 0x0800); }), 30,
       "variable-allocation tables"},
      {"v6 accelerated", V6([=](Image& i, const Layout&) { i.u16(v6Fcr + 0x0A, 1); }), 30,
       "accelerated"},
      {"v6 key table disagrees with the key count",
       V6([=](Image& i, const Layout&) { i.u8(v6Fcr + 0x76, 3); }), 30, "key table holds 3"},
      {"v6 key position below 2", V6([=](Image& i, const Layout&) { i.u16(v6Fcr + 0x124, 1); }), 30,
       "position 1"},
      {"v6 unknown page type", V6([](Image& i, const Layout&) { MapPage(i, 2, 'Q', 5); }), 30,
       "unknown page type 0x51"},
      {"v6 data page outside the file",
       V6([](Image& i, const Layout&) { MapPage(i, 1, 'D', 0x4000); }), 30, "outside the file"},
      {"v6 two logical pages on one page",
       V6([](Image& i, const Layout&) { MapPage(i, 2, 'D', 4); }), 30, "two logical pages"},
      {"v6 allocation table group beyond the file",
       V6(NoChange,
          [] {
            Layout l = V6Fixed(1);
            // 130 logical pages need a second table group at page 130, but the file has six pages.
            l.logicalPages = 130;
            return l;
          }()),
       30, "allocation table at page 130 lies beyond the end of the file"},
      {"v6 no allocation table", V6([](Image& i, const Layout&) {
         // Both copies lose their mark, so neither can serve in place of the other.
         i.put(i.page(2), {0, 0});
         i.put(i.page(3), {0, 0});
       }),
       30, "not a page allocation table"},
  };
  return cases;
}

TEST(DatReaderDamaged, EachGivesAStatusAndAMessageNamingTheFile) {
  for (const DamagedCase& c : DamagedCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = c.make();
    const DatReadResult result = ReadDatBytes(bytes.data(), bytes.size(), "DAMAGED.DAT");
    EXPECT_EQ(result.status, c.status) << result.message;
    // The name must be at the very start of the message, hence the comparison with position 0.
    EXPECT_EQ(result.message.rfind("DAMAGED.DAT: ", 0), 0u) << result.message;
    EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
    // A failed read must not hand back the records it had collected before the failure.
    EXPECT_TRUE(result.file.records.empty());
  }
}

// Every prefix of a real file, and every single-byte corruption of a small
// one, must end with either a result or a status: never a crash or a hang
// (run under the sanitizers, this also catches any read out of bounds).
TEST(DatReaderDamaged, EveryTruncationAndByteFlipOfASmallFileIsHandled) {
  const std::vector<std::uint8_t> original = FixtureBytes("MBBSEMU.DAT");
  // Also catches a missing fixture, whose empty contents would let both loops finish without
  // testing anything.
  ASSERT_EQ(original.size(), 3072u);
  // Lengths run 0, 7, 14 and so on, staying below the full 3072 bytes, and each one must be
  // refused.
  for (std::size_t length = 0; length < original.size(); length += 7) {
    const DatReadResult result = ReadDatBytes(original.data(), length, "CUT.DAT");
    EXPECT_NE(result.status, 0) << "length " << length;
    EXPECT_EQ(result.message.rfind("CUT.DAT: ", 0), 0u) << result.message;
  }
  for (std::size_t at = 0; at < original.size(); ++at) {
    // Starts from the intact bytes each time, so exactly one byte differs. The exclusive or with
    // 0xFF inverts its eight bits and thus changes it whatever its value.
    std::vector<std::uint8_t> bytes = original;
    bytes[at] ^= 0xFF;
    const DatReadResult result = ReadDatBytes(bytes.data(), bytes.size(), "FLIP.DAT");
    if (result.status != 0) {
      EXPECT_EQ(result.message.rfind("FLIP.DAT: ", 0), 0u) << result.message;
    } else {
      // A flipped byte may leave a readable file, for example when it lies inside a record. What
      // can still be required is that the scan did not go past the declared count.
      EXPECT_LE(result.file.records.size(), result.file.declaredRecords);
    }
  }
}

}  // namespace
}  // namespace qst::btrieve
