// One open .DB file of the record manager: the SQLite store with its
// metadata_t, keys_t and data_t tables, as the host emulator and its
// record-manager replacement lay them out (schema versions 1, 2 and 3).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/key_value.h"
#include "btrieve/native_order.h"
#include "btrieve/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qst::btrieve {

// Where a query starts and which way it runs, in key order.
enum class Seek : std::uint8_t {
  First,      // every row, forward
  Last,       // every row, backward
  Equal,      // rows with exactly the value, in insertion order
  Greater,    // forward from the first row above the value
  GreaterEq,
  Less,       // backward from the last row below the value
  LessEq,
  After,      // forward from the row after (value, id)
  Before,     // backward from the row before (value, id)
};

// Makes the bytes of a file durable (fsync): 0, or the system's error
// number. Every store that Create makes is synced through the one in place
// before it takes its name.
using StoreSync = int (*)(const std::filesystem::path& file);
int SyncStoreFile(const std::filesystem::path& file);
// Puts `sync` in place (null: SyncStoreFile) and gives back the one it
// replaces; tests put their own there to see when stores are synced, or to
// make syncing fail.
StoreSync SetStoreSync(StoreSync sync);

class DbFile {
 public:
  struct Row {
    std::int64_t id = 0;
    RecordBytes data;
    KeyValue key;  // the value of the key the query ran on
  };

  // Rows read by a query; the rows' buffers are kept and reused by the next
  // query, so that a walk does not allocate for every row.
  struct RowBatch {
    std::vector<Row> rows;
    std::size_t size = 0;

    void clear() { size = 0; }
    bool empty() const { return size == 0; }
    Row& operator[](std::size_t i) { return rows[i]; }
    Row& append() {
      if (size == rows.size()) rows.emplace_back();
      return rows[size++];
    }
  };

  static constexpr int kNewFileSchema = 2;
  // What every message about a damaged store ends with.
  static constexpr const char* kDamagedAdvice =
      "the file is damaged (quillstone-cli verify lists what is wrong; put back a copy from a backup)";

  // Hears the rows done and the total now and then, during a long load.
  using RowProgress = std::function<void(std::size_t done, std::size_t total)>;

  ~DbFile();
  DbFile(const DbFile&) = delete;
  DbFile& operator=(const DbFile&) = delete;

  // Opens an existing store. A read-only open changes nothing in the file,
  // with one exception: a journal left by a writer that was killed partway
  // (a "hot" journal) is rolled back first, when this process may write the
  // file and its folder, exactly as the next writer would roll it back; when
  // it may not, the open fails saying what to do. A store that is cut short
  // (its size not a whole number of its pages), one whose keys_t holds no key
  // (every record-manager file has at least one), an empty file and a folder
  // in the store's place are refused, each in its own words.
  static Status Open(const std::filesystem::path& path, bool readOnly,
                     std::shared_ptr<DbFile>& out, std::string& message);
  // Writes a new store for `spec`, empty or holding `rows` (stored as they
  // are; rows that break a unique key are left out and counted in `skipped`).
  // An existing file at `path` is replaced only once the new one is complete.
  // The store is built under a hidden name that carries this process's number
  // (TempStoreMaker reads it back); such files left in the folder by a
  // process that is gone are removed first. The new store is synced to the
  // disk (through the StoreSync in place) before it takes its name. A spec
  // without keys is refused (status 26): no such store could be opened.
  static Status Create(const std::filesystem::path& path, const FileSpec& spec, int schemaVersion,
                       std::string& message, std::vector<RecordBytes>* rows = nullptr,
                       std::size_t* skipped = nullptr, const RowProgress& progress = {});
  // The process that made a hidden temporary store (or its journal) named
  // `fileName` as Create names them, or nullopt for any other name.
  static std::optional<long> TempStoreMaker(std::string_view fileName);
  // A new, empty store that lives in memory only.
  static Status CreateInMemory(const FileSpec& spec, std::shared_ptr<DbFile>& out,
                               std::string& message);

  const FileSpec& spec() const { return spec_; }
  int schemaVersion() const { return version_; }
  bool readOnly() const { return readOnly_; }
  const std::filesystem::path& path() const { return path_; }
  // Counts committed writes through this store; readers use it to know when
  // rows they read ahead may have changed.
  std::uint64_t generation() const { return generation_; }
  // SQLite's data version of this connection: it moves on whenever another
  // connection commits a write to the store (our own writes move the
  // generation instead). One cheap query, no row read.
  Status DataVersion(std::int64_t& version);
  // Where the store stands for a reader that keeps what it read: SQLite's
  // data version (other connections' commits) and the generation (our own
  // writes). Two equal stamps mean nobody wrote to the file in between.
  struct WriteStamp {
    std::int64_t version = 0;
    std::uint64_t generation = 0;
    bool operator==(const WriteStamp&) const = default;
  };
  // The stamp now, or nullopt when the data version cannot be read.
  std::optional<WriteStamp> Stamp();

