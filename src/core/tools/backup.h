// The copy of the game files that a bulk tool keeps before it changes them,
// and putting such a copy back.
//
// A copy is a folder backups/<YYYYMMDD-HHMMSS>-<operation>/ in the folder of
// the game files, holding one copy of each store and, written last once every
// copy is whole and on the disk, the list of the copies with their sizes
// (kBackupList). A folder without that list, or whose copies differ from it,
// is incomplete: a run that failed or was killed while copying.
#pragma once

#include "btrieve/change_journal.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"

namespace qst::core {

class Prompter;

// The name of the list that marks a copy complete.
inline constexpr const char* kBackupList = "quillstone-backup.txt";

// Copies the stores of the files `ids` into a new folder (consistent copies,
// even while the game has the files open) and marks it complete. On failure
// it tells the operator that nothing was changed, naming the file and the
// cause, removes what it wrote and returns false.
bool BackUpGameFiles(GameFileSet& files, std::span<const GameFileId> ids, std::string_view operation,
                     Prompter& prompter, std::filesystem::path& folder);

// The same for stores given by their paths (all in one folder), without
// telling anyone: 0, or the status of the failure with `why` (the file and the
// cause), and nothing left behind. The copy goes into `planned` when given
// (a name from NextBackupFolder) and that is still free.
int CopyStoresAside(const std::vector<std::filesystem::path>& stores, std::string_view operation,
                    std::filesystem::path& folder, std::string& why, const std::filesystem::path& planned = {});

// Makes the copy of `store` in the complete copy `folder` again, from the
// store as it is now, and writes the folder's list anew: for a copy made
// before a run took the store's write lock, when another program wrote to
// the store in between. 0, or the status with `why`.
int CopyStoreAgain(const std::filesystem::path& folder, const std::filesystem::path& store, std::string& why);

// The folder a copy for `operation` of stores in `storeFolder` made now
// would get: backups/<YYYYMMDD-HHMMSS>-<operation> beside the stores, or the
// first of "-2", "-3", ... after it that is free. Nothing is created.
std::filesystem::path NextBackupFolder(const std::filesystem::path& storeFolder, std::string_view operation);

// Removes a copy made by this program, and the backups folder with it when
// nothing else is left there.
void RemoveBackup(const std::filesystem::path& folder);

// Whether `folder` is a complete copy: its list is there, and every copy on
// it is there with its size and no other game file beside them. Otherwise
// false with the reason.
bool BackupIsComplete(const std::filesystem::path& folder, std::string& why);

// A copy found in a world's backups folder.
struct BackupEntry {
  std::filesystem::path folder;
  std::string time;       // when it was made, from its name: "2024-05-01 13:02:11"
  std::string operation;  // the run that made it: from its list, or else its name
  bool complete = false;
  std::string why;        // when incomplete, the reason (BackupIsComplete)
};

// Every copy in WORLD/backups (folders named as CopyStoresAside names
// them), the newest first.
std::vector<BackupEntry> ListBackups(const std::filesystem::path& worldFolder);

// The paragraph added to a run's closing message that names the copy.
std::string BackupNote(const std::filesystem::path& folder);

// What a restore did.
struct RestoreResult {
  int status = 0;                      // 0 when every file was put back
  std::vector<std::string> restored;   // the files replaced, as named on disk
  std::filesystem::path kept;          // the copy of the files as they were before the restore
  std::string message;                 // on failure: why, naming the folder or each file
};

// Puts every game file kept in `backupFolder` back into `worldFolder`. The
// folder must be a complete copy made for this world: each file in it a game
// file with the world's call letters (`callLetters`, or when it is not given
// those of the one set of game files in the world folder). Nothing is
// replaced unless every copy is a store and every file to be replaced may be
// written and is free (not open or locked by another program). The files
// replaced are first copied aside themselves (operation "restore"); when a
// later file cannot be replaced, the earlier ones are put back from that copy
// and the message says so file by file.
// Finishes each restore of this world that was cut off between its files
// (its record is in the world's backups folder and its run is gone): every
// store not yet as its copy is replaced by it. A line of words per restore
// finished, for the operator.
std::vector<std::string> FinishCutOffRestores(const std::filesystem::path& worldFolder);

// Hears the count of files replaced so far, after each, during a restore: a
// test stops the process there.
void SetRestoreHook(std::function<void(std::size_t)> hook);

// The rows it changes go into the world's history as one job (kept within
// `bounds`), so that a restore is undone like any other change.
RestoreResult RestoreBackup(const std::filesystem::path& worldFolder, const std::filesystem::path& backupFolder,
                            const std::optional<std::string>& callLetters = std::nullopt,
                            const btrieve::HistoryBounds& bounds = {});

}  // namespace qst::core
