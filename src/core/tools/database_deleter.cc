/*
 * Deletes rows from the chosen game files in one run, each file either whole or by a range of key
 * numbers. RunDatabaseDeleter passes the form to the inner Run, which collects the checked files,
 * reads their ranges, asks one question for all of them and begins a single FileRun. A Deleter
 * then takes the files one by one and reports how each ended, and Run turns that into a commit, a
 * failure or a cancel. The ranges must be read before the question, which prints them.
 */
#include "core/tools/database_deleter.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/records/message_textblock_bank.h"
#include "core/tools/backup.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

using Key = DeleterRowInfo::Key;

// The order matters: DeleterRowOf uses the enumerator as an index, so the rows must stand in the
// order of DeleterFile, and Run deletes in this order. Files with Key::None can only be deleted
// whole.
constexpr DeleterRowInfo kRows[] = {
    {DeleterFile::Messages, "Messages", GameFileId::Message, Key::Number32, "GETFIRST Messages, Error: "},
    {DeleterFile::Items, "Items", GameFileId::Item, Key::Number32, "GETFIRST Items, Error: "},
    {DeleterFile::Spells, "Spells", GameFileId::Spell, Key::Number16, "GETFIRST Spells, Error: "},
    {DeleterFile::Classes, "Classes", GameFileId::Class, Key::Number16, "GETFIRST classes, Error: "},
    {DeleterFile::Races, "Races", GameFileId::Race, Key::Number16, "GETFIRST races, Error: "},
    {DeleterFile::Shops, "Shops", GameFileId::Shop, Key::Number32, "GETFIRST shops, Error: "},
    {DeleterFile::Rooms, "Rooms", GameFileId::Room, Key::None, "GETFIRST Rooms, Error: "},
    {DeleterFile::Actions, "Actions", GameFileId::Action, Key::None, "GETFIRST actions, Error: "},
    {DeleterFile::Monsters, "Monsters", GameFileId::Monster, Key::Number32, "GETFIRST monsters, Error: "},
    {DeleterFile::Users, "Users", GameFileId::User, Key::None, "User, BGETFIRST, Error: "},
    {DeleterFile::Bankbooks, "Bankbooks", GameFileId::Bank, Key::None, "Bank, BGETFIRST, Error: "},
    {DeleterFile::Textblocks, "Textblocks", GameFileId::Textblock, Key::Textblock, "GETFIRST Textblock, Error: "},
};

// The order in which the question lists the files, not the order of deletion. A file left out here
// would be deleted without the question naming it.
constexpr DeleterFile kWindowOrder[] = {
    DeleterFile::Items,    DeleterFile::Monsters, DeleterFile::Spells,     DeleterFile::Shops,
    DeleterFile::Races,    DeleterFile::Classes,  DeleterFile::Messages,   DeleterFile::Textblocks,
    DeleterFile::Rooms,    DeleterFile::Actions,  DeleterFile::Users,      DeleterFile::Bankbooks,
};

// The textblock parts a range deletes for each number.
constexpr std::int16_t kLastTextblockPart = 10;

// The first-read message with another record-manager call in it, for the
// failures the window never had a message of its own for.
std::string MessageFor(const DeleterRowInfo& row, const char* call) {
  // The search also hits inside BGETFIRST and swaps just those eight letters: "User, BGETFIRST,
  // Error: " with DELETE becomes "User, BDELETE, Error: ".
  std::string text = row.firstRead;
  const auto at = text.find("GETFIRST");
  if (at != std::string::npos) text.replace(at, 8, call);
  return text;
}

// Both ends are included. The 64-bit type lets the loop counter pass the largest key: with `to` at
// 2147483647 it must reach 2147483648 for the loop to end.
struct Range {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

Range ReadRange(const DeleterRowInfo& row, const DeleterChoice& choice) {
  // Textblock numbers are held to 16 bits like Number16 keys, which is what lets Deleter::Run
  // narrow them to int16 without loss.
  const bool wide = row.key == Key::Number32;
  const std::int64_t low = wide ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int16_t>::min();
  const std::int64_t high = wide ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int16_t>::max();
  return {ReadNumberBox(choice.from, low, high), ReadNumberBox(choice.to, low, high)};
}

bool UsesRange(const DeleterRowInfo& row, const DeleterChoice& choice) {
  return row.key != Key::None && !choice.all;
}

// How one file's deletions ended.
enum class Step { Done, Failed, Cancelled };

class Deleter {
 public:
  Deleter(GameFileSet& files, ToolHost& host, ToolOutcome& outcome)
      : files_(files), host_(host), outcome_(outcome) {}

