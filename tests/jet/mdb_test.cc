// The Access writer and reader. Files the writer makes are read back by
// every independent reader available here: the mdbtools commands, the npm
// package mdb-reader (run with node), and our own libmdb reader; the parts
// of the file no reader looks at (header, system catalog, its indexes) are
// checked byte by byte against what Jet itself writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jet/mdb_reader.h"
#include "jet/mdb_writer.h"
#include "support/access_readers.h"
#include "support/temp_dir.h"

namespace qst::jet {
namespace {

namespace fs = std::filesystem;
using test::ExpectSameRows;
using test::TableData;
using test::TempDir;

// ---------------------------------------------------------------------------
// Helpers

std::string Repeat(const std::string& piece, int times) {
  // The count is of whole pieces, so a multi-byte character stays intact: the three-byte euro sign
  // repeated 255 times gives 765 bytes but 255 characters, which is what a Text column of size 255
  // counts.
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Adds all tables before the first row, so definition and map pages come ahead of the data pages.
// Tests that look at fixed page numbers rely on this order. A failed ASSERT leaves just this
// function, so the caller carries on and has to notice by itself that the file is not there.
void WriteDatabase(const fs::path& path, const std::vector<TableData>& tables) {
  std::string error;
  auto writer = MdbWriter::Create(path.string(), error);
  ASSERT_NE(writer, nullptr) << error;
  for (const TableData& t : tables) ASSERT_TRUE(writer->AddTable(t.name, t.columns, error)) << error;
  for (const TableData& t : tables) {
    for (const Row& r : t.rows) ASSERT_TRUE(writer->AppendRow(t.name, r, error)) << t.name << ": " << error;
  }
  // The target path gets its file from Finish; a writer dropped before that leaves the target as
  // it was.
  ASSERT_TRUE(writer->Finish(error)) << error;
}

// Little-endian, as the file stores its numbers: bytes 54 06 give 0x0654. The casts to unsigned
// char matter where char is signed, because a byte such as 0xF8 would otherwise be sign-extended
// and spoil the higher bits. Both bytes must lie inside the string, since operator[] does not
// check.
std::uint32_t Get16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Low half first: bytes 01 00 00 0F give 0x0F000001. Get16 already returns 32 bits, so shifting
// the high half by 16 loses nothing.
std::uint32_t Get32(const std::string& b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

// Page numbers in the file count in units of this size, so page 17 begins at byte 17 * 4096.
constexpr std::size_t kPage = 4096;

// A page number past the end of the file makes substr throw, which fails the test; a file cut
// inside the page gives a shorter string.
std::string PageOf(const std::string& file, std::size_t page) { return file.substr(page * kPage, kPage); }

// Comparisons go through this where a failure should print readable bytes instead of control
// characters.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Takes numbers instead of a string literal, so zero bytes and values above 0x7F can be written
// plainly; a literal passed as a C string would end at its first zero.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The rows of a data page, in slot order.
std::vector<std::string> PageRows(const std::string& page) {
  // Rows are packed from the end of the page towards the front, so a row ends where the row of the
  // slot before it starts, and slot 0 ends at byte 4096. A first row starting at 4021 is therefore
  // 75 bytes long.
  std::vector<std::string> rows;
  const std::uint32_t count = Get16(page, 12);
  std::uint32_t end = kPage;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The low 13 bits are the offset; the top three bits of a slot are not part of it. Offsets
    // must fall from slot to slot: a larger one would make end - start wrap around, and the row
    // would run on to the end of the page.
    const std::uint32_t start = Get16(page, 14 + 2 * i) & 0x1FFF;
    rows.push_back(page.substr(start, end - start));
    end = start;
  }
  return rows;
}

// The entries of an index leaf page, cut where the entry mask says.
std::vector<std::string> LeafEntries(const std::string& page) {
  // Bit n of the mask, counted from byte 27, says that an entry ends n bytes into the area that
  // starts at byte 480. A first entry of 9 bytes sets bit 9, which is bit 1 of byte 28.
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Bit 0 would mean an entry of no length, so the scan starts at 1. It includes bit 3616, the end
  // of an entry that fills the area to its last byte; that bit sits in byte 479, just before the
  // entries.
  for (std::size_t bit = 1; bit <= kPage - 480; ++bit) {
    if ((static_cast<unsigned char>(page[27 + bit / 8]) >> (bit % 8)) & 1) {
      entries.push_back(page.substr(480 + start, bit - start));
      // The next entry begins where this one ends. Bytes after the last set bit belong to no entry
      // and are not returned, so a page with an empty mask gives an empty list.
      start = bit;
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------
// The round-trip database: several tables covering empty tables, text of
// every length up to the column size, characters that compress and ones
// that do not, nulls, extreme integers, and a table of 20,000 rows over more
// than 512 pages.

std::vector<TableData> MatrixTables() {
  // The order of the tables is part of the contract: the layout test finds table t in catalog row
  // 8 + t and expects Longs at index 1.
  std::vector<TableData> tables;

  // Without rows the table gets no data page, and the layout test expects its page map to stay
  // inline in the row.
  tables.push_back({"Empty", {{"Id", Column::Long, 4}, {"Label", Column::Text, 20}}, {}});

  TableData longs{"Longs", {{"A", Column::Long, 4}, {"B", Column::Long, 4}}, {}};
  const std::int32_t extremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  // At 255 rows a page, 600 rows fill two pages and leave 90 for the third, the split the layout
  // test asks for.
  for (int i = 0; i < 600; ++i) {  // 255 rows a page at most: three pages
    Row row(2);  // nulls
    // The first seven rows take the extreme values. The formula then runs from -975003 at i = 7 to
    // 1139029 at i = 599, well inside 32 bits.
    row[0] = i < 7 ? extremes[i] : i * 3571 - 1000000;
    // Rows whose number divides by five keep the null, so the null mask changes from row to row
    // within a page.
    if (i % 5 != 0) row[1] = -i;
    longs.rows.push_back(std::move(row));
  }
  tables.push_back(longs);

  TableData texts{"Texts",
                  {{"Number", Column::Long, 4},
                   {"Short", Column::Text, 1},
                   {"Name", Column::Text, 255},
                   {"Note", Column::Text, 10}},
                  {}};
  // Null and the empty string are separate entries because the round trip must keep them apart.
  // The others sit at the column's size limit or at the edge between compressed and plain storage,
  // which StoresTextCompressedWhereThatIsShorter pins byte by byte.
  const std::vector<Value> names = {std::string(),
                                    Value{},
                                    std::string("a"),
                                    std::string("ab"),
                                    std::string("abc"),
                                    std::string(254, 'x'),
                                    std::string(255, 'y'),
                                    std::string("\xC3\xA9"),                  // é
                                    std::string("\xC3\x9F"),                  // ß
                                    std::string("\xE2\x82\xAC"),              // €
                                    Repeat("\xC3\xA9", 255),                  // 255 é, compressed
                                    Repeat("\xE2\x82\xAC", 255),              // 255 €, plain
                                    Repeat("\xE2\x82\xAC", 254) + "z",        // 254 € and one z
                                    std::string("Stra\xC3\x9F" "e \xE2\x82\xAC 5, caf\xC3\xA9"),
                                    std::string("abcd\xE2\x82\xAC" "efgh"),   // switches modes
                                    std::string("\xC4\x80" "aaa"),            // U+0100: low byte 0
                                    std::string("\xEF\xBB\xBF" "ab"),         // starts with U+FEFF
                                    std::string("\xC3\xBF\xC3\xBF\xC3\xBF"),  // U+00FF
                                    std::string("He said \"hi\", then left; 'ok'?"),
                                    std::string("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),  // Cyrillic
                                    std::string(" leading and trailing spaces "),
                                    std::string("ab\0cd  ", 7),                  // a NUL inside
                                    std::string("\0 x\xC3\xA9", 5)};            // a NUL first
  // One character is the limit of this column, yet it may take one, two or three bytes in UTF-8; a
  // limit counted in bytes would refuse the last two texts.
  const std::vector<Value> shorts = {std::string(), std::string("x"), std::string("\xC3\xA9"),
                                     std::string("\xE2\x82\xAC"), Value{}};
  const std::vector<Value> notes = {std::string("0123456789"), std::string("\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA"),
                                    Repeat("\xE2\x82\xAC", 10), Value{}, std::string("n")};
  // Short and Note both cycle through five values, so their pairing is fixed: row 4 has a null
  // Short beside the Note "n", and row 5 starts again with an empty Short and ten digits.
  for (std::size_t i = 0; i < names.size(); ++i) {
    texts.rows.push_back({static_cast<std::int32_t>(i), shorts[i % shorts.size()], names[i], notes[i % notes.size()]});
  }
  tables.push_back(texts);

  // The name is also an SQL keyword, and the reader test asks for it in lower case. Its last row
  // mixes nulls with an empty Description, so a reader that takes one for the other fails.
  tables.push_back({"TABLE",
                    {{"Number", Column::Long, 4},
                     {"Name", Column::Text, 30},
                     {"Description", Column::Text, 255},
                     {"RED", Column::Long, 4},
                     {"GREEN", Column::Long, 4},
                     {"BLUE", Column::Long, 4}},
                    {{1, std::string("Fire Shield"), std::string("Burns attackers."), 255, 64, 0},
                     {2, std::string("Ice \xE2\x80\x94 Armour"), Value{}, 0, 128, 255},
                     {3, Value{}, std::string(), Value{}, Value{}, Value{}}}});

  // Characters beyond UTF-16's first plane: two code units each.
  tables.push_back({"Astral",
                    {{"Id", Column::Long, 4}, {"Text", Column::Text, 4}},
                    {{1, std::string("\xF0\x9D\x84\x9E")}, {2, std::string("a\xF0\x9F\x98\x80" "b")}}});

  // This table makes the file outgrow a map that fits in a row: such a map covers 512 pages, and
  // the layout test needs more.
  TableData big{"Big",
                {{"Id", Column::Long, 4},
                 {"Name", Column::Text, 30},
                 {"Description", Column::Text, 255},
                 {"Value", Column::Long, 4}},
                {}};
  // Each entry is one character of one to three UTF-8 bytes, so counting entries counts
  // characters. The index further down is taken modulo 10, the length of this list.
  const std::vector<std::string> alphabet = {"a", "b", "c", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xC3\x9F", "x", "Z", "9"};
  for (int i = 0; i < 20000; ++i) {
    Row row(4);  // nulls
    row[0] = i - 10000;
    // Every 17th name is null. The others end in é, which takes one byte in compressed text, or in
    // €, which takes two, so neighbouring rows are stored differently.
    if (i % 17 != 0) row[1] = "Name " + std::to_string(i) + (i % 2 ? "\xC3\xA9" : "\xE2\x82\xAC");
    std::string description;
    // The remainder keeps the length between 0 and 255, the column's limit: i = 40 gives 280 % 256
    // = 24. Multiples of 23 are forced to be empty.
    const int length = i % 23 == 0 ? 0 : (i * 7) % 256;
    // The step of 1, 2 or 3 depends on the row, so neighbouring rows differ in more than length.
    // For i = 4 the step is 2 and the text begins with entries 4, 6, 8, 0 and 2: é, ß, Z, a, c.
    for (int k = 0; k < length; ++k) description += alphabet[static_cast<std::size_t>((i + k * (1 + i % 3)) % 10)];
    row[2] = std::move(description);
    // The largest product, 19999 * 104729 = 2094475271, still fits a signed 32-bit integer; more
    // rows or a larger factor would overflow. Odd rows are negative and every 11th value is null.
    if (i % 11 != 0) row[3] = (i % 2 ? -1 : 1) * i * 104729;
    big.rows.push_back(std::move(row));
  }
  tables.push_back(big);
  return tables;
}

// The database is written once for the whole suite because it is large. The tests share it and
// must leave both the file and the table list unchanged, or the outcome would depend on the order
// they run in.
class MdbRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    tables_ = new std::vector<TableData>(MatrixTables());
    // The path lies inside the temporary folder, so dir_ has to stay alive until the last test of
    // the suite has finished.
    file_ = (dir_->path() / "matrix.mdb").string();
    WriteDatabase(file_, *tables_);
  }
  static void TearDownTestSuite() {
    delete tables_;
    delete dir_;
    tables_ = nullptr;
    dir_ = nullptr;
  }
  // An assertion that fails while the suite is set up does not reach the tests by itself. This
  // check does, and a failure here keeps the test body from running on a file that is not there.
  void SetUp() override { ASSERT_TRUE(fs::exists(file_)) << "the round-trip database was not written"; }

  static TempDir* dir_;
  static std::vector<TableData>* tables_;
  static std::string file_;
};

TempDir* MdbRoundTrip::dir_ = nullptr;
std::vector<TableData>* MdbRoundTrip::tables_ = nullptr;
std::string MdbRoundTrip::file_;

TEST_F(MdbRoundTrip, OwnReaderReadsEveryTableColumnAndValue) {
  test::ExpectOwnReaderReads(file_, *tables_);

  std::string error;
  auto reader = MdbReader::Open(file_, error);
  ASSERT_NE(reader, nullptr) << error;
  // Names are matched without regard to case when nothing matches exactly.
  std::vector<Row> rows;
  // The table is stored as "TABLE", so this succeeds through the match that ignores case.
  ASSERT_TRUE(reader->ReadRows("table", rows, error)) << error;
  EXPECT_EQ(rows.size(), 3u);
  // An unknown table must be an error, not an empty result, and the message has to repeat the name
  // that was asked for.
  EXPECT_FALSE(reader->ReadRows("NoSuchTable", rows, error));
  EXPECT_NE(error.find("no table named \"NoSuchTable\""), std::string::npos) << error;
}

TEST_F(MdbRoundTrip, DataPagesAndMapsKeepAccessLimits) {
  // Past 512 pages neither the global map nor the big table's own map fits
  // in a row; both name bitmap pages, which the readers above follow.
  const std::string file = test::ReadAll(file_);
  // A precondition for the checks below: in a smaller file the global map could still be inline,
  // and the reference form would not be tested.
  ASSERT_GT(file.size(), 512 * kPage);
  // The first byte of a map row tells its form: 0 for a bitmap held in the row itself, 1 for a
  // list of pages that hold the bitmap.
  EXPECT_EQ(PageRows(PageOf(file, 1))[0][0], 1) << "global map by reference";
  const std::vector<std::string> catalog = PageRows(PageOf(file, 17));
  ASSERT_EQ(catalog.size(), 8 + tables_->size());
  for (std::size_t t = 0; t < tables_->size(); ++t) {
    // A catalog row starts with a two-byte column count, and the Id follows at offset 2. For a
    // table the Id is also the page of its definition, so it can be used directly as a page
    // number.
    const std::string definition = PageOf(file, Get32(catalog[8 + t], 2));
    // The pointer packs a row number into its low byte and a page number into the three bytes
    // above: 0x1600 would mean row 0 of page 22.
    const std::uint32_t owned = Get32(definition, 55);
    const std::string map = PageRows(PageOf(file, owned >> 8))[owned & 0xFF];
    // Last pages are written when the file is finished, after Big's: other
    // tables with several pages may span past 512 pages as well.
    if ((*tables_)[t].name == "Big") {
      EXPECT_EQ(map[0], 1);
    }
    if ((*tables_)[t].rows.empty()) {
      EXPECT_EQ(map[0], 0);
    }
    // In the reference form four-byte page numbers follow the form byte, so the first bitmap page
    // is read from offset 1.
    if (map[0] == 1) {
      EXPECT_EQ(PageOf(file, Get32(map, 1))[0], 0x05) << "a bitmap page";
    }
  }

  // Access takes at most 255 rows on a data page, however short they are.
  ASSERT_EQ((*tables_)[1].name, "Longs");
  const std::uint32_t longs = Get32(catalog[8 + 1], 2);
  // Counts rows by walking the whole file instead of the table's map, so a page that the map left
  // out would still be seen. Data pages have type 0x01 and carry the definition page of their
  // owner at offset 4.
  std::vector<std::uint32_t> rowsPerPage;
  for (std::size_t p = 0; p < file.size() / kPage; ++p) {
    const std::string page = PageOf(file, p);
    if (page[0] == 0x01 && Get32(page, 4) == longs) rowsPerPage.push_back(Get16(page, 12));
  }
  EXPECT_EQ(rowsPerPage, (std::vector<std::uint32_t>{255, 255, 90}));
}

TEST_F(MdbRoundTrip, MdbtoolsSeeJet4TablesSchemaAndValues) { test::ExpectMdbtoolsRead(file_, *tables_); }

TEST_F(MdbRoundTrip, MdbReaderPackageReadsEveryValue) {
  QST_NEED_MDB_READER();
  test::ExpectMdbReaderReads(file_, *tables_, dir_->path());
}

// ---------------------------------------------------------------------------
// The parts no reader checks

// RC4 written again here, so that the header is checked against an
// implementation independent of the writer's.
std::string Rc4Stream(std::size_t n) {
  // The key is shorter than the state, so the scheduling loop below goes round it with i % 4.
  const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % 4]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::string out;
  // The output length ends this loop, while i and j wrap at 256. XOR with the same stream both
  // masks and unmasks, so one function serves for either direction.
  for (int i = 0, j = 0; out.size() < n;) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out.push_back(static_cast<char>(s[(s[i] + s[j]) & 0xFF]));
  }
  return out;
}

TEST(MdbWriterLayout, EmptyDatabaseIsTheJetSkeleton) {
  TempDir dir;
  const fs::path path = dir / "empty.mdb";
  WriteDatabase(path, {});
  const std::string file = test::ReadAll(path);
  // Pages 0 to 18 are there before any table is added, so the first table of a caller has its
  // definition on page 19.
  ASSERT_EQ(file.size(), 19 * kPage);

  // Page 0, with the 128 masked bytes unmasked.
  std::string header = PageOf(file, 0);
  // The masked region runs from 0x18 up to 0x97. The bytes at 0x98 in the list below are stored as
  // they are, and unmasking too much would spoil them.
  const std::string stream = Rc4Stream(128);
  // Checks the test's own RC4 first, so that a mistake in it is not taken for a wrong header.
  ASSERT_EQ(Hex(stream.substr(0, 8)), "B5 6F 03 62 61 08 C2 55");
  for (std::size_t i = 0; i < 128; ++i) header[0x18 + i] = static_cast<char>(header[0x18 + i] ^ stream[i]);
  double created = 0;
  // Copied instead of cast because the offset is not aligned for a double. The exact comparison
  // expects a fixed creation time, not the clock's, and the password mask below is derived from
  // its whole days.
  std::memcpy(&created, &header[0x72], sizeof created);
  EXPECT_EQ(created, 42850.48191293982);
  // The password field has a second mask under the RC4 one: the whole days of the creation date,
  // repeated every four bytes, low byte first. 42850 is 0xA762, so each group is XORed with 62 A7
  // 00 00, and a field without a password comes out as zeros.
  std::string password = header.substr(0x42, 40);
  for (std::size_t i = 0; i < 40; i += 4) {
    const std::uint32_t mask = 42850;  // whole days of the creation date
    for (std::size_t k = 0; k < 4; ++k) password[i + k] = static_cast<char>(password[i + k] ^ ((mask >> (8 * k)) & 0xFF));
  }
  EXPECT_EQ(password, std::string(40, '\0')) << "no password";
  // These offsets are read from the header after unmasking. Texts with zero bytes are built with
  // an explicit length; otherwise the comparison would stop short of the terminating zero after
  // "Standard Jet DB".
  const struct {
    std::size_t offset;
    std::string bytes;
  } header_cases[] = {
      {0x00, Bytes({0x00, 0x01, 0x00, 0x00})},
      {0x04, std::string("Standard Jet DB", 16)},
      {0x14, Bytes({0x01, 0x00, 0x00, 0x00})},
      {0x18, Bytes({0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0})},
      {0x3C, Bytes({0xE4, 0x04, 0x00, 0x00, 0x00, 0x00})},  // code page 1252, pages not encoded
      {0x6A, Bytes({0xA6, 0x11, 0x00, 0x00, 0x09, 0x04, 0x00, 0x00})},
      {0x7A, std::string(30, '\0')},  // the end of the masked region
      {0x98, Bytes({0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00})},
      {0xE00, Bytes({0x01, 0x01, 0x00, 0x01, 0x00, 0x01})},
      {0xFFE, Bytes({0x00, 0x01})},
  };
  for (const auto& c : header_cases) {
    EXPECT_EQ(Hex(header.substr(c.offset, c.bytes.size())), Hex(c.bytes)) << "header offset " << c.offset;
  }

  // Every page: type, free-space field, owner (data and leaf pages).
  const struct {
    int type;
    std::uint32_t free;
    std::uint32_t owner;
  } pages[19] = {{0x00, 0, 0},      {0x01, 3940, 1}, {0x02, 3038, 0}, {0x02, 3753, 0}, {0x02, 3563, 0},
                 {0x02, 3275, 0},   {0x01, 2804, 0}, {0x04, 3439, 2}, {0x04, 3544, 2}, {0x01, 3869, 0},
                 {0x04, 3472, 3},   {0x01, 3727, 0}, {0x04, 3616, 4}, {0x01, 3727, 0}, {0x04, 3616, 5},
                 {0x04, 3616, 5},   {0x04, 3616, 5}, {0x01, 3400, 2}, {0x01, 3746, 3}};
  // Starts at 1 because page 0 is the header, which has a layout of its own and was checked above.
  for (std::size_t p = 1; p < 19; ++p) {
    const std::string page = PageOf(file, p);
    EXPECT_EQ(static_cast<unsigned char>(page[0]), pages[p].type) << "page " << p;
    EXPECT_EQ(Get16(page, 2), pages[p].free) << "page " << p;
    // Definition pages, type 0x02, have no owner to compare; the zeros listed for them are
    // placeholders.
    if (pages[p].type != 0x02) {
      EXPECT_EQ(Get32(page, 4), pages[p].owner) << "page " << p;
    }
  }
  // Table definitions: length, row count, table type; rows on their pages.
  const std::uint32_t lengths[] = {1050, 335, 525, 813};
  const std::uint32_t rows[] = {8, 16, 0, 0};
  for (std::size_t t = 0; t < 4; ++t) {
    const std::string page = PageOf(file, 2 + t);
    EXPECT_EQ(Get32(page, 8), lengths[t]) << "definition on page " << 2 + t;
    EXPECT_EQ(Get32(page, 16), rows[t]) << "definition on page " << 2 + t;
    EXPECT_EQ(static_cast<unsigned char>(page[40]), 0x53);
  }
  EXPECT_EQ(Get16(PageOf(file, 17), 12), 8u);
  EXPECT_EQ(Get16(PageOf(file, 18), 12), 16u);
  std::vector<std::size_t> catalogRowSizes;
  for (const std::string& r : PageRows(PageOf(file, 17))) catalogRowSizes.push_back(r.size());
  EXPECT_EQ(catalogRowSizes, (std::vector<std::size_t>{75, 81, 89, 75, 85, 79, 85, 97}));

  // The global map: inline, pages 0-18 in use, the rest of its 512 free.
  const std::string global = PageRows(PageOf(file, 1))[0];
  // One form byte, a four-byte start page and 64 bytes of bitmap make 69 bytes, and 64 * 8 bits
  // cover the 512 pages.
  ASSERT_EQ(global.size(), 69u);
  // A set bit means a free page here. After the five leading bytes, two zero bytes mark pages 0 to
  // 15 as used, and F8 clears the three low bits for pages 16, 17 and 18.
  EXPECT_EQ(Hex(global.substr(0, 8)), "00 00 00 00 00 00 00 F8");
  EXPECT_EQ(global.substr(8), std::string(61, '\xFF'));

  // Index entries as Jet writes them: MSysObjects by Id, and "Tables" by
  // (ParentId, Name).
  const std::vector<std::string> ids = LeafEntries(PageOf(file, 8));
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), Bytes({0x7F, 0x80, 0, 0, 2, 0, 0, 0x11, 4})), ids.end());
  const std::vector<std::string> names = LeafEntries(PageOf(file, 7));
  ASSERT_EQ(names.size(), 8u);
  const std::string tables =
      Bytes({0x7F, 0x8F, 0, 0, 0, 0x7F, 0x6D, 0x4A, 0x4C, 0x5E, 0x51, 0x6B, 0x01, 0x00, 0, 0, 0x11, 0});
  EXPECT_NE(std::find(names.begin(), names.end(), tables), names.end()) << Hex(tables);
  // std::string compares chars as unsigned bytes, which is the order an index needs, so the plain
  // sort check is enough even for entries with bytes above 0x7F.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(LeafEntries(PageOf(file, 10)).size(), 16u);
}

TEST(MdbWriterLayout, CatalogAndItsIndexesListEveryTable) {
  TempDir dir;
  const fs::path path = dir / "three.mdb";
  const std::vector<Column> columns = {{"Id", Column::Long, 4}};
  // Just the middle table gets a row, so its one data page and its maps can be told apart from
  // those of its empty neighbours.
  WriteDatabase(path, {{"Alpha", columns, {}}, {"beta_2", columns, {{Value{7}}}}, {"Gamma 3", columns, {}}});
  const std::string file = test::ReadAll(path);
  // Each table: its definition page and its map page; then beta_2's one
  // data page, written when the file is finished.
  ASSERT_EQ(file.size(), 26 * kPage);
  const std::uint32_t definitionPages[] = {19, 21, 23};

  // The catalog rows: 8 of Jet's and one per table, Id = definition page.
  const std::vector<std::string> catalog = PageRows(PageOf(file, 17));
  ASSERT_EQ(catalog.size(), 11u);
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(Get32(catalog[8 + t], 2), definitionPages[t]);
    EXPECT_EQ(Get32(catalog[8 + t], 6), 0x0F000001u) << "parent: the Tables container";
  }
  // The row count in the definition and the key counts of both indexes have to grow with every
  // table added. They are stored apart from the rows, so a writer could add the rows and forget
  // them.
  EXPECT_EQ(Get32(PageOf(file, 2), 16), 11u);
  EXPECT_EQ(Get32(PageOf(file, 2), 63 + 4), 11u) << "distinct (ParentId, Name) keys";
  EXPECT_EQ(Get32(PageOf(file, 2), 75 + 4), 11u) << "distinct Ids";

