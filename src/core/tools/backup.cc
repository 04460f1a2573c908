/*
 * Makes dated copies of game stores before a change, lists and checks them, and puts one back over
 * a world's files. CopyStoresAside is the base: it makes a folder under "backups", copies each
 * store into it and writes the list last, so a folder without a list counts as unfinished.
 * BackupIsComplete checks a folder against that list, for ListBackups and RestoreBackup alike.
 * RestoreBackup makes its checks first, then keeps the present files aside, enters the row changes
 * in the history and writes a record before it replaces the first store. FinishCutOffRestores
 * completes from that record a restore that was cut off.
 */
#include "core/tools/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "btrieve/change_journal.h"
#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "btrieve/held_record.h"
#include "btrieve/record_manager.h"
#include "btrieve/store_copy.h"
#include "btrieve/store_verify.h"
#include "core/data/prompter.h"
#include "core/data/world_folder.h"

namespace qst::core {
namespace fs = std::filesystem;
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";
// The first line of a copy's list.
constexpr const char* kListHeading = "Quillstone copy of game files, complete";

// Local time with fixed-width fields, largest unit first, so the text sorts by time.
// ParseBackupName depends on these exact 15 characters.
std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

std::string Lower(std::string text) {
  // tolower takes an int that must be in unsigned char range, so each byte goes in as unsigned
  // char; a negative char would be undefined behaviour.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The status for a failing system call's errno.
int StatusOfErrno(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
      return bt::status::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return bt::status::kAccessDenied;
    default:
      return bt::status::kIoError;
  }
}

// The tries run from 1 to 999, so a suffix has at most three digits. The ordering in ListBackups
// accepts no longer one, so the two limits have to change together.
constexpr int kFolderTries = 1000;

// The n-th name tried for a copy (from 1): the name, then "-2" and so on.
fs::path Candidate(const fs::path& backups, const std::string& name, int n) {
  return backups / (n == 1 ? name : name + "-" + std::to_string(n));
}

// A new folder for this run; a second run in the same second gets "-2" and so on.
int MakeFolder(const fs::path& backups, const std::string& name, fs::path& folder, std::string& why) {
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) {
    why = backups.string() + ": " + ec.message();
    return StatusOfErrno(ec.value());
  }
  for (int n = 1; n < kFolderTries; ++n) {
    folder = Candidate(backups, name, n);
    // create_directory is true only for the call that made the folder, and false without an error
    // when the folder was there already. Testing and making are one step, so two runs in the same
    // second cannot end up sharing a folder.
    if (fs::create_directory(folder, ec)) return bt::status::kSuccess;
    if (ec) {
      why = folder.string() + ": " + ec.message();
      // The cleared name tells CopyStoresAside that no folder was made, so it has nothing to
      // remove.
      folder.clear();
      return StatusOfErrno(ec.value());
    }
  }
  folder.clear();
  why = backups.string() + ": too many copies made this second";
  return bt::status::kFileExists;
}

// Puts a folder's entries on the disk.
bool SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Writes all of `bytes` to `fd` and puts them on the disk: 0, or the
// system's error number.
int WriteSynced(int fd, const std::string& bytes) {
  // write may take fewer bytes than it was given, so the loop goes on from where the last call
  // stopped. An empty text skips the loop and is only synced.
  for (std::size_t done = 0; done < bytes.size();) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

// Writes the list that marks `folder` complete: written beside, synced, then
// moved into place and the folder synced, so that the list is there only
// once every copy before it is.
int WriteList(const fs::path& folder, std::string_view operation, const std::vector<fs::path>& copies,
              std::string& why) {
  // The sizes are read back from the copies on the disk, not from the stores, and they are what
  // BackupIsComplete later compares. A copy whose size cannot be read fails the whole list.
  std::ostringstream text;
  text << kListHeading << "\n" << "operation " << operation << "\n";
  for (const auto& copy : copies) {
    std::error_code ec;
    const auto size = fs::file_size(copy, ec);
    if (ec) {
      why = copy.string() + ": " + ec.message();
      return StatusOfErrno(ec.value());
    }
    text << "file " << copy.filename().string() << " " << size << "\n";
  }
  const std::string bytes = text.str();
  const fs::path temp = folder / (std::string(".") + kBackupList + ".new");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int failure = fd < 0 ? errno : 0;
  if (failure == 0) failure = WriteSynced(fd, bytes);
  // close can report a write error of its own, so its result counts too, but it does not hide an
  // earlier failure.
  if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temp.c_str(), (folder / kBackupList).c_str()) != 0) failure = errno;
  // The folder is synced for the list's new name, and its parent for the name of the folder
  // itself, which may have been made moments ago.
  if (failure == 0 && (!SyncFolder(folder) || !SyncFolder(folder.parent_path()))) failure = errno;
  if (failure != 0) {
    why = (folder / kBackupList).string() + ": " + std::strerror(failure);
    return StatusOfErrno(failure);
  }
  return bt::status::kSuccess;
}

