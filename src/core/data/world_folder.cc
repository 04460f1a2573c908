/*
 * Collects call letters in a std::set, which sorts them and drops repeats. A folder that cannot be
 * listed gives an empty result, not an error.
 */
#include "core/data/world_folder.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/data/game_files.h"

namespace qst::core {

std::vector<std::string> CallLettersInFolder(const std::filesystem::path& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 3 || InfoForFileName(name) == nullptr) continue;
    std::string letters = name.substr(1, 2);
    // std::tolower is undefined for a negative char, hence the unsigned parameter.
    std::transform(letters.begin(), letters.end(), letters.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    found.insert(letters);
  }
  return {found.begin(), found.end()};
}

}  // namespace qst::core
