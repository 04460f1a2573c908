// Turning a record-manager .DAT into the .DB store the host emulator would
// make from it: same key definitions, key columns and rows, in file order.
// The .DAT is only ever read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "btrieve/db_file.h"
#include "btrieve/status.h"

namespace qst::btrieve {

struct Conversion {
  std::size_t records = 0;          // rows stored
  std::size_t skipped = 0;          // rows left out for breaking a unique key
  std::filesystem::path movedAside; // where an older store now is, when one was replaced
};

// Converts `dat` into a store at `db`. The new store is complete before it
// takes the name: a failed or interrupted conversion leaves no store behind,
// and an existing one is moved aside under a name with the time, never deleted.
// `progress`, when given, hears the records stored so far and the total.
Status ConvertDat(const std::filesystem::path& dat, const std::filesystem::path& db,
                  Conversion& result, std::string& message,
                  const DbFile::RowProgress& progress = {});

// Reads `dat` into a store in memory; nothing is written beside it.
Status LoadDatInMemory(const std::filesystem::path& dat, std::shared_ptr<DbFile>& out,
                       std::string& message);

// The store version a converted or new file gets: the emulator's, unless the
// keys use several collating sequences, which only the later version keeps.
int StoreVersionFor(const FileSpec& spec);

}  // namespace qst::btrieve
