// The world's history as the operator sees it: the jobs Quillstone made,
// their rows with the fields before and after, and undo. Every write goes
// into the journal through the record manager (see btrieve/change_journal);
// here it is read back and undone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "btrieve/change_journal.h"
#include "btrieve/status.h"
#include "core/data/game_files.h"
#include "core/diff/world_diff.h"

namespace qst::core {

class SettingsSource;

// The bounds the settings give (Options HistoryDays and HistoryMegabytes;
// a value that is no whole number above zero keeps the default).
btrieve::HistoryBounds HistoryBoundsFrom(SettingsSource& settings);

// The history of the world in `worldFolder`, for reading; a world without
// one yet gives an empty history (status 0, `journal` null).
btrieve::Status OpenHistory(const std::filesystem::path& worldFolder, std::unique_ptr<btrieve::ChangeJournal>& journal,
                            std::string& message);

// The words for what made a job: "Room Editor: Save", "quillstone-cli bulk".
std::string SourceText(const btrieve::ChangeSource& source);
// A job's time as local "YYYY-MM-DD HH:MM:SS".
std::string JobTimeText(std::int64_t ms);
// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (local time) as milliseconds since
// 1970; nullopt when the text is not such a moment.
std::optional<std::int64_t> ParseSince(const std::string& text);

// How the history names a row of a game file's store: as the editors and
// the command line name records ("12", "2/40", "12 part 1", "Sysop");
// empty when the row is too short for the file's records.
std::string HistoryRowKey(GameFileId file, const std::vector<std::uint8_t>& row);

// "Room 12 (WCCRM002.DB)": a row of the history as the operator names it.
std::string RowText(const btrieve::JournalRow& row);

// What an undo did.
struct UndoResult {
  btrieve::Status status = btrieve::status::kSuccess;
  std::string message;  // what went wrong, or what was done
  std::int64_t job = 0;  // the undo's own job in the history
  std::size_t rows = 0;  // rows put back
};

// Which rows of the history to undo.
struct UndoChoice {
  std::vector<std::int64_t> jobs;  // whole jobs
  std::optional<std::pair<std::int64_t, int>> row;  // one row: its job and place in it
};

// Puts back the rows of the chosen jobs (newest first) as they were before
// them, in one transaction: each row only when it is still as the jobs left
// it; when any is not, nothing is written and the message names the rows
// that changed since. The undo goes into the history as a job of its own
// (undoing it makes the change again). The files are the world's, open.
UndoResult Undo(GameFileSet& files, const std::filesystem::path& worldFolder, const UndoChoice& choice);

// The rows of a job as the Changes view shows a comparison, file by file in
// the order the job changed them: the "world" side of each row is the row
// before the job (empty for a row it inserted), the "other" side after it
// (empty for one it deleted), with the fields that differ.
std::vector<FileDiff> JobDiff(const std::vector<btrieve::JournalRow>& rows);

// The newest change the history holds to the row of store `file` named
// `key` (as HistoryRowKey names it): its job and the row, without the row's
// bytes; both empty when the history holds none.
btrieve::Status NewestChange(btrieve::ChangeJournal& journal, const std::string& file, const std::string& key,
                             std::optional<btrieve::JournalJob>& job, std::optional<btrieve::JournalRow>& row);

// The jobs newer than `job` (for "everything after"), newest first.
btrieve::Status JobsAfter(btrieve::ChangeJournal& journal, std::int64_t job, std::vector<std::int64_t>& ids);

}  // namespace qst::core
