// How long each job holds a store's write lock on the full demo world,
// beside bare SQLite making the very same writes (the rows the job left,
// found by comparing the store before and after it) in one transaction of
// the store. The job's figure is the longest any of its stores was held,
// from its transaction's begin to its commit; the copy a job makes first is
// outside the lock. Goal: at most 1.2 times the bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

#include "bench_world.h"
#include "btrieve/file_names.h"
#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/diff/apply_changes.h"
#include "core/diff/world_diff.h"
#include "core/tools/backup.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"
#include "core/tools/mass_room_edit.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

fs::path StoreName(core::GameFileId id) { return bt::DbNameFor("wcc" + std::string(core::InfoOf(id).suffix)); }

using Rows = std::map<std::int64_t, std::vector<std::uint8_t>>;

Rows ReadRows(const fs::path& store) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, data FROM data_t", -1, &read, nullptr);
  while (sqlite3_step(read) == SQLITE_ROW) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 1));
    rows[sqlite3_column_int64(read, 0)].assign(p, p + sqlite3_column_bytes(read, 1));
  }
  sqlite3_finalize(read);
  sqlite3_close(db);
  return rows;
}

qst::bench::CopiedWorlds& TheWorlds() {
  static qst::bench::CopiedWorlds worlds;
  return worlds;
}

struct OpenWorld : qst::bench::OpenCopy {
  OpenWorld() : OpenCopy(TheWorlds().work) {}
  // The longest any store of `ids` held its write lock in its last transaction.
  double LongestLockMs(const std::vector<core::GameFileId>& ids) {
    double longest = 0;
    for (auto id : ids) {
      const bt::DbFile* db = manager.FileOf(files.file(id).positionBlock.data());
      if (db != nullptr) longest = std::max(longest, std::chrono::duration<double, std::milli>(db->lastLockHeld()).count());
    }
    return longest;
  }
};

struct Job {
  std::vector<core::GameFileId> files;
  // Runs the job on the open world (with a copy first when `copy`).
  std::function<bool(OpenWorld&, bool copy)> run;
  // Sets the world up for the job first, outside every figure.
  std::function<bool(OpenWorld&)> prepare = [](OpenWorld&) { return true; };
};

// The copy the restore of rows puts rows back from.
fs::path& RestoreSource() {
  static fs::path source;
  return source;
}

core::ToolOutcome Bulk(OpenWorld& w, bool copy, core::BulkOperation op) {
  w.prompter.queueInput("2");
  core::ToolHost host{w.prompter, w.progress, copy, {}, {}};
  return core::RunBulkOperation(op, w.files, host);
}

const std::map<std::string, Job>& Jobs() {
  using core::GameFileId;
  static const std::map<std::string, Job> jobs = {
      {"DivideExp", {{GameFileId::Monster}, [](OpenWorld& w, bool copy) {
         return Bulk(w, copy, core::BulkOperation::DivideExp).completed;
       }}},
      {"NoLevelRestrictions", {{GameFileId::Item}, [](OpenWorld& w, bool copy) {
         return Bulk(w, copy, core::BulkOperation::NoLevelRestrictions).completed;
       }}},
      {"DeleteAllRooms", {{GameFileId::Room}, [](OpenWorld& w, bool copy) {
         core::DeleterForm form{};
         core::ChoiceOf(form, core::DeleterFile::Rooms).checked = true;
         core::ToolHost host{w.prompter, w.progress, copy, {}, {}};
         return core::RunDatabaseDeleter(w.files, host, form).completed;
       }}},
      {"MassRoomEdit", {{GameFileId::Room}, [](OpenWorld& w, bool copy) {
         core::RoomRecord scratch{};
         const auto groups = core::MassRoomGroups(scratch);
         core::MassRoomForm form = core::MassRoomForm::Initial(groups);
         form.map = "1";
         form.fromRoom = "1";
         form.toRoom = "5000";
         const auto light = static_cast<std::size_t>(core::MassRoomForm::IndexOf(groups, "chkLight"));
         form.checked[light] = true;
         form.values[light][0] = "7";
         core::ToolHost host{w.prompter, w.progress, copy, {}, {}};
         return core::RunMassRoomEdit(w.files, host, form).completed;
       }}},
      // Every monster put back from a copy made before every experience was
      // halved: the rows compared, then written under the lock.
      {"RestoreRows", {{GameFileId::Monster},
                       [](OpenWorld& w, bool copy) {
                         core::WorldDiff diff;
                         std::string why;
                         if (core::DiffWorlds({TheWorlds().work, RestoreSource()}, diff, why) != 0) return false;
                         std::vector<const core::RowChange*> chosen;
                         for (const auto& f : diff.files) {
                           for (const auto& c : f.rows) chosen.push_back(&c);
                         }
                         core::ToolHost host{w.prompter, w.progress, copy, {}, {}};
                         return core::ApplyRowChanges(w.files, host, chosen).completed;
                       },
                       [](OpenWorld& w) {
                         std::string why;
                         const fs::path store = TheWorlds().work / StoreName(GameFileId::Monster);
                         return core::CopyStoresAside({store}, "divide-exp", RestoreSource(), why) == 0 &&
                                Bulk(w, false, core::BulkOperation::DivideExp).completed;
                       }}},
  };
  return jobs;
}

