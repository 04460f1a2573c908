// Display-only bindings that show what a number field refers to: the name of
// an item or spell, a line of a message, the start of a textblock. Each is
// looked up with one keyed read when a record is shown, never while the
// operator types (Conversion::Lookup).
#pragma once

#include <cstdint>

#include "core/editors/field_binding.h"

namespace qst::core {

class GameFileSet;
class Prompter;

FieldBinding ItemNameOf(FieldRef number, GameFileSet& files, Prompter& prompter);
FieldBinding SpellNameOf(FieldRef number, GameFileSet& files, Prompter& prompter);
// Line 1, 2 or 3 of the message.
FieldBinding MessageLineOf(FieldRef number, std::int16_t line, GameFileSet& files, Prompter& prompter);
FieldBinding TextblockStartOf(FieldRef number, GameFileSet& files, Prompter& prompter);

}  // namespace qst::core