  // Deletes in one file. On a failure `failure_` says what failed, naming
  // the file as it is on disk and the cause.
  Step Run(const DeleterRowInfo& row, const DeleterChoice& choice, const Range& range) {
    GameFile& f = files_.file(row.id);
    const std::string fileName = ShownFileName(f);
    long& rows = outcome_.rowsOf(fileName);
    host_.progress.setPanel(1, fileName);
    host_.progress.setPanel(2, "1");
    // Also done ahead of a range, where it only shows that the file can be read and has rows; the
    // lookups by number do not build on its position.
    bt::Status s = f.Call(bt::op::kGetFirst);
    if (s == bt::status::kEndOfFile) {
      // An empty file is reported, and the run goes on.
      host_.prompter.message(row.firstRead + StatusText(s));
      return Step::Done;
    }
    if (s != bt::status::kSuccess) return Fail(row.firstRead + f.FailureText(s));
    if (!UsesRange(row, choice)) {
      long count = 1;
      while (s == bt::status::kSuccess) {
        // A Btrieve delete keeps the place in the file, so the GETNEXT below goes on with the row
        // after the deleted one and no new first read is needed.
        if (const bt::Status d = f.Call(bt::op::kDelete); d != bt::status::kSuccess) {
          return Fail(MessageFor(row, "DELETE") + f.FailureText(d));
        }
        ++rows;
        s = f.Call(bt::op::kGetNext);
        host_.progress.setPanel(2, std::to_string(++count));
        host_.progress.pump();
        if (host_.progress.cancelled()) return Step::Cancelled;
      }
      if (s != bt::status::kEndOfFile) return Fail(MessageFor(row, "GETNEXT") + f.FailureText(s));
      return Step::Done;
    }
    // The range 10 to 12 tries three numbers. When `from` is above `to`, nothing is deleted and
    // the file still ends as Done.
    for (std::int64_t n = range.from; n <= range.to; ++n) {
      if (row.key == Key::Textblock) {
        // A textblock number can span several rows, one for each part. All eleven parts, 0 to 10,
        // are tried even after a missing one, so a gap does not leave later parts behind.
        for (std::int16_t part = 0; part <= kLastTextblockPart; ++part) {
          TextblockKey key = files_.textblockKey;
          key.PartNumber = part;
          key.Number = static_cast<std::int16_t>(n);
          std::uint8_t bytes[TextblockKey::kSize];
          key.Write(bytes);
          s = f.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes);
          if (!DeleteFound(row, f, s, rows)) return Step::Failed;
        }
      } else {
        s = f.GetEqual(static_cast<std::int32_t>(n));
        if (!DeleteFound(row, f, s, rows)) return Step::Failed;
      }
      host_.progress.setPanel(2, std::to_string(n));
      host_.progress.pump();
      if (host_.progress.cancelled()) return Step::Cancelled;
    }
    return Step::Done;
  }

  const std::string& failure() const { return failure_; }

 private:
  // Deletes the row just read; a missing number is passed over silently.
  bool DeleteFound(const DeleterRowInfo& row, GameFile& f, bt::Status read, long& rows) {
    if (read == bt::status::kKeyNotFound) return true;
    if (read != bt::status::kSuccess) {
      Fail(MessageFor(row, "GETEQUAL") + f.FailureText(read));
      return false;
    }
    if (const bt::Status d = f.Call(bt::op::kDelete); d != bt::status::kSuccess) {
      Fail(MessageFor(row, "DELETE") + f.FailureText(d));
      return false;
    }
    ++rows;
    return true;
  }
  // Returns the step so that Run can store the text and leave in one statement; DeleteFound drops
  // the result and returns false instead.
  Step Fail(std::string message) {
    failure_ = std::move(message);
    return Step::Failed;
  }

  GameFileSet& files_;
  ToolHost& host_;
  ToolOutcome& outcome_;
  std::string failure_;
};

// A checked file of a run, with its range once read.
struct Planned {
  const DeleterRowInfo* row;
  Range range;
};

