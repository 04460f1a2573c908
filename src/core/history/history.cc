/*
 * Reads a world's change journal back for display and puts recorded changes back. The small
 * functions turn settings, times, job sources and rows into bounds, numbers and text, while
 * JobDiff reshapes a job's rows into the comparison form used for two worlds. Undo opens the
 * journal, folds the chosen jobs into one plan per row, then writes the plans through the record
 * manager inside one transaction. Planning finishes before the transaction begins, so a refusal up
 * to that point has nothing to roll back.
 */
#include "core/history/history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

#include "btrieve/record_manager.h"
#include "core/data/cp437.h"
#include "core/data/record_ref.h"

namespace qst::core {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// The whole text must be the number: "30" gives 30, while "", "30 ", "+30", "0", "-5" and a value
// too large for 64 bits all give the fallback.
std::int64_t WholeAboveZero(const std::string& text, std::int64_t fallback) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return fallback;
  return v;
}

// The open store of the world's game file kept in `fileName`, or null.
std::shared_ptr<bt::DbFile> StoreOf(GameFileSet& files, const std::string& fileName) {
  // Null comes back for a name that belongs to no game file, for a file that is not open, and for
  // one open under a different store name, so a row is not written into another store of the same
  // kind.
  const GameFileInfo* info = InfoForFileName(fileName);
  if (info == nullptr) return nullptr;
  const GameFile& f = files.file(info->id);
  if (!f.open || f.storeName() != fileName) return nullptr;
  return files.manager().OpenStore(f.store()->path());
}

// Each name starts its own line, so the result is appended straight after a sentence. Twelve names
// give ten lines and "and 2 more".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  const std::size_t shown = std::min<std::size_t>(names.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) text += "\n" + names[i];
  if (names.size() > shown) text += "\nand " + std::to_string(names.size() - shown) + " more";
  return text;
}

}  // namespace

bt::HistoryBounds HistoryBoundsFrom(SettingsSource& settings) {
  bt::HistoryBounds bounds;
  // The cap is applied while the value is still 64 bits wide, so the cast to int cannot overflow.
  bounds.days = static_cast<int>(
      std::min<std::int64_t>(WholeAboveZero(settings.ReadSetting("Options", "HistoryDays"), bounds.days), 100000));
  bounds.megabytes = std::min<std::int64_t>(
      WholeAboveZero(settings.ReadSetting("Options", "HistoryMegabytes"), bounds.megabytes), 1 << 30);
  return bounds;
}

bt::Status OpenHistory(const fs::path& worldFolder, std::unique_ptr<bt::ChangeJournal>& journal,
                       std::string& message) {
  journal.reset();
  const fs::path path = bt::ChangeJournal::PathFor(worldFolder);
  std::error_code ec;
  // Success with a null journal means there is no history, so callers must test the pointer as
  // well as the status.
  if (!fs::exists(path, ec)) return bt::status::kSuccess;
  return bt::ChangeJournal::Open(path, false, journal, message);
}

std::string SourceText(const bt::ChangeSource& source) {
  return source.job.empty() ? source.what : source.what + ": " + source.job;
}

std::string JobTimeText(std::int64_t ms) {
  // Whole seconds are enough for the format, so the milliseconds are dropped.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::optional<std::int64_t> ParseSince(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  std::tm tm{};
  // The trailing %c must stay unmatched: a count of exactly 3 (or 5 with a time) shows that
  // nothing follows the last number.
  if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3) {
  } else if (text.size() == 16 && text[10] == 'T' &&
             std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5) {
  } else {
    return std::nullopt;
  }
  // sscanf skips blanks and accepts short numbers, so " 2024-1-05" passes the length and count
  // tests; its fifth character is '4', not '-', and it is refused here.
  for (std::size_t i : {4u, 7u}) {
    if (text[i] != '-') return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 || mi < 0) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // A negative value lets mktime work out whether daylight saving time applies at that moment.
  tm.tm_isdst = -1;
  // mktime rolls an impossible day over instead of failing: 2024-04-31 becomes 1 May, so tm_mday
  // comes back as 1 and no longer equals d.
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d) return std::nullopt;  // 31 April and the like
  return static_cast<std::int64_t>(t) * 1000;
}

std::string HistoryRowKey(GameFileId file, const std::vector<std::uint8_t>& row) {
  // RecordOfRow is handed only a pointer, so the length has to be checked first.
  if (row.size() < SharedFieldMap(file).rowLength()) return {};
  return Cp437ToUtf8(RecordText(RecordOfRow(file, row.data())));
}

