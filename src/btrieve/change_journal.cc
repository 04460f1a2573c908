/*
 * Keeps a history of row changes in an SQLite file, so that each job's before and after images can
 * be listed, read back and bounded in size and age. Begin commits a job marked as going on, Finish
 * clears the mark, and Drop or Settle removes all or part of a job whose changes did not reach the
 * stores. SettleCutOffJobs compares jobs whose writer is gone with the rows the stores hold now. A
 * process-wide set of jobs in flight, shared by all journal objects, keeps a living job from being
 * settled; Release takes a job out of it.
 */
#include "btrieve/change_journal.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "btrieve/file_names.h"
#include "btrieve/key_value.h"
#include "btrieve/little_endian.h"

namespace qst::btrieve {

namespace fs = std::filesystem;

namespace {

// How long SQLite waits for another connection's lock before it gives up with SQLITE_BUSY, which
// Fail reports as kFileInUse.
constexpr int kJournalBusyMs = 5000;

// A stack for each thread: the innermost ChangeSourceScope is at the back, and a scope opened on
// one thread does not label changes made on another.
thread_local std::vector<ChangeSource> tSources;
std::function<ChangeSource()>& Provider() {
  static std::function<ChangeSource()> provider;
  return provider;
}

// The moment a process started, in clock ticks since the system booted:
// with its number, it tells a living writer from a later process that was
// given the same number.
std::optional<std::uint64_t> ProcessStart(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold blanks or a closing parenthesis, so
  // fields are counted from the last one. For a process that does not exist the file cannot be
  // opened, the text is empty, and the answer is nullopt.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 3 (the state) is the first after the name; the start time is 22.
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  try {
    return std::stoull(field);
  } catch (...) {
    return std::nullopt;
  }
}

// The jobs this process has put in the journals and not yet finished with:
// a job of ours going on is settled only once it is no longer among them.
std::mutex gInFlightMutex;
// A job's number is unique only within its own journal, so the path is part of the entry.
std::set<std::pair<std::string, std::int64_t>> gInFlight;

bool InFlight(const fs::path& journal, std::int64_t job) {
  std::lock_guard lock(gInFlightMutex);
  return gInFlight.count({journal.string(), job}) != 0;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An `after` of the same length as its `before` is kept as the runs of bytes
// that differ (offset, length, bytes), which a bulk change of one field makes
// a few bytes long.
// Eight bytes at `p`, as one word: compared and scanned a word at a time.
std::uint64_t Word(const std::uint8_t* p) {
  // Copied rather than read through a cast pointer, because the callers pass addresses that need
  // not be aligned.
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Both images must have the same length, as `before` is read up to the size of `after`. Example:
// two images of 10 bytes that differ at 3 and 5 give one run, offset 3 and length 3, since the
// like byte between them is cheaper to keep than a second header; the result is 6 + 3 = 9 bytes.
// Images that are alike give an empty string.
std::string EncodeDelta(const RecordBytes& before, const RecordBytes& after) {
  std::string out;
  std::size_t i = 0;
  const std::size_t n = after.size();
  const std::uint8_t* b = before.data();
  const std::uint8_t* a = after.data();
  while (i < n) {
    // Bytes alike are passed over a word at a time.
    while (i + 8 <= n && Word(b + i) == Word(a + i)) i += 8;
    if (i == n) break;
    if (b[i] == a[i]) {
      ++i;
      continue;
    }
    // The run may grow to 65535 bytes at most, so that its length fits the header's 16 bits; what
    // is left of a longer difference starts a new run.
    std::size_t end = i + 1;
    // Runs closer than the size of a run's header are joined.
    for (std::size_t same = 0; end < n && end - i < 0xffff; ++end) {
      if (b[end] == a[end]) {
        // The seventh like byte in a row ends the run. The like bytes gathered at its tail are
        // trimmed off after the loop, and since the byte at `i` differs, at least one byte always
        // remains and the outer loop moves on.
        if (++same > 6) break;
      } else {
        same = 0;
      }
    }
    while (end > i && b[end - 1] == a[end - 1]) --end;
    const auto off = static_cast<std::uint32_t>(i);
    const auto len = static_cast<std::uint16_t>(end - i);
    char head[6];
    StoreU32(reinterpret_cast<std::uint8_t*>(head), off);
    StoreU16(reinterpret_cast<std::uint8_t*>(head) + 4, len);
    out.append(head, 6);
    out.append(reinterpret_cast<const char*>(a + i), len);
    i = end;
  }
  return out;
}

// Starts from a copy of `before`, so bytes no run covers keep their old value and an empty delta
// gives `before` back. A header or a run cut short gives false, with `after` possibly changed in
// part, so the caller must not use it then.
bool DecodeDelta(const RecordBytes& before, const std::uint8_t* delta, std::size_t size, RecordBytes& after) {
  after = before;
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 6) return false;
    const std::uint32_t off = LoadU32(delta + at);
    const std::uint16_t len = LoadU16(delta + at + 4);
    at += 6;
    if (size - at < len || off + len > after.size()) return false;
    std::memcpy(after.data() + off, delta + at, len);
    at += len;
  }
  return true;
}

// A row image as kept: runs of one byte three or more long (a record's
// padding of blanks and zeros) as a count and the byte, everything else as
// it is. A control byte below 128 is followed by that many plus one bytes
// as they are; one of 128 or more by one byte standing for that many less
// 125 of it.
// Where the first run of three like bytes begins at or after `from` (and
// before `limit`), or `limit`: eight places are looked at a time.
std::size_t NextRun(const std::uint8_t* p, std::size_t from, std::size_t limit, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  std::size_t j = from;
  while (j < limit) {
    // The word two places on reaches to p[j + 9], so ten bytes must be left; the last few places
    // are looked at one by one below.
    if (j + 10 <= n) {
      // A byte of `t` is zero where the byte there starts a run of three.
      const std::uint64_t x = Word(p + j);
      const std::uint64_t t = (x ^ Word(p + j + 1)) | (x ^ Word(p + j + 2));
      // Sets the high bit of each zero byte of `t`. A borrow can set false marks, but only above
      // the first true one, and only the lowest mark is used. With the bytes A B C C C, byte 2 of
      // `t` is zero, its mark is bit 23, and 23 / 8 gives place 2. That the lowest bits belong to
      // the first byte holds on a little-endian machine.
      const std::uint64_t zero = (t - kOnes) & ~t & kHighs;
      if (zero != 0) return std::min(limit, j + static_cast<std::size_t>(__builtin_ctzll(zero)) / 8);
      j += 8;
      continue;
    }
    if (j + 2 < n && p[j] == p[j + 1] && p[j] == p[j + 2]) return j;
    ++j;
  }
  return limit;
}

// Example: the six bytes A B 0 0 0 0 become five: control 1 and the two bytes A B, then control
// 129 (4 + 125) and the byte 0. Unpack reverses this exactly.
std::string Pack(const std::uint8_t* p, std::size_t n) {
  // At worst one control byte for every 128 bytes as they are.
  std::string out(n + n / 128 + 2, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = NextRun(p, i, n, n);
    // The bytes as they are up to the run, 128 at most behind one control byte.
    while (i < run) {
      const std::size_t k = std::min<std::size_t>(run - i, 128);
      *o++ = static_cast<std::uint8_t>(k - 1);
      std::memcpy(o, p + i, k);
      o += k;
      i += k;
    }
    if (i == n) break;
    const std::uint8_t b = p[i];
    // NextRun has already found three like bytes here. A run stops at 130, whose control byte is
    // 255, the largest there is; a run of 200 becomes 130 and 70 (controls 255 and 195). One or
    // two bytes left over after a full run go out as they are.
    std::size_t len = 3;
    while (i + len < n && len < 130 && p[i + len] == b) ++len;
    *o++ = static_cast<std::uint8_t>(len + 125);
    *o++ = b;
    i += len;
  }
  out.resize(static_cast<std::size_t>(o - reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

// Control bytes 128 to 255 stand for 3 to 130 repeats, so every control value has a meaning and
// the only damage seen here is input that ends too early. On false, `out` holds just what was
// unpacked up to that point.
bool Unpack(const std::uint8_t* p, std::size_t n, RecordBytes& out) {
  out.clear();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i++];
    if (c < 128) {
      if (n - i < c + 1) return false;
      out.insert(out.end(), p + i, p + i + c + 1);
      i += c + 1;
    } else {
      if (i == n) return false;
      out.insert(out.end(), c - 125, p[i++]);
    }
  }
  return true;
}

// How the images of a row are kept (bits of the changes' `form`).
constexpr int kAfterAsDelta = 1;   // the runs of bytes that differ from before
constexpr int kBeforePacked = 2;
// Used for an `after` with no `before`, or with one of another length, where no delta can be made.
// An image with none of its bits set is read by Rows as plain bytes.
constexpr int kAfterPacked = 4;

// A row a job changed: inserted, deleted, or written with other bytes (a
// save of a record left as it was, or a row inserted and deleted again, is
// no change).
bool Changed(const DbFile::Change& c) { return c.before != c.after; }

// Parts are not escaped: a name with a comma in it would come back from Split as two, and an empty
// part would not come back at all. Store file names and job numbers are kept this way.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// One function for the whole process, empty until SetRowKeyText is called; Begin then falls back
// on KeyText. No lock guards it, so it has to be in place before threads record changes.
RowKeyText& KeyTextInPlace() {
  static RowKeyText text;
  return text;
}

// The key 0 of a record as text, where the program names rows no better: a
// number in decimal, a text up to its end, other bytes in hexadecimal.
std::string KeyText(const KeyDefinition& key0, const RecordBytes& record) {
  std::string bytes;
  ExtractKeyBytes(key0, record.data(), record.size(), bytes);
  const KeyValue v = EncodeKey(key0, reinterpret_cast<const std::uint8_t*>(bytes.data()));
  switch (v.kind) {
    case KeyValue::Kind::Integer:
      return std::to_string(v.integer);
    case KeyValue::Kind::Real: {
      std::ostringstream out;
      out << v.real;
      return out.str();
    }
    case KeyValue::Kind::Text: {
      // The text ends at its first NUL, or is taken whole when it has none; trailing blanks are
      // padding and are dropped, so that the text can be matched against a key asked for in a
      // filter.
      std::string t = v.bytes.substr(0, v.bytes.find('\0'));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    }
    default: {
      static const char* hex = "0123456789abcdef";
      std::string t;
      for (unsigned char c : v.bytes) {
        t += hex[c >> 4];
        t += hex[c & 15];
      }
      return t;
    }
  }
}

// Whether, by the store's rows now, the part of a job in one store landed:
// `now` gives each row as it stands (nullopt: no such row). A store landed
// when one of its rows is as the job left it, or none is as it was before.
bool StoreLanded(const std::vector<const JournalRow*>& rows,
                 const std::function<std::optional<RecordBytes>(const JournalRow&)>& now) {
  // A missing row compares equal to a missing image: for an inserted row "not there" is the state
  // before the job, for a deleted row the state after it. One row found in its after state decides
  // at once. Rows that match neither were changed again later, which also speaks for the job
  // having landed, unless some other row still stands as before.
  bool anyBefore = false;
  for (const JournalRow* r : rows) {
    const std::optional<RecordBytes> current = now(*r);
    if (current == r->after) return true;
    if (current == r->before) anyBefore = true;
  }
  return !anyBefore;
}

// A statement that finalizes itself.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

// A statement the journal keeps prepared, reset when the use is over.
struct ChangeJournal::CachedStatement {
  // The reset matters as much as the reuse: a statement left in the middle of its rows keeps its
  // read open, and bindings made without a copy would go on pointing at buffers that are gone.
  // Users therefore keep these objects in small blocks that end before the next step.
  sqlite3_stmt* stmt = nullptr;
  ~CachedStatement() {
    if (stmt != nullptr) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  }
};

// Looks the statement up by its SQL and prepares it on first use. A failed prepare leaves the
// entry null, so the next call tries again. Two uses of the same SQL must not overlap, since they
// would share one statement and its bindings.
int ChangeJournal::Cached(const char* sql, CachedStatement& out) {
  sqlite3_stmt*& stmt = statements_[sql];
  if (stmt == nullptr) {
    if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); rc != SQLITE_OK) return rc;
  }
  out.stmt = stmt;
  return SQLITE_OK;
}

ChangeSourceScope::ChangeSourceScope(std::string what, std::string job) {
  tSources.push_back({std::move(what), std::move(job)});
}

// Takes off the newest entry, whichever scope made it, so scopes must end on the thread that
// opened them and in reverse order.
ChangeSourceScope::~ChangeSourceScope() { tSources.pop_back(); }

// The innermost scope of this thread wins, then the provider if it names something, and last the
// plain word "program", so a job is never recorded without a source by way of this function.
ChangeSource CurrentChangeSource() {
  if (!tSources.empty()) return tSources.back();
  if (Provider()) {
    ChangeSource s = Provider()();
    if (!s.what.empty()) return s;
  }
  return {"program", {}};
}

void SetRowKeyText(RowKeyText text) { KeyTextInPlace() = std::move(text); }

void SetChangeSourceProvider(std::function<ChangeSource()> provider) { Provider() = std::move(provider); }

fs::path ChangeJournal::PathFor(const fs::path& storeFolder) { return storeFolder / "backups" / kFileName; }

// Statements go before the connection they belong to. The handle is also closed after a failed
// open, because SQLite may hand one out even then; closing a null handle does nothing.
ChangeJournal::~ChangeJournal() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

// Must come straight after the failing call, as SQLite keeps only the latest error's text for a
// connection. The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
// SQLITE_BUSY, so extended codes are sorted like their plain ones.
Status ChangeJournal::Fail(int rc, const std::string& what) {
  message_ = path_.string() + ": " + what + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  return (rc & 0xff) == SQLITE_BUSY ? status::kFileInUse : (rc & 0xff) == SQLITE_FULL ? status::kDiskFull
                                                                                       : status::kIoError;
}

Status ChangeJournal::Exec(const char* sql, const char* what) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? status::kSuccess : Fail(rc, what);
}

