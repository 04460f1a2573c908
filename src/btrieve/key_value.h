// The value a key takes in the .DB store: derived from the key's bytes in a
// record (or from a caller's search key) by the key's segments and types, and
// stored in the key_N column whose index gives the key its order.
#pragma once

#include <cstdint>
#include <string>

#include "btrieve/key_spec.h"

struct sqlite3_stmt;

namespace qst::btrieve {

struct KeyValue {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // Text and Blob

  static KeyValue Null() { return {}; }
  static KeyValue Int(std::int64_t v) { KeyValue k; k.kind = Kind::Integer; k.integer = v; return k; }
  static KeyValue Real(double v) { KeyValue k; k.kind = Kind::Real; k.real = v; return k; }
  static KeyValue Text(std::string v) { KeyValue k; k.kind = Kind::Text; k.bytes = std::move(v); return k; }
  static KeyValue Blob(std::string v) { KeyValue k; k.kind = Kind::Blob; k.bytes = std::move(v); return k; }

  bool isNull() const { return kind == Kind::Null; }
  bool operator==(const KeyValue&) const = default;
};

// The key's bytes (segments concatenated in order) taken from a record; bytes
// beyond the end of a short record read as zero.
void ExtractKeyBytes(const KeyDefinition& key, const std::uint8_t* record, std::size_t size,
                     std::string& out);

// The stored value of a key from its bytes (key.length() bytes, laid out as
// ExtractKeyBytes lays them out).
KeyValue EncodeKey(const KeyDefinition& key, const std::uint8_t* keyBytes);

// Column declaration for key_N in data_t, as the shared schema spells it.
std::string KeyColumnSql(const KeyDefinition& key);

void BindKeyValue(sqlite3_stmt* stmt, int index, const KeyValue& value);
KeyValue ColumnKeyValue(sqlite3_stmt* stmt, int column);
// The same into an existing value, reusing its buffer.
void ReadKeyValue(sqlite3_stmt* stmt, int column, KeyValue& value);

}  // namespace qst::btrieve
