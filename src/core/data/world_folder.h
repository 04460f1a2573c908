// Finding the sets of game files in a host folder: each set is named by the
// two call letters between the "w" and a game file's suffix.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qst::core {

// The call letters of every set of game files in `folder` (a file counts when
// its name, .DAT or .DB in any case, is "w" + two letters + a game file's
// suffix), lower-cased, sorted, each once.
std::vector<std::string> CallLettersInFolder(const std::filesystem::path& folder);

}  // namespace qst::core
