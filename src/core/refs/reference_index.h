// "Used by": every place in the world that names a record. The index reads
// the rows of the game files that can refer to others once (through a record
// manager of its own, so that the shared records and positions of the open
// game files stay as the editors left them), and answers for any record from
// memory. It knows the references the world check judges: one table
// (core/check/reference_fields.h) serves both.
//
// The index follows the rows the program writes when told of them
// (RowWritten, RowDeleted), and a file written wholesale (a bulk run, a
// restore) is read again on its own (Reload).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "btrieve/record_manager.h"
#include "btrieve/status.h"
#include "core/data/field_map.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"

namespace qst::core {

// One place that names a record.
struct Reference {
  RecordRef from;        // the record that names it, as its editor finds it
  std::string fromName;  // that record's name as stored (CP437, up to its NUL); empty where it has none
  std::string field;     // as the field maps name it: "Exit[3]", "DropItem[2]"
  std::uint16_t fieldOffset = 0;  // where the field lies in the row
  RecordRef to;          // the record named; a textblock by its number (part 0)
  bool mapChange = false;  // an exit of type "Map Change"

  bool operator==(const Reference&) const = default;
};

// The name a row of `file` shows in lists and reports, as stored (CP437, up
// to its NUL): the Name of races, classes, spells, monsters, items, shops,
// rooms and actions, a message's first line; empty for textblocks, users and
// bankbooks, whose key says who they are.
std::string RecordName(GameFileId file, std::span<const std::uint8_t> row);

// Whether records of `file` can be referred to at all (actions and
// bankbooks never are): the files whose editors show "Used by".
bool IsReferredTo(GameFileId file);

// The record as reports name it, in UTF-8: "Monster 5 (Goblin)", "Room 1/40
// (The Hall)", "User Sysop", "Textblock 7 part 1".
std::string RecordTitle(const RecordRef& record, const std::string& name);
// A place, in UTF-8, its field as the editor labels it: "Monster 5
// (Goblin): Drop Item 3".
std::string ReferenceText(const Reference& ref);

// How many places a delete warning names.
inline constexpr std::size_t kWarningPlaces = 5;
// What a delete says before it asks, when other records still name the
// record: how many places, and the first `named` of them, one a line. Empty
// when nothing refers to it. `refs` in the order ReferenceIndex::To gives.
std::string DeleteWarningText(std::span<const Reference> refs, std::size_t named = kWarningPlaces);

class ReferenceIndex {
 public:
  // Reads through a record manager of its own.
  ReferenceIndex();
  // Reads through `reader` (not the manager the game files are open
  // through), which must outlive the index.
  explicit ReferenceIndex(btrieve::RecordManager& reader);
  ~ReferenceIndex();
  ReferenceIndex(const ReferenceIndex&) = delete;
  ReferenceIndex& operator=(const ReferenceIndex&) = delete;

  // The stores of the twelve game files, by GameFileId: each as the host
  // names the game file, or the .DB or .DAT itself.
  using StorePaths = std::array<std::filesystem::path, kGameFileCount>;

  // Reads every row of every file that can refer to others. 0, or the
  // status of the first failure with `why` naming the file and the cause;
  // the index then holds nothing.
  btrieve::Status Build(const StorePaths& paths, std::string& why);
  // The same for the stores of the game files of `files` (their Path).
  btrieve::Status Build(GameFileSet& files, std::string& why);
  // Reads the rows of one file again, after something wrote it wholesale.
  // On a failure the file's references stay as they were.
  btrieve::Status Reload(GameFileId file, std::string& why);

  // The row of the record its key fields name now holds `row` (inserted, or
  // updated in place). A row whose key changed is a RowDeleted of the old
  // record, then a RowWritten.
  void RowWritten(GameFileId file, std::span<const std::uint8_t> row);
  // The record's row was deleted: the places it held are gone (the places
  // that name it stay: they now name nothing).
  void RowDeleted(const RecordRef& record);

  // Every place that names `record`, in the order of the game files, then
  // of the records as their editors list them, then of the fields in the
  // row. Any part of a textblock stands for the block.
  std::vector<Reference> To(const RecordRef& record) const;
  // How many places name `record`.
  std::size_t CountTo(const RecordRef& record) const;

  bool built() const { return built_; }
  // Every place held, in the whole world.
  std::size_t size() const { return places_; }
  // Rises with every change (a build, a reload, a row written or deleted),
  // so that a view can tell whether what it shows is still current.
  std::uint64_t version() const { return version_; }

 private:
  struct Place {
    RecordRef target;
    const FieldEntry* entry;
    bool mapChange;
  };
  struct Row {
    RecordRef record;
    std::string name;
    std::vector<Place> places;
  };
  struct Slot {
    std::uint32_t row;
    std::uint32_t place;
  };
  struct RefHash {
    std::size_t operator()(const RecordRef& r) const;
  };

  btrieve::Status ReadFile(GameFileId file, std::vector<Row>& rows, std::string& why);
  static bool MakeRow(GameFileId file, std::span<const std::uint8_t> row, Row& out);
  void Add(Row row);
  void Remove(std::uint32_t at);
  void DropFile(GameFileId file);
  void Clear();

  std::unique_ptr<btrieve::RecordManager> own_;
  btrieve::RecordManager& reader_;
  StorePaths paths_{};
  bool built_ = false;
  std::size_t places_ = 0;
  std::uint64_t version_ = 0;

  // The rows that hold places; a row not live is free for the next Add.
  std::vector<Row> rows_;
  std::vector<bool> live_;
  std::vector<std::uint32_t> free_;
  // Where each record's row is, and the places that name each record.
  std::unordered_map<RecordRef, std::uint32_t, RefHash> rowOf_;
  std::unordered_map<RecordRef, std::vector<Slot>, RefHash> byTarget_;
};

}  // namespace qst::core
