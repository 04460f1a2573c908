/*
 * Gives tests a scratch folder that lives as long as its object, and fills it with writable
 * fixture copies. The listing helpers then read a folder back as sorted names or name-to-bytes
 * maps, so whole folders can be compared directly.
 */
#include <algorithm>
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qst::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qst-test-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so the pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(path_, ec);
}

fs::path Fixture(const std::string& name) { return fs::path(QST_FIXTURES_DIR) / name; }

fs::path CopyFixture(const std::string& name, const TempDir& dir, const std::string& as) {
  const fs::path target = dir / (as.empty() ? fs::path(name).filename().string() : as);
  fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
  // Replaces the mode copied from the fixture, which may be read-only.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  return target;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadAll(e.path());
  }
  return files;
}

std::vector<std::string> BackupsIn(const std::filesystem::path& world) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(world / "backups", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A prefix match, so "history.db-wal" is skipped as well as "history.db".
    if (name.rfind("history.db", 0) == 0) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qst::test
