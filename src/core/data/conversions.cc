/*
 * Converts between the integers that records store and the numbers and texts an operator sees,
 * mostly by clamping what does not fit. Dates, times and number boxes are parsed through
 * LeadingNumber, which stops at the first character it cannot use and does not fail. Failures are
 * shown through the Prompter, with 0 or -1 returned, or thrown by ReadNumberBox. The functions
 * share no state.
 */
#include "core/data/conversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/data/prompter.h"
#include "core/data/runtime_error.h"

namespace qst::core {
namespace {

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// The leading number of characters [from, from + count) of a text, as an
// integer (fractions dropped toward zero).
std::int64_t LeadingInt(std::string_view text, std::size_t from, std::size_t count) {
  // substr throws when the start lies beyond the end of the text.
  if (from >= text.size()) return 0;
  return static_cast<std::int64_t>(LeadingNumber(text.substr(from, count)));
}

// A packed part wider than its field becomes all ones in it; a negative part
// keeps only its lowest bit, as the packing always did.
std::int64_t FitField(std::int64_t v, std::int64_t ones) { return v > ones ? ones : (v < 0 ? (v & 1) : v); }

// Looser than LeadingNumber: points and spaces may stand anywhere after the sign, but at least one
// digit is needed.
bool IsNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] != '.' && text[i] != ' ') {
      return false;
    }
  }
  return digits;
}

}  // namespace

std::int32_t StoredToUInt16(std::int16_t v) { return v < 0 ? v + 65536 : v; }

// Takes signed and unsigned readings alike: 65535 and -1 both store as -1, 40000 as -25536, and
// 70000 is first clamped to 65535.
std::int16_t UInt16ToStored(std::int32_t v) {
  if (v < -32768) v = -32768;
  if (v > 65535) v = 65535;
  return static_cast<std::int16_t>(v > 32767 ? v - 65536 : v);
}

// Returns a double because readings up to 4294967295 do not fit the signed type.
double StoredToUInt32(std::int32_t v) { return v < 0 ? v + 4294967296.0 : v; }

std::int32_t UInt32ToStored(double d, Prompter& prompter) {
  if (d >= 4294967296.0) d = 4294967295.0;
  if (d < -2147483648.0) d = -2147483648.0;
  // The upper half wraps before rounding: 4294967295 becomes -1. A fraction just above the signed
  // maximum can miss the range: 2147483647.2 wraps to -2147483648.8, rounds to -2147483649 and
  // overflows.
  const double r = d <= 2147483647.0 ? RoundHalfEven(d) : RoundHalfEven(d - 4294967296.0);
  if (r < -2147483648.0 || r > 2147483647.0) {
    ShowRuntimeError(prompter, failure::kOverflow);
    return 0;
  }
  return static_cast<std::int32_t>(r);
}

std::string GameDateText(std::int32_t v) {
  if (v == 0) return "00/00/0000";
  // Year since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4: 22639 is 44, 3 and 15, so
  // "03/15/2024". The masks also discard the sign bits of a negative value.
  const int year = ((v >> 9) & 0x7F) + 1980;
  const int month = (v >> 5) & 0x0F;
  const int day = v & 0x1F;
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + (year == 1980 ? "0000" : std::to_string(year));
}

std::string GameTimeText(std::int32_t v) {
  if (v == 0) return "00:00:00";
  // Seconds are kept in units of two: 28079 holds 13, 45 and 15, giving "13:45:30".
  return TwoDigits((v >> 11) & 0x1F) + ":" + TwoDigits((v >> 5) & 0x3F) + ":" + TwoDigits((v & 0x1F) * 2);
}

