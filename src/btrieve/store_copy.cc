#include "btrieve/store_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <system_error>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/store_header.h"
#include "btrieve/store_holders.h"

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
// source's bytes exactly (the copy is closed and seen by no one yet), and
// puts it on the disk. The source's header is read through the connection
// `source` holds open: a descriptor of our own on the store, once closed,
// would drop every lock this process holds on it. Empty, or the operating
// system's words for the failure.
std::string MatchHeader(sqlite3* source, const fs::path& target) {
  std::array<char, 100> header{};
  if (!ReadStoreBytes(source, header.data(), header.size(), 0)) return "the file's header cannot be read";
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why;
  for (std::size_t at : kHeaderCounters) {
    if (::pwrite(fd, header.data() + at, 4, static_cast<off_t>(at)) != 4) {
      why = std::strerror(errno);
      break;
    }
  }
  if (why.empty() && ::fsync(fd) != 0) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  return why;
}

// SQLite's words for the last failure on `db` (or for `rc` without a
// connection), followed by the operating system's own when a system call
// failed underneath ("database or disk is full (No space left on device)").
std::string Words(sqlite3* db, int rc) {
  std::string words = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int e = db != nullptr ? sqlite3_system_errno(db) : 0;
  // SQLite keeps no system error for a full disk; the system's words are these.
  if (e == 0 && (rc & 0xff) == SQLITE_FULL) e = ENOSPC;
  if (e != 0) {
    words += " (";
    words += std::strerror(e);
    words += ")";
  }
  return words;
}

// The record-manager status for a failing SQLite result.
Status StatusOf(int rc, Status otherwise) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return status::kDiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return status::kFileInUse;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return status::kAccessDenied;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return status::kNotBtrieveFile;
    default:
      return otherwise;
  }
}

// Whether this process may write `store` and the folder it is in; 0, or
// status 46 with the file, what may not be written and the system's words.
Status CheckWritable(const fs::path& store, std::string& message) {
  std::error_code ec;
  if (fs::is_directory(store, ec)) {
    message = Name(store) + ": " + std::strerror(EISDIR) + "; a folder stands where the file should be";
    return status::kAccessDenied;
  }
  const fs::path folder = store.has_parent_path() ? store.parent_path() : fs::path(".");
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    message = Name(store) + ": cannot be replaced, its folder " + folder.string() + " may not be written: " +
              std::strerror(errno);
    return status::kAccessDenied;
  }
  if (fs::exists(store, ec) && ::faccessat(AT_FDCWD, store.c_str(), W_OK, AT_EACCESS) != 0) {
    message = Name(store) + ": cannot be replaced, the file may not be written: " + std::strerror(errno);
    return status::kAccessDenied;
  }
  return status::kSuccess;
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
    holders.push_back(ProcessName(std::stol(pid)));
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
    message = Name(source) + ": cannot open: " + Words(src.db, rc);
    return StatusOf(rc, status::kFileNotFound);
  }
  sqlite3_busy_timeout(src.db, kBusyTimeoutMs);
  // A read transaction held over the whole copy: no other program can change
  // the file in between, so the header read below belongs to the pages copied.
  if ((rc = src.exec("BEGIN")) != SQLITE_OK ||
      (rc = src.exec("SELECT count(*) FROM sqlite_master")) != SQLITE_OK) {
    message = Name(source) + ": cannot read: " + Words(src.db, rc);
    return StatusOf(rc, status::kIoError);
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
    if (rc != SQLITE_OK) return fail(Words(dst.db, rc), StatusOf(rc, status::kCreateIoError));
    sqlite3_backup* backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (backup == nullptr) {
      rc = sqlite3_errcode(dst.db);
      return fail(Words(dst.db, rc), StatusOf(rc, status::kCreateIoError));
    }
    rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
      if (rc == SQLITE_DONE) rc = finish;
      return fail(Words(dst.db, rc), StatusOf(rc, status::kCreateIoError));
    }
    if ((rc = sqlite3_close(dst.db)) != SQLITE_OK) return fail(Words(dst.db, rc), status::kCreateIoError);
    dst.db = nullptr;
  }
  // In a file with a write-ahead log the newest pages are in the log, not in
  // the file; the copy holds them all and keeps its own header.
  if (!wal) {
    if (const std::string why = MatchHeader(src.db, target); !why.empty()) {
      return fail(why, status::kCreateIoError);
    }
  } else if (!SyncFile(target)) {
    return fail(std::strerror(errno), status::kCreateIoError);
  }
  src.exec("COMMIT");
  return status::kSuccess;
}