  // Access rows: three roles on each table; the index counts object ids.
  EXPECT_EQ(PageRows(PageOf(file, 18)).size(), 25u);
  EXPECT_EQ(Get32(PageOf(file, 3), 16), 25u);
  EXPECT_EQ(Get32(PageOf(file, 3), 63 + 4), 11u);

  const struct {
    std::size_t page;
    std::size_t entries;
  } leaves[] = {{7, 11}, {8, 11}, {10, 25}};
  for (const auto& leaf : leaves) {
    const std::string page = PageOf(file, leaf.page);
    const std::vector<std::string> entries = LeafEntries(page);
    ASSERT_EQ(entries.size(), leaf.entries) << "leaf page " << leaf.page;
    std::size_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      total += entries[i].size();
      if (i > 0) {
        // Strictly ascending, so no two entries are equal, not even on page 10, where 25 rows
        // share 11 object ids; the entries must differ in more than their key.
        EXPECT_LT(entries[i - 1], entries[i]) << "leaf page " << leaf.page << " entry " << i;
      }
    }
    // The free-space field has to match what the entries leave. In the empty database page 8 holds
    // eight entries of nine bytes: 3616 - 72 = 3544, the number listed in the skeleton test.
    EXPECT_EQ(Get16(page, 2), kPage - 480 - total) << "leaf page " << leaf.page;
  }
  const std::vector<std::string> byName = LeafEntries(PageOf(file, 7));
  const std::string expected[] = {
      Bytes({0x7F, 0x8F, 0, 0, 1, 0x7F, 0x4A, 0x5E, 0x66, 0x57, 0x4A, 1, 0, 0, 0, 0x11, 8}),  // Alpha
      Bytes({0x7F, 0x8F, 0, 0, 1, 0x7F, 0x4C, 0x51, 0x6D, 0x4A, 0x2B, 0x03, 0x3A, 1, 0, 0, 0, 0x11, 9}),
      Bytes({0x7F, 0x8F, 0, 0, 1, 0x7F, 0x55, 0x4A, 0x60, 0x60, 0x4A, 0x07, 0x3C, 1, 0, 0, 0, 0x11, 10})};
  for (const std::string& e : expected) {
    EXPECT_NE(std::find(byName.begin(), byName.end(), e), byName.end()) << Hex(e);
  }
  const std::vector<std::string> byId = LeafEntries(PageOf(file, 8));
  EXPECT_NE(std::find(byId.begin(), byId.end(), Bytes({0x7F, 0x80, 0, 0, 21, 0, 0, 0x11, 9})), byId.end());

  // beta_2: its data page belongs to it and is the one page of its maps.
  EXPECT_EQ(Get32(PageOf(file, 25), 4), 21u);
  // Page 22 is the map page that follows beta_2's definition on page 21. Its two rows list the
  // pages the table owns and those that still have room, which here is the same single page.
  const std::vector<std::string> maps = PageRows(PageOf(file, 22));
  ASSERT_EQ(maps.size(), 2u);
  const std::string owned = Bytes({0, 24, 0, 0, 0, 0x02});  // start page 24, bit 1 = page 25
  EXPECT_EQ(Hex(maps[0].substr(0, 6)), Hex(owned));
  EXPECT_EQ(Hex(maps[1].substr(0, 6)), Hex(owned)) << "the page has room for more rows";
}

