// How an editor binds one of its controls to a field of the file's shared
// record: where the field lives, how its stored bits are shown, and how an
// entered value goes back. Editors declare tables of these; the editor
// frameworks run showing and saving from the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/field_map.h"

namespace qst::core {

class Prompter;

// A field of a shared record: a signed integer of 1, 2 or 4 bytes, or a
// fixed-width text. The record lives for the whole run, so the reference
// stays valid for as long as an editor does.
class FieldRef {
 public:
  enum class Kind { None, Byte, Int16, Int32, Text };

  FieldRef() = default;
  FieldRef(std::uint8_t& f) : kind_(Kind::Byte), p_(&f) {}   // NOLINT: implicit by design
  FieldRef(std::int16_t& f) : kind_(Kind::Int16), p_(&f) {}  // NOLINT
  FieldRef(std::int32_t& f) : kind_(Kind::Int32), p_(&f) {}  // NOLINT
  template <std::size_t N>
  FieldRef(FixedText<N>& f) : kind_(Kind::Text), p_(f.data()), width_(N) {}  // NOLINT

  Kind kind() const { return kind_; }
  std::size_t width() const { return width_; }
  // The stored value, signed as the row holds it.
  std::int64_t get() const;
  // Stores a value already checked against the field's range.
  void set(std::int64_t v) const;
  // The stored range of an integer field.
  std::int64_t low() const;
  std::int64_t high() const;
  // Text fields: the characters before the first NUL, and the raw field.
  std::string_view text() const;
  char* textData() const { return static_cast<char*>(p_); }
  // Where the field lies in its record, and its size there.
  const void* address() const { return p_; }
  std::size_t size() const {
    return kind_ == Kind::Text ? width_ : kind_ == Kind::Int32 ? 4 : kind_ == Kind::Int16 ? 2 : kind_ == Kind::Byte ? 1 : 0;
  }