Status ChangeJournal::Open(const fs::path& path, bool create, std::unique_ptr<ChangeJournal>& out,
                           std::string& message) {
  std::unique_ptr<ChangeJournal> j(new ChangeJournal());
  j->path_ = path;
  std::error_code ec;
  if (!create && !fs::exists(path, ec)) {
    message = path.string() + ": no such file";
    return status::kFileNotFound;
  }
  if (create) fs::create_directories(path.parent_path(), ec);
  // NOMUTEX leaves out SQLite's own locking of the connection, so one journal object must not be
  // used by two threads at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &j->db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const Status s = j->Fail(rc, "cannot open the history");
    message = j->message_;
    return s;
  }
  // Set before the schema runs, since switching the journal mode or making the tables may already
  // have to wait for another process.
  sqlite3_busy_timeout(j->db_, kJournalBusyMs);
  // Write-ahead logging: a reader (the History window) never holds a writer
  // up, and a commit costs no sync; a process killed at any moment leaves
  // every committed job in place.
  static const char* kSchema =
      "PRAGMA page_size = 8192;"
      "PRAGMA journal_mode = WAL;"
      "PRAGMA synchronous = NORMAL;"
      "PRAGMA wal_autocheckpoint = 8192;"
      "CREATE TABLE IF NOT EXISTS jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,"
      " what TEXT NOT NULL, job TEXT NOT NULL, going INTEGER NOT NULL, pid INTEGER NOT NULL,"
      " started INTEGER NOT NULL, files TEXT NOT NULL, rows INTEGER NOT NULL, bytes INTEGER NOT NULL,"
      " undoes TEXT NOT NULL DEFAULT '');"
      "CREATE TABLE IF NOT EXISTS changes(job INTEGER NOT NULL, seq INTEGER NOT NULL,"
      " file TEXT NOT NULL, row INTEGER NOT NULL, key TEXT NOT NULL, before BLOB, after BLOB,"
      " form INTEGER NOT NULL, PRIMARY KEY(job, seq)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS changes_key ON changes(file, key);"
      // Every open of the world asks for the jobs going on: a few rows at
      // most, so their own small index.
      "CREATE INDEX IF NOT EXISTS jobs_going ON jobs(id) WHERE going = 1;";
  // Runs at every open and changes nothing where the tables exist. The page size has to stand
  // before the switch to WAL, after which it cannot be changed. AUTOINCREMENT never gives a
  // removed job's number to a later one, so a higher number is always a later job, which the
  // ordering by id relies on.
  if (Status s = j->Exec(kSchema, "cannot set up the history"); s != status::kSuccess) {
    message = j->message_;
    return s;
  }
  out = std::move(j);
  return status::kSuccess;
}

