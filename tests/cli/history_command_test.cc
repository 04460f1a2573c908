// The world's history through the command line: every job of every command
// that writes goes into it and is undone byte for byte; an undo refused
// writes nothing; an undo is undone in turn; a history that cannot be
// written stops the change; a process killed at any moment leaves the stores
// and the history agreeing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "btrieve/change_journal.h"
#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;

// Every row of every store of a world, by file and row id.
using Rows = std::map<std::string, std::map<std::int64_t, std::string>>;

Rows StoreRows(const fs::path& world) {
  Rows rows;
  for (const auto& e : fs::directory_iterator(world)) {
    if (e.path().extension() != ".DB") continue;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id, data FROM data_t", -1, &stmt, nullptr), SQLITE_OK);
    auto& file = rows[e.path().filename().string()];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
      file[sqlite3_column_int64(stmt, 0)] = std::string(p, p + sqlite3_column_bytes(stmt, 1));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  return rows;
}

// Where two sets of rows first differ, in words; empty when they are the same.
std::string Difference(const Rows& a, const Rows& b) {
  for (const auto& [file, rows] : a) {
    const auto other = b.find(file);
    if (other == b.end()) return file + ": only on one side";
    for (const auto& [id, bytes] : rows) {
      const auto at = other->second.find(id);
      if (at == other->second.end()) return file + " row " + std::to_string(id) + ": only on one side";
      if (at->second != bytes) return file + " row " + std::to_string(id) + ": not the same bytes";
    }
    if (other->second.size() != rows.size()) return file + ": rows only on the other side";
  }
  return b.size() == a.size() ? std::string() : "files only on the other side";
}

fs::path MakeWorld(const test::TempDir& dir) {
  const fs::path world = dir / "world";
  std::string message;
  EXPECT_EQ(core::WriteDemoWorld(world, "cc", core::DemoSize::Small, message), 0) << message;
  return world;
}

// The jobs of the history as `history --format tsv` lists them: id first.
std::vector<std::vector<std::string>> JobLines(const fs::path& world) {
  const auto r = test::RunCliCaptured({"history", world.string(), "--format", "tsv"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    lines.push_back(cells);
  }
  return lines;
}

std::string NewestJob(const fs::path& world) {
  const auto lines = JobLines(world);
  return lines.empty() ? std::string() : lines.front().at(0);
}

// An export of the items with one renamed, one left out and one added:
// what an operator's spreadsheet gives back.
void EditedItemsExport(const fs::path& world, const fs::path& text) {
  ASSERT_EQ(test::RunCliCaptured({"export", world.string(), text.string(), "--only", "Items"}).code, 0);
  std::ifstream in(text / "QST-Items.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  ASSERT_GT(lines.size(), 4u);
  auto cells = [](const std::string& line) {
    std::vector<std::string> c;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) c.push_back(cell);
    return c;
  };
  auto join = [](const std::vector<std::string>& c) {
    std::string line;
    for (std::size_t i = 0; i < c.size(); ++i) line += (i ? "\t" : "") + c[i];
    return line;
  };
  auto renamed = cells(lines[1]);
  renamed[1] = "Renamed In A Sheet";
  lines[1] = join(renamed);
  auto added = cells(lines[3]);
  added[0] = "9999";
  lines.push_back(join(added));
  lines.erase(lines.begin() + 2);
  std::ofstream out(text / "QST-Items.txt", std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << "\n";
}

struct Job {
  const char* name;
  // Runs the job on the world.
  std::function<void(const fs::path& world, const test::TempDir& dir)> run;
  // Gives the world first what the job changes, where the demo world lacks it.
  std::function<void(core::GameFileSet& files)> prepare = {};
};

// Opens the world's game files, lets `change` write to them, and closes them.
void Prepare(const fs::path& world, const std::function<void(core::GameFileSet&)>& change) {
  bt::RecordManager manager;
  core::GameFileSet files(manager);
  core::FixedSettings settings;
  settings.Set("Settings", "DatCallLetters", "cc");
  settings.Set("Settings", "WGPath", world.string() + "/");
  core::ScriptedPrompter prompter;
  ASSERT_TRUE(core::OpenGameFiles(files, settings, prompter));
  change(files);
  core::CloseGameFiles(files, prompter, false);
}

// Rewrites record `number` of `id` after `change` set its shared record.
template <typename Change>
void Rewrite(core::GameFileSet& files, core::GameFileId id, std::int32_t number, Change change) {
  core::GameFile& f = files.file(id);
  ASSERT_EQ(f.GetEqual(number), 0);
  f.ToRecord();
  change();
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

void Ok(const std::vector<std::string>& args) {
  const auto r = test::RunCliCaptured(args);
  ASSERT_EQ(r.code, 0) << args.front() << ": " << r.err;
}

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"DivideExp", [](const fs::path& w, const test::TempDir&) { Ok({"bulk", w.string(), "divide-exp", "3"}); }},
      {"MultiplyExp", [](const fs::path& w, const test::TempDir&) { Ok({"bulk", w.string(), "multiply-exp", "2"}); }},
      {"ResetKillTimes", [](const fs::path& w, const test::TempDir&) { Ok({"bulk", w.string(), "reset-kill-times"}); },
       [](core::GameFileSet& f) {
         Rewrite(f, core::GameFileId::Monster, 3, [&] {
           f.Monster.DateKilled = 12345;
           f.Monster.TimeKilled = 678;
         });
       }},
      {"NoItemLimits", [](const fs::path& w, const test::TempDir&) { Ok({"bulk", w.string(), "no-item-limits"}); },
       [](core::GameFileSet& f) { Rewrite(f, core::GameFileId::Item, 3, [&] { f.Item.GameLimit = 4; }); }},
      {"NoLevelRestrictions",
       [](const fs::path& w, const test::TempDir&) { Ok({"bulk", w.string(), "no-level-restrictions"}); },
       [](core::GameFileSet& f) {
         Rewrite(f, core::GameFileId::Item, 3, [&] {
           f.Item.Ability[0] = 135;
           f.Item.AbilityValue[0] = 10;
         });
       }},
      {"DeleteThreeFiles",
       [](const fs::path& w, const test::TempDir&) { Ok({"delete", w.string(), "Items", "Messages", "Rooms"}); }},
      {"DeleteSomeRows",
       [](const fs::path& w, const test::TempDir&) { Ok({"delete", w.string(), "Items", "--from", "3", "--to", "9"}); }},
      {"ImportWithNewAndDeletedRows",
       [](const fs::path& w, const test::TempDir& dir) {
         EditedItemsExport(w, dir / "text");
         Ok({"import", w.string(), (dir / "text").string(), "--delete-missing"});
       }},
      {"NewRoomsFromTheRoomMap",
       [](const fs::path& w, const test::TempDir&) {
         Ok({"room-map", w.string(), "1", "1", "u", "--new-rooms-from", "5000"});
       }},
      {"CopyUser", [](const fs::path& w, const test::TempDir&) { Ok({"copy-user", w.string(), "Player 3", "Player 4"}); }},
  };
  return jobs;
}

class EveryCommand : public ::testing::TestWithParam<Job> {};

// The command's jobs are in the history (one, or for the room map's new
// room two: the exit, then the room); undoing them puts every row of every
// store back byte for byte, and undoing the undo makes the change again.
TEST_P(EveryCommand, IsUndoneByteForByteAndTheUndoIsUndoneInTurn) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  if (GetParam().prepare) Prepare(w, GetParam().prepare);
  if (HasFatalFailure()) return;
  const Rows before = StoreRows(w);
  const std::size_t earlier = JobLines(w).size();
  GetParam().run(w, dir);
  if (HasFatalFailure()) return;
  const Rows after = StoreRows(w);
  ASSERT_NE(Difference(after, before), "");
  const auto jobs = JobLines(w);
  ASSERT_GT(jobs.size(), earlier);
  std::vector<std::string> undo = {"undo", w.string()};
  for (std::size_t i = 0; i < jobs.size() - earlier; ++i) {
    EXPECT_NE(jobs[i].at(2).find("quillstone-cli"), std::string::npos) << jobs[i].at(2);
    undo.push_back(jobs[i].at(0));
  }
  const auto undone = test::RunCliCaptured(undo);
  ASSERT_EQ(undone.code, 0) << undone.err;
  EXPECT_EQ(Difference(StoreRows(w), before), "");
  const std::string undoJob = NewestJob(w);
  ASSERT_NE(undoJob, jobs.front().at(0));
  EXPECT_NE(JobLines(w).front().at(5).find(jobs.front().at(0)), std::string::npos) << "the undo names the jobs it undid";

  ASSERT_EQ(test::RunCliCaptured({"undo", w.string(), undoJob}).code, 0);
  EXPECT_EQ(Difference(StoreRows(w), after), "");
}

