// What the Database Exporter writes: the twelve exportable game files in the
// order of work, each with its text file, its line rules, its read-failure
// messages and its Access table; the operator's request; and the report of
// what each export did.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"

namespace qst::core {

struct ExportFile {
  GameFileId id;
  const char* name;      // the check box's name, e.g. "Messages"
  const char* textFile;  // in the chosen folder, e.g. "QST-Messages.txt"
  bool headerEndsWithTab;
  bool lineEndsWithTab;
  // Users and bankbooks keep their header line when no row can be read;
  // the other files are then left empty.
  bool headerWhenUnread;
  const char* firstReadFailure;  // message prefix when the first read fails
  const char* nextReadFailure;   // message prefix when a later read fails
  const char* accessTable;       // nullptr: no table in the Access export
};

inline constexpr std::size_t kExportFileCount = 12;
inline constexpr std::size_t kAccessTableCount = 10;
inline constexpr const char* kAccessDatabaseFile = "QST-DataExport.mdb";

// The twelve files in the order of work (not the order of the check boxes).
const std::array<ExportFile, kExportFileCount>& ExportFiles();
// The entry of a game file.
const ExportFile& ExportFileOf(GameFileId id);
// The entry whose check-box name is `name` (any case), or null.
const ExportFile* ExportFileNamed(std::string_view name);
// The files with an Access table, in the order their tables are created.
const std::array<GameFileId, kAccessTableCount>& AccessTableOrder();

// The game-file name shown while a file is exported: "w", the call letters
// and the file's suffix, e.g. "wccmsg2.dat".
std::string ExportStatusName(GameFileId id, const std::string& callLetters);

// The message of a read that ends an export (any status but 0 and 9): the
// file's message prefix, the status with the record manager's cause, then
// the store as it is on disk and `kept` (what was left as it was).
std::string ExportStoppedText(const GameFile& file, const char* prefix, btrieve::Status s,
                              const std::string& kept);

struct ExportRequest {
  std::filesystem::path folder;
  std::string callLetters;         // for the status panel
  std::vector<GameFileId> checked;  // any order; work follows ExportFiles()
};

struct ExportOutcome {
  enum class Result {
    Written,     // every row of the game file
    Unread,      // the game file is empty (status 9 at the first read): no
                 // rows, and the file's first-read message was shown
    NotWritten,  // the export ended before its output was in place
  };
  GameFileId id;
  Result result = Result::NotWritten;
  std::int64_t rows = 0;
};

struct ExportReport {
  // True when the export ran to its end ("Export Complete." was shown).
  bool complete = false;
  // True when the operator cancelled it (nothing was replaced).
  bool cancelled = false;
  // The text file or Access database written to.
  std::filesystem::path output;
  // One entry per checked file, in the order of work.
  std::vector<ExportOutcome> files;
};

}  // namespace qst::core