// The rows a job's store holds after it, to replay in the bare run.
struct Replay {
  fs::path store;
  Rows before, after;
};

void BM_Job(benchmark::State& state, const std::string& name, bool copy) {
  const Job& job = Jobs().at(name);
  double longest = 0;
  for (auto _ : state) {
    TheWorlds().Reset();
    OpenWorld w;
    if (!job.prepare(w) || !job.run(w, copy)) state.SkipWithError("the job did not complete");
    const double ms = w.LongestLockMs(job.files);
    longest = std::max(longest, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["lock_ms"] = longest;
}

// The same writes as the job's, made by bare SQLite in one transaction.
void BM_Bare(benchmark::State& state, const std::string& name) {
  const Job& job = Jobs().at(name);
  // The job's writes, learnt once from a run of it.
  std::vector<Replay> replays;
  {
    TheWorlds().Reset();
    std::vector<Rows> before;
    {
      OpenWorld w;
      if (!job.prepare(w)) state.SkipWithError("the job could not be set up");
      for (auto id : job.files) before.push_back(ReadRows(TheWorlds().work / StoreName(id)));
      if (!job.run(w, false)) state.SkipWithError("the job did not complete");
    }
    for (std::size_t i = 0; i < job.files.size(); ++i) {
      const fs::path store = TheWorlds().work / StoreName(job.files[i]);
      replays.push_back({store, std::move(before[i]), ReadRows(store)});
    }
  }
  for (auto _ : state) {
    TheWorlds().Reset();
    {
      OpenWorld w;
      if (!job.prepare(w)) state.SkipWithError("the job could not be set up");
    }
    double longest = 0;
    for (const Replay& r : replays) {
      sqlite3* db = nullptr;
      if (sqlite3_open(r.store.c_str(), &db) != SQLITE_OK) std::abort();
      sqlite3_stmt *update = nullptr, *remove = nullptr;
      sqlite3_prepare_v2(db, "UPDATE data_t SET data = ?2 WHERE id = ?1", -1, &update, nullptr);
      sqlite3_prepare_v2(db, "DELETE FROM data_t WHERE id = ?1", -1, &remove, nullptr);
      const auto start = std::chrono::steady_clock::now();
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      for (const auto& [id, row] : r.before) {
        const auto now = r.after.find(id);
        if (now != r.after.end() && now->second == row) continue;
        sqlite3_stmt* s = now == r.after.end() ? remove : update;
        sqlite3_bind_int64(s, 1, id);
        if (s == update) sqlite3_bind_blob(s, 2, now->second.data(), static_cast<int>(now->second.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) std::abort();
        sqlite3_reset(s);
      }
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      sqlite3_finalize(update);
      sqlite3_finalize(remove);
      sqlite3_close(db);
    }
    state.SetIterationTime(longest);
  }
}

void Register() {
  for (const auto& [name, job] : Jobs()) {
    benchmark::RegisterBenchmark(("BM_Job/" + name).c_str(), BM_Job, name, false)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark(("BM_JobWithCopy/" + name).c_str(), BM_Job, name, true)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark(("BM_Bare/" + name).c_str(), BM_Bare, name)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