 private:
  Kind kind_ = Kind::None;
  void* p_ = nullptr;
  std::size_t width_ = 0;
};

enum class Conversion {
  Stored,      // the value as stored, signed; a value outside the field is the overflow failure
  Unsigned16,  // read with StoredToUInt16, written with the clamping UInt16ToStored
  Unsigned32,  // read with StoredToUInt32, written with the clamping UInt32ToStored
  Text,        // fixed-width CP437 text, shown up to its first NUL
  Lookup,      // display only: a name found for the stored number (or a value computed from the record)
  Date,        // a packed date, shown as GameDateText and parsed back by ParseGameDate
  Time,        // a packed time, shown as GameTimeText and parsed back by ParseGameTime
  SignedClamped32,  // shown as stored, signed; written with the clamping UInt32ToStored
};

struct FieldBinding {
  FieldRef field;
  Conversion conversion = Conversion::Stored;
  // What the control shows is the reading plus `offset`, plus the shown
  // value of the base binding when there is one ("HP" maximum = minimum +
  // range); the writer gets the entered value minus both.
  std::int32_t offset = 0;
  int base = -1;
  // False for controls that only show (the record number, lookups).
  bool written = true;
  // Text written without its trailing spaces.
  bool trimRight = false;
  // Text written without its leading spaces, or without any space at all.
  bool trimLeft = false;
  bool dropSpaces = false;
  // Conversion::Lookup: the text shown for the stored number, as stored
  // (CP437, shown up to its first NUL).
  std::function<std::string(std::int64_t)> lookup;
  // Stored values that read as another value: {stored, read as} (a stored 33
  // that a list shows as its entry 1). They are written back as read.
  std::vector<std::pair<std::int64_t, std::int64_t>> readings;
  // A range narrower than the field's own that the writer accepts (used when
  // low <= high); a value outside it is the overflow failure.
  std::int64_t low = 1;
  std::int64_t high = 0;
};

// The rows of a binding table.
inline FieldBinding Signed(FieldRef field, std::int32_t offset = 0) {
  FieldBinding b;
  b.field = field;
  b.offset = offset;
  return b;
}
inline FieldBinding Unsigned16(FieldRef field, std::int32_t offset = 0) {
  FieldBinding b = Signed(field, offset);
  b.conversion = Conversion::Unsigned16;
  return b;
}
inline FieldBinding Unsigned32(FieldRef field) {
  FieldBinding b = Signed(field);
  b.conversion = Conversion::Unsigned32;
  return b;
}
inline FieldBinding Text(FieldRef field) {
  FieldBinding b = Signed(field);
  b.conversion = Conversion::Text;
  return b;
}
// A text written without its trailing blanks (then its NUL and the padding).
inline FieldBinding TrimmedText(FieldRef field) {
  FieldBinding b = Text(field);
  b.trimRight = true;
  return b;
}
inline FieldBinding Lookup(FieldRef field, std::function<std::string(std::int64_t)> lookup) {
  FieldBinding b = Signed(field);
  b.conversion = Conversion::Lookup;
  b.written = false;
  b.lookup = std::move(lookup);
  return b;
}
// Display only: a text computed from the shared record whenever a record is
// shown (a value derived from several fields).
inline FieldBinding Computed(std::function<std::string()> compute) {
  FieldBinding b;
  b.conversion = Conversion::Lookup;
  b.written = false;
  b.lookup = [compute = std::move(compute)](std::int64_t) { return compute(); };
  return b;
}
// The same binding, with stored values that read as others.
inline FieldBinding ReadingAs(FieldBinding b, std::vector<std::pair<std::int64_t, std::int64_t>> readings) {
  b.readings = std::move(readings);
  return b;
}
// The same binding, writing only values from `low` to `high`.
inline FieldBinding Within(FieldBinding b, std::int64_t low, std::int64_t high) {
  b.low = low;
  b.high = high;
  return b;
}
// The same binding, its text written without trailing spaces.
inline FieldBinding TrimmedRight(FieldBinding b) {
  b.trimRight = true;
  return b;
}
// The same binding, its text written without spaces around it.
inline FieldBinding TrimmedAround(FieldBinding b) {
  b.trimLeft = true;
  b.trimRight = true;
  return b;
}
// The same binding, its text written with every space removed.
inline FieldBinding WithoutSpaces(FieldBinding b) {
  b.dropSpaces = true;
  return b;
}
// The same binding, shown but never written.
inline FieldBinding ShowOnly(FieldBinding b) {
  b.written = false;
  return b;
}
// The same binding, relative to the binding at index `base`.
inline FieldBinding RelativeTo(FieldBinding b, int base) {
  b.base = base;
  return b;
}
inline FieldBinding As(FieldRef field, Conversion conversion) {
  FieldBinding b = Signed(field);
  b.conversion = conversion;
  return b;
}
// A packed date or time, shown and entered as text.
inline FieldBinding Date(FieldRef field) { return As(field, Conversion::Date); }
inline FieldBinding Time(FieldRef field) { return As(field, Conversion::Time); }

// The number a bound field shows (for a list: the position), given the
// shown value of its base binding.
std::int64_t ShownValue(const FieldBinding& b, std::int64_t baseShown = 0);
// The number a bound field shows for the stored value `stored` (its base
// aside).
std::int64_t ShownValueOf(const FieldBinding& b, std::int64_t stored);
// Of the values the field can store, one whose shown number has the most
// characters: what a control showing any number of the field must make
// room for.
std::int64_t WidestStoredValue(const FieldBinding& b);
// The text a box bound to the field shows (UTF-8).
std::string ShownText(const FieldBinding& b, std::int64_t baseShown = 0);


// A number box as entered: its leading decimal number, rounded half to even.
std::int64_t EnteredValue(std::string_view text);
// Stores an entered number (or list position) through the binding's writer.
// A value the writer cannot take throws RuntimeFailure(overflow).
void StoreValue(const FieldBinding& b, std::int64_t entered, std::int64_t baseEntered, Prompter& prompter);
// Stores a box's text (UTF-8) into a text field: the text, one NUL, spaces to
// the width. A text equal to the stored one leaves the field's bytes alone.
void StoreText(const FieldBinding& b, std::string_view utf8);
// Stores the text of a date or time box through its parser; a text that
// does not parse (the parser has told the operator) keeps the stored value.
// False when the stored value was kept for that reason.
bool StoreDateOrTime(const FieldBinding& b, std::string_view text, Prompter& prompter);

}  // namespace qst::core
