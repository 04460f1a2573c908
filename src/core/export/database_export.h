// The Database Exporter's two jobs, used alike by its window and by
// `quillstone-cli export`: the checked game files into tab-separated text
// files, or into one Access database.
//
// Both walk each checked file in key-0 order through the shared GameFile
// (its position and record change), show the game file in status panel 1
// and the number of the record being written in panel 2, and let pending
// window events run after every row. Neither leaves a half-written file
// that looks whole: every output is built under a temporary name beside its
// target (carrying this process's number) and moved over it only when
// complete.
#pragma once

#include "core/data/prompter.h"
#include "core/export/export_files.h"

namespace qst::core {

// Text export: one "QST-<Name>.txt" per checked file, in the order of work;
// once all are written they replace the earlier files together. An empty
// game file (status 9 at the first read) shows the file's message and gives
// a text file without rows (users and bankbooks with their header line); the
// export goes on. Any other failing read, a text file that cannot be made or
// written, or a value that overflows ends the export with a message naming
// the file and the cause, and no file is replaced; so does Cancel, checked
// after every row. Temporary files that a dead run left beside the text
// files are removed first. The progress bar (as a percentage) runs over the
// checked files plus one.
ExportReport ExportTextFiles(GameFileSet& files, const ExportRequest& request, Prompter& prompter,
                             Progress& progress);

// Access export: "QST-DataExport.mdb" replaced whole by a new database with
// all ten tables, filled for the checked files that have one. An empty game
// file leaves its table empty (with the file's message) and the export goes
// on. Any other failing read, a database that cannot be made or written, or
// Cancel ends the export with a message; the earlier database, if any, stays
// as it was. Temporary databases that a dead run left are removed first.
ExportReport ExportAccessDatabase(GameFileSet& files, const ExportRequest& request, Prompter& prompter,
                                  Progress& progress);

}  // namespace qst::core
