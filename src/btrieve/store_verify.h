// Whether a record-manager store is whole: what a damaged file looks like to
// the program that has to decide whether to trust it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/status.h"

namespace qst::btrieve {

struct StoreVerdict {
  // The faults found, each in words without the file's name; empty when the
  // store is whole (or could not be checked).
  std::vector<std::string> faults;
  // Not 0 when the store could not be checked at all (no such file, no
  // permission to read it, held by another program); `message` then names
  // the file and says why.
  Status status = status::kSuccess;
  std::string message;

  bool whole() const { return status == status::kSuccess && faults.empty(); }
};

// The most faults listed for one store; one more line counts the rest.
inline constexpr std::size_t kFaultsListed = 50;

// Checks the store at `store` (a .DB): that it is a whole number of its
// pages, SQLite's integrity check (every page, every key index against the
// rows), and each row's key columns against the key values its record gives.
// A file that is not a store at all (empty, a folder, another kind of file)
// is a fault too. A journal left by a killed writer is rolled back first, as
// any open does.
StoreVerdict VerifyStore(const std::filesystem::path& store);

}  // namespace qst::btrieve