Status ChangeJournal::Begin(const ChangeSource& source, const std::vector<StoreChanges>& stores,
                            std::int64_t& job, const std::vector<std::int64_t>& undoes) {
  // Stays 0 when no row really changed. Finish and Drop take 0 as nothing to do, so a caller need
  // not tell the cases apart.
  job = 0;
  std::vector<std::string> files;
  std::int64_t rows = 0;
  for (const auto& s : stores) {
    bool any = false;
    for (const auto& c : *s.changes) any = any || Changed(c);
    if (!any) continue;
    files.push_back(s.file);
  }
  if (files.empty()) return status::kSuccess;
  // Takes the write lock at the start, so that waiting for another writer happens here and not
  // after half the rows are in.
  if (Status s = Exec("BEGIN IMMEDIATE", "cannot record the change"); s != status::kSuccess) return s;
  auto fail = [&](int rc, const char* what) {
    // The message is taken before the rollback, which would replace SQLite's error text. The job
    // is then released and set back to 0, since its number no longer stands for anything in the
    // file.
    const Status s = Fail(rc, what);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (job != 0) Release(job);
    job = 0;
    return s;
  };
  std::string undone;
  for (auto id : undoes) undone += (undone.empty() ? "" : ",") + std::to_string(id);
  static const std::uint64_t kOurStart = ProcessStart(getpid()).value_or(0);
  {
    CachedStatement ins;
    int rc = Cached("INSERT INTO jobs(time, what, job, going, pid, started, files, rows, bytes, undoes)"
                    " VALUES(?, ?, ?, 1, ?, ?, ?, 0, 0, ?)",
                    ins);
    if (rc != SQLITE_OK) return fail(rc, "cannot record the change");
    sqlite3_bind_int64(ins.stmt, 1, NowMs());
    sqlite3_bind_text(ins.stmt, 2, source.what.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.stmt, 3, source.job.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins.stmt, 4, getpid());
    sqlite3_bind_int64(ins.stmt, 5, static_cast<std::int64_t>(kOurStart));
    const std::string list = Joined(files);
    sqlite3_bind_text(ins.stmt, 6, list.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.stmt, 7, undone.c_str(), -1, SQLITE_TRANSIENT);
    if ((rc = sqlite3_step(ins.stmt)) != SQLITE_DONE) return fail(rc, "cannot record the change");
  }
  job = sqlite3_last_insert_rowid(db_);
  {
    // Entered before the commit: once committed, the job can be seen by another journal object of
    // this process, which would take a job of our own that is not in the set for one cut off and
    // settle it.
    std::lock_guard lock(gInFlightMutex);
    gInFlight.insert({path_.string(), job});
  }
  std::int64_t bytes = 0;
  {
    CachedStatement ins;
    int rc = Cached("INSERT INTO changes(job, seq, file, row, key, before, after, form) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                    ins);
    if (rc != SQLITE_OK) return fail(rc, "cannot record the change");
    int seq = 0;
    // Bound below without a copy, so each must stay untouched until its row has been stepped.
    std::string delta, packedBefore;
    for (const auto& s : stores) {
      const std::string& file = s.file;
      for (const auto& c : *s.changes) {
        if (!Changed(c)) continue;
        // A reset keeps the old bindings, so every parameter is bound anew for each row, a missing
        // image as an explicit NULL; otherwise an inserted row would carry the `before` of the row
        // ahead of it.
        sqlite3_reset(ins.stmt);
        sqlite3_bind_int64(ins.stmt, 1, job);
        sqlite3_bind_int(ins.stmt, 2, seq++);
        sqlite3_bind_text(ins.stmt, 3, file.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(ins.stmt, 4, c.id);
        // A deleted row has no `after`, so it is named by what it held before. Changed rows have
        // at least one of the two.
        const RecordBytes& shown = c.after ? *c.after : *c.before;
        std::string key = KeyTextInPlace() ? KeyTextInPlace()(file, shown) : std::string();
        if (key.empty() && s.key0 != nullptr) key = KeyText(*s.key0, shown);
        sqlite3_bind_text(ins.stmt, 5, key.c_str(), -1, SQLITE_TRANSIENT);
        int form = 0;
        if (c.before) {
          packedBefore = Pack(c.before->data(), c.before->size());
          form |= kBeforePacked;
          sqlite3_bind_blob(ins.stmt, 6, packedBefore.data(), static_cast<int>(packedBefore.size()), SQLITE_STATIC);
          bytes += static_cast<std::int64_t>(packedBefore.size());
        } else {
          sqlite3_bind_null(ins.stmt, 6);
        }
        // A change of one byte in a record of any size costs 7 bytes here: the 6 of the header and
        // the byte. Such an `after` can be read back only together with its `before`.
        if (c.before && c.after && c.before->size() == c.after->size()) {
          delta = EncodeDelta(*c.before, *c.after);
          form |= kAfterAsDelta;
        } else if (c.after) {
          delta = Pack(c.after->data(), c.after->size());
          form |= kAfterPacked;
        }
        if (c.after) {
          // The buffer of a string is never null, so an empty image is kept as an empty blob and
          // stays apart from NULL, which means there was no row.
          sqlite3_bind_blob(ins.stmt, 7, delta.data(), static_cast<int>(delta.size()), SQLITE_STATIC);
          bytes += static_cast<std::int64_t>(delta.size());
        } else {
          sqlite3_bind_null(ins.stmt, 7);
        }
        sqlite3_bind_int(ins.stmt, 8, form);
        if ((rc = sqlite3_step(ins.stmt)) != SQLITE_DONE) return fail(rc, "cannot record the change");
        ++rows;
      }
    }
  }
  {
    // The totals are known only now; the job went in with zeros because its number was needed for
    // the rows. Prune adds up these sizes.
    CachedStatement upd;
    int rc = Cached("UPDATE jobs SET rows = ?, bytes = ? WHERE id = ?", upd);
    if (rc != SQLITE_OK) return fail(rc, "cannot record the change");
    sqlite3_bind_int64(upd.stmt, 1, rows);
    sqlite3_bind_int64(upd.stmt, 2, bytes);
    sqlite3_bind_int64(upd.stmt, 3, job);
    if ((rc = sqlite3_step(upd.stmt)) != SQLITE_DONE) return fail(rc, "cannot record the change");
  }
  if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    return fail(rc, "cannot record the change");
  }
  addedSincePrune_ += bytes;
  return status::kSuccess;
}

// Gives up this process's claim on a job. One that is still marked as going on counts as cut off
// from then on and may be settled.
void ChangeJournal::Release(std::int64_t job) {
  std::lock_guard lock(gInFlightMutex);
  gInFlight.erase({path_.string(), job});
}

// Does not release the job. If the mark cannot be cleared, the job stays going on in the file, out
// of sight of Jobs, until CutOff finds it once its writer is done with it.
Status ChangeJournal::Finish(std::int64_t job, const HistoryBounds& bounds) {
  if (job == 0) return status::kSuccess;
  CachedStatement upd;
  int rc = Cached("UPDATE jobs SET going = 0 WHERE id = ?", upd);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(upd.stmt, 1, job);
    rc = sqlite3_step(upd.stmt);
  }
  if (rc != SQLITE_DONE) return Fail(rc, "cannot mark job " + std::to_string(job) + " done");
  // The bounds are looked at after the first job, then whenever a
  // hundredth of the size has been added or a minute has gone by.
  const auto now = std::chrono::steady_clock::now();
  // With a bound of 100 megabytes, the hundredth is 1048576 bytes of kept images.
  if (pruned_ && addedSincePrune_ < bounds.megabytes * 1024 * 1024 / 100 && now - *pruned_ < std::chrono::minutes(1)) {
    return status::kSuccess;
  }
  // Set before pruning, so that a prune that fails is not tried again with the very next job.
  pruned_ = now;
  addedSincePrune_ = 0;
  return Prune(bounds);
}

