// What an ability slot shows for the text of its number box: the cleaned
// number and the ability's name in its colour, or "UNKNOWN" in red.
#pragma once

#include <cstdint>
#include <string>

#include "core/abilities/ability_table.h"

namespace qst::core {

struct AbilitySlotView {
  std::string numberText;  // the number box's text after cleaning
  bool selectNumber = false;  // the box was empty: its "0" is selected
  bool known = false;
  std::string name;
  std::string tooltip;
  std::int32_t red = 255, green = 0, blue = 0;
  bool italic = true;
};

inline constexpr const char* kUnknownAbility = "UNKNOWN";
inline constexpr const char* kUnknownAbilityTip = "The Currently Value is unknown and could be incorrect!";

// The number box's text changed: an empty box becomes "0", every "+", "-" and
// "=" goes, and the leading number is looked up from the first row (the table
// stays on the match, or past its last row).
AbilitySlotView ShowAbility(AbilityTable& table, const std::string& numberText);
// The view of a row found some other way (name completion, Escape).
AbilitySlotView ViewOf(const AbilityRow& row);
// "+" and "=" step the box's leading number up by one, "-" down by one.
std::string StepAbilityNumber(const std::string& numberText, char key);

}  // namespace qst::core
