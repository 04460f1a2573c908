// The copy of the game files that a bulk tool keeps before it changes them,
// and putting such a copy back.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"

namespace qst::core {

class Prompter;

// Copies the stores of the files `ids` into a new folder
// backups/<YYYYMMDD-HHMMSS>-<operation>/ in the folder of the game files
// (consistent copies, even while the game has the files open). On failure it
// tells the operator that nothing was changed, removes what it wrote and
// returns false.
bool BackUpGameFiles(GameFileSet& files, std::span<const GameFileId> ids, std::string_view operation,
                     Prompter& prompter, std::filesystem::path& folder);

// The paragraph added to a run's closing message that names the copy.
std::string BackupNote(const std::filesystem::path& folder);

// Puts every game file kept in `backupFolder` back into `worldFolder`, each
// replaced in one step. Nothing is replaced unless every copy is a store and
// no file to be replaced is open or locked by another program. Returns 0 with
// the names of the files put back, or a status with `message`.
int RestoreBackup(const std::filesystem::path& worldFolder, const std::filesystem::path& backupFolder,
                  std::vector<std::string>& restored, std::string& message);

}  // namespace qst::core
