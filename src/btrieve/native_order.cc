/*
 * Key values are put in order here in one of two ways: packed multi-segment keys are compared
 * segment by segment as each segment's type requires, other keys as SQLite orders a column.
 * CompareWalkOrder picks the way through NeedsNativeOrder and settles ties by row id, so two
 * different rows never share a place. NativeIndex holds the same rows twice, sorted by value and
 * looked up by id, and Put and Erase must change both together.
 */
#include "btrieve/native_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qst::btrieve {
namespace {

// Brings memcmp's result, whose size is unspecified, down to -1, 0 or 1, so that callers can
// negate it for descending order without overflow.
int Sign(int v) { return (v > 0) - (v < 0); }

// Unsigned little-endian magnitude: compare from the most significant byte.
int CompareUnsigned(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  // The index runs from n to 1 because an unsigned counter could not go below 0. For 256 (00 01)
  // against 1 (01 00) the last bytes decide: 1 > 0.
  for (std::size_t i = n; i > 0; --i) {
    if (a[i - 1] != b[i - 1]) return a[i - 1] < b[i - 1] ? -1 : 1;
  }
  return 0;
}

// The top bit of the last byte is the sign. With equal signs, two's complement values sort like
// unsigned ones: -2 (FE) comes before -1 (FF).
int CompareSigned(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n == 0) return 0;
  const bool negA = (a[n - 1] & 0x80) != 0;
  const bool negB = (b[n - 1] & 0x80) != 0;
  if (negA != negB) return negA ? -1 : 1;
  return CompareUnsigned(a, b, n);
}

int CompareFloat(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  double x = 0, y = 0;
  if (n == 4) {
    // Copied out with memcpy because a segment can start at any offset, aligned or not.
    float fx, fy;
    std::memcpy(&fx, a, 4);
    std::memcpy(&fy, b, 4);
    x = fx;
    y = fy;
  } else if (n == 8) {
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
  } else {
    return Sign(std::memcmp(a, b, n));
  }
  return x < y ? -1 : (y < x ? 1 : 0);
}

// When one value is a prefix of the other, the shorter comes first: "AB" before "ABC".
int CompareBytes(const std::uint8_t* a, std::size_t na, const std::uint8_t* b, std::size_t nb) {
  const int c = std::memcmp(a, b, std::min(na, nb));
  if (c != 0) return Sign(c);
  return na < nb ? -1 : (nb < na ? 1 : 0);
}

int CompareSegment(const KeySegment& seg, const std::uint8_t* a, const std::uint8_t* b) {
  const std::size_t n = seg.length;
  switch (static_cast<KeyType>(seg.dataType)) {
    case KeyType::Integer:
    case KeyType::AutoIncrement:
      return CompareSigned(a, b, n);
    case KeyType::Unsigned:
    case KeyType::UnsignedBinary:
    case KeyType::OldBinary:
      return CompareUnsigned(a, b, n);
    case KeyType::Float:
      return CompareFloat(a, b, n);
    case KeyType::Date:
      // day, month, then a 2-byte year: compare year, month, day.
      if (n == 4) {
        if (int c = CompareUnsigned(a + 2, b + 2, 2)) return c;
        if (a[1] != b[1]) return a[1] < b[1] ? -1 : 1;
        if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
        return 0;
      }
      return Sign(std::memcmp(a, b, n));
    case KeyType::Time:
      // hundredths, seconds, minutes, hours: the last byte is the most significant.
      return CompareUnsigned(a, b, n);
    case KeyType::ZString:
    case KeyType::OldAscii: {
      // Bytes after the first zero do not count; without a zero the whole segment is the text.
      const auto* ea = static_cast<const std::uint8_t*>(std::memchr(a, 0, n));
      const auto* eb = static_cast<const std::uint8_t*>(std::memchr(b, 0, n));
      return CompareBytes(a, ea != nullptr ? static_cast<std::size_t>(ea - a) : n, b,
                          eb != nullptr ? static_cast<std::size_t>(eb - b) : n);
    }
    case KeyType::LString: {
      if (n == 0) return 0;
      // The first byte is the text's length, capped so that a bad one cannot lead past the
      // segment: 200 in a 10-byte segment is read as 9.
      const std::size_t la = std::min<std::size_t>(a[0], n - 1);
      const std::size_t lb = std::min<std::size_t>(b[0], n - 1);
      return CompareBytes(a + 1, la, b + 1, lb);
    }
    default:
      return Sign(std::memcmp(a, b, n));
  }
}

