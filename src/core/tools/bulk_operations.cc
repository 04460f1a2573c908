#include "core/tools/bulk_operations.h"

#include "btrieve/key_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/tools/backup.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr double kLargestExperience = 4294967295.0;

// The fixed facts of an operation. `name` is both the command-line word and the operation given to
// FileRun; the last three texts are prefixes to which Walk adds the failing status.
struct OperationText {
  BulkOperation op;
  const char* name;
  GameFileId file;
  const char* title;
  const char* caption;
  const char* firstRead;
  const char* nextRead;  // the same routine's words for a failing step to the next row
  const char* update;
};

// TextOf and BulkOperationNamed search these rows by value, so their order is free, except that
// the first is TextOf's fallback. A new operation needs a row here and a case in Run.
constexpr OperationText kOperations[] = {
    {BulkOperation::DivideExp, "divide-exp", GameFileId::Monster, "Dividing Monster EXP",
     "Dividing Monster EXP ...", "mnuExp_Click BGETFIRST, Error: ", "mnuExp_Click BGETNEXT, Error: ",
     "Update record Error, "},
    {BulkOperation::MultiplyExp, "multiply-exp", GameFileId::Monster, "Multiplying Monster EXP",
     "Multiplying Monster EXP ...", "mnuExp_Click BGETFIRST, Error: ", "mnuExp_Click BGETNEXT, Error: ",
     "mnuExp_Click BUPDATE, Error: "},
    {BulkOperation::ResetKillTimes, "reset-kill-times", GameFileId::Monster,
     "Reseting Monster Last Killed Date/Time", "Reseting Monster Last Killed Date/Time ...",
     "mnuExp_Click BGETFIRST, Error: ", "mnuExp_Click BGETNEXT, Error: ", "Update record Error, "},
    {BulkOperation::NoItemLimits, "no-item-limits", GameFileId::Item, "Removing Limits on Items",
     "Removing Limits on Items...", "mnuNoLimited_Click, BGETFIRST, item, Error: ",
     "mnuNoLimited_Click, BGETNEXT, item, Error: ", "mnuNoLimited BUPDATE, Error: "},
    {BulkOperation::NoLevelRestrictions, "no-level-restrictions", GameFileId::Item,
     "Removing Level Restrictions on Items", "Removing Level Restrictions on Items...",
     "mnuNoLevelRestrictions_Click, BGETFIRST, item, Error: ",
     "mnuNoLevelRestrictions_Click, BGETNEXT, item, Error: ", "mnuNoLimited BUPDATE, Error: "},
};

const OperationText& TextOf(BulkOperation op) {
  for (const auto& t : kOperations) {
    if (t.op == op) return t;
  }
  return kOperations[0];
}

Answer Confirm(Prompter& prompter, const std::string& question) {
  return prompter.ask(question, "", Buttons::YesNo, Answer::No, Icon::Question);
}

// The factor of Divide and Multiply: the answer read as a 16-bit number box
// (Cancel reads as empty); 0 or less stops, the rest is held to 2 to 20.
std::optional<int> AskFactor(Prompter& prompter, const std::string& prompt, const std::string& title) {
  const auto answer = prompter.input(prompt, title, "2");
  const auto n = ReadNumberBox(answer.value_or(""), -32768, 32767);
  if (n <= 0) return std::nullopt;
  // Only positive numbers get here: 1 is raised to 2 and 50 lowered to 20 without a message, but
  // the confirmation question then shows the factor really used.
  return static_cast<int>(std::clamp<std::int64_t>(n, 2, 20));
}

// A row a run over few rows will write, found before the lock is taken.
struct PlannedRow {
  std::string key;                   // its key 0, as the record manager takes it
  std::vector<std::uint8_t> before;  // as it was read
  std::vector<std::uint8_t> after;   // as the change leaves it
};

