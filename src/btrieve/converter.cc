/*
 * Turns a .DAT file into a record-manager store, on disk or in memory. Both ways read the whole
 * file first and stop on a failed read, then hand its spec and records to DbFile. The way to disk
 * builds under a temporary name, moves any old store aside and only then renames the new one into
 * place, so a failed read or build leaves the old store where it was.
 */
#include "btrieve/converter.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include "btrieve/dat_reader.h"

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

std::string TimeStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves a store (and a journal it may still need) to "<name>.replaced-<time>".
Status MoveAside(const fs::path& db, fs::path& aside, std::string& message) {
  const std::string stem = db.filename().string() + ".replaced-" + TimeStamp();
  std::error_code ec;
  aside = db.parent_path() / stem;
  // The stamp counts whole seconds, so a second store moved aside within one second gets "-2" and
  // a third "-3"; a rename onto a taken name could replace the earlier copy.
  for (int n = 2; fs::exists(aside, ec); ++n) aside = db.parent_path() / (stem + "-" + std::to_string(n));
  fs::rename(db, aside, ec);
  if (ec) {
    message = db.filename().string() + ": cannot move the old store aside: " + ec.message();
    return status::kIoError;
  }
  // The journal takes the moved store's new name plus "-journal", so the two still pair up and the
  // new store does not find a stale journal under its own name.
  const fs::path journal = db.string() + "-journal";
  if (fs::exists(journal, ec)) fs::rename(journal, aside.string() + "-journal", ec);
  return status::kSuccess;
}

}  // namespace

// Sequences are compared by content, not address: two keys with equal tables count as one and keep
// the default version, two different tables give 3.
int StoreVersionFor(const FileSpec& spec) {
  std::vector<const Acs*> sequences;
  for (const auto& key : spec.keys) {
    for (const auto& seg : key.segments) {
      if (seg.usesAcs() && std::none_of(sequences.begin(), sequences.end(),
                                        [&](const Acs* a) { return *a == *seg.acs; })) {
        sequences.push_back(&*seg.acs);
      }
    }
  }
  return sequences.size() > 1 ? 3 : DbFile::kNewFileSchema;
}

Status ConvertDat(const fs::path& dat, const fs::path& db, Conversion& result, std::string& message,
                  const DbFile::RowProgress& progress) {
  std::error_code ec;
  if (fs::is_directory(db, ec)) {
    // A folder is never moved aside to make room for a store.
    message = db.filename().string() + ": is a folder, where a record-manager store should be";
    return status::kIoError;
  }
  DatReadResult read = ReadDatFile(dat);
  if (read.status != status::kSuccess) {
    message = read.message;
    return read.status;
  }
  // Build the new store under its own temporary name first; the old store
  // (if any) is moved aside only once the new one is complete.
  const fs::path fresh = db.parent_path() / ("." + db.filename().string() + ".converting");
  fs::remove(fresh, ec);
  // Clears what an earlier call left, as a non-empty movedAside later means that there is an old
  // store to put back.
  result = Conversion{};
  Status s = DbFile::Create(fresh, read.file.spec, StoreVersionFor(read.file.spec), message,
                            &read.file.records, &result.skipped, progress);
  if (s != status::kSuccess) {
    fs::remove(fresh, ec);
    return s;
  }
  result.records = read.file.records.size() - result.skipped;
  if (fs::exists(db, ec)) {
    s = MoveAside(db, result.movedAside, message);
    if (s != status::kSuccess) {
      fs::remove(fresh, ec);
      return s;
    }
  }
  fs::rename(fresh, db, ec);
  if (ec) {
    message = db.filename().string() + ": cannot put the converted store in place: " + ec.message();
    std::error_code ignored;
    fs::remove(fresh, ignored);
    // The old store goes back under its own name.
    if (!result.movedAside.empty()) fs::rename(result.movedAside, db, ignored);
    return status::kIoError;
  }
  // A read can succeed and still carry a message, which the caller gets along with kSuccess.
  if (!read.message.empty()) message = read.message;
  return status::kSuccess;
}

Status LoadDatInMemory(const fs::path& dat, std::shared_ptr<DbFile>& out, std::string& message) {
  DatReadResult read = ReadDatFile(dat);
  if (read.status != status::kSuccess) {
    message = read.message;
    return read.status;
  }
  std::shared_ptr<DbFile> file;
  Status s = DbFile::CreateInMemory(read.file.spec, file, message);
  std::size_t skipped = 0;
  if (s == status::kSuccess) s = file->InsertAll(read.file.records, skipped, false);
  if (s != status::kSuccess) {
    // InsertAll takes no message argument, so its text is fetched from the store, which may be
    // null if creation failed.
    if (message.empty() && file) message = file->message();
    return s;
  }
  out = std::move(file);
  return status::kSuccess;
}

}  // namespace qst::btrieve