// Opens no transaction itself: the caller must hold one, so that a job and its rows go together or
// not at all. Drop, Settle and Prune do so and roll back when this fails.
Status ChangeJournal::DeleteJob(std::int64_t job) {
  for (const char* sql : {"DELETE FROM changes WHERE job = ?", "DELETE FROM jobs WHERE id = ?"}) {
    CachedStatement del;
    int rc = Cached(sql, del);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(del.stmt, 1, job);
      rc = sqlite3_step(del.stmt);
    }
    if (rc != SQLITE_DONE) return Fail(rc, "cannot remove job " + std::to_string(job));
  }
  return status::kSuccess;
}

Status ChangeJournal::Drop(std::int64_t job) {
  if (job == 0) return status::kSuccess;
  if (Status s = Exec("BEGIN IMMEDIATE", "cannot remove a job"); s != status::kSuccess) return s;
  if (Status s = DeleteJob(job); s != status::kSuccess) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return s;
  }
  return Exec("COMMIT", "cannot remove a job");
}

// `landed` names the stores that hold the job's changes. Example: a job on two files of which one
// landed keeps that file's rows and is marked as done with that file alone; with none landed the
// whole job goes.
Status ChangeJournal::Settle(std::int64_t job, const std::set<std::string>& landed) {
  if (landed.empty()) return Drop(job);
  if (Status s = Exec("BEGIN IMMEDIATE", "cannot settle a job"); s != status::kSuccess) return s;
  auto fail = [&](int rc) {
    const Status s = Fail(rc, "cannot settle job " + std::to_string(job));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return s;
  };
  // The job's files as it was put in (going on, by this process or one gone).
  std::vector<std::string> files, kept;
  {
    CachedStatement q;
    int rc = Cached("SELECT files FROM jobs WHERE id = ?", q);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(q.stmt, 1, job);
      rc = sqlite3_step(q.stmt);
      if (rc == SQLITE_ROW) files = Split(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0)));
    }
    // SQLITE_DONE means there is no such job: the list stays empty, and the delete below finds
    // nothing to remove.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
  }
  for (const std::string& file : files) {
    if (landed.count(file) != 0) {
      kept.push_back(file);
      continue;
    }
    CachedStatement del;
    int rc = Cached("DELETE FROM changes WHERE job = ? AND file = ?", del);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(del.stmt, 1, job);
      sqlite3_bind_text(del.stmt, 2, file.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(del.stmt);
    }
    if (rc != SQLITE_DONE) return fail(rc);
  }
  if (kept.empty()) {
    if (Status s = DeleteJob(job); s != status::kSuccess) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return s;
    }
    return Exec("COMMIT", "cannot settle a job");
  }
  CachedStatement upd;
  // The first parameter is number 1 and the job is number 2 in both places. The rows are counted
  // again because those of stores that did not land have just been deleted in this transaction.
  int rc = Cached("UPDATE jobs SET going = 0, files = ?, rows = (SELECT count(*) FROM changes WHERE job = ?2)"
                  " WHERE id = ?2",
                  upd);
  if (rc == SQLITE_OK) {
    const std::string list = Joined(kept);
    sqlite3_bind_text(upd.stmt, 1, list.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(upd.stmt, 2, job);
    rc = sqlite3_step(upd.stmt);
  }
  if (rc != SQLITE_DONE) return fail(rc);
  return Exec("COMMIT", "cannot settle a job");
}

