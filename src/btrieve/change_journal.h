// The history of a world: every row our writes change, as it was and as it
// became, grouped in jobs (one transaction of the record manager, or one
// restore), with the time and what made them. Kept in a SQLite file of its
// own beside the world's backups, never inside a game file.
//
// A job is put in the journal, marked as going on, before its stores
// commit, and marked done right after: a process killed in between leaves a
// job going on whose writer is gone, and the next open of the world settles
// it against the stores (the rows that landed stay, the others go), so that
// the journal and the stores always agree. A journal that cannot be written
// stops the change before anything is committed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/key_spec.h"
#include "btrieve/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qst::btrieve {

// What made a change: the window or the command, and the job in it.
struct ChangeSource {
  std::string what;
  std::string job;
};

// Names what makes the changes on this thread while it lives (scopes nest:
// the innermost names them).
class ChangeSourceScope {
 public:
  explicit ChangeSourceScope(std::string what, std::string job = {});
  ~ChangeSourceScope();
  ChangeSourceScope(const ChangeSourceScope&) = delete;
  ChangeSourceScope& operator=(const ChangeSourceScope&) = delete;
};

// The source of a change made now on this thread: the innermost scope, else
// what the program's provider says (the window in front), else "program".
ChangeSource CurrentChangeSource();
void SetChangeSourceProvider(std::function<ChangeSource()> provider);

// How much history is kept: jobs older than `days`, and the oldest jobs while
// the journal holds more than `megabytes` of rows, go (whole jobs; the
// newest job always stays).
struct HistoryBounds {
  int days = 30;
  std::int64_t megabytes = 200;
};

// One row of a job.
struct JournalRow {
  std::int64_t job = 0;
  int seq = 0;
  std::string file;   // the store's file name
  std::int64_t row = 0;
  std::string key;    // the row's key 0 as text
  std::optional<RecordBytes> before;  // none: the job inserted the row
  std::optional<RecordBytes> after;   // none: the job deleted it
};

struct JournalJob {
  std::int64_t id = 0;
  std::int64_t time = 0;  // milliseconds since 1970, UTC
  ChangeSource source;
  std::vector<std::string> files;
  std::int64_t rows = 0;
  std::int64_t bytes = 0;
  bool going = false;     // its stores have not all committed yet
  std::vector<std::int64_t> undoes;  // the jobs this one undid
};

struct JournalFilter {
  std::string file;      // a store's file name as the journal holds it (the store's own), or empty
  std::string key;       // a row's key text (with `file`), or empty
  std::int64_t since = 0;  // milliseconds since 1970, or 0
};

// The rows one store contributes to a job.
struct StoreChanges {
  std::string file;
  const KeyDefinition* key0 = nullptr;
  const std::vector<DbFile::Change>* changes = nullptr;
};

class ChangeJournal {
 public:
  static constexpr const char* kFileName = "history.db";
  // The journal of the stores in `storeFolder`.
  static std::filesystem::path PathFor(const std::filesystem::path& storeFolder);

  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Opens the journal at `path`; `create` makes it (and its folder) when
  // missing, otherwise a missing journal is status 12.
  static Status Open(const std::filesystem::path& path, bool create, std::unique_ptr<ChangeJournal>& out,
                     std::string& message);

  // Puts a job going on with the rows of `stores` (rows written as they were,
  // and rows inserted and deleted again, are left out) and gives its number;
  // a job without rows is not kept (`job` 0). `undoes` names the jobs it undoes.
  Status Begin(const ChangeSource& source, const std::vector<StoreChanges>& stores, std::int64_t& job,
               const std::vector<std::int64_t>& undoes = {});
  // The job's stores have all committed: it is done; then the bounds are kept.
  Status Finish(std::int64_t job, const HistoryBounds& bounds);
  // None of the job's stores committed: it goes.
  Status Drop(std::int64_t job);
  // The job's rows in the stores `landed` (file names) landed, the others
  // did not: those go, and the job is done (or goes, when none landed).
  Status Settle(std::int64_t job, const std::set<std::string>& landed);

  // This process has finished with the job (done, gone, or left going on
  // for the next open to settle): from now on it may be settled.
  void Release(std::int64_t job);

  // Jobs done, newest first (at most `limit`, 0 for all).
  Status Jobs(const JournalFilter& filter, std::size_t limit, std::vector<JournalJob>& jobs);
  Status Job(std::int64_t id, std::optional<JournalJob>& job);
  // The rows of a job in the order it changed them.
  Status Rows(std::int64_t job, std::vector<JournalRow>& rows);
  // The newest `limit` rows of jobs done, newest first, without their bytes.
  Status RecentRows(const JournalFilter& filter, std::size_t limit, std::vector<JournalRow>& rows);
  // Jobs going on whose writer is gone.
  Status CutOff(std::vector<JournalJob>& jobs);
  // Keeps the bounds: oldest whole jobs go first.
  Status Prune(const HistoryBounds& bounds);

  const std::filesystem::path& path() const { return path_; }
  const std::string& message() const { return message_; }

 private:
  ChangeJournal() = default;
  Status Fail(int rc, const std::string& what);
  Status Exec(const char* sql, const char* what);
  Status ReadJobs(const std::string& where, const std::vector<std::string>& binds, std::size_t limit,
                  std::vector<JournalJob>& jobs);
  Status DeleteJob(std::int64_t job);
  struct CachedStatement;
  // The statement for `sql` (a text that lives as long as the program),
  // prepared at its first use.
  int Cached(const char* sql, CachedStatement& out);

  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
  std::filesystem::path path_;
  std::string message_;
  // When the bounds were last kept, and the bytes of jobs put in since.
  std::optional<std::chrono::steady_clock::time_point> pruned_;
  std::int64_t addedSincePrune_ = 0;
};

// How the journal names a row of a store (file name, record): the program
// puts the words its operators use in place ("2/40" for a room); without
// it, or where it gives nothing, its key 0 as a number or text names it.
using RowKeyText = std::function<std::string(const std::string& fileName, const RecordBytes& record)>;
void SetRowKeyText(RowKeyText text);

// Settles the jobs of the journal of `storeFolder` whose writer was cut off:
// each store's rows are looked up, and a store none of whose rows shows the
// job's change (every row as it was before) had not committed, so its rows
// go; the other stores' rows stay. One line per job settled, for the
// operator. A world without a journal has nothing to settle.
Status SettleCutOffJobs(const std::filesystem::path& storeFolder, std::vector<std::string>& report);

}  // namespace qst::btrieve
