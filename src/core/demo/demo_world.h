// A complete, self-consistent world of twelve game files, written as .DB
// stores: for demonstrations, tests (small) and benchmarks (full size).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/status.h"
#include "core/data/game_files.h"

namespace qst::core {

enum class DemoSize { Small, Full };

struct DemoWorldCounts {
  int races, classes, spells, monsters, items, shops, maps, roomsPerMap, messages, textblocks, users,
      actions;
};
DemoWorldCounts CountsFor(DemoSize size);

// The key definitions of each game file as the demo world (and any new world)
// lays them down: number files by an autoincrement number (insert 0 for the
// next one), rooms by map then room, textblocks by the 20-byte textblock key,
// users and actions by their name, bankbooks by owner then bank.
btrieve::FileSpec GameFileSpec(GameFileId id);

// Writes the twelve stores into `folder` (created if needed) under the names
// "w" + call letters + suffix with the .DB of the host emulator's naming.
// Existing stores of the same names are replaced only once each new one is
// complete. Returns 0 or a record-manager status with `message`.
btrieve::Status WriteDemoWorld(const std::filesystem::path& folder, const std::string& callLetters,
                               DemoSize size, std::string& message);

}  // namespace qst::core