// The copies a complete folder's list names, with their sizes.
bool ReadList(const fs::path& folder, std::vector<std::pair<std::string, std::uintmax_t>>& files, std::string& why) {
  std::ifstream in(folder / kBackupList, std::ios::binary);
  if (!in) {
    why = "it has no list of its copies (" + std::string(kBackupList) +
          "), so the run that made it did not finish: it is incomplete";
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != kListHeading) {
    why = "its list of copies (" + std::string(kBackupList) + ") is damaged: it is incomplete";
    return false;
  }
  while (std::getline(in, line)) {
    // Other lines, such as the "operation" line, are passed over. "file " is five characters, so
    // substr(5) leaves the name and the size, split at white space.
    if (!line.starts_with("file ")) continue;
    std::istringstream fields(line.substr(5));
    std::string name;
    std::uintmax_t size = 0;
    if (!(fields >> name >> size)) {
      why = "its list of copies (" + std::string(kBackupList) + ") is damaged: it is incomplete";
      return false;
    }
    files.emplace_back(name, size);
  }
  // A list with its heading but no files is refused, as it would otherwise pass the size checks
  // with nothing to check.
  if (files.empty()) {
    why = "its list of copies (" + std::string(kBackupList) + ") names no file: it is incomplete";
    return false;
  }
  return true;
}

}  // namespace

// Only names a folder, it does not make one. The name holds the time of this call, so a caller
// that shows it first has to hand it to CopyStoresAside as `planned` to get the same one. When no
// name is found free, the first is returned and MakeFolder decides.
fs::path NextBackupFolder(const fs::path& storeFolder, std::string_view operation) {
  const fs::path backups = storeFolder / "backups";
  const std::string name = Timestamp() + "-" + std::string(operation);
  for (int n = 1; n < kFolderTries; ++n) {
    std::error_code ec;
    const fs::path folder = Candidate(backups, name, n);
    if (!fs::exists(folder, ec) && !ec) return folder;
  }
  return Candidate(backups, name, 1);
}

// All or nothing: `folder` is set only once each store is copied and the list is written, and on a
// failure the folder made here is removed again. The first store's folder decides where "backups"
// lies, whatever folder the others are in.
int CopyStoresAside(const std::vector<fs::path>& stores, std::string_view operation, fs::path& folder,
                    std::string& why, const fs::path& planned) {
  folder.clear();
  if (stores.empty()) {
    why = "no files to copy";
    return bt::status::kFileNotFound;
  }
  fs::path made;
  const fs::path backups = stores.front().parent_path() / "backups";
  // A planned folder counts only when it lies directly in this "backups" folder; otherwise a fresh
  // time stamp is used. If the planned name has been taken meanwhile, MakeFolder adds a suffix to
  // it, so the caller must use `folder`, not `planned`, afterwards.
  const bool asPlanned = !planned.empty() && planned.parent_path() == backups;
  int s = MakeFolder(backups, asPlanned ? planned.filename().string() : Timestamp() + "-" + std::string(operation),
                     made, why);
  std::vector<fs::path> copies;
  for (std::size_t i = 0; s == bt::status::kSuccess && i < stores.size(); ++i) {
    copies.push_back(made / stores[i].filename());
    s = bt::CopyStore(stores[i], copies.back(), why);
  }
  // The list comes after the last copy: its presence is what marks the folder complete.
  if (s == bt::status::kSuccess) s = WriteList(made, operation, copies, why);
  if (s != bt::status::kSuccess) {
    if (!made.empty()) RemoveBackup(made);
    return s;
  }
  folder = made;
  return bt::status::kSuccess;
}

