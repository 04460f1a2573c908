// Value conversions used by every editor, tool and export: unsigned readings
// of signed stored integers and their clamping writers, packed dates and
// times, binary digit strings, the number-box reader and fixed-width text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/field_map.h"

namespace qst::core {

class Prompter;

std::int32_t StoredToUInt16(std::int16_t v);
std::int16_t UInt16ToStored(std::int32_t v);
double StoredToUInt32(std::int32_t v);
// Clamps to the unsigned 32-bit range and rounds half to even; a value that
// lands outside the signed range after the wrap is the overflow failure:
// its message is shown and 0 returned.
std::int32_t UInt32ToStored(double d, Prompter& prompter);

std::string GameDateText(std::int32_t v);
std::string GameTimeText(std::int32_t v);
// The packed date or time of a text, or -1 after telling the operator why.
std::int32_t ParseGameDate(std::string_view text, Prompter& prompter);
std::int32_t ParseGameTime(std::string_view text, Prompter& prompter);

std::string ToBinaryDigits(double x);

// A number as displays and messages write it: a decimal number with a
// fraction where there is one, up to 15 significant digits (13.3333333333333).
std::string DecimalText(double v);
std::int32_t FromBinaryDigits(std::string_view text);

// The leading decimal number of a text (empty or non-numeric text reads as
// 0): optional blanks, a sign, digits with an optional decimal point.
double LeadingNumber(std::string_view text);
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double v);
// Reads a number box: its leading number, rounded; outside [low, high] it
// throws RuntimeFailure(overflow).
std::int64_t ReadNumberBox(std::string_view text, std::int64_t low, std::int64_t high);

// Writes a fixed-width text field: the text, one NUL, then spaces up to the
// width; a text that fills the width has no NUL, a longer one is cut.
void WriteFixedText(char* field, std::size_t width, std::string_view bytes);
template <std::size_t N>
void WriteFixedText(FixedText<N>& field, std::string_view bytes) {
  WriteFixedText(field.data(), N, bytes);
}
// The characters of a text field before its first NUL (all of them if none).
std::string_view TextOf(const char* field, std::size_t width);
template <std::size_t N>
std::string_view TextOf(const FixedText<N>& field) {
  return TextOf(field.data(), N);
}

}  // namespace qst::core
