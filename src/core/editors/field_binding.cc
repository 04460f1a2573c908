/*
 * Carries values between a record's field and the control bound to it. Going out, a stored number
 * passes through the conversion, then the readings, then the offset and the base's shown value.
 * Coming back, StoreValue first takes off the offset and base, then checks or clamps what is left;
 * texts, and dates and times, return through StoreText and StoreDateOrTime. FieldRef writes
 * straight through its pointer into the record, so a store takes effect at once.
 */
#include "core/editors/field_binding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/runtime_error.h"

namespace qst::core {

// Gives 0 for an empty or text field. Computed bindings have an empty field, so their lookup is
// called with that 0.
std::int64_t FieldRef::get() const {
  switch (kind_) {
    case Kind::Byte: return *static_cast<const std::uint8_t*>(p_);
    case Kind::Int16: return *static_cast<const std::int16_t*>(p_);
    case Kind::Int32: return *static_cast<const std::int32_t*>(p_);
    default: return 0;
  }
}

// The casts keep only the low bits (300 into a Byte becomes 44), so callers check or clamp first.
void FieldRef::set(std::int64_t v) const {
  switch (kind_) {
    case Kind::Byte: *static_cast<std::uint8_t*>(p_) = static_cast<std::uint8_t>(v); break;
    case Kind::Int16: *static_cast<std::int16_t*>(p_) = static_cast<std::int16_t>(v); break;
    case Kind::Int32: *static_cast<std::int32_t*>(p_) = static_cast<std::int32_t>(v); break;
    default: break;
  }
}

// Byte falls to the default because its range starts at 0.
std::int64_t FieldRef::low() const {
  switch (kind_) {
    case Kind::Int16: return std::numeric_limits<std::int16_t>::min();
    case Kind::Int32: return std::numeric_limits<std::int32_t>::min();
    default: return 0;
  }
}

std::int64_t FieldRef::high() const {
  switch (kind_) {
    case Kind::Byte: return std::numeric_limits<std::uint8_t>::max();
    case Kind::Int16: return std::numeric_limits<std::int16_t>::max();
    case Kind::Int32: return std::numeric_limits<std::int32_t>::max();
    default: return 0;
  }
}

std::string_view FieldRef::text() const {
  return kind_ == Kind::Text ? TextOf(static_cast<const char*>(p_), width_) : std::string_view();
}

namespace {

// A stored value as the binding's conversion reads it.
std::int64_t Converted(const FieldBinding& b, std::int64_t v) {
  switch (b.conversion) {
    case Conversion::Unsigned16:
    case Conversion::Date:
    case Conversion::Time:
      // Only a 2-byte field needs its sign undone: a stored -1 reads as 65535. Other widths pass
      // unchanged.
      return b.field.kind() == FieldRef::Kind::Int16 ? StoredToUInt16(static_cast<std::int16_t>(v)) : v;
    case Conversion::Unsigned32: return static_cast<std::int64_t>(StoredToUInt32(static_cast<std::int32_t>(v)));
    default: return v;
  }
}

std::int64_t Converted(const FieldBinding& b) { return Converted(b, b.field.get()); }

std::int64_t Reading(const FieldBinding& b, std::int64_t value) {
  const std::int64_t v = Converted(b, value);
  // Readings are matched against the converted value, before any offset is added; the first match
  // wins.
  for (const auto& [stored, readAs] : b.readings) {
    if (v == stored) return readAs;
  }
  return v;
}

// The sums and differences a binding forms are made in 32-bit arithmetic, as
// the writers take 32-bit values; beyond that is the overflow failure.
std::int64_t Checked32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw RuntimeFailure(failure::kOverflow);
  }
  return v;
}

}  // namespace

// If the base shows 10 and this field stores 5 with no offset, the result is 15; StoreValue turns
// 15 back into 5.
std::int64_t ShownValue(const FieldBinding& b, std::int64_t baseShown) {
  return ShownValueOf(b, b.field.get()) + (b.base >= 0 ? baseShown : 0);
}

std::int64_t ShownValueOf(const FieldBinding& b, std::int64_t stored) { return Reading(b, stored) + b.offset; }