// `where` becomes part of the SQL, so text from a filter must come through `binds`, which fill the
// parameters from 1 upward. Jobs come newest first, and a limit of 0 means no limit.
Status ChangeJournal::ReadJobs(const std::string& where, const std::vector<std::string>& binds, std::size_t limit,
                               std::vector<JournalJob>& jobs) {
  jobs.clear();
  std::string sql = "SELECT id, time, what, job, files, rows, bytes, going, undoes, pid, started FROM jobs " + where +
                    " ORDER BY id DESC";
  if (limit > 0) sql += " LIMIT " + std::to_string(limit);
  Statement q;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &q.stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "cannot read the history");
  for (std::size_t i = 0; i < binds.size(); ++i) {
    sqlite3_bind_text(q.stmt, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
  }
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    JournalJob j;
    j.id = sqlite3_column_int64(q.stmt, 0);
    j.time = sqlite3_column_int64(q.stmt, 1);
    // These text columns are declared NOT NULL, so the pointer can be made into a string without a
    // check.
    j.source.what = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 2));
    j.source.job = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 3));
    j.files = Split(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 4)));
    j.rows = sqlite3_column_int64(q.stmt, 5);
    j.bytes = sqlite3_column_int64(q.stmt, 6);
    j.going = sqlite3_column_int(q.stmt, 7) != 0;
    for (const auto& id : Split(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 8)))) {
      j.undoes.push_back(std::stoll(id));
    }
    if (j.going) {
      // A job going on (only CutOff asks for those) is left out while its
      // writer lives: only one whose writer is gone is settled.
      const long pid = static_cast<long>(sqlite3_column_int64(q.stmt, 9));
      const auto started = static_cast<std::uint64_t>(sqlite3_column_int64(q.stmt, 10));
      // The number and the start time together name one process: if the number was given to a
      // later process, the start times differ and the job is passed on as cut off. A job of
      // another living process is always skipped, one of our own only while it is in flight.
      if (ProcessStart(pid) == started && (pid != getpid() || InFlight(path_, j.id))) continue;
    }
    jobs.push_back(std::move(j));
  }
  if (rc != SQLITE_DONE) return Fail(rc, "cannot read the history");
  return status::kSuccess;
}