// SQLite's storage classes in the order it sorts them; a real that is not a
// number is kept as NULL.
int ClassOf(const KeyValue& v) {
  switch (v.kind) {
    case KeyValue::Kind::Null: return 0;
    case KeyValue::Kind::Integer: return 1;
    case KeyValue::Kind::Real: return std::isnan(v.real) ? 0 : 1;
    case KeyValue::Kind::Text: return 2;
    case KeyValue::Kind::Blob: return 3;
  }
  return 0;
}

// An integer against a real, exactly (as SQLite compares them).
int CompareIntReal(std::int64_t i, double r) {
  // The bounds are -2^63 and 2^63. Beyond them the cast below would be undefined; 2^63 itself does
  // not fit, hence >=.
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const auto whole = static_cast<std::int64_t>(r);
  if (i != whole) return i < whole ? -1 : 1;
  // The cast dropped the fraction, which now decides: 3 against 3.5 gives -1, -3 against -3.5
  // gives 1.
  const double back = static_cast<double>(i);
  return back < r ? -1 : (r < back ? 1 : 0);
}

// Two values of a column as SQLite orders them (text and blobs byte by byte).
int CompareStored(const KeyValue& a, const KeyValue& b) {
  const int ca = ClassOf(a);
  const int cb = ClassOf(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  switch (ca) {
    case 0: return 0;
    case 1:
      if (a.kind == KeyValue::Kind::Integer && b.kind == KeyValue::Kind::Integer) {
        return a.integer < b.integer ? -1 : (b.integer < a.integer ? 1 : 0);
      }
      if (a.kind == KeyValue::Kind::Real && b.kind == KeyValue::Kind::Real) {
        return a.real < b.real ? -1 : (b.real < a.real ? 1 : 0);
      }
      return a.kind == KeyValue::Kind::Integer ? CompareIntReal(a.integer, b.real) : -CompareIntReal(b.integer, a.real);
    default:
      return CompareBytes(reinterpret_cast<const std::uint8_t*>(a.bytes.data()), a.bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(b.bytes.data()), b.bytes.size());
  }
}

}  // namespace

int CompareWalkOrder(const KeyDefinition& key, const KeyValue& a, std::int64_t idA, const KeyValue& b,
                     std::int64_t idB) {
  int c = 0;
  if (NeedsNativeOrder(key)) {
    c = CompareNative(key, a.bytes, b.bytes);
  } else {
    c = CompareStored(a, b);
    // CompareNative has already reversed its descending segments, so only this branch turns the
    // result round. Ids stay ascending either way.
    if (key.descending()) c = -c;
  }
  if (c != 0) return c;
  return idA < idB ? -1 : (idB < idA ? 1 : 0);
}

bool NeedsNativeOrder(const KeyDefinition& key) {
  if (!key.composite()) return false;
  for (const auto& seg : key.segments) {
    // One segment that is not text, or is descending, is enough: plain byte order of the whole
    // blob would then be wrong.
    if ((seg.dataType != static_cast<std::uint8_t>(KeyType::String) && !IsTextKeyType(seg.dataType)) || (seg.attributes & attr::kDescending) != 0) return true;
  }
  return false;
}

int CompareNative(const KeyDefinition& key, const std::string& a, const std::string& b) {
  const std::size_t total = key.length();
  // Also keeps the segment loop from reading past the end of a short value.
  if (a.size() < total || b.size() < total) {
    // A null value (stored as nothing) sorts before every other.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
  }
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b.data());
  std::size_t at = 0;
  for (const auto& seg : key.segments) {
    int c = CompareSegment(seg, pa + at, pb + at);
    if ((seg.attributes & attr::kDescending) != 0) c = -c;
    if (c != 0) return c;
    at += seg.length;
  }
  return 0;
}

void NativeIndex::Put(std::int64_t id, std::string value) {
  // Without this, a changed row would keep its old pair in entries_, and byId_ would ignore the
  // new value, since emplace does not overwrite.
  Erase(id);
  entries_.emplace(value, id);
  byId_.emplace(id, std::move(value));
}

void NativeIndex::Erase(std::int64_t id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  // The set is sorted by value first, so the stored value is needed to find the pair; byId_ must
  // therefore be erased last.
  entries_.erase({it->second, id});
  byId_.erase(it);
}

}  // namespace qst::btrieve
