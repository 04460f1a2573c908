// Temporary files that a run leaves behind when it is killed: each carries the
// number of the process that made it in its name, so that the next run of the
// same job can tell its own files (and those of a run still going) from those
// of a run that died, and remove only the latter.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qst::btrieve {

// Whether a process with this number is running (or exists, owned by another
// user).
bool ProcessAlive(long pid);

// Reads the maker's process number from a file name, or nullopt when the name
// is not one of the job's temporary files.
using LeftoverMaker = std::function<std::optional<long>(std::string_view fileName)>;

// Removes the files in `folder` that `makerOf` recognises and whose maker is
// gone (this process's own files are kept). Files that cannot be removed are
// passed over. Returns the paths removed.
std::vector<std::filesystem::path> RemoveLeftovers(const std::filesystem::path& folder,
                                                   const LeftoverMaker& makerOf);

// `digits` read whole as a process number above 0, or nullopt.
std::optional<long> ReadPid(std::string_view digits);

}  // namespace qst::btrieve
