#include "btrieve/store_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "btrieve/db_file.h"

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 3000;
// The counters in a SQLite file's header that the backup sets for the new
// file rather than copying them: the change counter, the schema cookie and
// the "version valid for" number. Every other byte is copied.
constexpr std::size_t kHeaderCounters[] = {24, 40, 92};

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() {
    if (db != nullptr) sqlite3_close(db);
  }
  int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  std::string error() const { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }
};

std::string Name(const fs::path& p) { return p.filename().string(); }

// The journal mode of an open connection ("delete", "wal", ...).
std::string JournalMode(Connection& c) {
  sqlite3_stmt* stmt = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(c.db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    if (const auto* text = sqlite3_column_text(stmt, 0)) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return mode;
}

bool SyncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Gives the copy the source's header counters, so that the copy is the
// source's bytes exactly (the copy is closed and seen by no one yet).
bool MatchHeader(const fs::path& source, const fs::path& target) {
  std::array<char, 100> header{};
  {
    std::ifstream in(source, std::ios::binary);
    if (!in.read(header.data(), header.size())) return false;
  }
  const int fd = ::open(target.c_str(), O_WRONLY);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t at : kHeaderCounters) {
    ok = ok && ::pwrite(fd, header.data() + at, 4, static_cast<off_t>(at)) == 4;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// The processes (other than the ones we cannot look into) that have `path`
// open, as "name (process N)"; empty where the system does not show them.
std::vector<std::string> Holders(const fs::path& path) {
  std::vector<std::string> holders;
  struct stat target{};
  if (::stat(path.c_str(), &target) != 0) return holders;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return holders;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) continue;
    bool holds = false;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st{};
      const std::string link = fdDir + "/" + fd->d_name;
      if (::stat(link.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
        holds = true;
        break;
      }
    }
    ::closedir(fds);
    if (!holds) continue;
    std::string name;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, name);
    holders.push_back((name.empty() ? std::string("a program") : name) + " (process " + pid + ")");
  }
  ::closedir(proc);
  return holders;
}

}  // namespace

Status CopyStore(const fs::path& source, const fs::path& target, std::string& message) {
  std::error_code ec;
  if (fs::exists(target, ec)) {
    message = target.string() + ": the file exists already";
    return status::kFileExists;
  }
  Connection src;
  int rc = sqlite3_open_v2(source.c_str(), &src.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    message = Name(source) + ": cannot open: " + src.error();
    return status::kFileNotFound;
  }
  sqlite3_busy_timeout(src.db, kBusyTimeoutMs);
  // A read transaction held over the whole copy: no other program can change
  // the file in between, so the header read below belongs to the pages copied.
  if (src.exec("BEGIN") != SQLITE_OK || src.exec("SELECT count(*) FROM sqlite_master") != SQLITE_OK) {
    message = Name(source) + ": cannot read: " + src.error();
    return status::kFileInUse;
  }
  const bool wal = JournalMode(src) == "wal";

  auto fail = [&](const std::string& why, Status s) {
    message = Name(source) + ": cannot copy to " + target.string() + ": " + why;
    std::error_code ignored;
    fs::remove(target, ignored);
    return s;
  };
  {
    Connection dst;
    rc = sqlite3_open_v2(target.c_str(), &dst.db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return fail(dst.error(), status::kCreateIoError);
    sqlite3_backup* backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (backup == nullptr) return fail(dst.error(), status::kCreateIoError);
    rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
      const Status s = (rc & 0xff) == SQLITE_FULL ? status::kDiskFull : status::kCreateIoError;
      return fail(rc == SQLITE_DONE ? dst.error() : sqlite3_errstr(rc), s);
    }
    if (sqlite3_close(dst.db) != SQLITE_OK) return fail(dst.error(), status::kCreateIoError);
    dst.db = nullptr;
  }
  // In a file with a write-ahead log the newest pages are in the log, not in
  // the file; the copy holds them all and keeps its own header.
  if (!wal && !MatchHeader(source, target)) {
    return fail(std::strerror(errno), status::kCreateIoError);
  }
  if (wal && !SyncFile(target)) return fail(std::strerror(errno), status::kCreateIoError);
  src.exec("COMMIT");
  return status::kSuccess;
}

Status CheckStoreFree(const fs::path& store, std::string& message) {
  std::error_code ec;
  if (!fs::exists(store, ec)) return status::kSuccess;
  const auto holders = Holders(store);
  if (!holders.empty()) {
    message = Name(store) + " is open in " + holders.front() + "; close it there first";
    return status::kFileInUse;
  }
  Connection c;
  if (sqlite3_open_v2(store.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    message = Name(store) + ": cannot open: " + c.error();
    return status::kAccessDenied;
  }
  if (c.exec("BEGIN EXCLUSIVE") != SQLITE_OK) {
    message = Name(store) + " is locked by another program; close it there first";
    return status::kFileInUse;
  }
  c.exec("ROLLBACK");
  return status::kSuccess;
}

Status ReplaceStore(const fs::path& copy, const fs::path& store, std::string& message) {
  {
    std::shared_ptr<DbFile> check;
    std::string why;
    if (const Status s = DbFile::Open(copy, true, check, why); s != status::kSuccess) {
      message = copy.string() + ": not a copy of a record-manager store: " + why;
      return s;
    }
  }
  if (const Status s = CheckStoreFree(store, message); s != status::kSuccess) return s;

  // The store's exclusive lock is held until the new file is in place: no
  // other program starts a transaction on the old file meanwhile, and a
  // journal left by a crashed writer has been rolled back first.
  Connection lock;
  std::error_code ec;
  if (fs::exists(store, ec)) {
    if (sqlite3_open_v2(store.c_str(), &lock.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      message = Name(store) + ": cannot open: " + lock.error();
      return status::kAccessDenied;
    }
    if (JournalMode(lock) == "wal") {
      message = Name(store) + " keeps a write-ahead log; let the program that set it close the file first";
      return status::kFileInUse;
    }
    if (lock.exec("BEGIN EXCLUSIVE") != SQLITE_OK) {
      message = Name(store) + " is locked by another program; close it there first";
      return status::kFileInUse;
    }
  }

  std::string pattern = (store.parent_path() / ("." + Name(store) + ".restore-XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    message = Name(store) + ": cannot write beside it: " + std::strerror(errno);
    return status::kIoError;
  }
  const fs::path temp = pattern;
  auto fail = [&](const std::string& why) {
    message = Name(store) + ": cannot put the copy back: " + why;
    std::error_code ignored;
    fs::remove(temp, ignored);
    return status::kIoError;
  };
  {
    std::ifstream in(copy, std::ios::binary);
    std::array<char, 1 << 16> buffer{};
    bool ok = static_cast<bool>(in);
    while (ok && in) {
      in.read(buffer.data(), buffer.size());
      const auto n = in.gcount();
      for (std::streamsize done = 0; ok && done < n;) {
        const auto w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
        ok = w > 0;
        if (ok) done += w;
      }
    }
    ok = ok && in.eof() && ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) == 0 && ::fsync(fd) == 0;
    const std::string why = std::strerror(errno);
    if (::close(fd) != 0 || !ok) return fail(why);
  }
  // Keep the permissions of the file replaced.
  if (fs::exists(store, ec)) fs::permissions(temp, fs::status(store, ec).permissions(), ec);
  fs::rename(temp, store, ec);
  if (ec) return fail(ec.message());
  SyncFile(store.parent_path());
  if (lock.db != nullptr) lock.exec("ROLLBACK");
  return status::kSuccess;
}

}  // namespace qst::btrieve
