// How the editors show each field of a game file's row, for what lists
// fields outside an editor (the Changes window, quillstone-cli diff): a
// number through the conversion its box reads it with, a list position as
// the entry its drop-down shows, a text up to its first NUL, a packed date
// or time as its text, a textblock's data as the Textblock editor's box.
// The texts come from the editors' own conversions (ShownText); this table
// says which conversion each field has.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/game_files.h"
#include "core/editors/field_binding.h"

namespace qst::core {

struct FieldShowing {
  // Stored, Unsigned16, Unsigned32, Text, Date or Time.
  Conversion conversion = Conversion::Stored;
  // A drop-down's entries: the value read is a position among them.
  std::span<const std::string_view> names;
  // Stored values that read as another position (see FieldBinding).
  std::vector<std::pair<std::int64_t, std::int64_t>> readings;
  // The Textblock editor's text: the stored data decoded.
  bool textblockText = false;
};

// How field `entry` of a row of `file` is shown.
FieldShowing ShowingOf(GameFileId file, const FieldEntry& entry);

// The text a field of a packed row shows (UTF-8; `row` holds at least the
// entry's bytes). A list position outside its list shows as "(stored N)",
// as the drop-down's extra entry does.
std::string ShownFieldText(GameFileId file, const FieldEntry& entry, const std::uint8_t* row);

// A field as reports name it: the member's name, with the element of an
// array member: "Name", "DropItem[2]".
std::string FieldName(const FieldEntry& entry);

}  // namespace qst::core