  // Runs a query on key `key` and appends up to `limit` rows to `rows`.
  // Reads (queries and fetches) fail with status 2, naming the row, on a row
  // whose record is not as long as the file's records (in a variable-length
  // file: shorter than their fixed part): the store is damaged.
  Status Query(int key, Seek seek, const KeyValue& value, std::int64_t id, std::size_t limit,
               RowBatch& rows);
  // The row with `id`; `key` >= 0 also reads that key's value.
  Status Fetch(std::int64_t id, int key, Row& row);
  Status Count(std::int64_t& count);
  // Every row of the table, in the order of their ids.
  Status AllRows(RowBatch& rows);
  // The rows the table itself holds, counted without any key index (where
  // an index is damaged it may list fewer or more).
  Status CountTableRows(std::int64_t& count);

  // Inserts a record (fixed-length records already sized); autoincrement
  // keys left zero are given the next number and written into `record`.
  Status Insert(RecordBytes& record, std::int64_t& id);
  // `known`, when given, is the row as it stands (read under this file's
  // write lock with nothing written since): it is not read again.
  Status Update(std::int64_t id, RecordBytes& record, const RecordBytes* known = nullptr);
  Status Delete(std::int64_t id);
  // Inserts many records in one transaction; rows that break a unique key
  // are left out and counted in `skipped`. Without `fillAutoIncrement` the
  // records are stored exactly as given.
  // `progress`, when given, hears how far the rows are.
  Status InsertAll(std::vector<RecordBytes>& records, std::size_t& skipped,
                   bool fillAutoIncrement = true, const RowProgress& progress = {});

  // A transaction spanning many writes: from BeginTransaction every write
  // goes into one SQLite transaction that CommitTransaction makes durable at
  // once and AbortTransaction undoes (a process killed in between leaves the
  // file as it was, which SQLite's journal restores on the next open). A
  // write that fails on its row (a duplicate or unchangeable key, no current
  // row) leaves the transaction going, as it does outside one; any other
  // failure undoes the whole transaction, and later writes and the commit
  // then fail with status 36, their message ending with the words of that
  // first failure ("an earlier failure undid the transaction: ..."). Begin
  // takes the file's write lock; rows read ahead before it are dropped by
  // their readers (the generation moves on).
  // `trackChanges` false: the transaction keeps no list of the rows it
  // changes (a run over one store, which commits whole on its own).
  Status BeginTransaction(bool trackChanges = true);
  // Whether the transaction going on keeps the list of its changes.
  bool tracksChanges() const { return trackChanges_; }
  Status CommitTransaction();
  void AbortTransaction();
  bool inTransaction() const { return transaction_ != TransactionState::None; }
  // The change counter in the file's header, which every commit moves on:
  // two equal readings, the second under this file's write lock, mean that
  // nobody wrote in between. Nullopt where the file keeps a write-ahead log
  // (its header does not follow the commits) or cannot be read.
  std::optional<std::uint32_t> changeCounter();
  // Status 85, message() saying which program, when another keeps a read of
  // the file going (no commit could get through): asked before a write
  // takes the lock (a run of single writes asks once in a short while; a
  // transaction asks every time it begins).
  Status RefuseHeldOpen();
  // How long the last transaction of this file held its write lock, from
  // begin to its commit or undoing.
  std::chrono::nanoseconds lastLockHeld() const { return lastLockHeld_; }
  // A failure has undone the transaction going on; its commit will fail.
  bool transactionLost() const { return transaction_ == TransactionState::Lost; }

  // A row the transaction going on has changed: as it was before the
  // transaction (none for a row it inserted) and as it is now (none for a
  // row it deleted).
  struct Change {
    std::int64_t id = 0;
    std::optional<RecordBytes> before;
    std::optional<RecordBytes> after;
  };
  // The rows changed so far by the transaction going on, in the order they
  // were first changed.
  const std::vector<Change>& transactionChanges() const { return changes_; }
  // The same, handed over: the transaction keeps no list from here on.
  std::vector<Change> takeTransactionChanges() {
    std::vector<Change> changes = std::move(changes_);
    changes_.clear();
    changeIndex_.clear();
    return changes;
  }
  // Whether the transaction going on has written rows it keeps no list of.
  bool untrackedWrites() const { return untrackedWrites_; }
  // Inserts `record` as the row `id` (a run cut off partway is finished with
  // the rows it wrote, under their own ids).
  Status InsertWithId(std::int64_t id, const RecordBytes& record);

  // The message of the last failure, naming the file.
  const std::string& message() const { return message_; }

  // Checks the whole store: SQLite's integrity check (every page, every
  // index against its table) and, row by row, each key column against the
  // value its record's key bytes give, and its record's length against the
  // file's record length. Appends each fault in words (at most
  // `limit`, then one line counting the rest). A status other than 0 means
  // the check could not run to its end (message() says why).
  Status CheckWhole(std::vector<std::string>& faults, std::size_t limit);