std::string RowText(const bt::JournalRow& row) {
  const GameFileInfo* info = InfoForFileName(row.file);
  const std::string entity = info != nullptr ? info->entity : std::string("Row");
  return entity + " " + row.key + " (" + row.file + ")";
}

std::vector<FileDiff> JobDiff(const std::vector<bt::JournalRow>& rows) {
  std::vector<FileDiff> files;
  for (const bt::JournalRow& r : rows) {
    const GameFileInfo* info = InfoForFileName(r.file);
    if (info == nullptr) continue;
    // Only the last group is compared, which keeps the job's order: rows of files A, A, B, A give
    // three groups.
    if (files.empty() || files.back().worldName != r.file) {
      FileDiff& f = files.emplace_back();
      f.file = info->id;
      f.worldName = r.file;
      f.otherName = r.file;
    }
    // Taken after any growth of `files`, since emplace_back may move the elements.
    FileDiff& f = files.back();
    RowChange& c = f.rows.emplace_back();
    c.file = info->id;
    c.kind = !r.before ? RowChangeKind::OnlyInOther : !r.after ? RowChangeKind::OnlyInWorld : RowChangeKind::Changed;
    if (r.before) c.world.assign(r.before->begin(), r.before->end());
    if (r.after) c.other.assign(r.after->begin(), r.after->end());
    // An inserted row has no earlier bytes, so its record is built from the later ones.
    const std::vector<std::uint8_t>& shown = r.before ? c.world : c.other;
    c.record = RecordOfRow(info->id, shown.data());
    if (c.kind == RowChangeKind::Changed) c.fields = CompareRowFields(info->id, c.world, c.other);
    // Counts the job's rows present on each side: two changes and one insert give 2 and 3.
    f.worldRows += r.before ? 1 : 0;
    f.otherRows += r.after ? 1 : 0;
  }
  return files;
}

bt::Status NewestChange(bt::ChangeJournal& journal, const std::string& file, const std::string& key,
                        std::optional<bt::JournalJob>& job, std::optional<bt::JournalRow>& row) {
  job.reset();
  row.reset();
  std::vector<bt::JournalRow> rows;
  // With no matching row this returns success and leaves both results empty.
  if (bt::Status s = journal.RecentRows({file, key, 0}, 1, rows); s != bt::status::kSuccess || rows.empty()) return s;
  row = std::move(rows.front());
  return journal.Job(row->job, job);
}

bt::Status JobsAfter(bt::ChangeJournal& journal, std::int64_t job, std::vector<std::int64_t>& ids) {
  ids.clear();
  std::vector<bt::JournalJob> jobs;
  if (bt::Status s = journal.Jobs({}, 0, jobs); s != bt::status::kSuccess) return s;
  for (const auto& j : jobs) {
    if (j.id > job) ids.push_back(j.id);
  }
  return bt::status::kSuccess;
}