std::int64_t WidestStoredValue(const FieldBinding& b) {
  // The ends of the stored range, and -1, which an unsigned reading shows
  // as its largest number.
  std::int64_t widest = b.field.low();
  for (const std::int64_t stored : {b.field.high(), std::int64_t{-1}}) {
    // A Byte cannot hold -1, so that candidate is skipped.
    if (stored < b.field.low() || stored > b.field.high()) continue;
    // Strictly longer, so a tie keeps the earlier candidate. A signed Int16 keeps its low end, as
    // "-32768" is longer than "32767".
    if (std::to_string(ShownValueOf(b, stored)).size() > std::to_string(ShownValueOf(b, widest)).size()) {
      widest = stored;
    }
  }
  return widest;
}

std::string ShownText(const FieldBinding& b, std::int64_t baseShown) {
  switch (b.conversion) {
    case Conversion::Text: return Cp437ToUtf8(b.field.text());
    case Conversion::Lookup: {
      // Calling an empty std::function would throw, so a binding with no lookup shows nothing.
      if (!b.lookup) return {};
      const std::string found = b.lookup(b.field.get());
      return Cp437ToUtf8(TextOf(found.data(), found.size()));
    }
    // Dates and times use the converted number alone: readings, offset and base play no part.
    case Conversion::Date: return GameDateText(static_cast<std::int32_t>(Converted(b)));
    case Conversion::Time: return GameTimeText(static_cast<std::int32_t>(Converted(b)));
    default: return std::to_string(ShownValue(b, baseShown));
  }
}

std::int64_t EnteredValue(std::string_view text) {
  // Anything a box can hold fits well inside this range.
  constexpr std::int64_t kLimit = std::int64_t{1} << 52;
  return ReadNumberBox(text, -kLimit, kLimit);
}

void StoreValue(const FieldBinding& b, std::int64_t entered, std::int64_t baseEntered, Prompter& prompter) {
  if (!b.written) return;
  // Undoes the additions of ShownValue. Readings are not undone.
  const std::int64_t v = entered - b.offset - (b.base >= 0 ? baseEntered : 0);
  switch (b.conversion) {
    case Conversion::Stored:
      // Must come before set, which would quietly store 40000 in an Int16 as -25536.
      if (v < b.field.low() || v > b.field.high()) throw RuntimeFailure(failure::kOverflow);
      if (b.low <= b.high && (v < b.low || v > b.high)) throw RuntimeFailure(failure::kOverflow);
      b.field.set(v);
      break;
    case Conversion::Unsigned16:
      // Without Checked32 the narrowing cast could wrap a huge entry into a small number before
      // the clamp sees it.
      b.field.set(UInt16ToStored(static_cast<std::int32_t>(Checked32(v))));
      break;
    case Conversion::Unsigned32:
    case Conversion::SignedClamped32:
      b.field.set(UInt32ToStored(static_cast<double>(v), prompter));
      break;
    default:
      break;
  }
}

void StoreText(const FieldBinding& b, std::string_view utf8) {
  if (!b.written || b.field.kind() != FieldRef::Kind::Text) return;
  auto trimmed = [&b](std::string_view text) {
    // For a text of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an
    // empty text.
    if (b.trimRight) text = text.substr(0, text.find_last_not_of(' ') + 1);
    if (b.trimLeft) text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    return text;
  };
  std::string bytes(trimmed(Utf8ToCp437(utf8)));
  // An unchanged text goes back byte for byte, whatever lies behind its NUL
  // (spaces stored around it included).
  if (bytes == trimmed(b.field.text())) return;
  // Comes after the comparison, so a stored "A B" entered unchanged keeps its space, while "A BC"
  // is written as "ABC".
  if (b.dropSpaces) std::erase(bytes, ' ');
  WriteFixedText(b.field.textData(), b.field.width(), bytes);
}

bool StoreDateOrTime(const FieldBinding& b, std::string_view text, Prompter& prompter) {
  if (!b.written) return true;
  const std::int32_t v = b.conversion == Conversion::Date ? ParseGameDate(text, prompter)
                         : b.conversion == Conversion::Time ? ParseGameTime(text, prompter)
                                                            : -1;
  // A negative result means nothing was parsed, or the conversion is neither Date nor Time; the
  // field is left untouched.
  if (v < 0) return false;
  b.field.set(b.field.kind() == FieldRef::Kind::Int16 ? UInt16ToStored(v) : v);
  return true;
}

}  // namespace qst::core
