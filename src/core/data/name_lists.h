// The race and class name lists (a list position is the race or class
// number), the exit direction names and two small text functions.
#pragma once

#include <string>
#include <string_view>

namespace qst::core {

class GameFileSet;
class Prompter;

// Rebuild the race or class list by walking its file. Element 0 is "None";
// numbers without a row are empty entries. A read failure is shown and ends
// the rebuild.
void LoadRaceArray(GameFileSet& files, Prompter& prompter);
void LoadClassArray(GameFileSet& files, Prompter& prompter);

// The direction of exit slot 0 to 9: the word, or its abbreviation; empty
// text for any other slot.
std::string DirectionName(int slot, bool full);

// The text without any occurrence of `ch`.
std::string RemoveChar(std::string_view text, char ch);
// Characters before the first NUL among the first `n`; the whole text when
// there is none (even when it is longer than n).
std::string TextBeforeNul(std::string_view text, std::size_t n);

}  // namespace qst::core