// Errors are dropped, so what cannot be deleted stays behind without a report.
void RemoveBackup(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Checks both ways: each listed file is there with its listed size, and no game file is there that
// the list does not name. It compares sizes, not contents; RestoreBackup opens and verifies the
// copies besides.
bool BackupIsComplete(const fs::path& folder, std::string& why) {
  std::vector<std::pair<std::string, std::uintmax_t>> listed;
  if (!ReadList(folder, listed, why)) return false;
  for (const auto& [name, size] : listed) {
    std::error_code ec;
    const fs::path copy = folder / name;
    if (!fs::is_regular_file(copy, ec)) {
      why = name + ", named in its list, is missing: it is incomplete";
      return false;
    }
    const auto actual = fs::file_size(copy, ec);
    if (ec || actual != size) {
      why = name + " is " + std::to_string(actual) + " bytes where its list says " + std::to_string(size) +
            ": it is incomplete";
      return false;
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names that are not game files are passed over here, while RestoreBackup refuses a folder
    // that holds one other than the list.
    if (InfoForFileName(name) == nullptr) continue;
    if (std::none_of(listed.begin(), listed.end(), [&](const auto& entry) { return entry.first == name; })) {
      why = name + " is not named in its list of copies";
      return false;
    }
  }
  return true;
}

// False means that nothing was copied and the operator has been told, so the caller must not go on
// with its change. The paths come from the open files themselves, and the first id whose file is
// not open stops the whole run.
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
  // An empty `why` means that each id gave a path. An empty `ids` still fails, as CopyStoresAside
  // refuses an empty set of stores.
  if (why.empty() && CopyStoresAside(stores, operation, folder, why) == bt::status::kSuccess) return true;
  prompter.message(std::string("The files could not be copied before the change, so nothing was changed:") +
                       kCrLf + why,
                   Icon::Critical);
  return false;
}

namespace {

// "20240501-130211-divide-exp" (a second copy of that second ends in "-2"):
// the time and the rest of the name.
bool ParseBackupName(const std::string& name, std::string& time, std::string& rest) {
  // The length is tested before the characters are looked at, so a short name gives false and is
  // not read past its end.
  auto digits = [&](std::size_t from, std::size_t count) {
    return name.size() >= from + count &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                       name.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  // Fifteen characters of stamp and at least one more are needed, so a bare "20240501-130211" is
  // not taken for a copy.
  if (!digits(0, 8) || name.size() < 16 || name[8] != '-' || !digits(9, 6)) return false;
  time = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) + ":" +
         name.substr(11, 2) + ":" + name.substr(13, 2);
  // "20240501-130211-divide-exp" has its dash at 15, so the rest from 16 is "divide-exp" and the
  // time reads "2024-05-01 13:02:11". Without that dash the rest starts at 15 itself.
  rest = name.size() > 16 && name[15] == '-' ? name.substr(16) : name.substr(15);
  return true;
}

// The operation a complete copy's list names, or empty.
std::string ListedOperation(const fs::path& folder) {
  std::ifstream in(folder / kBackupList, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The first such line wins; "operation " is ten characters. A list that cannot be opened ends
    // the loop at once and gives an empty name.
    if (line.starts_with("operation ")) return line.substr(10);
  }
  return {};
}

}  // namespace

// Incomplete copies are listed too, with the reason in `why`; only folders whose names do not
// start with a time stamp are left out. A world without a "backups" folder gives an empty list.
std::vector<BackupEntry> ListBackups(const fs::path& worldFolder) {
  std::vector<BackupEntry> found;
  std::error_code ec;
  for (fs::directory_iterator it(worldFolder / "backups", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    BackupEntry entry;
    entry.folder = it->path();
    std::string rest;
    if (!ParseBackupName(entry.folder.filename().string(), entry.time, rest)) continue;
    entry.complete = BackupIsComplete(entry.folder, entry.why);
    entry.operation = entry.complete ? ListedOperation(entry.folder) : std::string();
    // An incomplete copy, or one whose list names no operation, shows the rest of its folder name
    // instead, including an ending such as "-2".
    if (entry.operation.empty()) entry.operation = rest;
    found.push_back(std::move(entry));
  }
  // Newest first; copies of the same second by the number their names end in.
  auto order = [](const BackupEntry& e) {
    const std::string name = e.folder.filename().string();
    const auto dash = name.find_last_of('-');
    int n = 1;
    // In "20240501-130211-divide-exp-2" the last dash is at 26 and the "2" after it gives n = 2;
    // without the ending, "exp" is not a number and n stays 1. A dash at 15 or before belongs to
    // the stamp, so digits straight after it are the operation and not a count. Allowing at most
    // three digits also keeps stoi in range.
    if (dash != std::string::npos && dash > 15 &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash + 1), name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        dash + 1 < name.size() && name.size() - dash < 5) {
      n = std::stoi(name.substr(dash + 1));
    }
    return std::make_pair(e.time, n);
  };
  // The arguments are swapped to sort downwards: the later time first, and within one second the
  // higher number first, compared as a number so that 10 comes before 9.
  std::sort(found.begin(), found.end(), [&](const BackupEntry& a, const BackupEntry& b) { return order(b) < order(a); });
  return found;
}

std::string BackupNote(const fs::path& folder) {
  // Starts with a line end and a blank line, so that it can be added straight to the end of a
  // message.
  return std::string(kCrLf) + kCrLf + "The files as they were before are kept in " + folder.string();
}

namespace {

// One file of a restore: the copy, the file it replaces and whether that
// file was there before.
struct Replacement {
  fs::path copy;
  fs::path store;
  // Decides how a failed restore is undone: a file that was there is put back from the copy kept
  // aside, one that was not is removed again.
  bool existed = false;
};

std::string NameOf(const fs::path& p) { return p.filename().string(); }

// The call letters a restore into `world` accepts, or a refusal.
std::optional<std::string> WorldLetters(const fs::path& world, const std::optional<std::string>& given,
                                        std::string& why) {
  // Letters given by the caller are taken without looking in the folder; otherwise the folder must
  // hold exactly one set. Guessing between several could put one world's files over another's.
  if (given) return Lower(*given);
  const auto sets = CallLettersInFolder(world);
  if (sets.size() == 1) return sets.front();
  if (sets.empty()) {
    why = world.string() + ": no game files here, so no copy can be known to belong to it";
  } else {
    why = world.string() + ": several sets of game files (call letters";
    for (const auto& s : sets) why += " " + s;
    why += "); name the call letters of the one to restore";
  }
  return std::nullopt;
}

}  // namespace

namespace {

constexpr const char* kRestoreRecordPrefix = ".restore-";
constexpr const char* kRestoreRecordHeading = "QSTRESTORE 1";

// The record of a restore going on: which copy replaces which store, one
// line each, on the disk before the first store is replaced and removed
// once the last is (or once the replaced ones are put back). A restore cut
// off between two files is finished from it when the world is next opened.
bool WriteRestoreRecord(bt::HeldRecord& record, const fs::path& worldFolder,
                        const std::vector<std::pair<fs::path, fs::path>>& files, std::string& why) {
  std::error_code ec;
  std::string text = std::string(kRestoreRecordHeading) + "\n";
  for (const auto& [copy, store] : files) {
    // The paths are made absolute because the record may be read by a later run with another
    // working folder. Each line is the copy, a tab and the store, the order ReadRestoreRecord
    // splits them in.
    text += fs::absolute(copy, ec).string() + "\t" + fs::absolute(store, ec).string() + "\n";
  }
  // The last line proves the record whole: ReadRestoreRecord refuses one that stops before it.
  text += "END\n";
  std::string step;
  if (const int err = record.Write(worldFolder / "backups", kRestoreRecordPrefix, text, step); err != 0) {
    why = (worldFolder / "backups").string() + ": the record of the restore cannot be written there (" + step +
          ": " + std::strerror(err) + ")";
    return false;
  }
  return true;
}

// The copies and stores a restore record names, or false for one cut short.
bool ReadRestoreRecord(const std::string& bytes, std::vector<std::pair<fs::path, fs::path>>& files) {
  std::istringstream in(bytes);
  std::string line;
  // True is returned only on reaching "END". On false, `files` may already hold some pairs, which
  // the caller must not use.
  if (!std::getline(in, line) || line != kRestoreRecordHeading) return false;
  while (std::getline(in, line)) {
    if (line == "END") return true;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) return false;
    files.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return false;
}

// The function's static is the one hook that SetRestoreHook sets and RestoreBackup calls. It runs
// after each replaced file with the number replaced so far, from 1.
std::function<void(std::size_t)>& RestoreHook() {
  static std::function<void(std::size_t)> hook;
  return hook;
}

}  // namespace

void SetRestoreHook(std::function<void(std::size_t)> hook) { RestoreHook() = std::move(hook); }

// A cut-off restore is carried forward, not undone. Each record gives one entry in the report, and
// its outcome decides whether it is finished, set aside as damaged or kept for another try.
std::vector<std::string> FinishCutOffRestores(const fs::path& worldFolder) {
  std::vector<std::string> report;
  bt::FinishCutOffWork(worldFolder / "backups", kRestoreRecordPrefix, [&](const fs::path& record,
                                                                           const std::string& bytes) {
    std::vector<std::pair<fs::path, fs::path>> files;
    if (!ReadRestoreRecord(bytes, files)) {
      report.push_back(record.string() + ": the record of a restore that was cut off is damaged; it was set aside, "
                       "and the files it names may need restoring again");
      return bt::CutOffWork::Damaged;
    }
    std::string text = "A restore was cut off partway; it has been finished:";
    bool done = true;
    for (const auto& [copy, store] : files) {
      bool same = false;
      std::string why;
      // Comparing first makes a repeat harmless: with three files and a cut after the first, the
      // first is reported as restored already and the other two are replaced. A comparison that
      // fails also leads to a replacement.
      int s = bt::CompareStores(store, copy, same, why);
      if (s == bt::status::kSuccess && same) {
        text += "\n" + NameOf(store) + ": restored already";
        continue;
      }
      s = bt::ReplaceStore(copy, store, why);
      if (s == bt::status::kSuccess) {
        text += "\n" + NameOf(store) + ": restored from " + copy.parent_path().string();
      } else {
        // One failure does not stop the others; it only keeps the record, so that the next run
        // tries again and skips what is in place by then.
        done = false;
        text += "\n" + NameOf(store) + ": could not be restored: " + why;
      }
    }
    if (!done) {
      text += "\nThe record " + record.string() + " is kept: the restore is finished when the world is next opened.";
    }
    report.push_back(text);
    return done ? bt::CutOffWork::Finished : bt::CutOffWork::Kept;
  });
  return report;
}

namespace {

// The rows a restore changes in one store: the store's rows against its
// copy's, matched by row id.
int RestoreChanges(const fs::path& store, bool exists, const fs::path& copy, std::vector<bt::DbFile::Change>& changes,
                   bt::KeyDefinition& key0, std::string& why) {
  // `now` holds the store's rows and `then` the copy's. For a store that does not exist `now`
  // stays empty, so each row of the copy becomes an added one.
  bt::DbFile::RowBatch now, then;
  std::shared_ptr<bt::DbFile> file;
  if (exists) {
    if (const int s = bt::DbFile::Open(store, true, file, why); s != bt::status::kSuccess) return s;
    if (const int s = file->AllRows(now); s != bt::status::kSuccess) {
      why = file->message();
      return s;
    }
    file.reset();
  }
  if (const int s = bt::DbFile::Open(copy, true, file, why); s != bt::status::kSuccess) return s;
  if (const int s = file->AllRows(then); s != bt::status::kSuccess) {
    why = file->message();
    return s;
  }
  // The key is the copy's first one; a copy without keys leaves the caller's `key0` as it was.
  if (!file->spec().keys.empty()) key0 = file->spec().keys.front();
  std::size_t i = 0, j = 0;
  // Walks both lists side by side, which needs each in ascending order of id. With ids 1, 2, 4 now
  // and 2, 3, 4 in the copy, 1 is recorded as going, 3 as coming, and 2 and 4 only if their data
  // differ. A change holds the row as it is now, then as the copy has it, with nullopt for the
  // side that lacks it.
  while (i < now.size || j < then.size) {
    if (j == then.size || (i < now.size && now[i].id < then[j].id)) {
      changes.push_back({now[i].id, std::move(now[i].data), std::nullopt});
      ++i;
    } else if (i == now.size || then[j].id < now[i].id) {
      changes.push_back({then[j].id, std::nullopt, std::move(then[j].data)});
      ++j;
    } else {
      if (now[i].data != then[j].data) changes.push_back({now[i].id, std::move(now[i].data), std::move(then[j].data)});
      ++i;
      ++j;
    }
  }
  return bt::status::kSuccess;
}

}  // namespace

// Works in stages: check the folder, the copies and the stores; keep the present files aside;
// enter the changes in the history; write the record; replace the files. Up to the record a
// refusal leaves each store as it was. After that, a store that fails makes the ones replaced
// before it go back.
RestoreResult RestoreBackup(const fs::path& worldFolder, const fs::path& backupFolder,
                            const std::optional<std::string>& callLetters, const bt::HistoryBounds& bounds) {
  RestoreResult result;
  auto refuse = [&](int status, std::string message) {
    result.status = status;
    result.message = std::move(message);
    return result;
  };
  std::error_code ec;
  if (!fs::is_directory(backupFolder, ec)) return refuse(bt::status::kFileNotFound, backupFolder.string() + ": no such folder");
  if (!fs::is_directory(worldFolder, ec)) return refuse(bt::status::kFileNotFound, worldFolder.string() + ": no such folder");
  // equivalent compares the folders themselves, not their spelling, so another path to the world
  // folder is caught as well.
  if (fs::equivalent(worldFolder, backupFolder, ec)) {
    return refuse(bt::status::kOperationNotAllowed,
                  backupFolder.string() + " is the world folder itself, not a copy of its files; give a folder under " +
                      (worldFolder / "backups").string());
  }
  std::string why;
  const std::optional<std::string> worldLetters = WorldLetters(worldFolder, callLetters, why);
  if (!worldLetters) return refuse(bt::status::kInvalidFileName, why);
  const std::string& letters = *worldLetters;

  // Every file in the folder is a copy of one of this world's game files.
  std::vector<Replacement> files;
  for (fs::directory_iterator it(backupFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = NameOf(it->path());
    if (name == kBackupList) continue;
    // One foreign entry, a subfolder included, refuses the whole folder, so that a wrong folder is
    // not restored in part.
    const bool gameFile = it->is_regular_file(ec) && bt::HasExtension(it->path(), ".DB") && InfoForFileName(name) != nullptr;
    if (!gameFile) {
      return refuse(bt::status::kInvalidFileName,
                    backupFolder.string() + ": " + name + " is not a copy of a game file, so this is no copy of a world");
    }
    // The call letters are the second and third characters of a game file's name, compared in
    // lower case.
    if (Lower(name.substr(1, 2)) != letters) {
      return refuse(bt::status::kInvalidFileName,
                    backupFolder.string() + ": " + name + " is a game file of call letters " + Lower(name.substr(1, 2)) +
                        ", not of this world's " + letters + "; it is a copy of another world");
    }
    // A file already in the world is replaced under the name found there; only one that is missing
    // takes the copy's name.
    const auto found = bt::FindInFolder(worldFolder, name);
    Replacement r{it->path(), found ? *found : worldFolder / name, false};
    r.existed = fs::exists(r.store, ec);
    files.push_back(std::move(r));
  }
  // The loop also ends when the folder cannot be read on, and files found up to then must not pass
  // for the whole set.
  if (ec) return refuse(bt::status::kIoError, backupFolder.string() + ": " + ec.message());
  if (files.empty()) return refuse(bt::status::kFileNotFound, backupFolder.string() + ": holds no copies of game files");
  if (!BackupIsComplete(backupFolder, why)) {
    return refuse(bt::status::kFileNotFound, backupFolder.string() + ": " + why + "; nothing was replaced");
  }
  // Directory order is arbitrary; sorting makes the order of replacing repeatable. It has to come
  // before `changes` and `keys`, which share their index with `files`.
  std::sort(files.begin(), files.end(), [](const Replacement& a, const Replacement& b) { return a.copy < b.copy; });

  // Every copy is a whole store, and every file may be replaced, before any
  // is: a damaged copy put in place would lose the rows it cannot give.
  for (const auto& r : files) {
    std::shared_ptr<bt::DbFile> check;
    if (const int s = bt::DbFile::Open(r.copy, true, check, why); s != bt::status::kSuccess) {
      return refuse(s, r.copy.string() + ": not a copy of a game file: " + why);
    }
    check.reset();
    const bt::StoreVerdict verdict = bt::VerifyStore(r.copy);
    if (verdict.status != bt::status::kSuccess) return refuse(verdict.status, verdict.message + "; nothing was replaced");
    if (!verdict.faults.empty()) {
      return refuse(bt::status::kIoError, r.copy.string() + ": the copy is damaged (" + verdict.faults.front() +
                                              "), so nothing was replaced");
    }
  }
  // What a refusal from here on adds: each file, untouched.
  std::string untouched = "\nNothing was replaced:";
  for (const auto& r : files) untouched += "\n" + NameOf(r.store) + ": as it was";
  // Each store is tried before any is replaced, so that one in use is refused here and does not
  // force the others to be put back halfway.
  for (const auto& r : files) {
    std::string message;
    if (const int s = bt::CheckStoreFree(r.store, message); s != bt::status::kSuccess) {
      return refuse(s, message + untouched);
    }
  }

  // The files as they are now, kept aside first.
  std::vector<fs::path> current;
  for (const auto& r : files) {
    if (r.existed) current.push_back(r.store);
  }
  // A world with none of these files yet has nothing to keep, and `result.kept` stays empty.
  if (!current.empty()) {
    if (const int s = CopyStoresAside(current, "restore", result.kept, why); s != bt::status::kSuccess) {
      return refuse(s, "The files could not be copied aside before they were replaced: " + why + untouched);
    }
  }

  // A restore that stops before replacing anything keeps no copy aside.
  auto dropKept = [&] {
    if (!result.kept.empty()) RemoveBackup(result.kept);
    result.kept.clear();
  };
  // The rows the restore changes go into the world's history first: a
  // restore is undone row by row like any other job.
  std::vector<std::vector<bt::DbFile::Change>> changes(files.size());
  std::vector<bt::KeyDefinition> keys(files.size());
  std::vector<bt::StoreChanges> stores;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const int s = RestoreChanges(files[i].store, files[i].existed, files[i].copy, changes[i], keys[i], why);
        s != bt::status::kSuccess) {
      dropKept();
      return refuse(s, why + untouched);
    }
    stores.push_back({NameOf(files[i].store), &keys[i], &changes[i]});
  }
  std::unique_ptr<bt::ChangeJournal> journal;
  std::int64_t job = 0;
  {
    const bt::ChangeSource source = bt::CurrentChangeSource();
    int s = bt::ChangeJournal::Open(bt::ChangeJournal::PathFor(worldFolder), true, journal, why);
    // The job is begun before a file changes; if the history cannot take it the restore is
    // refused, since it could not be undone row by row.
    if (s == bt::status::kSuccess && journal->Begin({source.what, "Restore " + NameOf(backupFolder)}, stores, job) !=
                                         bt::status::kSuccess) {
      s = bt::status::kIoError;
      why = journal->message();
    }
    if (s != bt::status::kSuccess) {
      dropKept();
      return refuse(s, why + "; the files are not replaced without the restore's entry in the history" + untouched);
    }
  }
  // The job is done, gone, or settled to the files that were replaced.
  auto endJob = [&] {
    std::set<std::string> replaced(result.restored.begin(), result.restored.end());
    if (replaced.size() == files.size()) {
      journal->Finish(job, bounds);
    } else {
      journal->Settle(job, replaced);
    }
    journal->Release(job);
  };

  // The record of the restore goes on the disk first: a restore cut off
  // between two files is finished when the world is next opened.
  bt::HeldRecord record;
  {
    std::vector<std::pair<fs::path, fs::path>> planned;
    for (const auto& r : files) planned.emplace_back(r.copy, r.store);
    if (!WriteRestoreRecord(record, worldFolder, planned, why)) {
      dropKept();
      endJob();
      return refuse(bt::status::kIoError, why + untouched);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string message;
    const int s = bt::ReplaceStore(files[i].copy, files[i].store, message);
    if (s == bt::status::kSuccess) {
      if (RestoreHook()) RestoreHook()(i + 1);
      continue;
    }
    // Put back the files replaced before this one.
    std::string report = message + "\nNothing was restored:";
    bool allBack = true;
    for (std::size_t j = 0; j < files.size(); ++j) {
      const std::string name = NameOf(files[j].store);
      if (j >= i) {
        report += "\n" + name + ": not replaced";
        continue;
      }
      std::string undo;
      int u = bt::status::kSuccess;
      if (files[j].existed) {
        // CopyStoresAside kept each file under the store's own name, which can differ from the
        // backup copy's, so the store's name is used to find it.
        u = bt::ReplaceStore(result.kept / NameOf(files[j].store), files[j].store, undo);
      } else if (!fs::remove(files[j].store, ec)) {
        u = bt::status::kIoError;
        undo = name + ": " + ec.message();
      }
      if (u == bt::status::kSuccess) {
        report += "\n" + name + (files[j].existed ? ": put back as it was" : ": removed again, as it was not there");
      } else {
        allBack = false;
        // On a failed restore `restored` lists only the files stuck in their replaced state, which
        // is what endJob settles the history to.
        result.restored.push_back(name);
        report += "\n" + name + ": replaced, and could not be put back: " + undo;
      }
    }
    // Once each file is back the kept copy is no longer needed; otherwise it stays, as the source
    // for the files that could not be put back.
    if (allBack) {
      RemoveBackup(result.kept);
      result.kept.clear();
    } else {
      report += "\nThe files as they were before the restore are kept in " + result.kept.string();
    }
    // The record goes even when some files are stuck: left there, it would make
    // FinishCutOffRestores carry out a restore that was just reported as failed.
    record.Remove();
    endJob();
    result.status = s;
    result.message = report;
    return result;
  }
  record.Remove();
  // The names have to be in place before endJob, or a complete restore would be settled as one
  // that replaced nothing.
  for (const auto& r : files) result.restored.push_back(NameOf(r.store));
  endJob();
  return result;
}

// Renews one store's copy in a folder made earlier and rewrites its list, since the size may have
// changed. The store must already be named in the list, because the new list is built from the old
// one's names.
int CopyStoreAgain(const fs::path& folder, const fs::path& store, std::string& why) {
  std::vector<std::pair<std::string, std::uintmax_t>> listed;
  if (!ReadList(folder, listed, why)) return bt::status::kIoError;
  std::vector<fs::path> copies;
  for (const auto& [name, size] : listed) copies.push_back(folder / name);
  const fs::path copy = folder / store.filename();
  std::error_code ec;
  // The old copy goes before the new one is made. If copying then fails, the folder is not removed
  // and keeps its old list, and BackupIsComplete reports the missing copy.
  fs::remove(copy, ec);
  int s = bt::CopyStore(store, copy, why);
  // The operation is read from the old list before WriteList moves the new one over it, so the
  // folder keeps its operation name.
  if (s == bt::status::kSuccess) s = WriteList(folder, ListedOperation(folder), copies, why);
  return s;
}


}  // namespace qst::core
