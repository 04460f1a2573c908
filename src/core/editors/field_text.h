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

// A field as machine-read reports name it (TSV, JSON): the member's name,
// with the element of an array member: "Name", "DropItem[2]".
std::string FieldName(const FieldEntry& entry);

// A field as the editors label it, for what people read (the Changes,
// Import, History, Used by and World Check windows, and the text output of
// diff, refs and check): the member's words ("DropItem" reads "Drop Item"),
// an array element by its number from 1 ("Drop Item 3") or, for a room's
// exit arrays, by its direction ("Exit East", "Para2 Up"), and the few
// fields whose editor label says otherwise by that label ("Description
// Line 1", "Room Item 1 Qty").
std::string FieldLabel(GameFileId file, const FieldEntry& entry);
// The same for a field named as FieldName names it ("DropItem[2]"); a name
// that is no field of the file ("bytes 1508-1511") is returned as given.
std::string FieldLabel(GameFileId file, std::string_view fieldName);

// A game file as what people read names it: its name in the game, and the
// store on disk where that matters ("Monsters (WCCKNMS2.DB)"; the name
// alone when `store` is empty).
std::string FileTitle(GameFileId file, std::string_view store = {});

}  // namespace qst::core
