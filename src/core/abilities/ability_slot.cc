/*
 * Turns the text of a number box into what its slot shows, and steps that number on a key.
 * ShowAbility moves the shared table's current row as it looks the number up; a miss keeps the
 * colour and italic defaults of AbilitySlotView.
 */
#include "core/abilities/ability_slot.h"

#include <algorithm>
#include <cmath>

#include "core/data/conversions.h"
#include "core/data/name_lists.h"

namespace qst::core {

AbilitySlotView ViewOf(const AbilityRow& row) {
  AbilitySlotView v;
  v.known = true;
  v.numberText = std::to_string(row.Number);
  v.name = row.Name;
  v.tooltip = row.Description;
  v.red = std::clamp(row.Red, 0, 255);
  v.green = std::clamp(row.Green, 0, 255);
  v.blue = std::clamp(row.Blue, 0, 255);
  v.italic = false;
  return v;
}

AbilitySlotView ShowAbility(AbilityTable& table, const std::string& numberText) {
  table.MoveFirst();
  std::string text = numberText;
  bool select = false;
  if (text.empty()) {
    text = "0";
    select = true;
  }
  text = RemoveChar(RemoveChar(RemoveChar(text, '+'), '-'), '=');
  // The fraction is cut for the lookup only; the box keeps its cleaned text.
  const double n = std::trunc(LeadingNumber(text));
  AbilitySlotView v;
  // The range is tested before the cast, which is undefined for a double that does not fit.
  const AbilityRow* row =
      n >= INT32_MIN && n <= INT32_MAX ? table.Find(static_cast<std::int32_t>(n)) : (table.MovePastEnd(), nullptr);
  if (row != nullptr) {
    v = ViewOf(*row);
  } else {
    v.name = kUnknownAbility;
    v.tooltip = kUnknownAbilityTip;
  }
  // Replaces the number ViewOf wrote, so "007" is not rewritten as "7".
  v.numberText = text;
  v.selectNumber = select;
  return v;
}

std::string StepAbilityNumber(const std::string& numberText, char key) {
  const auto n = static_cast<long long>(std::trunc(LeadingNumber(numberText)));
  if (key == '+' || key == '=') return std::to_string(n + 1);
  if (key == '-') return std::to_string(n - 1);
  return numberText;
}

}  // namespace qst::core
