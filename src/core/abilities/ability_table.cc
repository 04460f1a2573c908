/*
 * Holds the ability rows and the position of the current one. The position is either empty,
 * meaning past the last row, or an index that the Move calls and both searches set. Searches run
 * from the first row, so of two rows with the same number Find returns the earlier.
 */
#include "core/abilities/ability_table.h"

#include <algorithm>
#include <cctype>

namespace qst::core {

AbilityTable AbilityTable::Defaults() {
  std::vector<AbilityRow> rows;
  for (std::int32_t n = 0; n < 200; ++n) {
    AbilityRow row;
    row.Number = n;
    if (n == 135) {
      row.Name = "Minimum Level";
      row.Description = "Level restriction: the lowest level that may use it";
    } else if (n == 136) {
      row.Name = "Maximum Level";
      row.Description = "Level restriction: the highest level that may use it";
    } else {
      row.Name = "Ability " + std::to_string(n);
      row.Description = "Ability number " + std::to_string(n);
    }
    rows.push_back(std::move(row));
  }
  // The new table has no current row until a Move call or a search sets one.
  return AbilityTable(std::move(rows));
}

const AbilityRow* AbilityTable::current() const {
  // The index is checked again because rows() lets a caller shrink the vector without moving the
  // position.
  return position_ && *position_ < rows_.size() ? &rows_[*position_] : nullptr;
}

AbilityRow* AbilityTable::current() {
  return position_ && *position_ < rows_.size() ? &rows_[*position_] : nullptr;
}

void AbilityTable::MoveFirst() {
  if (rows_.empty()) {
    position_.reset();
  } else {
    position_ = 0;
  }
}

void AbilityTable::MoveLast() {
  if (rows_.empty()) {
    position_.reset();
  } else {
    position_ = rows_.size() - 1;
  }
}

void AbilityTable::MoveNext() {
  if (!position_) return;
  if (*position_ + 1 < rows_.size()) {
    ++*position_;
  } else {
    position_.reset();
  }
}

void AbilityTable::MovePrevious() {
  // Stays put on the first row, and past the last row too: it does not step back onto the last
  // one.
  if (position_ && *position_ > 0) --*position_;
}

void AbilityTable::MoveTo(std::size_t index) {
  if (index < rows_.size()) {
    position_ = index;
  } else {
    position_.reset();
  }
}

const AbilityRow* AbilityTable::Find(std::int32_t number) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Number == number) {
      position_ = i;
      // The pointer leads into the vector, so adding or removing rows can invalidate it.
      return &rows_[i];
    }
  }
  position_.reset();
  return nullptr;
}

const AbilityRow* AbilityTable::Complete(std::string_view prefix) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  // An empty prefix fits every name, so a table of two or more rows then gives its first.
  const std::string wanted = lower(prefix);
  // The last row is never offered, as the shared walk stops before it.
  for (std::size_t i = 0; i + 1 < rows_.size(); ++i) {
    if (lower(rows_[i].Name).starts_with(wanted)) {
      position_ = i;
      return &rows_[i];
    }
  }
  // After a miss current() is still a row, so only the null result tells the caller that nothing
  // matched.
  MoveLast();
  return nullptr;
}

void AbilityTable::RemoveLast() {
  if (rows_.empty()) return;
  rows_.pop_back();
  MoveLast();
}

}  // namespace qst::core
