/*
 * Writes chosen differences between two worlds into the open game files as a single run.
 * ApplyRowChanges groups the changes by file, asks when it has a question, and lets a FileRun
 * begin, fail, cancel or commit the work. Between begin and commit each change goes to Apply,
 * which reads the row again and writes only if it is still as the comparison saw it. The first
 * failure or a cancel ends the run before the commit.
 */
#include "core/diff/apply_changes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/data/cp437.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";

// One record-manager call on an open game file with buffers of its own: the
// row's length in and out, the key bytes given.
class RowCall {
 public:
  explicit RowCall(GameFile& file) : file_(file) {}

  // A null `row` offers an empty buffer for a read, and is also how a delete is called; otherwise
  // the bytes of `row` are sent. The data and key buffers are private, but the position block is
  // the file's own, so a call can move that file's position.
  bt::Status Call(std::uint16_t op, const std::string& key, const std::vector<std::uint8_t>* row) {
    // The object serves several calls, so bytes left by the last one must not trail a shorter key.
    key_.fill(0);
    std::memcpy(key_.data(), key.data(), std::min(key.size(), key_.size()));
    if (row != nullptr) {
      data_ = *row;
    } else {
      // 0xffff is the largest length 16 bits can state, so the cast below keeps it whole.
      data_.assign(0xffff, 0);
    }
    auto length = static_cast<std::uint16_t>(data_.size());
    // The key length passed is 255, the most a byte can hold; the full 256 would wrap to 0.
    const bt::Status s = file_.manager().Call(op, file_.positionBlock.data(), data_.data(), &length, key_.data(),
                                              static_cast<std::uint8_t>(key_.size() - 1), 0);
    // Cut to the length the read returned, since Apply compares whole vectors and the unused rest
    // of the buffer would make them differ.
    if (row == nullptr && s == bt::status::kSuccess) data_.resize(length);
    return s;
  }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  GameFile& file_;
  std::array<std::uint8_t, 256> key_{};
  std::vector<std::uint8_t> data_;
};

std::string RecordName(const RowChange& c) {
  return std::string(InfoOf(c.file).entity) + " " + Cp437ToUtf8(RecordText(c.record));
}

// Writes one change; empty when done, otherwise why not.
std::string Apply(GameFile& f, const RowChange& c, const std::string& title) {
  RowCall call(f);
  // The words begin with the run and the record; made only for a failure.
  const auto prefix = [&] { return title + ", " + RecordName(c) + ", "; };
  // Besides fetching the row for the checks below, this makes it the file's current record, which
  // a Btrieve update or delete works on.
  const bt::Status found = call.Call(bt::op::kGetEqual, c.key, nullptr);
  // A missing key is no failure yet: an insert needs it, and the other kinds report it in their
  // own words.
  if (found != bt::status::kSuccess && found != bt::status::kKeyNotFound) {
    return prefix() + "BGETEQUAL, Error: " + f.FailureText(found);
  }
  if (c.kind == RowChangeKind::OnlyInOther) {
    if (found == bt::status::kSuccess) {
      return prefix() + "Error: the world has this record again since the comparison, so it is not inserted. "
                      "Compare again.";
    }
    const bt::Status s = call.Call(bt::op::kInsert, c.key, &c.other);
    return s == bt::status::kSuccess ? std::string() : prefix() + "BINSERT, Error: " + f.FailureText(s);
  }
  if (found == bt::status::kKeyNotFound) {
    return prefix() + "Error: the world no longer has this record; it was deleted since the comparison. "
                    "Compare again.";
  }
  // Compares length and bytes with the row the comparison read, so an edit made since then is
  // refused instead of overwritten.
  if (call.data() != c.world) {
    return prefix() + "Error: the record was changed since the comparison. Compare again.";
  }
  if (c.kind == RowChangeKind::OnlyInWorld) {
    const bt::Status s = call.Call(bt::op::kDelete, c.key, nullptr);
    return s == bt::status::kSuccess ? std::string() : prefix() + "BDELETE, Error: " + f.FailureText(s);
  }
  // What is left is a row both worlds have with different contents; it takes the other world's
  // bytes.
  const bt::Status s = call.Call(bt::op::kUpdate, c.key, &c.other);
  return s == bt::status::kSuccess ? std::string() : prefix() + "BUPDATE, Error: " + f.FailureText(s);
}

