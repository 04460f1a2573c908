// Find anywhere: one search over the game files of a world, by text or by
// number. Every text field of every record is looked at as its editor shows
// it (code page 437, up to its NUL; a textblock's text decoded as the
// Textblock editor's box shows it), without regard to case; a number finds
// the records with that number, and with a field named, the records whose
// field shows that value. The fields come from the field maps, so that every
// file is walked the same way.
//
// The rows are read through a record manager of the search's own, so that
// the shared records and positions of the open game files stay as the
// editors left them. Each hit is told as it is found, so that a window can
// fill while the search goes on, and the search can be stopped between rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "btrieve/record_manager.h"
#include "btrieve/status.h"
#include "core/data/field_map.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"

namespace qst::core {

struct FindRequest {
  std::string text;              // as typed (UTF-8)
  std::vector<GameFileId> only;  // the files to search; empty: all twelve
  // Empty: every text field, and the record numbers. Otherwise only the
  // fields so named (see FieldIsNamed): a text field holding the text, or a
  // number or list field showing exactly it.
  std::string field;
};

// One place the text was found.
struct FindHit {
  RecordRef record;          // as its editor finds it
  std::string name;          // the record's name as stored (CP437, up to its NUL); may be empty
  const FieldEntry* entry;   // the field, in SharedFieldMap(record.file)
  std::string field;         // as reports name it: "Name", "Desc[2]"
  std::string context;       // the text around the hit as shown (UTF-8, one line)
};

struct FindOutcome {
  btrieve::Status status = 0;  // 0, or the first failure: `why` names the file and the cause
  std::string why;
  std::size_t hits = 0;
  std::size_t rows = 0;     // rows looked at
  bool cancelled = false;   // `keepGoing` said to stop
};

// Whether `name` names field `entry` of a row of `file`: the field as
// reports name it ("Desc[2]") or its member, for every element ("Desc");
// case does not matter.
bool FieldIsNamed(GameFileId file, const FieldEntry& entry, std::string_view name);

// What is wrong with a request before any row is read, or empty: no text,
// or a field that no file searched has.
std::string FindRequestProblem(const FindRequest& request);

using StorePathList = std::array<std::filesystem::path, kGameFileCount>;

// Searches the stores at `paths` (by GameFileId: each as the host names the
// game file, or the .DB or .DAT itself) in the order of the game files and
// of key 0 within each. `hit` is told of each hit at once; `keepGoing`
// (when given) is asked between rows and stops the search with false.
FindOutcome FindInWorld(btrieve::RecordManager& reader, const StorePathList& paths, const FindRequest& request,
                        const std::function<void(const FindHit&)>& hit,
                        const std::function<bool()>& keepGoing = {});
// The same for the stores of the open game files of `files`.
FindOutcome FindInWorld(btrieve::RecordManager& reader, GameFileSet& files, const FindRequest& request,
                        const std::function<void(const FindHit&)>& hit,
                        const std::function<bool()>& keepGoing = {});

// The text of a hit as one line: "Room 1/40 (The Hall): Desc[2]: ...text...".
std::string FindHitText(const FindHit& hit);

}  // namespace qst::core