// The walk over the whole file: per row, `change` edits the shared record
// and says whether the row is written. All or nothing: a failure or a cancel
// undoes every row written before it.
//
// `fewRows`: the change leaves most rows as they are. The file is then
// walked before its write lock is taken and the rows to write are noted;
// under the lock, when the file's change counter says nobody has written to
// it since the walk began, only those rows are read again (each must still
// be as walked) and written, so the lock is held no longer than the writes
// need. Otherwise, and for changes of every row, the walk runs under the lock.
void Walk(const OperationText& text, GameFileSet& files, ToolHost& host, const std::function<bool()>& change,
          const std::string& completion, ToolOutcome& outcome, bool fewRows = false) {
  Prompter& prompter = host.prompter;
  Progress& progress = host.progress;
  outcome.started = true;
  if (host.closeWindows) host.closeWindows();
  const GameFileId ids[] = {text.file};
  FileRun run(files, host, outcome, text.name);
  GameFile& f = files.file(text.file);
  bt::DbFile* db = files.manager().FileOf(f.positionBlock.data());
  const std::optional<std::uint32_t> counter = fewRows && db != nullptr ? db->changeCounter() : std::nullopt;
  if (counter ? !run.prepare(ids) : !run.begin(ids)) return;

  BusyScope busy(host);
  const std::string fileName = ShownFileName(f);
  long& rows = outcome.rowsOf(fileName);
  progress.setValue(1);
  progress.setTitle(text.title);
  progress.setLabel(text.caption);
  progress.setPanel(1, fileName);
  progress.setPanel(2, "1");
  progress.pump();

  std::vector<PlannedRow> planned;
  // One pass over the file: writes each changed row, or (`plan`) notes it.
  enum class Pass : std::uint8_t { Done, Ended };
  auto walk = [&](bool plan) {
    bt::Status s = f.Call(bt::op::kGetFirst);
    if (s == bt::status::kEndOfFile) {
      // An empty file: the routine's own message, nothing to write.
      run.fail(text.firstRead + StatusText(s));
      return Pass::Ended;
    }
    if (s != bt::status::kSuccess) {
      run.fail(text.firstRead + f.FailureText(s));
      return Pass::Ended;
    }
    long count = 1;
    std::vector<std::uint8_t> asRead;
    while (s != bt::status::kEndOfFile) {
      asRead = f.data;
      f.ToRecord();
      // A row the change leaves byte for byte as it was is not written: the
      // run writes only what it changes.
      if (change() && (f.FromRecord(), f.data != asRead)) {
        if (plan) {
          std::string key;
          bt::ExtractKeyBytes(db->spec().keys[0], asRead.data(), asRead.size(), key);
          planned.push_back({std::move(key), asRead, f.data});
        } else {
          s = f.Call(bt::op::kUpdate);
          if (s != bt::status::kSuccess) {
            run.fail(text.update + f.FailureText(s));
            return Pass::Ended;
          }
          ++rows;
        }
      }
      s = f.Call(bt::op::kGetNext);
      if (s != bt::status::kSuccess && s != bt::status::kEndOfFile) {
        // Going on would read the file again from wherever the position fell.
        run.fail(text.nextRead + f.FailureText(s));
        return Pass::Ended;
      }
      ++count;
      progress.setPanel(2, std::to_string(count));
      progress.pump();
      if (progress.cancelled()) {
        run.cancel();
        return Pass::Ended;
      }
    }
    return Pass::Done;
  };

  if (walk(counter.has_value()) != Pass::Done) return;
  if (counter) {
    if (!run.lock()) return;
    // Under the lock: the rows noted are written when nobody has written to
    // the file since the walk began; otherwise the walk runs again, here.
    bool asWalked = db->changeCounter() == counter;
    for (std::size_t i = 0; asWalked && i < planned.size(); ++i) {
      const PlannedRow& p = planned[i];
      bt::Status s = f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(p.key.data()),
                                   static_cast<std::uint8_t>(p.key.size()));
      if (s != bt::status::kSuccess) {
        run.fail(text.update + f.FailureText(s));
        return;
      }
      if (f.data != p.before) {
        asWalked = false;  // written meanwhile after all: walk again
        break;
      }
      f.data = p.after;
      s = f.Call(bt::op::kUpdate);
      if (s != bt::status::kSuccess) {
        run.fail(text.update + f.FailureText(s));
        return;
      }
      ++rows;
    }
    if (!asWalked && (!run.restart() || walk(false) != Pass::Done)) return;
  }
  if (!run.commit()) return;
  progress.setValue(100);
  progress.pump();
  outcome.completed = true;
  prompter.message(completion + run.backupNote(), Icon::Information);
}

