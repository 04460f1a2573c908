/*
 * Builds Lookup bindings whose closures fetch a name or text for the stored number each time
 * ShownText runs. The closures hold the file set and prompter by reference, so both must outlive
 * the binding and its copies.
 */
#include "core/editors/name_displays.h"

#include "core/data/lookups.h"

namespace qst::core {

FieldBinding ItemNameOf(FieldRef number, GameFileSet& files, Prompter& prompter) {
  return Lookup(number, [&files, &prompter](std::int64_t n) {
    return GetItemName(files, prompter, static_cast<std::int32_t>(n));
  });
}

FieldBinding SpellNameOf(FieldRef number, GameFileSet& files, Prompter& prompter) {
  return Lookup(number, [&files, &prompter](std::int64_t n) {
    // Spell numbers are narrowed to 16 bits: 65537 would look up spell 1.
    return GetSpellName(files, prompter, static_cast<std::int16_t>(n));
  });
}

FieldBinding MessageLineOf(FieldRef number, std::int16_t line, GameFileSet& files, Prompter& prompter) {
  return Lookup(number, [&files, &prompter, line](std::int64_t n) {
    return GetMessageName(files, prompter, static_cast<std::int32_t>(n), line);
  });
}

FieldBinding TextblockStartOf(FieldRef number, GameFileSet& files, Prompter& prompter) {
  return Lookup(number, [&files, &prompter](std::int64_t n) {
    return GetTextblock(files, prompter, static_cast<std::int32_t>(n));
  });
}

}  // namespace qst::core
