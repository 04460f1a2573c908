/*
 * Pins how raw key bytes from a record become the value stored in a key column, how that column is
 * declared in SQL, and how key bytes are gathered out of a record. Each test builds key
 * definitions in memory with one helper and feeds them to the functions under test, so no file or
 * database is involved. The three steps must agree: the column's type and NULL rule have to admit
 * the values the encoder yields.
 */
#include "btrieve/key_value.h"

#include <gtest/gtest.h>

namespace qst::btrieve {
namespace {

// Builds a one-segment key with number 0 and leaves the offset at its default. The extended-type
// flag is added to whatever the caller passes, so the type byte is what selects the encoding.
KeyDefinition Key(KeyType type, std::uint16_t length, std::uint16_t attributes = 0,
                  std::uint8_t nullValue = 0) {
  KeySegment s;
  s.dataType = static_cast<std::uint8_t>(type);
  s.length = length;
  s.attributes = static_cast<std::uint16_t>(attributes | attr::kExtendedType);
  s.nullValue = nullValue;
  return KeyDefinition{0, {s}};
}

// A failing case is reported by its name. The bytes member must cover the key's full length,
// because EncodeKey gets a bare pointer and no size.
struct EncodeCase {
  const char* name;
  KeyDefinition key;
  std::string bytes;
  KeyValue expected;
};

TEST(KeyValue, EncodesEachTypeAsTheStoreKeepsIt) {
  KeyDefinition composite = Key(KeyType::ZString, 2, attr::kSegmented);
  // A second segment is borrowed from a throwaway key, giving 2 + 2 key bytes in all.
  composite.segments.push_back(Key(KeyType::Integer, 2).segments[0]);
  KeyDefinition acs = Key(KeyType::LString, 4, attr::kAcs);
  // The table has to exist before the loop writes through it.
  acs.segments[0].acs = Acs{};
  for (int b = 0; b < 256; ++b) acs.segments[0].acs->table[b] = static_cast<std::uint8_t>(std::toupper(b));

  // Numbers are little-endian: 00 80 as a signed 2-byte integer is 0x8000, so -32768, while f2 f1
  // unsigned is 0xf1f2. SQLite integers are signed 64-bit, so wider or larger values become blobs
  // with their bytes reversed, highest first, which makes bytewise order follow magnitude. In the
  // collated lstring the length byte 0x61 is 97, cut to the 3 bytes that remain. Literals holding
  // a NUL need an explicit length, or std::string would stop at it.
  const std::vector<EncodeCase> cases = {
      {"int1 negative", Key(KeyType::Integer, 1), "\xff", KeyValue::Int(-1)},
      {"int2", Key(KeyType::Integer, 2), std::string("\x34\x12", 2), KeyValue::Int(0x1234)},
      {"int2 negative", Key(KeyType::Integer, 2), std::string("\x00\x80", 2), KeyValue::Int(-32768)},
      {"int6 negative", Key(KeyType::Integer, 6), std::string(6, '\xff'), KeyValue::Int(-1)},
      {"int8", Key(KeyType::Integer, 8), std::string("\x01\0\0\0\0\0\0\x80", 8), KeyValue::Int(INT64_MIN + 1)},
      {"int10 reversed", Key(KeyType::Integer, 10), std::string("\x01\x02\0\0\0\0\0\0\0\x09", 10),
       KeyValue::Blob(std::string("\x09\0\0\0\0\0\0\0\x02\x01", 10))},
      {"unsigned2 high", Key(KeyType::UnsignedBinary, 2), "\xf2\xf1", KeyValue::Int(0xf1f2)},
      {"unsigned4 high", Key(KeyType::Unsigned, 4), "\xff\xff\xff\xff", KeyValue::Int(0xffffffff)},
      {"unsigned8 above signed", Key(KeyType::UnsignedBinary, 8), std::string("\x01\0\0\0\0\0\0\x80", 8),
       KeyValue::Blob(std::string("\x80\0\0\0\0\0\0\x01", 8))},
      {"autoinc", Key(KeyType::AutoIncrement, 4), std::string("\x07\0\0\0", 4), KeyValue::Int(7)},
      {"zstring cut at NUL", Key(KeyType::ZString, 6), std::string("ab\0cd\0", 6), KeyValue::Text("ab")},
      {"zstring full width", Key(KeyType::ZString, 3), "abc", KeyValue::Text("abc")},
      {"zstring leading NUL is null", Key(KeyType::ZString, 3), std::string("\0bc", 3), KeyValue::Null()},
      {"zstring keeps high bytes", Key(KeyType::ZString, 3), "\x80\xe9z", KeyValue::Text("\x80\xe9z")},
      {"lstring by its length byte", Key(KeyType::LString, 5), std::string("\x02xyzw", 5), KeyValue::Text("xy")},
      {"lstring length beyond field", Key(KeyType::LString, 3), std::string("\x09xy", 3), KeyValue::Text("xy")},
      {"lstring acs keeps length byte", acs, std::string("\x61" "ab\0", 4), KeyValue::Text(std::string("AB\0", 3))},
      {"string keeps every byte", Key(KeyType::String, 4), std::string("a\0b\0", 4),
       KeyValue::Blob(std::string("a\0b\0", 4))},
      {"float4", Key(KeyType::Float, 4), std::string("\0\0\xc0\x3f", 4), KeyValue::Real(1.5)},
      {"float8", Key(KeyType::Float, 8), std::string("\0\0\0\0\0\0\x04\xc0", 8), KeyValue::Real(-2.5)},
      {"date raw", Key(KeyType::Date, 4), std::string("\x01\x02\x03\x04", 4), KeyValue::Blob("\x01\x02\x03\x04")},
      {"null key all null bytes", Key(KeyType::Integer, 2, attr::kNullAll, 0x20), "  ", KeyValue::Null()},
      {"null key other bytes", Key(KeyType::Integer, 2, attr::kNullAll, 0x20), " !", KeyValue::Int(0x2120)},
      {"integer without null flag", Key(KeyType::Integer, 2), std::string(2, '\0'), KeyValue::Int(0)},
      {"composite concatenates", composite, std::string("a\0\x01\x00", 4), KeyValue::Blob(std::string("a\0\x01\x00", 4))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeKey(c.key, reinterpret_cast<const std::uint8_t*>(c.bytes.data())), c.expected) << c.name;
  }
}

// UNIQUE is dropped when duplicates are allowed, except for an autoincrement key, which stays
// unique even then. NOT NULL is left out for zstring keys, whose empty value is stored as NULL,
// and for keys with a null flag. A 10-byte unsigned key needs BLOB because it does not fit an
// SQLite integer.
TEST(KeyValue, ColumnDeclarations) {
  KeyDefinition composite = Key(KeyType::ZString, 16, attr::kSegmented);
  composite.segments.push_back(Key(KeyType::ZString, 16).segments[0]);
  const std::pair<KeyDefinition, const char*> cases[] = {
      {Key(KeyType::ZString, 32, attr::kDuplicates), "TEXT"},
      {Key(KeyType::ZString, 32), "TEXT UNIQUE"},
      {Key(KeyType::Integer, 4, attr::kModifiable), "INTEGER NOT NULL UNIQUE"},
      {Key(KeyType::Integer, 2, attr::kDuplicates | attr::kNullAll), "INTEGER"},
      {Key(KeyType::UnsignedBinary, 10), "BLOB NOT NULL UNIQUE"},
      {Key(KeyType::AutoIncrement, 4, attr::kDuplicates), "INTEGER NOT NULL UNIQUE"},
      {Key(KeyType::Float, 8, attr::kDuplicates), "REAL NOT NULL"},
      {Key(KeyType::String, 8), "BLOB NOT NULL UNIQUE"},
      {composite, "BLOB UNIQUE"},
  };
  for (const auto& [key, sql] : cases) EXPECT_EQ(KeyColumnSql(key), sql);
}

// Segments are joined in key order, not record order: bytes 4 to 5 come first, then bytes 0 to 2,
// so "ABCDEF" gives "EF" + "ABC".
TEST(KeyValue, ExtractsSegmentsAndZeroFillsShortRecords) {
  KeyDefinition key = Key(KeyType::String, 2, attr::kSegmented);
  key.segments[0].offset = 4;
  key.segments.push_back(Key(KeyType::String, 3).segments[0]);
  key.segments[1].offset = 0;
  const std::string record = "ABCDEF";
  std::string out;
  ExtractKeyBytes(key, reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), out);
  EXPECT_EQ(out, "EFABC");
  // A record length of 5 ends inside the first segment, so its second byte becomes NUL and the
  // later segment keeps its place. The exact comparison also requires out to be replaced, since it
  // still holds the previous result.
  ExtractKeyBytes(key, reinterpret_cast<const std::uint8_t*>(record.data()), 5, out);
  EXPECT_EQ(out, std::string("E\0ABC", 5));
}

}  // namespace
}  // namespace qst::btrieve
