/*
 * Turns a path given by a caller into the files on disk that it means. LocateStore builds the
 * store's name with DbNameFor, then looks for that store and for the requested file through
 * FindInFolder, which upper-cases both names before comparing them. Nothing is created or opened
 * here, and a file that is not found still yields a path.
 */
#include "btrieve/file_names.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

bool HasExtension(const fs::path& p, const char* ext) { return Upper(p.extension().string()) == ext; }

std::optional<fs::path> FindInFolder(const fs::path& dir, const std::string& name) {
  // An empty folder is searched as the current one, but results are built from `dir`, so a bare
  // name comes back without a leading dot.
  const fs::path folder = dir.empty() ? fs::path(".") : dir;
  std::error_code ec;
  if (fs::is_regular_file(folder / name, ec)) return dir / name;
  const std::string wanted = Upper(name);
  std::optional<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (Upper(candidate) == wanted && it->is_regular_file(ec)) {
      // Several spellings of one name: take the first in name order, so that
      // the choice does not depend on the order the folder lists them in.
      if (!found || candidate < found->filename().string()) found = dir / candidate;
    }
  }
  return found;
}

std::string DbNameFor(const fs::path& requested) {
  const fs::path name = requested.filename();
  // Other extensions stay part of the name: a.dat gives A.DB, while a.b gives A.B.DB.
  const bool known = HasExtension(name, ".DAT") || HasExtension(name, ".DB");
  return Upper(known ? name.stem().string() : name.string()) + ".DB";
}

StoreLocation LocateStore(const fs::path& requested) {
  StoreLocation where;
  const fs::path dir = requested.parent_path();
  const std::string dbName = DbNameFor(requested);
  if (auto db = FindInFolder(dir, dbName)) {
    where.db = *db;
    where.dbExists = true;
  } else {
    where.db = dir / dbName;
  }
  // Returns before the .DAT lookup, so datExists stays false here.
  if (HasExtension(requested, ".DB")) {
    where.dat = requested;
    return where;
  }
  if (auto dat = FindInFolder(dir, requested.filename().string())) {
    where.dat = *dat;
    where.datExists = true;
  } else {
    where.dat = requested;
  }
  return where;
}

}  // namespace qst::btrieve
