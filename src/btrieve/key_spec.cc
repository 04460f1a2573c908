/*
 * Answers the questions about a key definition that need more than a single bit test: a type's
 * printable name, whether a key's value may be NULL, and how many bytes its segments take
 * together.
 */
#include "btrieve/key_spec.h"

namespace qst::btrieve {

// Codes without an enumerator, such as 12, match no case and give "unknown".
const char* KeyTypeName(std::uint8_t type) {
  switch (static_cast<KeyType>(type)) {
    case KeyType::String: return "string";
    case KeyType::Integer: return "integer";
    case KeyType::Float: return "float";
    case KeyType::Date: return "date";
    case KeyType::Time: return "time";
    case KeyType::Decimal: return "decimal";
    case KeyType::Money: return "money";
    case KeyType::Logical: return "logical";
    case KeyType::Numeric: return "numeric";
    case KeyType::BFloat: return "bfloat";
    case KeyType::LString: return "lstring";
    case KeyType::ZString: return "zstring";
    case KeyType::Unsigned: return "unsigned";
    case KeyType::UnsignedBinary: return "unsigned-binary";
    case KeyType::AutoIncrement: return "autoincrement";
    case KeyType::OldAscii: return "old-ascii";
    case KeyType::OldBinary: return "old-binary";
  }
  return "unknown";
}

bool IsTextKeyType(std::uint8_t type) {
  switch (static_cast<KeyType>(type)) {
    case KeyType::LString:
    case KeyType::ZString:
    case KeyType::OldAscii:
      return true;
    default:
      return false;
  }
}

// Only the first segment decides, so a composite key that starts with a zstring is nullable even
// with neither null bit set.
bool KeyDefinition::nullable() const {
  const auto& p = primary();
  return (p.attributes & (attr::kNullAll | attr::kNullAny)) != 0 || IsTextKeyType(p.dataType);
}

std::uint16_t KeyDefinition::length() const {
  unsigned total = 0;
  for (const auto& s : segments) total += s.length;
  return static_cast<std::uint16_t>(total);
}

}  // namespace qst::btrieve