TEST(MdbWriterText, StoresTextCompressedWhereThatIsShorter) {
  // Compressed text starts with FF FE and then takes one byte for a character that fits, so it
  // pays from three characters on: "abc" takes 5 bytes instead of 6, while "ab" would take 4
  // either way. A zero byte switches modes. "abcd€efgh" needs 14 bytes against 18 plain, but
  // "€abc€" would need 12 against 10 and stays plain.
  const struct {
    std::string text;
    std::string stored;
  } cases[] = {
      {"", ""},
      {"a", Bytes({0x61, 0})},
      {"ab", Bytes({0x61, 0, 0x62, 0})},  // compressing would not save a byte
      {"abc", Bytes({0xFF, 0xFE, 0x61, 0x62, 0x63})},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", Bytes({0xFF, 0xFE, 0xE9, 0xE9, 0xE9})},
      {"\xC3\xBF\xC3\xBF\xC3\xBF", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"\xC3\xA9\xE2\x82\xAC", Bytes({0xE9, 0, 0xAC, 0x20})},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", Bytes({0xAC, 0x20, 0xAC, 0x20, 0xAC, 0x20})},
      {"abcd\xE2\x82\xAC" "efgh",
       Bytes({0xFF, 0xFE, 0x61, 0x62, 0x63, 0x64, 0x00, 0xAC, 0x20, 0x00, 0x65, 0x66, 0x67, 0x68})},
      {"\xE2\x82\xAC" "abc\xE2\x82\xAC", Bytes({0xAC, 0x20, 0x61, 0, 0x62, 0, 0x63, 0, 0xAC, 0x20})},
      {"\xC4\x80" "aaa", Bytes({0x00, 0x01, 0x61, 0, 0x61, 0, 0x61, 0})},  // U+0100 cannot be compressed
      {"\xEF\xBB\xBF" "ab", Bytes({0xFF, 0xFE, 0x00, 0xFF, 0xFE, 0x00, 0x61, 0x62})},  // always compressed
      {"\xF0\x9D\x84\x9E", Bytes({0x34, 0xD8, 0x1E, 0xDD})},
      {std::string("abc\0 ", 5), Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0, 0x20, 0})},  // a NUL cannot be compressed
  };
  TempDir dir;
  const fs::path path = dir / "text.mdb";
  TableData table{"T", {{"Text", Column::Text, 255}}, {}};
  // One row per case, in order, and all of them have to fit on a single data page, since the check
  // below reads page 21 alone.
  for (const auto& c : cases) table.rows.push_back({c.text});
  WriteDatabase(path, {table});
  const std::string file = test::ReadAll(path);
  const std::vector<std::string> rows = PageRows(PageOf(file, 21));  // definition 19, map 20
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Column count (2), the text, end offset, one offset, variable count, mask.
    ASSERT_GE(rows[i].size(), 9u);
    // Two bytes come before the text and seven after it: 2 for the end offset, 2 for the one
    // offset, 2 for the variable count and 1 for the mask. An empty text therefore gives a row of
    // exactly nine bytes and nothing to cut out.
    EXPECT_EQ(Hex(rows[i].substr(2, rows[i].size() - 9)), Hex(cases[i].stored)) << "text " << Hex(cases[i].text);
  }
}

