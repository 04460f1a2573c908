// What the operator changed in a shown record, field by field, and how those
// changes go into the row as it stands when it is written. Other programs
// (the game, a bulk run, a second window) may write the same row while an
// editor shows it: a save writes only the fields the operator changed, into
// the row as read again right before the write, and a field that both the
// operator and another program changed is asked about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/data/field_map.h"
#include "core/data/game_files.h"

namespace qst::core {

class Prompter;

using RowBytes = std::span<const std::uint8_t>;

// The entries of `map` (by index) whose bytes differ between two rows.
std::vector<std::size_t> FieldsThatDiffer(const FieldMap& map, RowBytes a, RowBytes b);
// A field's value in a row of `file` as the operator is told about it: as
// its editor shows it, a text in quotes.
std::string FieldValueText(GameFileId file, const FieldEntry& entry, RowBytes row);

class RowEdits {
 public:
  // The row as the editor showed it, and the same row with every control
  // taken into it.
  RowEdits(GameFileId file, const FieldMap& map, std::vector<std::uint8_t> shown, std::vector<std::uint8_t> edited);

  // The fields the operator changed.
  const std::vector<std::size_t>& changed() const { return changed_; }
  // Whether another program changed any field of the row since it was
  // shown (`now`: the row as it stands).
  bool ChangedOutside(RowBytes now) const;
  // The fields that the operator and another program both changed, to
  // different values, and that no answer covers yet for the value now stored.
  std::vector<std::size_t> Unanswered(RowBytes now) const;
  // Asks about each of `fields`, naming the field and both values; the
  // other program's value is the default answer. The answers are kept.
  void Ask(const std::vector<std::size_t>& fields, RowBytes now, Prompter& prompter);
  // The row to write: `now`, with the fields the operator changed taken from
  // the edited row, except where an answer kept the other program's value.
  std::vector<std::uint8_t> Into(std::vector<std::uint8_t> now) const;

 private:
  bool Differs(std::size_t field, RowBytes a, RowBytes b) const;

  GameFileId file_;
  const FieldMap& map_;
  std::vector<std::uint8_t> shown_;
  std::vector<std::uint8_t> edited_;
  std::vector<std::size_t> changed_;
  // Per field asked about: the value another program had stored then, and
  // whether that value stays.
  struct Decision {
    std::vector<std::uint8_t> theirs;
    bool keepTheirs = true;
  };
  std::map<std::size_t, Decision> answers_;
};

}  // namespace qst::core