INSTANTIATE_TEST_SUITE_P(History, EveryCommand, ::testing::ValuesIn(Jobs()),
                         [](const auto& param) { return std::string(param.param.name); });

// A restore, and rows put back from a backup, go into the history like any
// job: undoing it gives back the rows as they were before it (the bulk
// run's change that it took back).
TEST(HistoryCommand, ARestoreAndRestoredRowsAreUndoneLikeAnyJob) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& w, const std::string& backup)> args;
    // What the history says of the job.
    std::function<void(const std::vector<std::string>& job, const std::string& backup)> check;
  };
  const std::vector<Case> cases = {
      {"restore", [](const fs::path& w, const std::string& b) { return std::vector<std::string>{"restore", w.string(), b}; },
       [](const std::vector<std::string>& job, const std::string& b) {
         EXPECT_NE(job.at(2).find("Restore " + b), std::string::npos) << job.at(2);
       }},
      {"restore-rows",
       [](const fs::path& w, const std::string& b) {
         return std::vector<std::string>{"restore-rows", w.string(), b, "Monsters", "1", "2", "3"};
       },
       [](const std::vector<std::string>& job, const std::string&) { EXPECT_EQ(job.at(4), "3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path w = MakeWorld(dir);
    Ok({"bulk", w.string(), "divide-exp", "2"});
    const Rows divided = StoreRows(w);
    const auto backups = test::BackupsIn(w);
    ASSERT_EQ(backups.size(), 1u);
    Ok(c.args(w, backups.front()));
    ASSERT_NE(Difference(StoreRows(w), divided), "");
    const auto jobs = JobLines(w);
    ASSERT_EQ(jobs.size(), 2u);
    c.check(jobs.front(), backups.front());
    Ok({"undo", w.string(), jobs.front().at(0)});
    EXPECT_EQ(Difference(StoreRows(w), divided), "");
  }
}

// A row written back as it was (an editor's save of a record left alone)
// is no change: it makes no job.
TEST(HistoryCommand, AWriteThatChangesNothingMakesNoJob) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  Prepare(w, [](core::GameFileSet& f) { Rewrite(f, core::GameFileId::Monster, 3, [] {}); });
  EXPECT_TRUE(JobLines(w).empty());
  Prepare(w, [](core::GameFileSet& f) { Rewrite(f, core::GameFileId::Monster, 3, [&] { f.Monster.Gold += 1; }); });
  EXPECT_EQ(JobLines(w).size(), 1u);
}

// Undo refused when a row changed since the job (here by another program):
// exit 2 naming the row, nothing written, no job added.
TEST(HistoryCommand, AnUndoIsRefusedWhenARowChangedSinceAndWritesNothing) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  Ok({"bulk", w.string(), "divide-exp", "2"});
  const std::string job = NewestJob(w);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((w / "WCCKNMS2.DB").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE data_t SET data = data WHERE id = 7; UPDATE data_t SET data = "
                               "substr(data, 1, 40) || x'ff' || substr(data, 42) WHERE id = 7",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const Rows before = StoreRows(w);
  const auto r = test::RunCliCaptured({"undo", w.string(), job});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Nothing was undone: these rows have been changed since:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(WCCKNMS2.DB)"), std::string::npos) << r.err;
  EXPECT_EQ(Difference(StoreRows(w), before), "");
  EXPECT_EQ(NewestJob(w), job);
}

// Undoing several jobs at once goes back past all of them, newest first;
// a row two jobs changed ends as it was before the first.
TEST(HistoryCommand, SeveralJobsAreUndoneTogether) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  const Rows before = StoreRows(w);
  Ok({"bulk", w.string(), "divide-exp", "2"});
  const std::string first = NewestJob(w);
  Ok({"bulk", w.string(), "multiply-exp", "5"});
  const std::string second = NewestJob(w);
  // The older one alone cannot go back: the newer one changed its rows since.
  EXPECT_EQ(test::RunCliCaptured({"undo", w.string(), first}).code, 2);
  Ok({"undo", w.string(), first, second});
  EXPECT_EQ(Difference(StoreRows(w), before), "");
}