// ---------------------------------------------------------------------------
// What the writer refuses

TEST(MdbWriterInput, RefusesBadTablesAndColumns) {
  const std::vector<Column> one = {{"Id", Column::Long, 4}};
  // The error is matched as a part of the message, so the wording around it may change. Each case
  // breaks one rule, or the writer could refuse it for a reason other than the one listed.
  const struct {
    std::string table;
    std::vector<Column> columns;
    std::string error;
  } cases[] = {
      {"", one, "must have 1 to 64 characters"},
      {std::string(65, 'a'), one, "must have 1 to 64 characters"},
      {"Bad.Name", one, "may hold only letters"},
      {"Caf\xC3\xA9", one, "may hold only letters"},
      {" Lead", one, "starts with a space"},
      {"msysThing", one, "kept for system tables"},
      {"existing", one, "already a table named"},
      {"NoColumns", {}, "has no columns"},
      {"T", {{"", Column::Long, 4}}, "must have 1 to 64 characters"},
      {"T", {{std::string(65, 'c'), Column::Long, 4}}, "must have 1 to 64 characters"},
      {"T", {{"a.b", Column::Long, 4}}, "does not allow"},
      {"T", {{"[x]", Column::Long, 4}}, "does not allow"},
      {"T", {{"bang!", Column::Long, 4}}, "does not allow"},
      {"T", {{"tick`", Column::Long, 4}}, "does not allow"},
      {"T", {{"tab\there", Column::Long, 4}}, "does not allow"},
      {"T", {{" x", Column::Long, 4}}, "starts with a space"},
      {"T", {{"bad\xC3", Column::Long, 4}}, "not valid UTF-8"},
      {"T", {{"Name", Column::Long, 4}, {"NAME", Column::Text, 5}}, "two columns named"},
      {"T", {{"Zero", Column::Text, 0}}, "1 to 255 characters"},
      {"T", {{"Wide", Column::Text, 256}}, "1 to 255 characters"},
      {"T", {{"Short", Column::Long, 2}}, "must have size 4"},
  };
  TempDir dir;
  std::string error;
  // One writer takes all the cases, so a refused table that left something behind would show up in
  // the finished file.
  auto writer = MdbWriter::Create((dir / "bad.mdb").string(), error);
  ASSERT_NE(writer, nullptr) << error;
  // Must be there before the loop: the case "existing" is refused as a duplicate of this name in
  // different letter case.
  ASSERT_TRUE(writer->AddTable("Existing", one, error)) << error;
  for (const auto& c : cases) {
    // Cleared so that the message of the previous case cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(writer->AddTable(c.table, c.columns, error)) << c.table;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.table << ": " << error;
  }
  // Names that are fine, and the refusals left no trace.
  ASSERT_TRUE(writer->AddTable("Under_score 42", {{"Name with spaces & signs #1", Column::Text, 255},
                                                   {"\xC3\x89t\xC3\xA9", Column::Long, 0}},
                               error))
      << error;
  ASSERT_TRUE(writer->Finish(error)) << error;
  auto reader = MdbReader::Open((dir / "bad.mdb").string(), error);
  ASSERT_NE(reader, nullptr) << error;
  // The list must hold just the two accepted tables, in the order they were added, without Jet's
  // own system tables.
  EXPECT_EQ(reader->tables(), (std::vector<std::string>{"Existing", "Under_score 42"}));
  std::vector<ColumnInfo> columns;
  ASSERT_TRUE(reader->ReadColumns("Under_score 42", columns, error)) << error;
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[1].name, "\xC3\x89t\xC3\xA9");
  // The column was declared with size 0, which is accepted for a long integer and stored as 4; a
  // declared size of 2 is refused above.
  EXPECT_EQ(columns[1].size, 4);
}

