/*
 * Sorts each game file into damaged, uncheckable or checked, and gathers the outcome in one
 * WorldVerdict. VerifyWorld builds the paths from a folder, VerifyGameFiles walks them and reports
 * progress, and VerifyOne judges a single path, preferring the store to the .DAT. A bad file does
 * not end the walk; a cancelled run does.
 */
#include "core/check/world_verify.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "btrieve/dat_reader.h"
#include "btrieve/file_names.h"
#include "btrieve/store_verify.h"
#include "core/data/game_files.h"

namespace qst::core {
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// Drops "NAME: " from the front of a message that names its file.
std::string WithoutName(const std::string& message, const std::string& name) {
  const std::string prefix = name + ": ";
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

void VerifyOne(const std::string& path, WorldVerdict& verdict) {
  const bt::StoreLocation where = bt::LocateStore(path);
  const std::string dbName = where.db.filename().string();
  std::error_code ec;
  // A folder standing in the store's place goes to VerifyStore too, so it is not passed over in
  // favour of the .DAT. The `ec` overload returns false on failure where the other would throw.
  if (where.dbExists || fs::is_directory(where.db, ec)) {
    const bt::StoreVerdict v = bt::VerifyStore(where.db);
    // Faults are copied before the status is looked at, so a store that fails part way keeps what
    // was found, gains an error and is not counted as checked.
    for (const auto& fault : v.faults) verdict.faults.push_back({dbName, fault});
    if (v.status != bt::status::kSuccess) {
      verdict.errors.push_back({dbName, WithoutName(v.message, dbName)});
    } else {
      ++verdict.checked;
    }
    return;
  }
  const std::string datName = where.dat.filename().string();
  if (where.datExists) {
    // No store yet: the .DAT is what the program will convert.
    if (::access(where.dat.c_str(), R_OK) != 0) {
      verdict.errors.push_back({datName, std::string("cannot be read: ") + std::strerror(errno)});
      return;
    }
    const bt::DatReadResult read = bt::ReadDatFile(where.dat);
    // The file passed the access test, so a failed read counts as damage, and the file still
    // counts as checked.
    if (read.status != bt::status::kSuccess) verdict.faults.push_back({datName, WithoutName(read.message, datName)});
    ++verdict.checked;
    return;
  }
  if (fs::is_directory(where.dat, ec)) {
    verdict.faults.push_back({datName, "is a folder, where a game file should be"});
    ++verdict.checked;
    return;
  }
  verdict.errors.push_back({dbName, "no such file (nor " + datName + ")"});
}

}  // namespace

WorldVerdict VerifyGameFiles(const std::vector<std::string>& paths, Progress& progress) {
  WorldVerdict verdict;
  progress.setTitle("Verify");
  progress.setLabel("Verifying the game files...");
  progress.setValue(0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Asked only between files: a file under way is finished, and earlier results stay in the
    // verdict.
    if (progress.cancelled()) {
      verdict.cancelled = true;
      break;
    }
    progress.setPanel(1, fs::path(paths[i]).filename().string());
    progress.pump();
    VerifyOne(paths[i], verdict);
    // Multiplies before dividing, since the integer quotient would otherwise be 0 until the last
    // file: of 12 files the first gives 8, the last 100.
    progress.setValue(static_cast<int>((i + 1) * 100 / paths.size()));
    progress.pump();
  }
  return verdict;
}

WorldVerdict VerifyWorld(const fs::path& folder, const std::string& callLetters, Progress& progress) {
  std::string wgPath = folder.string();
  // An empty folder gets no separator, which would turn a relative path into one from the root.
  if (!wgPath.empty() && wgPath.back() != fs::path::preferred_separator) wgPath += fs::path::preferred_separator;
  std::vector<std::string> paths;
  for (const GameFileInfo& info : GameFileTable()) paths.push_back(GameFilePath(wgPath, callLetters, info.suffix));
  return VerifyGameFiles(paths, progress);
}

}  // namespace qst::core
