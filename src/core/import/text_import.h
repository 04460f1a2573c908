// Bringing edited text-export files back into a world: first a comparison,
// shown before anything is written (the rows and fields each file changes,
// its new rows, the rows it deletes, every line that cannot be read), then
// the writing of it all with a copy of each file first, one transaction per
// file, all or nothing across the files (ApplyRowChanges). Nothing is
// written while any line of any chosen file has an error.
//
// A window shows an import as it shows any comparison: ImportDiff::files
// holds a FileDiff per file (the Changes view lists their RowChanges), and
// ImportDiff::errors the lines refused; its Apply runs ApplyImport.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/status.h"
#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/import/file_import.h"
#include "core/tools/tool_run.h"

namespace qst::core {

struct ImportRequest {
  std::filesystem::path folder;  // where the QST-*.txt files are
  // The files to read (by game file); empty: every text file of the export
  // that the folder holds.
  std::vector<GameFileId> only{};
  bool deleteMissing = false;
};

struct ImportDiff {
  std::filesystem::path folder;
  bool deleteMissing = false;
  // Each file read, in the export's order of work.
  std::vector<FileImport> files;
  // Text files of the export the folder does not hold (when none were named).
  std::vector<GameFileId> notFound;
  // Every line refused, file by file in the order of `files`, each file's
  // in line order.
  std::vector<ImportError> errors;

  bool hasErrors() const { return !errors.empty(); }
  // Every row the import changes, inserts or deletes, file by file.
  std::vector<const RowChange*> changes() const;
  std::size_t changedRows() const;
  std::size_t changedFields() const;
  std::size_t newRows() const;
  std::size_t deletedRows() const;
};

// Reads the chosen text files of `request.folder` and compares each with
// its game file in `files`, whose stores are read apart from the open files
// (as a comparison reads them), so that the shared records stay as the
// editors left them. 0, or the status of a failure with `why`: a file named
// in `only` that the folder lacks, a folder holding none of the text files,
// a text file or a store that cannot be read. Lines that cannot be read are
// no failure: they are the diff's errors.
btrieve::Status ReadImport(GameFileSet& files, const ImportRequest& request, ImportDiff& diff,
                           std::string& why, Progress* progress = nullptr);

// Writes an import: every change of `diff`, through ApplyRowChanges (a copy
// of each file first, one transaction per file, all or nothing, each row
// read again and found as it was compared). A diff with errors, or with no
// change, writes nothing and says so. With a `question`, the operator is
// asked it first, with the rows and files written and where the copy goes
// (ApplyWords::question); without, the run starts at once.
ToolOutcome ApplyImport(GameFileSet& files, ToolHost& host, const ImportDiff& diff,
                        const std::string& question = {});

// What an import would do, as text: per file its encoding, its rows and
// its changes (each row with its fields, "old -> new"), then the errors,
// then the totals and whether anything can be written.
std::string ImportSummary(const ImportDiff& diff);
// Its last line, without the line end: "1 row changed (2 fields), 0 new, 0
// deleted", followed by "; 2 errors: nothing is written" or ": nothing to
// do" when nothing can be written.
std::string ImportTotals(const ImportDiff& diff);

}  // namespace qst::core
