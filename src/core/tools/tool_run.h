// What the bulk tools share: how a run is started by a window or the command
// line, and what it reports when it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"

namespace qst::core {

// The caller's side of a run.
struct ToolHost {
  Prompter& prompter;
  Progress& progress;
  // Keep a copy of every file the run writes before it writes anything
  // (the setting "BackupBeforeBulk" of section "Options").
  bool backUp = true;
  // Closes the windows that could hold rows the run changes; their editors
  // save the record they show as they close.
  std::function<void()> closeWindows;
  // true when the work starts (show the progress, disable the main window
  // and the tool's buttons), false when it ends.
  std::function<void(bool)> busy;
};

struct ToolOutcome {
  bool started = false;    // the questions were answered and the work began
  bool completed = false;  // the work reached its end without a failure
  bool cancelled = false;  // the operator stopped it; nothing was changed
  // Rows written (or deleted) per file name, in the order of the work.
  std::vector<std::pair<std::string, long>> changed;
  // The copy made first, when it is kept: the operator asked for it and the
  // run completed, or a file could not be put back from it. Empty otherwise.
  std::filesystem::path backup;

  long& rowsOf(const std::string& fileName);
};

// The file name shown for a game file: "w" + call letters + suffix.
std::string ShownFileName(const GameFile& file);

// The one question before a run that changes game files: `what` (the files
// or the range the run changes), then where the copy of the files as they
// are will be kept (`copy`), or that none will be. No is the default answer,
// so that Enter starts nothing. True for Yes.
bool ConfirmRun(Prompter& prompter, const std::string& title, const std::string& what,
                const std::filesystem::path& copy);

// Sets `busy` for the lifetime of a run's work; the progress hears that the
// work has finished as it ends.
class BusyScope {
 public:
  explicit BusyScope(ToolHost& host) : host_(host) {
    if (host_.busy) host_.busy(true);
  }
  ~BusyScope() {
    host_.progress.finished();  // however the work left the scope
    if (host_.busy) host_.busy(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ToolHost& host_;
};

}  // namespace qst::core

namespace qst::core {

// A run's transaction over the files' record manager: every row written
// between begin and end is kept at the end, or none is (a failure, a cancel
// or a killed run leaves the files as they were). Across several files the
// record manager commits through a commit record, so that a run cut off
// between two files' commits is finished when the world is next opened.
class RunTransaction {
 public:
  RunTransaction(GameFileSet& files, Prompter& prompter) : files_(files), prompter_(prompter) {}
  // Undoes a transaction still open: nothing it wrote is kept.
  ~RunTransaction();
  RunTransaction(const RunTransaction&) = delete;
  RunTransaction& operator=(const RunTransaction&) = delete;

  // A failure is shown with its status text and cause; false then.
  bool begin();
  // Keeps what was written. A failed end is shown ("End transaction, Error:"
  // with the status, its cause and that the rows were not kept); false then.
  bool end();
  // The same without showing anything: the status, and the record manager's
  // words for a failure in `cause`.
  btrieve::Status commit(std::string& cause);
  // Undoes everything written since begin.
  void abort();
  bool open() const { return open_; }

 private:
  GameFileSet& files_;
  Prompter& prompter_;
  bool open_ = false;
};

// One run of a tool over game files, all or nothing across them. In order:
// begin() starts the transaction, reads each file once inside it (which takes
// the file's write lock, so that no other writer's change falls between the
// copy and the run) and copies the files; the job writes its rows, asking the
// host's progress between rows whether it was cancelled; then commit(), or
// fail() or cancel() to undo everything. A run left open (a failure thrown
// out of the job) is undone too. fail(), cancel() and commit() first tell
// the host's progress that the work has finished.
//
// The copy is made when the operator asked for it (ToolHost::backUp). A run
// over several files is all or nothing through the record manager's commit
// record: should a later file fail to commit, the files committed before it
// stay and the rest are saved when the world is next opened, which the
// operator is told. Any copy of a run that changed nothing is removed.
class FileRun {
 public:
  FileRun(GameFileSet& files, ToolHost& host, ToolOutcome& outcome, std::string operation);
  ~FileRun();
  FileRun(const FileRun&) = delete;
  FileRun& operator=(const FileRun&) = delete;

  // The folder the copy of the files `ids` will be kept in when the run
  // completes (the operator asked for copies), named before begin() so that
  // a question can name it; begin() then makes that folder. Empty when no
  // copy will be kept.
  std::filesystem::path PlanCopy(std::span<const GameFileId> ids);
  // False, after telling the operator, with nothing changed, when the
  // transaction, a first read or the copy fails.
  bool begin(std::span<const GameFileId> ids);
  // begin() in two steps, for a run that reads its files before it takes
  // their locks: prepare() names a program that keeps a read of a file going
  // (no commit could get through) and makes the copy; lock() begins the
  // transaction and takes the locks. Each false, after telling the operator,
  // with nothing changed.
  bool prepare(std::span<const GameFileId> ids);
  bool lock();
  // Undoes what the run wrote since lock() and takes the locks again,
  // keeping the copy (made again where a store was written to meanwhile).
  bool restart();
  // Undoes everything and shows `why` followed by the note that nothing was
  // changed (file by file when the run has several).
  void fail(const std::string& why);
  // The operator stopped the run: undoes everything and says so.
  void cancel();
  // Keeps everything. On a failed end it tells the operator what was kept
  // (nothing, or part with the rest waiting in the commit record) and gives
  // false.
  bool commit();
  // The paragraph that names the copy kept, for the closing message; empty
  // when none is kept.
  std::string backupNote() const;

 private:
  struct File {
    GameFileId id;
    std::filesystem::path store;  // as it is on disk
    std::string shown;            // the name the outcome counts rows under
  };
  std::string name(const File& file) const { return file.store.filename().string(); }
  // Every file as it was: the counts of rows set to none, the copy removed.
  void undone();
  // The files `ids` into list_; false, after telling the operator, when one
  // is not open.
  bool list(std::span<const GameFileId> ids);
  bool copyFailed(const std::string& why);
  // The run completed: the copy is kept when the operator asked for it.
  void keepCopy();
  std::string nothingChanged() const;

  GameFileSet& files_;
  ToolHost& host_;
  ToolOutcome& outcome_;
  std::string operation_;
  RunTransaction transaction_;
  std::vector<File> list_;
  std::filesystem::path planned_;
  std::filesystem::path copy_;
};

}  // namespace qst::core