// What the listing shows and how it chooses: newest first; --file and
// --key choose the jobs that touched a record; a job's rows name the
// record and the fields before and after; arguments read literally.
TEST(HistoryCommand, ListsJobsAndRowsAndRefusesWrongArguments) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  const std::string W = w.string();
  const auto empty = test::RunCliCaptured({"history", W});
  EXPECT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  Ok({"bulk", W, "divide-exp", "2"});
  Ok({"delete", W, "Items", "--from", "3", "--to", "3"});
  const auto jobs = JobLines(w);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].at(3), "WCCITEM2.DB");
  EXPECT_EQ(jobs[0].at(4), "1");
  EXPECT_EQ(jobs[1].at(3), "WCCKNMS2.DB");
  EXPECT_GT(std::stoi(jobs[0].at(0)), std::stoi(jobs[1].at(0)));

  const auto items = test::RunCliCaptured({"history", W, "--file", "Items", "--key", "3"});
  EXPECT_EQ(items.code, 0) << items.err;
  EXPECT_NE(items.out.find("job " + jobs[0].at(0) + " "), std::string::npos) << items.out;
  EXPECT_EQ(items.out.find("job " + jobs[1].at(0) + " "), std::string::npos) << items.out;
  EXPECT_EQ(test::RunCliCaptured({"history", W, "--file", "Items", "--key", "4"}).out, "");
  // The file on disk in any case stands for the world's own file.
  EXPECT_EQ(test::RunCliCaptured({"history", W, "--file", "wccitem2.db", "--key", "3"}).out, items.out);

  const auto rows = test::RunCliCaptured({"history", W, jobs[1].at(0)});
  EXPECT_EQ(rows.code, 0) << rows.err;
  EXPECT_NE(rows.out.find("Monster 2 (WCCKNMS2.DB): changed\n  Experience: 200 -> 100\n"), std::string::npos)
      << rows.out;
  // A room's exit as the Room editor labels it.
  Ok({"room-map", W, "1", "1", "u", "--new-rooms-from", "5000"});
  const auto exits = test::RunCliCaptured({"history", W, JobLines(w)[1].at(0)});
  EXPECT_NE(exits.out.find("Room 1/1 (WCCMP002.DB): changed\n  Exit Up: 0 -> 5000\n"), std::string::npos) << exits.out;
  const auto deleted = test::RunCliCaptured({"history", W, jobs[0].at(0), "--format", "json"});
  EXPECT_NE(deleted.out.find("\"key\": \"3\", \"change\": \"deleted\""), std::string::npos) << deleted.out;

  struct Wrong {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Wrong> wrong = {
      {{"history", W, "1x"}, "ID '1x': not a whole number"},
      {{"history", W, "--format", "xml"}, "--format 'xml': text, tsv or json"},
      {{"history", W, "--since", "2027-02-30"}, "--since '2027-02-30'"},
      {{"history", W, "--key", "3"}, "--key needs --file"},
      {{"history", W, "--file", "Potions"}, "--file 'Potions': no game file"},
      {{"history", W, "--bogus"}, "unknown option --bogus"},
      {{"history", W, "999"}, "job 999 is not in the history"},
      {{"undo", W}, "give the world folder and the jobs"},
      {{"undo", W, "0"}, "ID '0'"},
      {{"undo", W, "999"}, "job 999 is not in the history"},
  };
  const Rows before = StoreRows(w);
  for (const Wrong& row : wrong) {
    SCOPED_TRACE(row.named);
    const auto r = test::RunCliCaptured(row.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
  }
  EXPECT_EQ(Difference(StoreRows(w), before), "");
  EXPECT_EQ(JobLines(w).size(), 4u);
}

// A history that cannot be written (a folder where its file should be)
// stops the change: exit 2 naming it, every store as it was.
TEST(HistoryCommand, AHistoryThatCannotBeWrittenStopsTheChange) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  fs::create_directories(bt::ChangeJournal::PathFor(w));
  const Rows before = StoreRows(w);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"bulk", w.string(), "divide-exp", "2", "--no-backup"},
        std::vector<std::string>{"delete", w.string(), "Items", "Rooms", "--no-backup"}}) {
    const auto r = test::RunCliCaptured(args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.err.find("history.db"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was kept"), std::string::npos) << r.err;
    EXPECT_EQ(Difference(StoreRows(w), before), "");
  }
}

// Jobs killed at moments chosen at random, many times over: once the world
// is opened again, following the history's jobs in order from the rows as
// they were leads exactly to the rows as they are: no change is in a store
// without its entry, and no entry is for a change that did not land.
TEST(HistoryCommand, KilledAtAnyMomentTheStoresAndTheHistoryAgree) {
  test::TempDir dir;
  const fs::path w = MakeWorld(dir);
  const Rows start = StoreRows(w);
  std::mt19937 random(20270105);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::ChildProcess job;
    ASSERT_TRUE(job.Start([&](const std::function<void()>& ready) {
      ready();
      for (int i = 0;; ++i) {
        test::RunCliCaptured({"bulk", w.string(), i % 2 ? "divide-exp" : "multiply-exp", "2", "--no-backup"});
        test::RunCliCaptured({"delete", w.string(), "Items", "Messages", "--from", std::to_string(i % 7),
                              "--to", std::to_string(i % 7 + 2), "--no-backup"});
      }
    }));
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 60000));
    job.Kill();
    // The next open settles what the kill cut off.
    ASSERT_EQ(test::RunCliCaptured({"verify", w.string()}).code, 0);

    Rows rows = start;
    std::unique_ptr<bt::ChangeJournal> journal;
    std::string message;
    ASSERT_EQ(bt::ChangeJournal::Open(bt::ChangeJournal::PathFor(w), false, journal, message), 0) << message;
    std::vector<bt::JournalJob> jobs;
    ASSERT_EQ(journal->Jobs({}, 0, jobs), 0);
    std::vector<bt::JournalJob> cut;
    ASSERT_EQ(journal->CutOff(cut), 0);
    EXPECT_TRUE(cut.empty()) << "a job left going on";
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
      std::vector<bt::JournalRow> changes;
      ASSERT_EQ(journal->Rows(it->id, changes), 0);
      for (const auto& c : changes) {
        auto& file = rows[c.file];
        const auto at = file.find(c.row);
        const std::optional<std::string> now =
            at == file.end() ? std::nullopt : std::optional<std::string>(at->second);
        const auto text = [](const std::optional<bt::RecordBytes>& b) {
          return b ? std::optional<std::string>(std::string(b->begin(), b->end())) : std::nullopt;
        };
        ASSERT_EQ(now, text(c.before)) << "job " << it->id << ", " << c.file << " row " << c.row;
        if (c.after) {
          file[c.row] = *text(c.after);
        } else {
          file.erase(c.row);
        }
      }
    }
    EXPECT_EQ(Difference(rows, StoreRows(w)), "");
  }
}

}  // namespace
}  // namespace qst