// What the run will delete, file by file in the window's order: "Delete
// these rows?", then "Items (wccitem2.dat): every row" or "Textblocks
// (wcctext2.dat): numbers 10 to 12".
std::string Question(GameFileSet& files, const std::vector<Planned>& steps, const DeleterForm& form) {
  std::string text = "Delete these rows?\r\n";
  // The steps stand in table order, so they are searched once for each window entry to bring the
  // text into window order.
  for (const DeleterFile file : kWindowOrder) {
    for (const Planned& step : steps) {
      if (step.row->file != file) continue;
      text += std::string("\r\n") + step.row->name + " (" + ShownFileName(files.file(step.row->id)) + "): ";
      if (UsesRange(*step.row, form[static_cast<std::size_t>(file)])) {
        text += "numbers " + std::to_string(step.range.from) + " to " + std::to_string(step.range.to);
      } else {
        text += "every row";
      }
    }
  }
  return text;
}

void Run(GameFileSet& files, ToolHost& host, const DeleterForm& form, ToolOutcome& outcome) {
  Prompter& prompter = host.prompter;
  Progress& progress = host.progress;
  std::vector<Planned> steps;
  for (const auto& row : kRows) {
    const DeleterChoice& choice = form[static_cast<std::size_t>(row.file)];
    if (choice.checked) steps.push_back({&row, {}});
  }
  // Every range is read before anything else: a number beyond its key stops
  // the run before the question.
  try {
    for (auto& step : steps) {
      const DeleterChoice& choice = form[static_cast<std::size_t>(step.row->file)];
      // A file deleted whole keeps the default range and its number boxes are not read, so a bad
      // number there cannot stop the run.
      if (UsesRange(*step.row, choice)) step.range = ReadRange(*step.row, choice);
    }
  } catch (const RuntimeFailure& failure) {
    ShowRuntimeError(prompter, failure.failureClass());
    return;
  }
  // Every file in one transaction: a failure or a cancel in any file undoes
  // the deletions in all of them.
  std::vector<GameFileId> ids;
  for (const auto& step : steps) ids.push_back(step.row->id);
  FileRun run(files, host, outcome, "delete");
  // With no file checked, both the question and begin are skipped, and the deletion loop has
  // nothing to do.
  if (!ids.empty() && !ConfirmRun(prompter, "Database Deleter", Question(files, steps, form), run.PlanCopy(ids))) {
    return;
  }
  if (host.closeWindows) host.closeWindows();
  outcome.started = true;
  BusyScope busy(host);
  // The extra one, with `done` starting at 1, makes the bar move at once and end full: three files
  // give 25, 50, 75 and 100. It also keeps the divisor above zero when no file is checked.
  const long total = static_cast<long>(steps.size()) + 1;
  long done = 1;
  auto showProgress = [&] { progress.setValue(static_cast<int>(done * 100 / total)); };
  // Clears the panels; every return below this point calls it first.
  auto finish = [&] {
    progress.setPanel(1, "");
    progress.setPanel(2, "");
  };
  showProgress();
  progress.pump();

  if (!ids.empty() && !run.begin(ids)) {
    finish();
    return;
  }
  Deleter deleter(files, host, outcome);
  for (const auto& step : steps) {
    const Step result = deleter.Run(*step.row, form[static_cast<std::size_t>(step.row->file)], step.range);
    if (result != Step::Done) {
      if (result == Step::Cancelled) {
        run.cancel();
      } else {
        run.fail(deleter.failure());
      }
      finish();
      return;
    }
    ++done;
    showProgress();
  }
  if (!run.commit()) {
    finish();
    return;
  }
  outcome.completed = true;
  prompter.message("Deletetion Complete." + run.backupNote(), Icon::Information);
  finish();
}

}  // namespace

std::span<const DeleterRowInfo> DeleterRows() { return kRows; }

const DeleterRowInfo& DeleterRowOf(DeleterFile file) { return kRows[static_cast<std::size_t>(file)]; }

std::optional<DeleterFile> DeleterFileNamed(std::string_view name) {
  for (const auto& row : kRows) {
    const std::string_view n = row.name;
    // The sizes must be compared first, since this form of std::equal reads as many characters
    // from `name` as the table's name has. Case is ignored, so "ITEMS" finds Items.
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return row.file;
    }
  }
  return std::nullopt;
}

std::span<const DeleterFile> DeleterWindowOrder() { return kWindowOrder; }

ToolOutcome RunDatabaseDeleter(GameFileSet& files, ToolHost& host, const DeleterForm& form) {
  // Declared outside the try so that what Run has recorded in it survives a runtime failure; only
  // `completed` is taken back.
  ToolOutcome outcome;
  try {
    Run(files, host, form, outcome);
  } catch (const RuntimeFailure& failure) {
    ShowRuntimeError(host.prompter, failure.failureClass());
    outcome.completed = false;
  }
  return outcome;
}

}  // namespace qst::core