Status CheckStoreFree(const fs::path& store, std::string& message) {
  if (const Status s = CheckWritable(store, message); s != status::kSuccess) return s;
  std::error_code ec;
  if (!fs::exists(store, ec)) return status::kSuccess;
  const auto holders = Holders(store);
  if (!holders.empty()) {
    message = Name(store) + " is open in " + holders.front() + "; close it there first";
    return status::kFileInUse;
  }
  Connection c;
  if (const int rc = sqlite3_open_v2(store.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      rc != SQLITE_OK) {
    message = Name(store) + ": cannot open: " + Words(c.db, rc);
    return StatusOf(rc, status::kAccessDenied);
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
    if (const int rc =
            sqlite3_open_v2(store.c_str(), &lock.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        rc != SQLITE_OK) {
      message = Name(store) + ": cannot open: " + Words(lock.db, rc);
      return StatusOf(rc, status::kAccessDenied);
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
    return errno == ENOSPC ? status::kDiskFull : status::kIoError;
  }
  const fs::path temp = pattern;
  auto fail = [&](const std::string& why, Status s) {
    message = Name(store) + ": cannot put the copy back: " + why;
    std::error_code ignored;
    fs::remove(temp, ignored);
    return s;
  };
  {
    std::string why;
    int failure = 0;
    const int in = ::open(copy.c_str(), O_RDONLY);
    if (in < 0) {
      failure = errno;
      why = copy.string() + ": " + std::strerror(failure);
    }
    std::array<char, 1 << 16> buffer{};
    while (why.empty()) {
      const auto n = ::read(in, buffer.data(), buffer.size());
      if (n < 0) {
        failure = errno;
        why = copy.string() + ": " + std::strerror(failure);
        break;
      }
      if (n == 0) break;
      for (ssize_t done = 0; why.empty() && done < n;) {
        const auto w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
          failure = errno;
          why = std::strerror(failure);
        } else {
          done += w;
        }
      }
    }
    if (in >= 0) ::close(in);
    if (why.empty() && ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) != 0) why = std::strerror(failure = errno);
    if (why.empty() && ::fsync(fd) != 0) why = std::strerror(failure = errno);
    if (::close(fd) != 0 && why.empty()) why = std::strerror(failure = errno);
    if (!why.empty()) return fail(why, failure == ENOSPC ? status::kDiskFull : status::kIoError);
  }
  // Keep the permissions of the file replaced.
  if (fs::exists(store, ec)) fs::permissions(temp, fs::status(store, ec).permissions(), ec);
  fs::rename(temp, store, ec);
  if (ec) return fail(ec.message(), status::kIoError);
  SyncFile(store.parent_path());
  if (lock.db != nullptr) lock.exec("ROLLBACK");
  return status::kSuccess;
}

namespace {

// The tables and indexes of a store with their definitions, by name.
int Schema(Connection& c, std::vector<std::pair<std::string, std::string>>& objects) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      c.db, "SELECT type || ' ' || name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name", -1, &stmt,
      nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                           reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool SameValue(sqlite3_stmt* a, sqlite3_stmt* b, int column) {
  const int type = sqlite3_column_type(a, column);
  if (type != sqlite3_column_type(b, column)) return false;
  switch (type) {
    case SQLITE_NULL:
      return true;
    case SQLITE_INTEGER:
      return sqlite3_column_int64(a, column) == sqlite3_column_int64(b, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(a, column) == sqlite3_column_double(b, column);
    default: {
      const void* x = sqlite3_column_blob(a, column);
      const void* y = sqlite3_column_blob(b, column);
      const int n = sqlite3_column_bytes(a, column);
      return n == sqlite3_column_bytes(b, column) && (n == 0 || std::memcmp(x, y, static_cast<std::size_t>(n)) == 0);
    }
  }
}

// Compares the rows of one table in rowid order.
int SameTable(Connection& a, Connection& b, const std::string& table, bool& same) {
  std::string quoted;
  for (char ch : table) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  const std::string sql = "SELECT * FROM \"" + quoted + "\" ORDER BY rowid";
  sqlite3_stmt* x = nullptr;
  sqlite3_stmt* y = nullptr;
  int rc = sqlite3_prepare_v2(a.db, sql.c_str(), -1, &x, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(b.db, sql.c_str(), -1, &y, nullptr);
  same = true;
  while (rc == SQLITE_OK && same) {
    const int ra = sqlite3_step(x);
    const int rb = sqlite3_step(y);
    if (ra != SQLITE_ROW && ra != SQLITE_DONE) {
      rc = ra;
      break;
    }
    if (rb != SQLITE_ROW && rb != SQLITE_DONE) {
      rc = rb;
      break;
    }
    if (ra != rb) same = false;
    if (ra == SQLITE_DONE || !same) break;
    const int columns = sqlite3_column_count(x);
    if (columns != sqlite3_column_count(y)) same = false;
    for (int i = 0; same && i < columns; ++i) same = SameValue(x, y, i);
  }
  sqlite3_finalize(x);
  sqlite3_finalize(y);
  return rc;
}

}  // namespace

Status CompareStores(const fs::path& a, const fs::path& b, bool& same, std::string& message) {
  same = false;
  Connection ca, cb;
  for (auto [c, path] : {std::pair{&ca, &a}, std::pair{&cb, &b}}) {
    const int rc = sqlite3_open_v2(path->c_str(), &c->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      message = Name(*path) + ": cannot open: " + Words(c->db, rc);
      return StatusOf(rc, status::kFileNotFound);
    }
    sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
    if (const int begun = c->exec("BEGIN"); begun != SQLITE_OK) {
      message = Name(*path) + ": cannot read: " + Words(c->db, begun);
      return StatusOf(begun, status::kIoError);
    }
  }
  std::vector<std::pair<std::string, std::string>> objectsA, objectsB;
  for (auto [c, path, objects] : {std::tuple{&ca, &a, &objectsA}, std::tuple{&cb, &b, &objectsB}}) {
    if (const int rc = Schema(*c, *objects); rc != SQLITE_OK) {
      message = Name(*path) + ": cannot read: " + Words(c->db, rc);
      return StatusOf(rc, status::kIoError);
    }
  }
  if (objectsA != objectsB) return status::kSuccess;
  for (const auto& [object, sql] : objectsA) {
    if (!object.starts_with("table ")) continue;
    bool tableSame = false;
    if (const int rc = SameTable(ca, cb, object.substr(6), tableSame); rc != SQLITE_OK) {
      message = Name(a) + " or " + Name(b) + ": cannot read " + object.substr(6) + ": " + sqlite3_errstr(rc);
      return StatusOf(rc, status::kIoError);
    }
    if (!tableSame) return status::kSuccess;
  }
  same = true;
  return status::kSuccess;
}

}  // namespace qst::btrieve