TEST(MdbWriterInput, RefusesBadRowsAndKeepsTheGoodOnes) {
  std::vector<Column> wide;
  for (int i = 0; i < 8; ++i) wide.push_back({"W" + std::to_string(i), Column::Text, 255});
  // The euro sign takes two bytes when stored plain, so each text is 510 bytes. Eight of them are
  // 4080 and exceed the 4060 allowed for a row; seven are 3570 and fit.
  const std::string euros = Repeat("\xE2\x82\xAC", 255);
  // Text length counts UTF-16 units, so eleven é are too long because of their number, not their
  // 22 bytes, and one character beyond the first plane plus nine x makes 11. The invalid UTF-8
  // cases are a cut sequence, an overlong form and a lone surrogate. A text starting with U+FEFF
  // has to be compressed, which U+0100 does not allow, so the pair is refused.
  const struct {
    std::string table;
    Row row;
    std::string error;
  } cases[] = {
      {"Nope", {1, std::string("x")}, "no table named"},
      {"T", {1}, "has 2 columns; the row has 1 values"},
      {"T", {1, std::string("x"), 2}, "has 2 columns; the row has 3 values"},
      {"T", {std::string("1"), std::string("x")}, "takes a long integer"},
      {"T", {1, 2}, "takes text"},
      {"T", {1, std::string(11, 'x')}, "longer than its 10 characters"},
      {"T", {1, Repeat("\xC3\xA9", 11)}, "longer than its 10 characters"},
      {"T", {1, std::string("\xF0\x9D\x84\x9E") + std::string(9, 'x')}, "longer than its 10 characters"},
      {"T", {1, std::string("\xC3")}, "not valid UTF-8"},
      {"T", {1, std::string("\xC0\xAF")}, "not valid UTF-8"},
      {"T", {1, std::string("\xED\xA0\x80")}, "not valid UTF-8"},
      {"T", {1, std::string("\xEF\xBB\xBF\xC4\x80")}, "starts with U+FEFF"},
      {"Wide", {euros, euros, euros, euros, euros, euros, euros, euros}, "Access allows 4060"},
  };
  TempDir dir;
  const fs::path path = dir / "rows.mdb";
  std::string error;
  auto writer = MdbWriter::Create(path.string(), error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->AddTable("T", {{"N", Column::Long, 4}, {"S", Column::Text, 10}}, error)) << error;
  ASSERT_TRUE(writer->AddTable("Wide", wide, error)) << error;
  const std::vector<Row> good = {{1, std::string(10, 'x')}, {2, Repeat("\xE2\x82\xAC", 10)}};
  const Row wideGood = {euros, euros, euros, euros, euros, euros, euros, Value{}};
  // One good row goes in before the refusals and another after them. The file read back must hold
  // these two alone, which shows that a refused row neither leaves bytes behind nor blocks the
  // next one.
  ASSERT_TRUE(writer->AppendRow("T", good[0], error)) << error;
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(writer->AppendRow(c.table, c.row, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The lower-case name also shows that rows find their table regardless of case.
  ASSERT_TRUE(writer->AppendRow("t", good[1], error)) << error;
  ASSERT_TRUE(writer->AppendRow("Wide", wideGood, error)) << error;
  ASSERT_TRUE(writer->Finish(error)) << error;

  auto reader = MdbReader::Open(path.string(), error);
  ASSERT_NE(reader, nullptr) << error;
  std::vector<Row> rows;
  ASSERT_TRUE(reader->ReadRows("T", rows, error)) << error;
  ExpectSameRows(good, rows, "T");
  ASSERT_TRUE(reader->ReadRows("Wide", rows, error)) << error;
  ExpectSameRows({wideGood}, rows, "Wide");
}

TEST(MdbWriterInput, RefusesTablesBeyondTheCatalogsRoom) {
  TempDir dir;
  std::string error;
  auto writer = MdbWriter::Create((dir / "many.mdb").string(), error);
  ASSERT_NE(writer, nullptr) << error;
  // The loop ends at the first refusal of whatever kind, so the message is checked afterwards to
  // make sure it was the lack of room. The names stay well under the limit of 64 characters.
  int added = 0;
  while (writer->AddTable("Table with a long name number " + std::to_string(added), {{"Id", Column::Long, 4}}, error)) {
    ++added;
  }
  EXPECT_NE(error.find("too many tables"), std::string::npos) << error;
  EXPECT_GE(added, 11) << "room for the export's ten tables and more";
  // Running out of room must not spoil the writer: it still finishes, and the file lists exactly
  // the tables that were accepted.
  ASSERT_TRUE(writer->Finish(error)) << error;
  auto reader = MdbReader::Open((dir / "many.mdb").string(), error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->tables().size(), static_cast<std::size_t>(added));
}

// ---------------------------------------------------------------------------
// Safe replacement

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no particular order, so they are sorted before
  // comparison.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MdbWriterFile, ReplacesTheTargetOnlyWhenFinished) {
  TempDir dir;
  const fs::path path = dir / "ability.mdb";
  // The temporary stream closes at the end of the statement, so the old contents are on disk
  // before the writer looks at the path.
  std::ofstream(path) << "the old file";
  // Read access for others is left out, so that a new file created with the usual permissions
  // would be noticed at the end.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  {
    // The inner block destroys this writer without Finish, which is how an export is abandoned.
    auto writer = MdbWriter::Create(path.string(), error);
    ASSERT_NE(writer, nullptr) << error;
    ASSERT_TRUE(writer->AddTable("TABLE", {{"Number", Column::Long, 4}}, error)) << error;
    ASSERT_TRUE(writer->AppendRow("TABLE", {1}, error)) << error;
    EXPECT_EQ(FolderNames(dir.path()).size(), 2u) << "the new file is built beside the old one";
    EXPECT_EQ(test::ReadAll(path), "the old file");
  }
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"ability.mdb"}) << "abandoned: nothing left behind";
  EXPECT_EQ(test::ReadAll(path), "the old file");

  auto writer = MdbWriter::Create(path.string(), error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->AddTable("TABLE", {{"Number", Column::Long, 4}}, error)) << error;
  ASSERT_TRUE(writer->AppendRow("TABLE", {7}, error)) << error;
  ASSERT_TRUE(writer->Finish(error)) << error;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"ability.mdb"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
  auto reader = MdbReader::Open(path.string(), error);
  ASSERT_NE(reader, nullptr) << error;
  std::vector<Row> rows;
  ASSERT_TRUE(reader->ReadRows("TABLE", rows, error)) << error;
  ExpectSameRows({{7}}, rows, "TABLE");

  // A finished writer takes nothing more.
  EXPECT_FALSE(writer->AppendRow("TABLE", {8}, error));
  EXPECT_NE(error.find("already finished"), std::string::npos) << error;
  EXPECT_FALSE(writer->AddTable("More", {{"Id", Column::Long, 4}}, error));
  // A second Finish is an error too, not a silent success.
  EXPECT_FALSE(writer->Finish(error));

  // The new file is built in the target's own folder, so a missing folder is reported by Create,
  // before any row is written.
  EXPECT_EQ(MdbWriter::Create((dir / "missing" / "x.mdb").string(), error), nullptr);
  EXPECT_NE(error.find("cannot create a file beside it"), std::string::npos) << error;
  EXPECT_EQ(MdbWriter::Create(dir.path().string(), error), nullptr) << "a folder is no target";
}