// "3 rows in 2 files:" and a line per file: "wccitem2.dat: 2 rows".
std::string RowsPerFile(GameFileSet& files, const std::vector<GameFileId>& ids,
                        const std::vector<const RowChange*>& changes) {
  auto rows = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
  std::string text = rows(changes.size()) + " in " + std::to_string(ids.size()) + (ids.size() == 1 ? " file:" : " files:");
  for (GameFileId id : ids) {
    // Counts by file over all changes, so the lines add up to the total only if `ids` names every
    // file that occurs in them.
    const auto n = static_cast<std::size_t>(
        std::count_if(changes.begin(), changes.end(), [&](const RowChange* c) { return c->file == id; }));
    text += kCrLf + ShownFileName(files.file(id)) + ": " + rows(n);
  }
  return text;
}

}  // namespace

// `started` stays false when there is nothing to do or the operator declines. Once it is set, a
// false `completed` means that begin, a row or the commit failed, or that the run was cancelled.
// The pointers in `changes` are used without a test, so none may be null.
ToolOutcome ApplyRowChanges(GameFileSet& files, ToolHost& host, const std::vector<const RowChange*>& changes,
                            const ApplyWords& words) {
  ToolOutcome outcome;
  // This return also keeps the percentage below from dividing by zero.
  if (changes.empty()) {
    host.prompter.message("No rows are chosen, so nothing was changed.", Icon::Information, words.title);
    return outcome;
  }
  // The files in the order of the game files, each row in the order given.
  std::vector<GameFileId> ids;
  for (const GameFileInfo& info : GameFileTable()) {
    if (std::any_of(changes.begin(), changes.end(), [&](const RowChange* c) { return c->file == info.id; })) {
      ids.push_back(info.id);
    }
  }
  // The files as they are now are always kept first.
  ToolHost run = host;
  // Set on the copy, so the caller's host keeps its own choice.
  run.backUp = true;
  FileRun fileRun(files, run, outcome, words.operation);
  // An empty question skips the confirmation, and PlanCopy with it.
  if (!words.question.empty() &&
      !ConfirmRun(host.prompter, words.title, words.question + kCrLf + kCrLf + RowsPerFile(files, ids, changes),
                  fileRun.PlanCopy(ids))) {
    return outcome;
  }
  outcome.started = true;
  if (host.closeWindows) host.closeWindows();
  if (!fileRun.begin(ids)) return outcome;

  BusyScope busy(run);
  Progress& progress = host.progress;
  progress.setTitle(words.title);
  progress.setLabel(words.title + " rows");
  progress.setValue(0);
  progress.pump();
  std::size_t done = 0;
  for (GameFileId id : ids) {
    GameFile& f = files.file(id);
    long& rows = outcome.rowsOf(ShownFileName(f));
    progress.setPanel(1, ShownFileName(f));
    for (const RowChange* c : changes) {
      if (c->file != id) continue;
      if (const std::string why = Apply(f, *c, words.title); !why.empty()) {
        fileRun.fail(why);
        return outcome;
      }
      ++rows;
      ++done;
      progress.setPanel(2, std::to_string(done));
      // Multiplying first keeps the integer division useful: 1 of 3 rows gives 33, where dividing
      // first would give 0 until the last row.
      progress.setValue(static_cast<int>(done * 100 / changes.size()));
      progress.pump();
      // Looked at after each row, the last included, so a cancel there still prevents the commit.
      if (progress.cancelled()) {
        fileRun.cancel();
        return outcome;
      }
    }
  }
  // The closing message comes only after this succeeds, so it never reports rows that were not
  // committed.
  if (!fileRun.commit()) return outcome;
  outcome.completed = true;
  std::string text = words.title + " complete: " + std::to_string(done) + (done == 1 ? " row" : " rows") + " written";
  for (const auto& [name, rows] : outcome.changed) text += std::string(kCrLf) + name + ": " + std::to_string(rows);
  host.prompter.message(text + fileRun.backupNote(), Icon::Information, words.title);
  return outcome;
}

}  // namespace qst::core
