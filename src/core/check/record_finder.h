// Whether the records a row names are there, asked of the game files
// themselves: what an editor needs to name a broken reference while the
// operator types, before anything is saved. The world check's own verdict
// (JudgeReference) and words (BrokenReferenceText) are used, with keyed reads
// in place of the check's sets of everything read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <map>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"
#include "btrieve/status.h"
#include "core/check/reference_fields.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"

namespace qst::core {

// One reference of a row that names nothing, as the world check names it.
struct BrokenReference {
  const FieldEntry* entry = nullptr;  // the field that holds it
  FindingKind kind = FindingKind::MissingRoom;
  std::string words;                  // "room 9999 of map 1 does not exist"
};

class RecordFinder {
 public:
  // Reads through position blocks of its own on the open game files of
  // `files` (the same stores, through the same record manager), so that the
  // positions and data buffers of the files stay as the editors left them.
  // The blocks are open only while a row is judged: nothing of ours holds a
  // store open in between (a restore may replace it).
  explicit RecordFinder(GameFileSet& files);
  ~RecordFinder();
  RecordFinder(const RecordFinder&) = delete;
  RecordFinder& operator=(const RecordFinder&) = delete;

  // The references of a packed row of `file` (the record `from`) that name
  // no record, in the order of the row's references. 0, or the status of a
  // read that failed, with `why` naming the file and the cause; `out` then
  // holds what was judged before it.
  btrieve::Status Judge(GameFileId file, std::span<const std::uint8_t> row, std::vector<BrokenReference>& out,
                        std::string& why);

  // What was found is remembered for as long as the file's store has not
  // been written since (by this program or another: its generation and its
  // data version), so that a key typed looks up only the number it makes.

 private:
  struct Block {
    std::array<std::uint8_t, btrieve::kPositionBlockSize> position{};
    bool open = false;
  };
  struct Less {
    bool operator()(const RecordRef& a, const RecordRef& b) const { return RecordLess(a, b); }
  };
  void CloseAll();
  // Whether the record is there: nothing when the read failed.
  std::optional<bool> Has(const RecordRef& record);
  std::optional<bool> HasMap(std::int32_t map);
  // One keyed read of key 0 of `file`: 0 (the key buffer then holds the key
  // found), 4, 9, or a failure.
  btrieve::Status Read(GameFileId file, std::uint16_t operation, const std::uint8_t* key, std::size_t size);

  GameFileSet& files_;
  std::array<Block, kGameFileCount> blocks_{};
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(0xffff);
  std::array<std::uint8_t, 256> key_{};
  // What is known of the records of one file, and where its store stood.
  struct Known {
    std::optional<btrieve::DbFile::WriteStamp> stamp;
    std::map<RecordRef, bool, Less> records;
    std::map<std::int32_t, bool> maps;  // the room file: maps with rooms
  };
  // The file's knowledge, dropped first when its store was written since
  // (looked at once a judging).
  Known& KnownOf(GameFileId file);
  std::array<Known, kGameFileCount> known_{};
  std::array<bool, kGameFileCount> looked_{};
  std::vector<RowReference> refs_;
  btrieve::Status failed_ = 0;
  std::string why_;
};

}  // namespace qst::core
