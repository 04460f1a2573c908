// The five commands that change every row of the monster or the item file
// in one run: divide or multiply all monster experience, reset the monsters'
// last-killed times, remove the game limits and the level restrictions from
// items.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"
#include "core/tools/tool_run.h"

namespace qst::core {

enum class BulkOperation { DivideExp, MultiplyExp, ResetKillTimes, NoItemLimits, NoLevelRestrictions };

// The word for the operation on the command line and in backup folder names
// ("divide-exp", "multiply-exp", "reset-kill-times", "no-item-limits",
// "no-level-restrictions").
std::string_view BulkOperationName(BulkOperation op);
std::optional<BulkOperation> BulkOperationNamed(std::string_view name);
// Every operation's word, in the order of the Tools menu.
std::vector<std::string_view> BulkOperationNames();

// Asks the command's questions, then (unless the operator stops it) walks
// the whole file, rewriting each row, inside one transaction, and reports
// the end. Every message goes through the host's prompter; a failure
// inside the program shows its runtime-error message and changes nothing.
ToolOutcome RunBulkOperation(BulkOperation op, GameFileSet& files, ToolHost& host);

// The items "No Limited Items" leaves alone: these are skipped, untouched...
bool NoLimitsSkipsItem(std::int32_t number);
// ...and these are written back with their limit.
bool NoLimitsKeepsLimit(std::int32_t number);

// The ability numbers that restrict an item to levels.
inline constexpr std::array<std::int16_t, 2> kLevelRestrictionAbilities = {135, 136};


}  // namespace qst::core