UndoResult Undo(GameFileSet& files, const fs::path& worldFolder, const UndoChoice& choice) {
  UndoResult result;
  auto refuse = [&](bt::Status s, std::string message) {
    result.status = s;
    result.message = std::move(message);
    return result;
  };
  std::unique_ptr<bt::ChangeJournal> journal;
  std::string why;
  if (bt::Status s = OpenHistory(worldFolder, journal, why); s != bt::status::kSuccess) return refuse(s, why);
  if (!journal) return refuse(bt::status::kFileNotFound, worldFolder.string() + ": the world has no history yet");

  std::vector<std::int64_t> ids = choice.jobs;
  // A single chosen row takes precedence over any list of jobs.
  if (choice.row) ids = {choice.row->first};
  std::sort(ids.begin(), ids.end(), std::greater<>());
  // A job listed twice would have its rows walked twice, and the second pass would look like a
  // foreign change. {3, 5, 3} becomes {5, 3}.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return refuse(bt::status::kInvalidOperation, "no job was chosen to undo");

  // What each row must be now (as the newest of the jobs left it) and what
  // it becomes (as it was before the oldest), following the jobs back.
  struct Plan {
    bt::JournalRow row;  // the oldest job's row: before is the target
    std::optional<bt::RecordBytes> now;
  };
  std::map<std::pair<std::string, std::int64_t>, Plan> plans;
  std::vector<std::string> between;
  for (std::int64_t id : ids) {
    std::optional<bt::JournalJob> job;
    if (bt::Status s = journal->Job(id, job); s != bt::status::kSuccess) return refuse(s, journal->message());
    if (!job) return refuse(bt::status::kKeyNotFound, "job " + std::to_string(id) + " is not in the history");
    std::vector<bt::JournalRow> rows;
    if (bt::Status s = journal->Rows(id, rows); s != bt::status::kSuccess) return refuse(s, journal->message());
    // Walked backwards so that, when one job changed a row several times, its last change is met
    // first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (choice.row && it->seq != choice.row->second) continue;
      // The first sighting is the newest change and fixes `now`; older ones replace only `row`. If
      // job 3 made A into B and job 5 made B into C, the plan ends with now C and target A.
      auto [at, fresh] = plans.try_emplace({it->file, it->row}, Plan{*it, it->after});
      if (!fresh) {
        // A newer job began from this row as it was: another program's
        // change in between would be lost by going back past it.
        if (at->second.row.before != it->after) between.push_back(RowText(*it));
        at->second.row = *it;
      }
    }
  }
  if (choice.row && plans.empty()) {
    return refuse(bt::status::kKeyNotFound, "job " + std::to_string(choice.row->first) + " has no row " +
                                                std::to_string(choice.row->second));
  }
  if (!between.empty()) {
    return refuse(bt::status::kConflict,
                  "Nothing was undone: these rows were changed by another program between the jobs:" + Listed(between));
  }

  std::string what = "job";
  if (ids.size() > 1) what = "jobs";
  // The ids run newest first, so they are read from the end: {5, 3} is worded "jobs 3, 5".
  for (std::size_t i = 0; i < ids.size(); ++i) what += (i == 0 ? " " : ", ") + std::to_string(ids[ids.size() - 1 - i]);
  if (choice.row) what = "a row of job " + std::to_string(choice.row->first);
  const bt::ChangeSourceScope source("Undo", what);
  bt::RecordManager& manager = files.manager();
  if (bt::Status s = manager.Call(bt::op::kBeginTransaction + bt::op::kConcurrent, nullptr, nullptr, nullptr, nullptr,
                                  0, 0);
      s != bt::status::kSuccess) {
    return refuse(s, manager.lastMessage());
  }
  // Undoing one row does not undo its whole job, so no job ids are passed then.
  manager.setUndoes(choice.row ? std::vector<std::int64_t>{} : ids);
  auto abort = [&] { manager.Call(bt::op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, 0); };
  // Rows that go first, then rows rewritten, then rows that come back, so
  // that a key given up by one is free for another.
  std::vector<const Plan*> order;
  for (const auto& [key, plan] : plans) order.push_back(&plan);
  auto rank = [](const Plan* p) { return !p->row.before ? 0 : p->now ? 1 : 2; };
  // Within a rank the map's order stays: by file name, then by row number.
  std::stable_sort(order.begin(), order.end(), [&](const Plan* a, const Plan* b) { return rank(a) < rank(b); });
  std::vector<std::string> changed;
  for (const Plan* plan : order) {
    const std::shared_ptr<bt::DbFile> store = StoreOf(files, plan->row.file);
    if (!store) {
      abort();
      return refuse(bt::status::kFileNotOpen, plan->row.file + ": not open, so nothing was undone");
    }
    // Passes both the expected present bytes and the target; an empty target removes the row, and
    // an empty present state means it has to be absent now.
    const bt::Status s = manager.PutRow(store, plan->row.row, plan->now, plan->row.before);
    if (s == bt::status::kConflict) {
      // The loop goes on after a conflict so that the message can name the other changed rows too.
      changed.push_back(RowText(plan->row));
      continue;
    }
    if (s != bt::status::kSuccess) {
      // Copied before the abort, which is another call on the same manager.
      const std::string message = manager.lastMessage();
      abort();
      return refuse(s, message + "; nothing was undone");
    }
    ++result.rows;
  }
  if (!changed.empty()) {
    abort();
    // Rows written before or after the conflict were counted, but the abort takes them back.
    result.rows = 0;
    return refuse(bt::status::kConflict, "Nothing was undone: these rows have been changed since:" + Listed(changed));
  }
  if (bt::Status s = manager.Call(bt::op::kEndTransaction, nullptr, nullptr, nullptr, nullptr, 0, 0);
      s != bt::status::kSuccess) {
    result.rows = 0;
    return refuse(s, manager.lastMessage() + "; nothing was undone");
  }
  result.job = manager.lastJob();
  result.message = "Undone: " + what + " (" + std::to_string(result.rows) + (result.rows == 1 ? " row" : " rows") +
                   " put back)";
  // A job number of 0 means there is no job to name, so the message leaves it out.
  if (result.job != 0) result.message += ", as job " + std::to_string(result.job);
  return result;
}

}  // namespace qst::core