 private:
  DbFile() = default;
  // The tables with the file's layout, and the key indexes too unless the
  // caller builds them after loading rows.
  static Status BuildSchema(sqlite3* db, const FileSpec& spec, int version, std::string& message,
                            bool withIndexes);
  Status LoadSchema();
  Status Prepare(const std::string& sql, sqlite3_stmt*& stmt);
  Status Fail(int rc, const std::string& what);
  // The file's name as it is on disk, for messages.
  std::string name() const { return path_.filename().string(); }
  // Rolls back a journal left by a writer that was killed, before the first
  // read of a connection that may not do it itself.
  Status RecoverJournal(int probeRc);
  // Refuses a file whose size is not a whole number of its pages.
  Status CheckWholePages();
  enum class TransactionState : std::uint8_t { None, Open, Lost };

  // A single write's bracket: its own SQLite transaction outside a
  // transaction of ours; inside one, nothing for a one-statement write (a
  // failing statement undoes only itself) and a savepoint for `several`.
  Status Step(const char* sql, const char* what);
  // The refusals of a write to a file open for reading only, and of one in a
  // transaction an earlier failure undid (with that failure's words).
  Status RefuseReadOnly();
  Status RefuseLost();
  Status Begin(bool several = false);

  // After a write lock that could not be had (status 85): names the program
  // writing to the file, where the system shows it.
  void NameWriter(Status s);
  Status Commit(bool several = false);
  void Rollback(bool several = false);
  // After a failed write inside a transaction: whether SQLite has given up
  // the whole transaction, which then has to fail as a whole.
  void CheckTransaction(Status s);
  // Forgets what was learnt from writes that a rollback has undone.
  void ForgetWrites();
  // Notes a write inside the transaction going on among its changes.
  void Track(std::int64_t id, const RecordBytes* before, const RecordBytes* after);
  void ForgetChanges();
  // Ends a write: commits on success (and follows the row in the in-memory
  // orders), rolls back otherwise.
  Status Finish(Status s, std::int64_t id, const RecordBytes* record, bool keysMoved = true);
  Status Write(std::int64_t id, const RecordBytes& record, bool insert, std::int64_t* newId);
  // An update that leaves every key as it was: the record alone.
  Status WriteRecordOnly(std::int64_t id, const RecordBytes& record);
  Status FillAutoIncrement(RecordBytes& record);
  std::string QuerySql(int key, Seek seek, bool nullValue, bool& nullTail) const;
  Status QueryRows(int key, Seek seek, const KeyValue& value, std::int64_t id, std::size_t limit,
                   RowBatch& rows);
  Status Read(const std::string& sql, const KeyValue* value, std::int64_t id,
              std::size_t limit, RowBatch& rows);
  Status QueryNative(int key, Seek seek, const KeyValue& value, std::int64_t id, std::size_t limit,
                     RowBatch& rows);
  Status EnsureNative(int key);
  Status CountRows(const char* sql, std::int64_t& count);
  // Fails, naming the row, when a record read is not as long as the file's.
  Status CheckRowLength(std::int64_t id, std::size_t size);
  void NoteWritten(std::int64_t id, const RecordBytes* record);

  sqlite3* db_ = nullptr;
  // A connection of its own that asks whether another program's read keeps
  // the file from being written (opened at the first write).
  sqlite3* probe_ = nullptr;
  std::filesystem::path path_;
  FileSpec spec_;
  int version_ = 0;
  bool readOnly_ = false;
  std::uint64_t generation_ = 0;
  std::string message_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::string keyScratch_;
  // In-memory orders of the keys whose stored values sort otherwise, built
  // when first needed and kept up to date with our own writes; another
  // program's writes (seen through the data version) make them be rebuilt.
  std::vector<std::unique_ptr<NativeIndex>> native_;
  std::vector<sqlite3_stmt*> fetchStatements_;  // owned by statements_
  sqlite3_stmt* insertStatement_ = nullptr;     // owned by statements_
  sqlite3_stmt* updateStatement_ = nullptr;     // owned by statements_
  sqlite3_stmt* recordOnlyStatement_ = nullptr; // owned by statements_
  std::int64_t dataVersion_ = -1;
  // The table's rows as last counted, and where the store stood then.
  struct TableRows {
    WriteStamp stamp;
    std::int64_t count = 0;
  };
  std::optional<TableRows> tableRows_;
  TransactionState transaction_ = TransactionState::None;
  // What undid the transaction (the first failure's words), for the
  // failures that follow it.
  std::string lostCause_;
  std::vector<Change> changes_;
  bool trackChanges_ = true;
  bool untrackedWrites_ = false;
  std::unordered_map<std::int64_t, std::size_t> changeIndex_;
  // Why a file asked for writing could only be opened for reading (the
  // operating system's words), or empty.
  std::string readOnlyCause_;
  // When RefuseHeldOpen last found nobody keeping a read going.
  std::chrono::steady_clock::time_point lastHolderCheck_{};
  std::chrono::steady_clock::time_point lockTaken_{};
  std::chrono::nanoseconds lastLockHeld_{0};
};

}  // namespace qst::btrieve
