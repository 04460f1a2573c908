// How a record-manager path finds its files: the name is matched without
// regard to case (the host's files are often upper case), and the live store
// is the .DB beside it, named by the upper-cased stem.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qst::btrieve {

// `name` in `dir`, matched without regard to case; an exact match wins.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& dir,
                                                  const std::string& name);

struct StoreLocation {
  std::filesystem::path dat;  // the .DAT as found, or as given when missing
  bool datExists = false;
  std::filesystem::path db;   // the .DB as found, or the upper-cased name for a new one
  bool dbExists = false;
};

// Where the files of a record-manager path are. A path naming a .DB looks
// for that store only.
StoreLocation LocateStore(const std::filesystem::path& requested);

// Whether the path's extension is `ext` (given upper case, with its dot),
// without regard to case.
bool HasExtension(const std::filesystem::path& path, const char* ext);

// Upper-cased stem with the extension .DB: "wccmp002.dat" -> "WCCMP002.DB".
std::string DbNameFor(const std::filesystem::path& requested);

}  // namespace qst::btrieve
