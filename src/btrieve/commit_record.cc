/*
 * Serializes the row changes of several open store transactions into one checksummed record, and
 * replays such records later. CommitRecord::Write has to run while the transactions still hold
 * their change lists, before the stores commit. FinishCutOffRuns goes the other way: Parse checks
 * and decodes a record, then FinishStore applies it to one store at a time, in that store's own
 * transaction. Replay compares each row with its saved images, so running the same record twice
 * does no harm.
 */
#include "btrieve/commit_record.h"

#include "btrieve/held_record.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "QSTCOMMIT 1\n";
// Leaves out the terminating NUL, giving 12 bytes for the magic.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr char kEnd[] = "END\n";
constexpr std::size_t kEndSize = sizeof kEnd - 1;
// Write and FinishCutOffRuns must use the same prefix, or records left behind are not found.
constexpr const char* kPrefix = ".commit-";

// Xors in one byte, then multiplies, so the order of bytes matters as well as their values. Both
// constants are part of the record format: changing either makes existing records fail Whole.
std::uint64_t Checksum(const std::string& bytes, std::size_t size) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 1099511628211ULL;
  }
  return h;
}

// Low byte first whatever the machine's byte order: 258 in 4 bytes becomes 02 01 00 00.
// Reader::Number undoes this.
void PutNumber(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutBytes(std::string& out, const RecordBytes& bytes) {
  PutNumber(out, bytes.size(), 4);
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads a record back; false for one cut short or not ours.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Number(std::uint64_t& v, int n) {
    // Reads stay inside the window that ends at end_, which Whole moves; a failed read leaves at_
    // where it was.
    if (at_ + static_cast<std::size_t>(n) > end_) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  bool Bytes(RecordBytes& out) {
    std::uint64_t n = 0;
    if (!Number(n, 4) || at_ + n > end_) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  // Must succeed before anything else is read, since the window is empty until then. A record of
  // no stores is 28 bytes: magic 12, count 4, checksum 8, end mark 4. Body is then 16, the
  // checksum is read from 16 to 24, and the window left for Parse is 12 to 16. The size test also
  // keeps the subtraction for body from wrapping below zero.
  bool Whole() {
    // Magic, body, checksum (8 bytes), end mark.
    if (bytes_.size() < kMagicSize + 8 + kEndSize || bytes_.compare(0, kMagicSize, kMagic) != 0 ||
        bytes_.compare(bytes_.size() - kEndSize, kEndSize, kEnd) != 0) {
      return false;
    }
    const std::size_t body = bytes_.size() - kEndSize - 8;
    at_ = body;
    end_ = body + 8;
    std::uint64_t sum = 0;
    if (!Number(sum, 8) || sum != Checksum(bytes_, body)) return false;
    at_ = kMagicSize;
    end_ = body;
    return true;
  }
  bool done() const { return at_ == end_; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

struct StoreChanges {
  fs::path store;
  std::vector<DbFile::Change> changes;
};

// On false, stores may hold a partly decoded list, so the caller must not use it. Bytes left over
// after the last change also make the record invalid.
bool Parse(const std::string& bytes, std::vector<StoreChanges>& stores) {
  Reader in(bytes);
  if (!in.Whole()) return false;
  std::uint64_t count = 0;
  if (!in.Number(count, 4)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    StoreChanges& s = stores.emplace_back();
    RecordBytes path;
    std::uint64_t rows = 0;
    if (!in.Bytes(path) || !in.Number(rows, 4)) return false;
    s.store = std::string(path.begin(), path.end());
    for (std::uint64_t r = 0; r < rows; ++r) {
      DbFile::Change& c = s.changes.emplace_back();
      std::uint64_t id = 0, flags = 0;
      if (!in.Number(id, 8) || !in.Number(flags, 1)) return false;
      c.id = static_cast<std::int64_t>(id);
      // Bit 1 says a before image follows, bit 2 an after image: 2 is an inserted row, 1 a deleted
      // one, 3 a changed one. The order of the two must match Write.
      if ((flags & 1) != 0 && !in.Bytes(c.before.emplace())) return false;
      if ((flags & 2) != 0 && !in.Bytes(c.after.emplace())) return false;
    }
  }
  return in.done();
}

std::string Counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

fs::path CommitRecordFolder(const fs::path& storeFolder) {
  return (storeFolder.empty() ? fs::path(".") : storeFolder) / "backups";
}

Status CommitRecord::Write(const fs::path& folder, const std::vector<DbFile*>& files, std::string& message) {
  std::string bytes(kMagic, kMagicSize);
  PutNumber(bytes, files.size(), 4);
  for (const DbFile* f : files) {
    std::error_code ec;
    // An absolute path lets a later process with another working directory find the store; if it
    // cannot be formed, the path is kept as given.
    const fs::path store = fs::absolute(f->path(), ec);
    const std::string name = (ec ? f->path() : store).string();
    PutBytes(bytes, RecordBytes(name.begin(), name.end()));
    PutNumber(bytes, f->transactionChanges().size(), 4);
    for (const DbFile::Change& c : f->transactionChanges()) {
      PutNumber(bytes, static_cast<std::uint64_t>(c.id), 8);
      PutNumber(bytes, (c.before ? 1U : 0U) | (c.after ? 2U : 0U), 1);
      if (c.before) PutBytes(bytes, *c.before);
      if (c.after) PutBytes(bytes, *c.after);
    }
  }
  // Covers everything so far, magic included; the end mark is added afterwards and lies outside
  // the sum.
  PutNumber(bytes, Checksum(bytes, bytes.size()), 8);
  bytes.append(kEnd, kEndSize);
  std::string step;
  if (const int err = held_.Write(folder, kPrefix, bytes, step); err != 0) {
    message = folder.string() + ": the commit record cannot be written there (" + step + ": " +
              std::strerror(err) + "), so nothing was saved";
    return err == ENOSPC ? status::kDiskFull : status::kIoError;
  }
  return status::kSuccess;
}

// For a row the run changed from A to B: finding B counts as already, A is overwritten with B, and
// C or no row at all counts as kept. Any failure other than a duplicate key ends the loop and
// aborts the whole store, so the counts mean something only on success.
FinishedStore FinishStore(DbFile& file, const std::vector<DbFile::Change>& changes) {
  FinishedStore done;
  done.store = file.path();
  if ((done.status = file.BeginTransaction()) != status::kSuccess) {
    done.message = file.message();
    return done;
  }
  for (const DbFile::Change& c : changes) {
    if (!c.before && !c.after) continue;
    DbFile::Row now;
    const Status read = file.Fetch(c.id, -1, now);
    if (read != status::kSuccess && read != status::kKeyNotFound) {
      done.status = read;
      break;
    }
    const bool exists = read == status::kSuccess;
    // A missing image matches only a missing row, which lets inserts and deletes go through the
    // same two tests as updates.
    auto is = [&](const std::optional<RecordBytes>& image) {
      return image ? exists && now.data == *image : !exists;
    };
    // Tested before the old image, so a row whose two images are equal counts as already and is
    // not written again.
    if (is(c.after)) {
      ++done.already;
      continue;
    }
    if (!is(c.before)) {
      ++done.kept;
      continue;
    }
    Status s = status::kSuccess;
    if (c.after && exists) {
      RecordBytes record = *c.after;
      s = file.Update(c.id, record);
    } else if (c.after) {
      // The row keeps the id it had in the run, so a later replay finds it by that id.
      s = file.InsertWithId(c.id, *c.after);
    } else {
      s = file.Delete(c.id);
    }
    if (s == status::kDuplicateKey) {
      // Another row has taken the key since: that row stays.
      ++done.kept;
      continue;
    }
    if (s != status::kSuccess) {
      done.status = s;
      break;
    }
    ++done.written;
  }
  if (done.status == status::kSuccess) done.status = file.CommitTransaction();
  if (done.status != status::kSuccess) {
    // The message is copied before the abort, which is a further call on the same object.
    done.message = file.message();
    file.AbortTransaction();
  }
  return done;
}

// A store that fails does not stop the others or the remaining records; the first failure becomes
// the result. A damaged record is only reported and leaves the result unchanged.
Status FinishCutOffRuns(const fs::path& folder, std::vector<std::string>& report) {
  Status result = status::kSuccess;
  FinishCutOffWork(folder, kPrefix, [&](const fs::path& record, const std::string& bytes) {
    std::vector<StoreChanges> stores;
    if (!Parse(bytes, stores)) {
      report.push_back(record.string() + ": a commit record that is cut short was set aside as " +
                       record.filename().string() + ".damaged; no run was finished from it");
      return CutOffWork::Damaged;
    }
    std::string line = "A run was cut off while its files were being saved; it has been finished from its commit "
                       "record:";
    bool whole = true;
    for (const StoreChanges& s : stores) {
      std::shared_ptr<DbFile> file;
      std::string why;
      FinishedStore done;
      done.store = s.store;
      if ((done.status = DbFile::Open(s.store, false, file, why)) == status::kSuccess) {
        done = FinishStore(*file, s.changes);
      } else {
        done.message = why;
      }
      line += "\n" + s.store.filename().string() + ": ";
      if (done.status != status::kSuccess) {
        whole = false;
        if (result == status::kSuccess) result = done.status;
        line += "could not be finished (" + done.message + ")";
        continue;
      }
      line += Counted(done.written, "row written", "rows written") + ", " +
              Counted(done.already, "row was so already", "rows were so already");
      if (done.kept > 0) {
        line += ", " + Counted(done.kept, "row", "rows") + " changed since by another program kept as " +
                (done.kept == 1 ? "it is" : "they are");
      }
    }
    if (!whole) {
      line += "\nThe commit record " + record.string() + " is kept; the run is finished when the world is "
              "next opened.";
    }
    report.push_back(line);
    // One failed store keeps the whole record. On the next pass, the stores that did commit find
    // their rows already in place and write nothing twice.
    return whole ? CutOffWork::Finished : CutOffWork::Kept;
  });
  return result;
}

}  // namespace qst::btrieve