// A key counts only together with a file; without a file it is ignored. `since` is in milliseconds
// like the jobs' time, and 0 asks for all times.
Status ChangeJournal::Jobs(const JournalFilter& filter, std::size_t limit, std::vector<JournalJob>& jobs) {
  std::string where = "WHERE going = 0";
  std::vector<std::string> binds;
  if (filter.since > 0) where += " AND time >= " + std::to_string(filter.since);
  if (!filter.file.empty()) {
    where += filter.key.empty() ? " AND id IN (SELECT job FROM changes WHERE file = ?1)"
                                : " AND id IN (SELECT job FROM changes WHERE file = ?1 AND key = ?2)";
    binds.push_back(filter.file);
    if (!filter.key.empty()) binds.push_back(filter.key);
  }
  return ReadJobs(where, binds, limit, jobs);
}

Status ChangeJournal::Job(std::int64_t id, std::optional<JournalJob>& job) {
  std::vector<JournalJob> jobs;
  // A job still going on is answered like one that does not exist, with nullopt.
  if (Status s = ReadJobs("WHERE going = 0 AND id = " + std::to_string(id), {}, 1, jobs); s != status::kSuccess) {
    return s;
  }
  job = jobs.empty() ? std::nullopt : std::optional<JournalJob>(std::move(jobs.front()));
  return status::kSuccess;
}