ToolOutcome Run(BulkOperation op, GameFileSet& files, ToolHost& host) {
  Prompter& prompter = host.prompter;
  const OperationText& text = TextOf(op);
  ToolOutcome outcome;
  switch (op) {
    case BulkOperation::DivideExp: {
      const auto n = AskFactor(prompter,
                               std::string("Divide monster exp by how many times (2-20)?") + kCrLf +
                                   "(Minimum exp will be 1)",
                               "Monster EXP Divider");
      if (!n) return outcome;
      if (Confirm(prompter, "Are you sure you want to DIVIDE monster EXP by " + std::to_string(*n) + "?") !=
          Answer::Yes) {
        return outcome;
      }
      MonsterRecord& m = files.Monster;
      Walk(text, files, host,
           [&] {
             double e = RoundHalfEven(StoredToUInt32(m.Experience) / static_cast<double>(*n));
             if (e < 1) e = 1;
             m.Experience = UInt32ToStored(e, prompter);
             return true;
           },
           "Monster experience successfully divided by " + std::to_string(*n), outcome);
      return outcome;
    }
    case BulkOperation::MultiplyExp: {
      const auto n = AskFactor(prompter, "Multiply monster exp by how many times (2-20)?", "Monster EXP multiplier");
      if (!n) return outcome;
      const auto capAnswer = prompter.input(std::string("Do you want to place a cap on the monster exp?") + kCrLf +
                                                "(enter 0 for a max of 4,294,967,295)",
                                            "Monster EXP multiplier", "0");
      double cap = LeadingNumber(capAnswer.value_or(""));
      if (cap <= 0 || cap > kLargestExperience) cap = kLargestExperience;
      if (Confirm(prompter, "Are you sure you want to increase monster EXP by " + std::to_string(*n) +
                                "x, and cap the experience at " + DecimalText(cap) + "?") != Answer::Yes) {
        return outcome;
      }
      MonsterRecord& m = files.Monster;
      Walk(text, files, host,
           [&] {
             double e = StoredToUInt32(m.Experience) * *n;
             if (e > cap) e = cap;
             m.Experience = UInt32ToStored(e, prompter);
             return true;
           },
           "Monster experience successfully multiplied by " + std::to_string(*n), outcome);
      return outcome;
    }
    case BulkOperation::ResetKillTimes: {
      if (Confirm(prompter, "Are you sure you want to reset the monster's Last killed times?") != Answer::Yes) {
        return outcome;
      }
      MonsterRecord& m = files.Monster;
      Walk(text, files, host,
           [&] {
             m.DateKilled = 0;
             m.TimeKilled = 0;
             return true;
           },
           "Complete!", outcome);
      return outcome;
    }
    case BulkOperation::NoItemLimits: {
      if (Confirm(prompter, "Are you sure you want to remove the game limits from all items?") != Answer::Yes) {
        return outcome;
      }
      ItemRecord& item = files.Item;
      Walk(text, files, host,
           [&] {
             if (NoLimitsSkipsItem(item.Number)) return false;
             if (!NoLimitsKeepsLimit(item.Number)) item.GameLimit = 0;
             return true;
           },
           "Only the items listed in the general help are now limited.", outcome, true);
      return outcome;
    }
    case BulkOperation::NoLevelRestrictions: {
      if (Confirm(prompter, "Are you sure you remove the level restrictions from all items?") != Answer::Yes) {
        return outcome;
      }
      ItemRecord& item = files.Item;
      Walk(text, files, host,
           [&] {
             for (std::size_t k = 0; k < item.Ability.size(); ++k) {
               if (std::find(kLevelRestrictionAbilities.begin(), kLevelRestrictionAbilities.end(),
                             item.Ability[k]) != kLevelRestrictionAbilities.end()) {
                 item.Ability[k] = 0;
                 item.AbilityValue[k] = 0;
               }
             }
             return true;
           },
           "Complete!", outcome, true);
      return outcome;
    }
  }
  return outcome;
}

}  // namespace

std::string_view BulkOperationName(BulkOperation op) { return TextOf(op).name; }

std::optional<BulkOperation> BulkOperationNamed(std::string_view name) {
  for (const auto& t : kOperations) {
    if (name == t.name) return t.op;
  }
  return std::nullopt;
}

std::vector<std::string_view> BulkOperationNames() {
  std::vector<std::string_view> names;
  for (const auto& t : kOperations) names.push_back(t.name);
  return names;
}

// Catches a runtime failure from the questions as well as from the walk. The outcome Run was
// filling is lost with the exception, so the caller receives a fresh one.
ToolOutcome RunBulkOperation(BulkOperation op, GameFileSet& files, ToolHost& host) {
  try {
    return Run(op, files, host);
  } catch (const RuntimeFailure& failure) {
    ShowRuntimeError(host.prompter, failure.failureClass());
    return {};
  }
}

bool NoLimitsSkipsItem(std::int32_t number) {
  constexpr std::int32_t kPortals[] = {1078, 1326, 1531, 1643, 1686, 1749, 839};
  return std::find(std::begin(kPortals), std::end(kPortals), number) != std::end(kPortals);
}

// Both ends belong to the range: 1008 and 1065 keep their limit, 1007 and 1066 do not.
bool NoLimitsKeepsLimit(std::int32_t number) { return number >= 1008 && number <= 1065; }

}  // namespace qst::core
