/*
 * Carries out a change of one or more game files as a single transaction, with copies of the
 * stores made beforehand. A run lists its stores and copies them, then takes their write locks and
 * renews each copy that has gone stale. The caller then writes its rows and ends with commit, fail
 * or cancel. The transaction's open flag decides what is still to be undone, and the list of files
 * made at the start drives the later steps and messages. A run that is undone has its row counts
 * zeroed and its copy removed; a partly saved one keeps both.
 */
#include "core/tools/tool_run.h"

#include "btrieve/store_copy.h"
#include "btrieve/store_header.h"
#include "core/data/status_text.h"
#include "core/tools/backup.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";
// After an end that saved some files of a run: the rest wait in its commit
// record.
constexpr const char* kPartlySaved = "Part of the run was saved; the rest is saved when the world is next opened.";

// For operations that concern no single file: position block, data and key are left out, and the
// length is a local zero because the call takes it by address.
bt::Status Control(GameFileSet& files, std::uint16_t operation) {
  std::uint16_t length = 0;
  return files.manager().Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
}

}  // namespace

// The reference lets the caller count in place. An undone or restarted run sets the number to 0
// and leaves the entry where it is, so a caller may go on counting through it.
long& ToolOutcome::rowsOf(const std::string& fileName) {
  for (auto& [name, rows] : changed) {
    if (name == fileName) return rows;
  }
  return changed.emplace_back(fileName, 0).second;
}

// Cuts after the last slash of either kind: "data/items.dat" gives "items.dat", and a path without
// a slash comes back whole.
std::string ShownFileName(const GameFile& file) {
  const auto slash = file.Path.find_last_of("/\\");
  return slash == std::string::npos ? file.Path : file.Path.substr(slash + 1);
}

// An empty `copy` means that none will be made, which is what PlanCopy returns when copies are
// turned off. No is the default answer, and only Yes lets the run start.
bool ConfirmRun(Prompter& prompter, const std::string& title, const std::string& what,
                const std::filesystem::path& copy) {
  std::string text = what + kCrLf + kCrLf;
  if (copy.empty()) {
    text += "No copy of the files will be kept.";
  } else {
    text += "A copy of the files as they are now will be kept in " + copy.string();
  }
  return prompter.ask(text, title, Buttons::YesNo, Answer::No, Icon::Question) == Answer::Yes;
}

RunTransaction::~RunTransaction() { abort(); }

bool RunTransaction::begin() {
  const bt::Status s = Control(files_, bt::op::kBeginTransaction);
  open_ = s == bt::status::kSuccess;
  if (!open_) prompter_.message("Begin transaction, Error: " + StatusText(s, files_.manager().lastMessage()));
  return open_;
}

bt::Status RunTransaction::commit(std::string& cause) {
  cause.clear();
  if (!open_) return bt::status::kSuccess;
  // Cleared before the call, so that a failed end is not followed by an abort from the destructor.
  open_ = false;
  const bt::Status s = Control(files_, bt::op::kEndTransaction);
  if (s != bt::status::kSuccess) cause = files_.manager().lastMessage();
  return s;
}

bool RunTransaction::end() {
  std::string cause;
  const bt::Status s = commit(cause);
  if (s == bt::status::kSuccess) return true;
  prompter_.message("End transaction, Error: " + StatusText(s, cause) + kCrLf + kCrLf +
                    (files_.manager().lastCommitPartial()
                         ? kPartlySaved
                         : "The rows written in this run were not kept."));
  return false;
}

// May be called repeatedly: after a commit or an earlier abort it does nothing, which the
// destructors rely on.
void RunTransaction::abort() {
  if (!open_) return;
  open_ = false;
  Control(files_, bt::op::kAbortTransaction);
}

FileRun::FileRun(GameFileSet& files, ToolHost& host, ToolOutcome& outcome, std::string operation)
    : files_(files),
      host_(host),
      outcome_(outcome),
      operation_(std::move(operation)),
      transaction_(files, host.prompter) {}

// Catches a run left by an early return or an exception while its transaction is open. After
// commit, fail or cancel the transaction is closed, so a kept copy stays.
FileRun::~FileRun() {
  if (transaction_.open()) {
    transaction_.abort();
    undone();
  }
}

// Only settles the name, so that a question asked before the run can show it; prepare passes it
// on. The first open file decides the folder, since the stores of a run lie together.
std::filesystem::path FileRun::PlanCopy(std::span<const GameFileId> ids) {
  planned_.clear();
  if (!host_.backUp) return planned_;
  for (GameFileId id : ids) {
    const bt::DbFile* db = files_.manager().FileOf(files_.file(id).positionBlock.data());
    if (!files_.file(id).open || db == nullptr) continue;
    planned_ = NextBackupFolder(db->path().parent_path(), operation_);
    break;
  }
  return planned_;
}

bool FileRun::list(std::span<const GameFileId> ids) {
  list_.clear();
  for (GameFileId id : ids) {
    GameFile& f = files_.file(id);
    const bt::DbFile* db = files_.manager().FileOf(f.positionBlock.data());
    if (!f.open || db == nullptr) {
      host_.prompter.message(f.Path + ": the file is not open, so nothing was changed.");
      return false;
    }
    list_.push_back({id, db->path(), ShownFileName(f)});
  }
  return true;
}