Status ChangeJournal::CutOff(std::vector<JournalJob>& jobs) { return ReadJobs("WHERE going = 1", {}, 0, jobs); }

// Gives a job's rows with both images rebuilt, in the order they were recorded. The first row that
// cannot be read ends the call with kIoError, leaving the rows before it in `rows`.
Status ChangeJournal::Rows(std::int64_t job, std::vector<JournalRow>& rows) {
  rows.clear();
  Statement q;
  int rc = sqlite3_prepare_v2(db_,
                              "SELECT seq, file, row, key, before, after, form FROM changes WHERE job = ? ORDER BY seq",
                              -1, &q.stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "cannot read the history");
  sqlite3_bind_int64(q.stmt, 1, job);
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    JournalRow r;
    r.job = job;
    r.seq = sqlite3_column_int(q.stmt, 0);
    r.file = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 1));
    r.row = sqlite3_column_int64(q.stmt, 2);
    r.key = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 3));
    const int form = sqlite3_column_int(q.stmt, 6);
    auto blob = [&](int column) {
      return std::make_pair(static_cast<const std::uint8_t*>(sqlite3_column_blob(q.stmt, column)),
                            static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, column)));
    };
    bool whole = true;
    if (sqlite3_column_type(q.stmt, 4) != SQLITE_NULL) {
      const auto [p, n] = blob(4);
      r.before.emplace();
      whole = (form & kBeforePacked) ? Unpack(p, n, *r.before) : (r.before->assign(p, p + n), true);
    }
    if (whole && sqlite3_column_type(q.stmt, 5) != SQLITE_NULL) {
      const auto [p, n] = blob(5);
      r.after.emplace();
      if (form & kAfterAsDelta) {
        // Works because `before` was unpacked just above; a delta without a `before` is taken as
        // damage.
        whole = r.before && DecodeDelta(*r.before, p, n, *r.after);
      } else if (form & kAfterPacked) {
        whole = Unpack(p, n, *r.after);
      } else {
        r.after->assign(p, p + n);
      }
    }
    if (!whole) {
      message_ = path_.string() + ": job " + std::to_string(job) + ", row " + std::to_string(r.seq) +
                 ": the change as recorded cannot be read (the history is damaged)";
      return status::kIoError;
    }
    rows.push_back(std::move(r));
  }
  if (rc != SQLITE_DONE) return Fail(rc, "cannot read the history");
  return status::kSuccess;
}

// Reads no images, which keeps a long list cheap. `before` and `after` are not filled in here, so
// their absence says nothing about an insert or a delete; Rows gives the images of a job.
Status ChangeJournal::RecentRows(const JournalFilter& filter, std::size_t limit, std::vector<JournalRow>& rows) {
  rows.clear();
  std::string sql =
      "SELECT c.job, c.seq, c.file, c.row, c.key FROM changes c JOIN jobs j ON j.id = c.job WHERE j.going = 0";
  if (filter.since > 0) sql += " AND j.time >= " + std::to_string(filter.since);
  if (!filter.file.empty()) sql += " AND c.file = ?1";
  if (!filter.file.empty() && !filter.key.empty()) sql += " AND c.key = ?2";
  sql += " ORDER BY c.job DESC, c.seq DESC";
  if (limit > 0) sql += " LIMIT " + std::to_string(limit);
  Statement q;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &q.stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "cannot read the history");
  if (!filter.file.empty()) sqlite3_bind_text(q.stmt, 1, filter.file.c_str(), -1, SQLITE_TRANSIENT);
  if (!filter.file.empty() && !filter.key.empty()) sqlite3_bind_text(q.stmt, 2, filter.key.c_str(), -1, SQLITE_TRANSIENT);
  rows.reserve(limit);
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    JournalRow& r = rows.emplace_back();
    r.job = sqlite3_column_int64(q.stmt, 0);
    r.seq = sqlite3_column_int(q.stmt, 1);
    r.file = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 2));
    r.row = sqlite3_column_int64(q.stmt, 3);
    r.key = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 4));
  }
  if (rc != SQLITE_DONE) return Fail(rc, "cannot read the history");
  return status::kSuccess;
}

