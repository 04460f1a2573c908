// The record manager: the BTRCALL entry point over the .DB store. A position
// block identifies an open file and carries its own current row, so two
// position blocks on one file move independently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/change_journal.h"
#include "btrieve/status.h"

namespace qst::btrieve {

// Operation codes.
namespace op {
inline constexpr std::uint16_t kOpen = 0;
inline constexpr std::uint16_t kClose = 1;
inline constexpr std::uint16_t kInsert = 2;
inline constexpr std::uint16_t kUpdate = 3;
inline constexpr std::uint16_t kDelete = 4;
inline constexpr std::uint16_t kGetEqual = 5;
inline constexpr std::uint16_t kGetNext = 6;
inline constexpr std::uint16_t kGetPrevious = 7;
inline constexpr std::uint16_t kGetGreater = 8;
inline constexpr std::uint16_t kGetGreaterOrEqual = 9;
inline constexpr std::uint16_t kGetLess = 10;
inline constexpr std::uint16_t kGetLessOrEqual = 11;
inline constexpr std::uint16_t kGetFirst = 12;
inline constexpr std::uint16_t kGetLast = 13;
inline constexpr std::uint16_t kCreate = 14;
inline constexpr std::uint16_t kStat = 15;
inline constexpr std::uint16_t kBeginTransaction = 19;
inline constexpr std::uint16_t kEndTransaction = 20;
inline constexpr std::uint16_t kAbortTransaction = 21;
inline constexpr std::uint16_t kStop = 25;
// Added to begin transaction: a concurrent rather than an exclusive one. An
// exclusive transaction takes a file's write lock at the file's first call
// in it, a read included; a concurrent one only at the file's first write,
// so that files it only reads stay open to other writers.
inline constexpr std::uint16_t kConcurrent = 1000;
inline constexpr std::uint16_t kKeyOnly = 50;  // added to a get: return the key, not the record
}  // namespace op

// Open modes, passed as the key number of an open.
namespace mode {
inline constexpr std::int8_t kNormal = 0;
inline constexpr std::int8_t kReadOnly = -2;
}  // namespace mode

inline constexpr std::size_t kPositionBlockSize = 128;

class RecordManager {
 public:
  RecordManager();
  virtual ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // Virtual so that tests can stand between the program and the files.
  virtual Status Call(std::uint16_t operation, void* positionBlock, void* dataBuffer,
                      std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
                      std::int8_t keyNumber);

  // Words for the last failing call: which file and what went wrong.
  const std::string& lastMessage() const { return message_; }

  // Opens an existing store (for example one held in memory) through a
  // position block, as open does for a file.
  Status Attach(void* positionBlock, std::shared_ptr<DbFile> file);

  // The store behind an open position block, or null.
  DbFile* FileOf(const void* positionBlock) const;

  // Whether begin transaction has been called and not yet ended or aborted.
  bool inTransaction() const { return transaction_; }
  // Whether the last end transaction that failed had saved some of its
  // files all the same (a run over several files; the rest are saved from
  // its commit record when the world is next opened).
  bool lastCommitPartial() const { return partial_; }
  // Hears the count of stores committed so far, after each, during any
  // record manager's commit across several stores of this process: a test
  // stops the process there.
  // The transaction begun next changes rows of one file only: its stores
  // keep no list of their changes (one store commits whole on its own). A
  // second file written in it fails the end, nothing kept.
  void expectOneFile() { oneFile_ = true; }
  static void setCommitHook(std::function<void(std::size_t)> hook) { commitHook_ = std::move(hook); }

  // Keeps the history of every write to the stores in `folder` from now on:
  // each transaction, and each write outside one, is put in the folder's
  // journal (opened at the first write) before its stores commit, and a
  // journal that cannot be written stops the write. Called again, it takes
  // the new bounds.
  void keepHistory(const std::filesystem::path& folder, HistoryBounds bounds);
  void stopHistory();
  // Whether writes to `file` go into a history.
  bool keepsHistoryOf(const DbFile& file) const;
  // The job the last transaction (or write outside one) went into the
  // history as; 0 when it changed nothing or no history is kept.
  std::int64_t lastJob() const { return lastJob_; }
  // The transaction going on undoes these jobs (its job says so).
  void setUndoes(std::vector<std::int64_t> jobs) { undoes_ = std::move(jobs); }

  // Inside the transaction going on: when row `id` of `file` (opened through
  // this record manager) stands as `expected` (none: there is no such row),
  // makes it `record` (none: deletes it) and gives status 0; otherwise
  // nothing is written and the status is 80 (the row changed since).
  Status PutRow(const std::shared_ptr<DbFile>& file, std::int64_t id, const std::optional<RecordBytes>& expected,
                const std::optional<RecordBytes>& record);
  // The open store at `path`, or null.
  std::shared_ptr<DbFile> OpenStore(const std::filesystem::path& path) const;