// Takes no write lock, so a caller may read the files at length between this and lock.
bool FileRun::prepare(std::span<const GameFileId> ids) {
  if (!list(ids)) return false;
  // A program that keeps a read of a file going lets no commit through: it
  // is named before any work.
  for (const File& file : list_) {
    bt::DbFile* db = files_.manager().FileOf(files_.file(file.id).positionBlock.data());
    if (const bt::Status s = db->RefuseHeldOpen(); s != bt::status::kSuccess) {
      fail("Reading " + name(file) + ", Error: " + StatusText(s, db->message()));
      return false;
    }
  }
  // The copy is made before the write lock is taken, so that the lock is
  // held no longer than the writes need; once it is held, a copy whose store
  // another program wrote to in between is made again.
  if (host_.backUp) {
    std::vector<std::filesystem::path> stores;
    for (const File& file : list_) stores.push_back(file.store);
    std::string why;
    if (CopyStoresAside(stores, operation_, copy_, why, planned_) != bt::status::kSuccess) return copyFailed(why);
  }
  return true;
}

bool FileRun::begin(std::span<const GameFileId> ids) { return prepare(ids) && lock(); }

// The abort takes back the rows written so far, so their counts start from 0 again. It also lets
// the write locks go, which is why lock compares the copies with the stores once more.
bool FileRun::restart() {
  transaction_.abort();
  for (auto& [name, rows] : outcome_.changed) rows = 0;
  return lock();
}

// Called from prepare, before a transaction exists, or from lock, where the abort also frees the
// files. It returns false so that callers can pass the result straight on.
bool FileRun::copyFailed(const std::string& why) {
  transaction_.abort();
  undone();
  std::string text = std::string("The files could not be copied before the change, so nothing was changed:") +
                     kCrLf + why;
  if (list_.size() > 1) text += kCrLf + std::string(kCrLf) + nothingChanged();
  host_.prompter.message(text, Icon::Critical);
  return false;
}

bool FileRun::lock() {
  // A run over one file needs no list of its changes: the store commits
  // whole on its own, and its lock is held the shorter for it.
  if (list_.size() == 1) files_.manager().expectOneFile();
  // The transaction has already told the operator why it could not begin; only the copy is left to
  // remove.
  if (!transaction_.begin()) {
    undone();
    return false;
  }
  // The first read inside the transaction takes the file's write lock: from
  // here no other program changes it until the run ends.
  for (const File& file : list_) {
    GameFile& f = files_.file(file.id);
    const bt::Status s = f.Call(bt::op::kGetFirst);
    // End of file is the answer of an empty file, which is no failure here.
    if (s != bt::status::kSuccess && s != bt::status::kEndOfFile) {
      fail("Reading " + name(file) + ", Error: " + f.FailureText(s));
      return false;
    }
  }
  if (!copy_.empty()) {
    for (const File& file : list_) {
      bt::DbFile* db = files_.manager().FileOf(files_.file(file.id).positionBlock.data());
      const auto now = db != nullptr ? db->changeCounter() : std::nullopt;
      const std::filesystem::path copy = copy_ / file.store.filename();
      // Counters of 41 in the copy and 42 in the store mean a write in between, so the copy is
      // made again; so does a store whose counter is not known. The comparison holds only because
      // the lock is already taken.
      if (now && now == bt::CopyChangeCounter(copy)) continue;
      std::string why;
      if (CopyStoreAgain(copy_, file.store, why) != bt::status::kSuccess) return copyFailed(why);
    }
  }
  return true;
}

void FileRun::keepCopy() {
  if (host_.backUp) {
    outcome_.backup = copy_;
  } else if (!copy_.empty()) {
    RemoveBackup(copy_);
    copy_.clear();
  }
}

// Takes back no rows itself: the transaction must have ended without saving before this is called.
void FileRun::undone() {
  for (auto& [name, rows] : outcome_.changed) rows = 0;
  if (!copy_.empty()) RemoveBackup(copy_);
  copy_.clear();
  outcome_.backup.clear();
}

std::string FileRun::nothingChanged() const {
  if (list_.size() <= 1) return "Nothing was changed.";
  std::string text = "Nothing was changed:";
  for (const File& file : list_) text += kCrLf + name(file) + ": as it was";
  return text;
}

// The abort comes before the message, so the files are not kept locked while the operator reads
// it.
void FileRun::fail(const std::string& why) {
  host_.progress.finished();
  transaction_.abort();
  undone();
  host_.prompter.message(why + kCrLf + kCrLf + nothingChanged());
}

void FileRun::cancel() {
  host_.progress.finished();
  transaction_.abort();
  undone();
  outcome_.cancelled = true;
  host_.prompter.message("The run was cancelled; nothing was changed.", Icon::Information);
}

bool FileRun::commit() {
  host_.progress.finished();
  std::string cause;
  const bt::Status s = transaction_.commit(cause);
  if (s == bt::status::kSuccess) {
    keepCopy();
    return true;
  }
  const std::string text = "End transaction, Error: " + StatusText(s, cause) + kCrLf + kCrLf;
  // After a partial commit undone must not run: some stores already differ from the copy, which is
  // then the only record here of their earlier state.
  if (!files_.manager().lastCommitPartial()) {
    undone();
    std::string notKept = "The rows written in this run were not kept";
    if (list_.size() <= 1) {
      notKept += ".";
    } else {
      notKept += ":";
      for (const File& file : list_) notKept += kCrLf + name(file) + ": as it was";
    }
    host_.prompter.message(text + notKept);
    return false;
  }
  // Some files are saved and the rest wait in the run's commit record.
  if (!copy_.empty()) outcome_.backup = copy_;
  std::string note = text + kPartlySaved;
  if (!copy_.empty()) note += kCrLf + std::string(kCrLf) + "The files as they were before the run are kept in " + copy_.string();
  host_.prompter.message(note, Icon::Critical);
  return false;
}

// Empty until commit has handed the copy to the outcome, so it is asked for after commit and can
// be appended unconditionally.
std::string FileRun::backupNote() const { return outcome_.backup.empty() ? std::string() : BackupNote(outcome_.backup); }

}  // namespace qst::core
