// Applying chosen row changes to the world's open game files: each chosen
// row is made as the other side holds it (a row changed is written back
// with the other side's bytes, a row only the world holds is deleted, a row
// only the other side holds is inserted). Restoring rows from a backup is
// this with the backup as the other side.
#pragma once

#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/diff/world_diff.h"
#include "core/tools/tool_run.h"

namespace qst::core {

struct ApplyWords {
  std::string operation = "restore-rows";  // the name of the copy kept first
  std::string title = "Restore";           // begins every message of the run
  // When not empty, the run asks this first (Yes or No, No the default
  // answer), followed by how many rows it writes in which files and where
  // the copy of those files will be kept. No leaves everything as it is and
  // closes no window.
  std::string question;
};

// One run over the files the changes touch (FileRun): a copy of each of
// them is made first and kept, each file's rows go in one transaction of
// that file, and the run is all or nothing across the files. Before a row
// is written it is read again by its key under the file's lock and must
// still be as the comparison found it (or still be missing); a row changed
// since, a failed read or write, a cancel or a failed end leaves every file
// as it was and says why. After the question (ApplyWords::question), the
// windows that could hold the rows close first (host.closeWindows); the closing message counts the rows and names the
// copy.
ToolOutcome ApplyRowChanges(GameFileSet& files, ToolHost& host, const std::vector<const RowChange*>& changes,
                            const ApplyWords& words = {});

}  // namespace qst::core