// Jobs still going on are neither counted nor removed.
Status ChangeJournal::Prune(const HistoryBounds& bounds) {
  // The jobs from newest to oldest with their sizes: everything after the
  // newest that is too old, or beyond the size, goes.
  std::vector<std::pair<std::int64_t, std::int64_t>> old;  // id, bytes
  {
    Statement q;
    int rc = sqlite3_prepare_v2(db_, "SELECT id, time, bytes FROM jobs WHERE going = 0 ORDER BY id DESC", -1, &q.stmt,
                                nullptr);
    if (rc != SQLITE_OK) return Fail(rc, "cannot keep the history's bounds");
    // Worked out in 64 bits: 30 days are 2592000000 milliseconds, more than 32 signed bits hold.
    const std::int64_t oldest = NowMs() - static_cast<std::int64_t>(bounds.days) * 86400000LL;
    const std::int64_t limit = bounds.megabytes * 1024 * 1024;
    std::int64_t total = 0;
    bool first = true;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(q.stmt, 0);
      const std::int64_t time = sqlite3_column_int64(q.stmt, 1);
      const std::int64_t bytes = sqlite3_column_int64(q.stmt, 2);
      total += bytes;
      // The newest finished job stays whatever its size or age. Example: with a bound of 100
      // megabytes and jobs of 150 and 10, newest first, the 150 is kept and the 10 goes, because
      // the total only grows and is already past the bound.
      if (!first && (time < oldest || total > limit)) old.emplace_back(id, bytes);
      first = false;
    }
    if (rc != SQLITE_DONE) return Fail(rc, "cannot keep the history's bounds");
  }
  if (old.empty()) return status::kSuccess;
  if (Status s = Exec("BEGIN IMMEDIATE", "cannot keep the history's bounds"); s != status::kSuccess) return s;
  for (const auto& [id, bytes] : old) {
    if (Status s = DeleteJob(id); s != status::kSuccess) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return s;
    }
  }
  return Exec("COMMIT", "cannot keep the history's bounds");
}

// Meant for the opening of a world, before its history is relied on. It stops at the first job it
// cannot judge and returns that status; jobs settled before it stay settled, the others stay
// marked and are met again next time. `report` gets a sentence for each job settled and for the
// trouble that ended the call. A folder without a history is a success.
Status SettleCutOffJobs(const fs::path& storeFolder, std::vector<std::string>& report) {
  const fs::path path = ChangeJournal::PathFor(storeFolder);
  std::error_code ec;
  if (!fs::exists(path, ec)) return status::kSuccess;
  std::unique_ptr<ChangeJournal> journal;
  std::string message;
  if (Status s = ChangeJournal::Open(path, false, journal, message); s != status::kSuccess) {
    report.push_back(message);
    return s;
  }
  std::vector<JournalJob> jobs;
  if (Status s = journal->CutOff(jobs); s != status::kSuccess) {
    report.push_back(journal->message());
    return s;
  }
  for (const JournalJob& job : jobs) {
    std::vector<JournalRow> rows;
    if (Status s = journal->Rows(job.id, rows); s != status::kSuccess) {
      report.push_back(journal->message());
      return s;
    }
    std::map<std::string, std::vector<const JournalRow*>> byFile;
    // These pointers lead into `rows`, which must not grow or move while `byFile` is in use.
    for (const auto& r : rows) byFile[r.file].push_back(&r);
    std::set<std::string> landed;
    for (const auto& [file, fileRows] : byFile) {
      std::shared_ptr<DbFile> store;
      const auto found = FindInFolder(storeFolder, file);
      if (!found || DbFile::Open(*found, true, store, message) != status::kSuccess) {
        report.push_back("Job " + std::to_string(job.id) + " of the history was cut off, and " + file +
                         " cannot be read to settle it: " + message + "; it is settled when the world is next opened.");
        return status::kIoError;
      }
      Status failed = status::kSuccess;
      // StoreLanded can only be told "no such row", so a read that fails for another reason is
      // noted in `failed` on the side. It is checked before `done` is used: an unreadable row
      // taken for a missing one could drop or keep the wrong changes.
      const bool done = StoreLanded(fileRows, [&](const JournalRow& r) -> std::optional<RecordBytes> {
        DbFile::Row row;
        const Status s = store->Fetch(r.row, -1, row);
        if (s == status::kSuccess) return row.data;
        if (s != status::kKeyNotFound) failed = s;
        return std::nullopt;
      });
      if (failed != status::kSuccess) {
        report.push_back("Job " + std::to_string(job.id) + " of the history was cut off, and " + file +
                         " cannot be read to settle it: " + store->message());
        return failed;
      }
      if (done) landed.insert(file);
    }
    if (Status s = journal->Settle(job.id, landed); s != status::kSuccess) {
      report.push_back(journal->message());
      return s;
    }
    if (landed.empty()) {
      report.push_back("A job cut off before its files were saved (" + job.source.what +
                       ") was taken out of the history: none of its changes had been kept.");
    } else {
      report.push_back("A job cut off as its files were saved (" + job.source.what + ") is kept in the history as job " +
                       std::to_string(job.id) + ".");
    }
  }
  return status::kSuccess;
}

}  // namespace qst::btrieve