  // Hears how far an open has got in converting a .DAT into its store
  // (records stored and the total); empty to hear nothing.
  using ConversionProgress =
      std::function<void(const std::filesystem::path& dat, std::size_t done, std::size_t total)>;
  void setConversionProgress(ConversionProgress progress) { conversionProgress_ = std::move(progress); }

 private:
  struct Cursor;

  Status Open(void* positionBlock, void* dataBuffer, std::uint16_t* dataLength,
              const void* keyBuffer, std::uint8_t keyLength, std::int8_t mode);
  Status Create(const void* dataBuffer, std::uint16_t dataLength, const void* keyBuffer,
                std::uint8_t keyLength, std::int8_t keyNumber);
  Status Get(Cursor& c, std::uint16_t operation, void* dataBuffer, std::uint16_t* dataLength,
             void* keyBuffer, std::uint8_t keyLength, std::int8_t keyNumber);
  // A walk of a whole key begins (get first or get last); at its end, the
  // rows it served are checked against the table's (status 2 when they
  // disagree and nobody wrote to the file meanwhile).
  void StartWholeWalk(Cursor& c, bool forward);
  Status CheckWholeWalk(Cursor& c, int keyNumber, bool forward);
  Status Write(Cursor& c, std::uint16_t operation, void* dataBuffer, std::uint16_t* dataLength,
               void* keyBuffer, std::uint8_t keyLength, std::int8_t keyNumber);
  Status Stat(Cursor& c, void* dataBuffer, std::uint16_t* dataLength, void* keyBuffer,
              std::uint8_t keyLength);
  Status BeginTransaction(bool concurrent);
  Status EndTransaction();
  Status AbortTransaction();
  // A write outside a transaction, to a file whose history is kept: made as
  // a transaction of its own, so that it goes into the history.
  Status WriteAsJob(Cursor& c, std::uint16_t operation, void* dataBuffer, std::uint16_t* dataLength,
                    void* keyBuffer, std::uint8_t keyLength, std::int8_t keyNumber);
  struct History;
  // The history of the stores in `folder` with its journal open (made when
  // needed); null when none is kept, or with lastMessage() saying why when
  // the journal cannot be opened.
  History* HistoryFor(const std::filesystem::path& folder);
  // Puts the written stores' changes in the history as a job going on.
  Status RecordJob(const std::vector<DbFile*>& written, History*& history, std::int64_t& job);
  // After the commit: the job done, or gone when nothing was kept; when part
  // was, it stays going on for the next open to settle once the run is
  // finished from its commit record.
  void EndJob(History* history, std::int64_t job, Status committed);
  // Commits the stores of a transaction that wrote to more than one, through
  // a commit record.
  Status CommitSeveral(std::vector<std::shared_ptr<DbFile>>& joined, const std::vector<DbFile*>& written);
  // Brings a file into the transaction going on (takes its store's write
  // lock) at the file's first call of any kind in the transaction.
  Status Join(const std::shared_ptr<DbFile>& file);
  Cursor* Find(const void* positionBlock) const;
  void CloseAll();
  Status Fail(Status s, std::string message);

  std::unordered_map<std::uint32_t, std::unique_ptr<Cursor>> cursors_;
  std::unordered_map<std::string, std::weak_ptr<DbFile>> files_;
  std::uint32_t nextHandle_ = 1;
  std::uint32_t instance_;
  std::string message_;
  // Begin transaction to end or abort: every call on any file goes into one
  // transaction of that file's store, which holds the store's write lock
  // from the file's first call (a read included) to the end, as an exclusive
  // transaction of the original record manager locks a file when it first
  // touches it; `joined_` holds the stores touched so far (keeping them open
  // even when their position blocks close). Files open for reading only
  // take no part.
  bool transaction_ = false;
  bool concurrent_ = false;
  ConversionProgress conversionProgress_;
  std::vector<std::shared_ptr<DbFile>> joined_;
  bool partial_ = false;
  bool oneFile_ = false;  // for the transaction begun next, or going on
  struct History {
    HistoryBounds bounds;
    std::unique_ptr<ChangeJournal> journal;
  };
  std::unordered_map<std::string, History> histories_;  // by store folder
  std::int64_t lastJob_ = 0;
  std::vector<std::int64_t> undoes_;
  static inline std::function<void(std::size_t)> commitHook_;
};

// The program's record manager.
RecordManager& DefaultRecordManager();

// The record manager's entry point: operation, position block (128 bytes),
// data buffer with its length in and out, key buffer with its length, key
// number (or open mode).
Status BTRCALL(std::uint16_t operation, void* positionBlock, void* dataBuffer,
               std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
               std::int8_t keyNumber);

}  // namespace qst::btrieve
