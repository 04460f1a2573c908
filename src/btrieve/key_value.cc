/*
 * Carries key values between record bytes and SQLite columns. ExtractKeyBytes gathers a key's
 * segments from a record, EncodeKey turns those bytes into a typed value, BindKeyValue hands it to
 * a statement and ReadKeyValue takes it back from a result row. KeyColumnSql chooses the column
 * type by the same tests on the key's type and length, so a change to EncodeKey's choice of kind
 * usually needs a matching change there.
 */
#include "btrieve/key_value.h"

#include <sqlite3.h>

#include "btrieve/little_endian.h"

#include <algorithm>
#include <cstring>

namespace qst::btrieve {
namespace {

bool IsSignedType(std::uint8_t t) {
  return t == static_cast<std::uint8_t>(KeyType::Integer) ||
         t == static_cast<std::uint8_t>(KeyType::AutoIncrement);
}

bool IsUnsignedType(std::uint8_t t) {
  return t == static_cast<std::uint8_t>(KeyType::Unsigned) ||
         t == static_cast<std::uint8_t>(KeyType::UnsignedBinary) ||
         t == static_cast<std::uint8_t>(KeyType::OldBinary);
}



// Integers wider than eight bytes: the bytes reversed, so that the stored
// blob compares as a big-endian magnitude.
KeyValue ReversedBlob(const std::uint8_t* p, std::size_t n) {
  // The record keeps the least significant byte first, while SQLite compares blobs from the first
  // byte, so the most significant byte has to lead.
  std::string b(n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>(p[n - 1 - i]);
  return KeyValue::Blob(std::move(b));
}

}  // namespace

void ExtractKeyBytes(const KeyDefinition& key, const std::uint8_t* record, std::size_t size,
                     std::string& out) {
  // Filling with zeros first is what makes missing bytes read as zero: a 4-byte segment at offset
  // 10 of a 12-byte record copies two bytes and leaves two zeros.
  out.assign(key.length(), '\0');
  std::size_t at = 0;
  for (const auto& seg : key.segments) {
    if (seg.offset < size) {
      const std::size_t n = std::min<std::size_t>(seg.length, size - seg.offset);
      std::memcpy(out.data() + at, record + seg.offset, n);
    }
    // Advances even when nothing was copied, so that later segments keep their place.
    at += seg.length;
  }
}

KeyValue EncodeKey(const KeyDefinition& key, const std::uint8_t* keyBytes) {
  const std::size_t total = key.length();
  const auto& primary = key.primary();
  const std::uint8_t type = primary.dataType;

  // The null tests look at the raw bytes and so must come before the ACS translation. Either null
  // bit asks for the same thing here: every byte of the whole key, across all segments, equal to
  // the first segment's null value.
  if (key.nullable()) {
    bool allNull = true;
    for (std::size_t i = 0; i < total && allNull; ++i) allNull = keyBytes[i] == primary.nullValue;
    if (allNull) return KeyValue::Null();
    // A text that begins with a zero byte is empty and is stored as NULL too, even when the null
    // value is another byte.
    if (!key.composite() && total > 0 && keyBytes[0] == 0 &&
        (type == static_cast<std::uint8_t>(KeyType::ZString) ||
         type == static_cast<std::uint8_t>(KeyType::OldAscii))) {
      return KeyValue::Null();
    }
  }

  // Translate the bytes of every segment that collates through an ACS; the
  // length byte of an lstring keeps its value.
  std::string bytes(reinterpret_cast<const char*>(keyBytes), total);
  std::size_t at = 0;
  for (const auto& seg : key.segments) {
    if (seg.usesAcs()) {
      std::size_t from = at;
      // The text is later cut by this byte, so translating it would change the length.
      if (seg.dataType == static_cast<std::uint8_t>(KeyType::LString) && seg.length > 0) ++from;
      for (std::size_t i = from; i < at + seg.length; ++i) {
        bytes[i] = static_cast<char>(seg.acs->table[static_cast<std::uint8_t>(bytes[i])]);
      }
    }
    at += seg.length;
  }

  // Segments of a composite key are not converted by type; an integer among them keeps its record
  // byte order inside the blob.
  if (key.composite()) return KeyValue::Blob(std::move(bytes));

  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (IsSignedType(type)) {
    if (total == 0 || total > 8) return ReversedBlob(p, total);
    std::uint64_t v = LoadUnsigned(p, total);
    // Extends the sign: the two bytes FE FF load as 0xFFFE, bit 15 is set, and filling the bits
    // from 16 up gives -2. Eight bytes need no filling, and a shift by 64 would be undefined.
    if (total < 8 && (v >> (total * 8 - 1)) != 0) v |= ~std::uint64_t{0} << (total * 8);
    return KeyValue::Int(static_cast<std::int64_t>(v));
  }
  if (IsUnsignedType(type)) {
    if (total == 0 || total > 8) return ReversedBlob(p, total);
    const std::uint64_t v = LoadUnsigned(p, total);
    // Values beyond the signed 64-bit range are kept as big-endian blobs, which
    // sort after every integer and among themselves by magnitude.
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return ReversedBlob(p, total);
    return KeyValue::Int(static_cast<std::int64_t>(v));
  }
  if (type == static_cast<std::uint8_t>(KeyType::LString)) {
    if (total == 0) return KeyValue::Text({});
    // The length byte is capped at the room behind it: 200 in a 10-byte key takes 9 bytes.
    const std::size_t n = std::min<std::size_t>(p[0], total - 1);
    return KeyValue::Text(bytes.substr(1, n));
  }
  if (IsTextKeyType(type)) {
    // A text that fills its field has no zero byte and is kept whole.
    const auto nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return KeyValue::Text(std::move(bytes));
  }
  if (type == static_cast<std::uint8_t>(KeyType::Float) && (total == 4 || total == 8)) {
    if (total == 4) {
      const auto bits = static_cast<std::uint32_t>(LoadUnsigned(p, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return KeyValue::Real(static_cast<double>(f));
    }
    const std::uint64_t bits = LoadUnsigned(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return KeyValue::Real(d);
  }
  // Types without a conversion above, and floats of other sizes, keep their bytes as they are
  // after the ACS.
  return KeyValue::Blob(std::move(bytes));
}

std::string KeyColumnSql(const KeyDefinition& key) {
  const std::uint8_t type = key.primaryType();
  if (key.autoIncrement()) return "INTEGER NOT NULL UNIQUE";
  std::string sql;
  if (key.composite()) {
    sql = "BLOB";
  } else if (IsSignedType(type) || IsUnsignedType(type)) {
    // The large unsigned values that EncodeKey gives as blobs still fit an INTEGER column, since
    // SQLite's column affinity leaves blobs unchanged.
    sql = key.length() <= 8 ? "INTEGER" : "BLOB";
  } else if (IsTextKeyType(type)) {
    sql = "TEXT";
  } else if (type == static_cast<std::uint8_t>(KeyType::Float)) {
    sql = "REAL";
  } else {
    sql = "BLOB";
  }
  if (!key.nullable()) sql += " NOT NULL";
  if (key.unique()) sql += " UNIQUE";
  return sql;
}

void BindKeyValue(sqlite3_stmt* stmt, int index, const KeyValue& value) {
  switch (value.kind) {
    case KeyValue::Kind::Null: sqlite3_bind_null(stmt, index); break;
    case KeyValue::Kind::Integer: sqlite3_bind_int64(stmt, index, value.integer); break;
    case KeyValue::Kind::Real: sqlite3_bind_double(stmt, index, value.real); break;
    case KeyValue::Kind::Text:
      // SQLITE_TRANSIENT makes SQLite take its own copy, so `value` may go away before the
      // statement runs.
      sqlite3_bind_text(stmt, index, value.bytes.data(), static_cast<int>(value.bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    case KeyValue::Kind::Blob:
      sqlite3_bind_blob(stmt, index, value.bytes.data(), static_cast<int>(value.bytes.size()),
                        SQLITE_TRANSIENT);
      break;
  }
}

void ReadKeyValue(sqlite3_stmt* stmt, int column, KeyValue& value) {
  // What the value held before goes, so that values compare as they read
  // (the text's buffer is kept for the next).
  value.integer = 0;
  value.real = 0;
  value.bytes.clear();
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      value.kind = KeyValue::Kind::Integer;
      value.integer = sqlite3_column_int64(stmt, column);
      return;
    case SQLITE_FLOAT:
      value.kind = KeyValue::Kind::Real;
      value.real = sqlite3_column_double(stmt, column);
      return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_column_type(stmt, column) == SQLITE_TEXT;
      const void* p = text ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                           : sqlite3_column_blob(stmt, column);
      // The size is asked for after the pointer, since fetching the text may convert the value and
      // change its byte count.
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      value.kind = text ? KeyValue::Kind::Text : KeyValue::Kind::Blob;
      // SQLite returns a null pointer for an empty blob, hence the empty literal.
      value.bytes.assign(n > 0 ? static_cast<const char*>(p) : "", n);
      return;
    }
    default:
      value.kind = KeyValue::Kind::Null;
      return;
  }
}

KeyValue ColumnKeyValue(sqlite3_stmt* stmt, int column) {
  KeyValue value;
  ReadKeyValue(stmt, column, value);
  return value;
}

}  // namespace qst::btrieve
