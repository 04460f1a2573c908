#include "core/tools/backup.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <system_error>

#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "btrieve/record_manager.h"
#include "btrieve/store_copy.h"
#include "core/data/prompter.h"

namespace qst::core {
namespace fs = std::filesystem;
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// A new folder for this run; a second run in the same second gets "-2" and so on.
bool MakeFolder(const fs::path& backups, const std::string& name, fs::path& folder, std::string& why) {
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) {
    why = backups.string() + ": " + ec.message();
    return false;
  }
  for (int n = 1; n < 1000; ++n) {
    folder = backups / (n == 1 ? name : name + "-" + std::to_string(n));
    if (fs::create_directory(folder, ec)) return true;
    if (ec) {
      why = folder.string() + ": " + ec.message();
      return false;
    }
  }
  why = backups.string() + ": too many copies made this second";
  return false;
}

}  // namespace

bool BackUpGameFiles(GameFileSet& files, std::span<const GameFileId> ids, std::string_view operation,
                     Prompter& prompter, fs::path& folder) {
  folder.clear();
  std::string why;
  std::vector<fs::path> stores;
  for (GameFileId id : ids) {
    GameFile& f = files.file(id);
    const bt::DbFile* db = files.manager().FileOf(f.positionBlock.data());
    if (!f.open || db == nullptr) {
      why = f.Path + ": the file is not open";
      break;
    }
    stores.push_back(db->path());
  }
  fs::path made;
  if (why.empty() && !stores.empty()) {
    const fs::path backups = stores.front().parent_path() / "backups";
    if (MakeFolder(backups, Timestamp() + "-" + std::string(operation), made, why)) {
      for (const auto& store : stores) {
        if (bt::CopyStore(store, made / store.filename(), why) != bt::status::kSuccess) break;
        why.clear();
      }
    }
  }
  if (!why.empty()) {
    std::error_code ec;
    if (!made.empty()) fs::remove_all(made, ec);
    prompter.message(std::string("The files could not be copied before the change, so nothing was changed:") +
                         kCrLf + why,
                     Icon::Critical);
    return false;
  }
  folder = made;
  return true;
}

std::string BackupNote(const fs::path& folder) {
  return std::string(kCrLf) + kCrLf + "The files as they were before are kept in " + folder.string();
}

int RestoreBackup(const fs::path& worldFolder, const fs::path& backupFolder, std::vector<std::string>& restored,
                  std::string& message) {
  restored.clear();
  std::error_code ec;
  if (!fs::is_directory(backupFolder, ec)) {
    message = backupFolder.string() + ": no such folder";
    return bt::status::kFileNotFound;
  }
  // The game files kept there, each with the file it replaces.
  std::vector<std::pair<fs::path, fs::path>> pairs;
  for (const auto& entry : fs::directory_iterator(backupFolder, ec)) {
    if (!entry.is_regular_file() || !bt::HasExtension(entry.path(), ".DB")) continue;
    const std::string name = entry.path().filename().string();
    if (InfoForFileName(name) == nullptr) continue;
    const auto found = bt::FindInFolder(worldFolder, name);
    pairs.emplace_back(entry.path(), found ? *found : worldFolder / name);
  }
  if (pairs.empty()) {
    message = backupFolder.string() + ": holds no copies of game files";
    return bt::status::kFileNotFound;
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [copy, store] : pairs) {
    std::shared_ptr<bt::DbFile> check;
    std::string why;
    if (const int s = bt::DbFile::Open(copy, true, check, why); s != bt::status::kSuccess) {
      message = copy.string() + ": not a copy of a game file: " + why;
      return s;
    }
    if (const int s = bt::CheckStoreFree(store, message); s != bt::status::kSuccess) return s;
  }
  for (const auto& [copy, store] : pairs) {
    if (const int s = bt::ReplaceStore(copy, store, message); s != bt::status::kSuccess) return s;
    restored.push_back(store.filename().string());
  }
  return bt::status::kSuccess;
}

}  // namespace qst::core