// ---------------------------------------------------------------------------
// Going back to a savepoint

TEST(MdbWriterSavepoint, RollbackTakesBackRowsTablesAndTheirPages) {
  const std::vector<Column> columns = {{"Id", Column::Long, 4}, {"Text", Column::Text, 255}};
  std::vector<Row> kept;
  std::vector<Row> dropped;
  std::vector<Row> later;
  for (int i = 0; i < 300; ++i) kept.push_back({i, std::string(200, 'k')});  // about 15 pages
  // Long texts, so that the rows to be taken back fill many pages. Had Rollback left those pages
  // in place, the file size compared at the end would show it.
  for (int i = 0; i < 500; ++i) dropped.push_back({-i, std::string(250, 'd')});
  for (int i = 0; i < 50; ++i) later.push_back({1000 + i, std::string("later")});

  TempDir dir;
  std::string error;
  auto writer = MdbWriter::Create((dir / "rolled.mdb").string(), error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->AddTable("A", columns, error)) << error;
  for (const Row& r : kept) ASSERT_TRUE(writer->AppendRow("A", r, error)) << error;
  // The mark falls in the middle of table A's rows. Rollback has to restore a table that went on
  // growing, besides removing one that was added later.
  const auto point = writer->Mark();
  for (const Row& r : dropped) ASSERT_TRUE(writer->AppendRow("A", r, error)) << error;
  ASSERT_TRUE(writer->AddTable("B", columns, error)) << error;
  for (const Row& r : dropped) ASSERT_TRUE(writer->AppendRow("B", r, error)) << error;
  ASSERT_TRUE(writer->Rollback(*point, error)) << error;
  for (const Row& r : later) ASSERT_TRUE(writer->AppendRow("A", r, error)) << error;
  EXPECT_FALSE(writer->AppendRow("B", later[0], error)) << "table B was taken back";
  // Uses a different set of columns on purpose: if anything of the old B remained, the new
  // definition or its rows would not read back correctly.
  ASSERT_TRUE(writer->AddTable("B", {{"Other", Column::Long, 4}}, error)) << "its name is free again: " << error;
  ASSERT_TRUE(writer->AppendRow("B", {7}, error)) << error;

  auto other = MdbWriter::Create((dir / "other.mdb").string(), error);
  ASSERT_NE(other, nullptr) << error;
  // A savepoint belongs to the writer that made it; applied to another one, it has to be refused
  // and not act on the wrong pages.
  EXPECT_FALSE(other->Rollback(*point, error));
  EXPECT_NE(error.find("another database"), std::string::npos) << error;
  ASSERT_TRUE(writer->Finish(error)) << error;
  // Once the file is finished there is nothing to go back to, even with the writer's own
  // savepoint.
  EXPECT_FALSE(writer->Rollback(*point, error));

  std::vector<Row> a = kept;
  a.insert(a.end(), later.begin(), later.end());
  const std::vector<TableData> expected = {{"A", columns, a}, {"B", {{"Other", Column::Long, 4}}, {{7}}}};
  // The same contents written without a detour. This way both tables are defined before any row,
  // while the rolled file defines B after A's data, so page numbers differ and the sizes are
  // compared instead of the bytes.
  WriteDatabase(dir / "straight.mdb", expected);
  EXPECT_EQ(fs::file_size(dir / "rolled.mdb"), fs::file_size(dir / "straight.mdb"))
      << "the pages taken back are not left in the file";

  test::ExpectOwnReaderReads(dir / "rolled.mdb", expected);
  test::ExpectMdbtoolsRead(dir / "rolled.mdb", expected);
  // Stands last, so the two other readers have done their checks by the time the npm package is
  // needed.
  QST_NEED_MDB_READER();
  test::ExpectMdbReaderReads(dir / "rolled.mdb", expected, dir.path());
}

