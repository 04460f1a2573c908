// The ability table: a name, description and colour for each ability number
// the game files carry. One table with one current row is shared by every
// window, as the slots and the ability editor move it for each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qst::core {

struct AbilityRow {
  std::int32_t Number = 0;
  std::string Name;
  std::string Description;
  std::int32_t Red = 255;
  std::int32_t Green = 255;
  std::int32_t Blue = 255;
  bool operator==(const AbilityRow&) const = default;
};

class AbilityTable {
 public:
  AbilityTable() = default;
  explicit AbilityTable(std::vector<AbilityRow> rows) : rows_(std::move(rows)) {}

  // The table every new program folder gets: abilities 0 to 199, 135 and 136
  // named as the level restrictions they are, the others "Ability " + number,
  // all white.
  static AbilityTable Defaults();

  const std::vector<AbilityRow>& rows() const { return rows_; }
  std::vector<AbilityRow>& rows() { return rows_; }
  std::size_t size() const { return rows_.size(); }

  // The current row, or null when the table is past its last row (or empty).
  const AbilityRow* current() const;
  AbilityRow* current();
  std::optional<std::size_t> position() const { return position_; }
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  void MoveTo(std::size_t index);
  void MovePastEnd() { position_.reset(); }

  // Looks at every row from the first for `number`; on a match the table
  // stays there, otherwise it is left past its last row.
  const AbilityRow* Find(std::int32_t number);
  // The first row but the last whose name begins with `prefix` (without
  // regard to case); without one the table is left on its last row.
  const AbilityRow* Complete(std::string_view prefix);

  void Append(AbilityRow row) { rows_.push_back(std::move(row)); }
  void RemoveLast();

 private:
  std::vector<AbilityRow> rows_;
  std::optional<std::size_t> position_;
};

}  // namespace qst::core
