// Comparing two worlds row by row and field by field: the game files of a
// world against those of another folder (one of the world's backups, or
// another world), each file's rows matched by their key 0.
//
// The two sides are named for what a change does: `world` holds the rows as
// they are, `other` the rows as they would be after the change. A RowChange
// carries both rows whole, so that applying it (ApplyRowChanges) needs
// nothing else: restoring rows from a backup applies changes whose `other`
// side is the backup; rows made from another source (text read back in)
// become a FileRows of their own, are compared with CompareFileRows and are
// shown and applied the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/status.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"
#include "core/data/store_rows.h"

namespace qst::core {

class Progress;

// One side's rows of one game file: any order, one row per key. `key0` is
// the definition of key 0 of the store they belong to (rows made from
// another source take the world store's); rows are matched by the value it
// gives, as the store itself tells rows apart.
struct FileRows {
  GameFileId file = GameFileId::Race;
  btrieve::KeyDefinition key0;
  std::vector<StoredRow> rows;
  std::string name;  // the store as named on disk, for the reports
};

enum class RowChangeKind {
  Changed,      // in both, with different bytes
  OnlyInWorld,  // applied: the row is deleted
  OnlyInOther,  // applied: the row is inserted
};

// One field of a row that differs. Values are as the editors show them
// (ShownFieldText); where two values show alike but are stored otherwise,
// the stored value follows the shown one. Bytes behind every field (and the
// bytes of one row beyond the other's end) are one change per run of
// differing bytes, named "bytes A-B" and shown in hexadecimal.
struct FieldChange {
  std::string field;  // "Name", "DropItem[2]", "bytes 1508-1511"
  std::string world;
  std::string other;
  std::uint16_t offset = 0;  // where it lies in the row
  std::uint16_t width = 0;
  bool outsideFields = false;
};

struct RowChange {
  GameFileId file = GameFileId::Race;
  RowChangeKind kind = RowChangeKind::Changed;
  RecordRef record;                  // from the key fields (the world's row where there is one)
  std::string key;                   // key 0's bytes, as a keyed read of the world's store takes them
  std::vector<std::uint8_t> world;   // the row as the world holds it; empty for OnlyInOther
  std::vector<std::uint8_t> other;   // the row as the other side holds it; empty for OnlyInWorld
  std::vector<FieldChange> fields;   // Changed: each field that differs, in row order
};

// "changed", "only in the world", "only in the other".
const char* RowChangeText(RowChangeKind kind);

struct FileDiff {
  GameFileId file = GameFileId::Race;
  std::string worldName;  // the stores as named on disk
  std::string otherName;
  std::size_t worldRows = 0;
  std::size_t otherRows = 0;
  std::vector<RowChange> rows;  // in the order the editors list the records

  bool equal() const { return rows.empty(); }
};

// The value key 0 gives a row, as one string: rows that the store would
// take for the same key give the same string (the key's value as the store
// compares it).
std::string KeyMatch(const btrieve::KeyDefinition& key0, const std::string& keyBytes);

// Compares the rows of one game file. Rows whose keys match are compared
// byte for byte and, where they differ, field by field.
FileDiff CompareFileRows(const FileRows& world, const FileRows& other);

// The fields that differ between two rows of `file` (of any lengths).
std::vector<FieldChange> CompareRowFields(GameFileId file, const std::vector<std::uint8_t>& world,
                                          const std::vector<std::uint8_t>& other);

struct WorldDiff {
  std::filesystem::path world;
  std::filesystem::path other;
  std::string callLetters;  // the world's
  // Each file compared, in the order of the game files, equal ones too.
  std::vector<FileDiff> files;
  // The world's files that the other folder does not hold (a backup holds
  // only the files its run wrote): not compared.
  std::vector<GameFileId> notCompared;
  // The operator stopped the comparison (Progress::cancelled()): `files`
  // holds only the files compared before, and says nothing of the rest.
  bool cancelled = false;

  bool equal() const;
  std::size_t changedRows() const;
};

struct DiffRequest {
  std::filesystem::path world;
  std::filesystem::path other;
  // The world's call letters; without them, those of the one set of game
  // files in its folder. The other folder's files are those of the same
  // call letters, or of the one set it holds.
  std::optional<std::string> callLetters{};
  // The files to compare; empty: every file.
  std::vector<GameFileId> only{};
};

// Reads the game files of both folders (for reading only) and compares
// them. 0, or the status of the first failure with `why` naming the folder
// or the file and the cause: a file that cannot be read to its end is a
// failure, never a shorter comparison. `progress`, when given, hears which
// file is read, and is asked between rows whether to stop (then 0 with
// `diff.cancelled`). The two stores of each file are walked side by side and
// only the rows that differ are kept, so a comparison of two large worlds
// holds little more than its changes.
btrieve::Status DiffWorlds(const DiffRequest& request, WorldDiff& diff, std::string& why,
                           Progress* progress = nullptr);

// Reads one game file's store into a FileRows (key 0 and the rows). 0 or
// the failure as ReadStoreRows gives it.
btrieve::Status ReadFileRows(btrieve::RecordManager& manager, GameFileId file, const std::filesystem::path& store,
                             FileRows& rows, std::string& why);

}  // namespace qst::core