// ---------------------------------------------------------------------------
// What the reader refuses

TEST(MdbReaderOpen, RefusesWhatIsNotAReadableDatabase) {
  TempDir dir;
  // A real file is the base for the damaged ones, so each of them differs from a readable database
  // in one respect.
  WriteDatabase(dir / "good.mdb", {{"T", {{"Id", Column::Long, 4}}, {{1}}}});
  const std::string good = test::ReadAll(dir / "good.mdb");
  std::string wrongVersion = good;
  // The skeleton has 1 in this byte of the header, and the reader must refuse a value it does not
  // know.
  wrongVersion[0x14] = 9;
  std::string notJet = good;
  notJet[0] = 1;
  // 5000 bytes are more than a page, so the text file is refused for its contents and not its
  // length. The file with just the header page passes the header check and fails one step later,
  // at the list of tables, with its own message.
  const struct {
    std::string name;
    std::string bytes;  // empty name: no file at all
    std::string error;
  } cases[] = {
      {"", "", "no such file"},
      {"empty.mdb", "", "too short"},
      {"text.mdb", std::string(5000, 'x'), "not an Access database"},
      {"version.mdb", wrongVersion, "not an Access database"},
      {"type.mdb", notJet, "not an Access database"},
      {"header-only.mdb", good.substr(0, kPage), "cannot read the list of tables"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / (c.name.empty() ? "absent.mdb" : c.name);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Open reads them; binary mode keeps them unchanged.
    if (!c.name.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    EXPECT_EQ(MdbReader::Open(path.string(), error), nullptr) << path;
    EXPECT_NE(error.find(c.error), std::string::npos) << path << ": " << error;
  }
  std::string error;
  // A folder exists but cannot be read as a file, so it gets a message different from that for a
  // missing path.
  EXPECT_EQ(MdbReader::Open(dir.path().string(), error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace qst::jet