std::int32_t ParseGameDate(std::string_view text, Prompter& prompter) {
  if (text == "00/00/0000") return 0;
  if (text.size() < 10) {
    prompter.message("Incorrect Date format!", Icon::Exclamation);
    return -1;
  }
  // The year comes from the end of the text, month and day from fixed positions; the separators
  // are not looked at.
  const std::string_view yearText = text.substr(text.size() - 4);
  if (!IsNumber(yearText)) {
    prompter.message("Incorrect Date format!", Icon::Exclamation);
    ShowRuntimeError(prompter, failure::kTypeMismatch);
    return -1;
  }
  std::int64_t year = static_cast<std::int64_t>(LeadingNumber(yearText)) - 1980;
  std::int64_t month = LeadingInt(text, 0, 2);
  std::int64_t day = LeadingInt(text, 3, 2);
  // Year "0000" gives -1980, whose lowest bit is 0, so it packs as 0 and GameDateText writes
  // "0000" again. Year 2200 gives 220, held at 127, which reads back as 2107.
  year = FitField(year, 127);
  month = FitField(month, 15);
  day = FitField(day, 31);
  // The fitted parts cannot overlap and reach 65535 at most, so -1 stays free to mean failure.
  return static_cast<std::int32_t>(year * 512 + month * 32 + day);
}

std::int32_t ParseGameTime(std::string_view text, Prompter& prompter) {
  if (text == "00:00:00") return 0;
  if (text.size() < 8) {
    prompter.message("Incorrect time format!", Icon::Exclamation);
    return -1;
  }
  std::int64_t hours = LeadingInt(text, 0, 2);
  std::int64_t minutes = LeadingInt(text, 3, 2);
  // Halving drops an odd second: 31 packs as 15 and reads back as 30.
  std::int64_t units = LeadingInt(text, text.size() - 2, 2) / 2;
  hours = FitField(hours, 31);
  minutes = FitField(minutes, 63);
  units = FitField(units, 31);
  return static_cast<std::int32_t>(hours * 2048 + minutes * 32 + units);
}

std::string ToBinaryDigits(double x) {
  if (x >= 2147483648.0) return "Number too big";
  auto v = static_cast<std::int64_t>(x);
  // A negative number yields just its lowest bit: -3 gives "1", -4 gives "0".
  if (v < 0) return std::to_string(v & 1);
  if (v == 0) return "0";
  std::string digits;
  for (; v > 0; v >>= 1) digits.insert(digits.begin(), static_cast<char>('0' + (v & 1)));
  return digits;
}

std::int32_t FromBinaryDigits(std::string_view text) {
  std::uint32_t v = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != '1') continue;
    const std::size_t p = n - 1 - i;
    // The weight comes from the distance to the end, so "110" is 4 + 2 = 6. Positions 31 and
    // beyond share the top bit, which avoids an undefined shift and makes the result negative.
    v |= p <= 30 ? (1u << p) : 0x80000000u;
  }
  return static_cast<std::int32_t>(v);
}

// Stops at a second point or any other character: "1.2.3" reads as 1.2 and "1e5" as 1.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  bool fraction = false;
  double scale = 0.1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (fraction) {
        value += (c - '0') * scale;
        scale /= 10;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !fraction) {
      fraction = true;
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives 4.
double RoundHalfEven(double v) { return std::nearbyint(v); }

std::int64_t ReadNumberBox(std::string_view text, std::int64_t low, std::int64_t high) {
  const double v = RoundHalfEven(LeadingNumber(text));
  // Tested after rounding, so with a high of 100 "100.5" passes as 100 and "100.6" throws. Blank
  // text reads as 0 and throws if `low` is above 0.
  if (v < static_cast<double>(low) || v > static_cast<double>(high)) throw RuntimeFailure(failure::kOverflow);
  return static_cast<std::int64_t>(v);
}

void WriteFixedText(char* field, std::size_t width, std::string_view bytes) {
  const std::size_t n = bytes.size() < width ? bytes.size() : width;
  std::memcpy(field, bytes.data(), n);
  // A text that fills the field must skip this, or the NUL would land past its end. "abc" in width
  // 6 becomes abc, NUL, two spaces.
  if (n < width) {
    field[n] = '\0';
    std::memset(field + n + 1, ' ', width - n - 1);
  }
}

std::string_view TextOf(const char* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  // The view points into the field itself, so it is valid only while the field lives unchanged.
  return {field, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width};
}

std::string DecimalText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  // Negative zero would print as "-0".
  return std::string(text) == "-0" ? std::string("0") : std::string(text);
}

}  // namespace qst::core
