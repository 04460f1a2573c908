// The bulk tools on the full demo world beside bare SQLite doing the same row
// changes in one transaction: each monster and item command, and deleting
// every room through the database deleter. Each pair runs on a fresh copy of
// the file; copying and opening are outside the timing. The tools should take
// at most 1.5 times the bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "bench_world.h"
#include "btrieve/file_names.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// The "cc" inside "wcc" is the same call letters that the world is written and opened with;
// another value here would name stores that are not in the folder.
fs::path StoreName(core::GameFileId id) { return bt::DbNameFor("wcc" + std::string(core::InfoOf(id).suffix)); }

// Monsters killed at some time, so that resetting the times changes rows.
void KilledAtSomeTime(const fs::path& folder) {
  // This runs once on the pristine folder before the first copy is made, so each working copy
  // starts with killed monsters.
  sqlite3* db = nullptr;
  if (sqlite3_open((folder / StoreName(core::GameFileId::Monster)).c_str(), &db) != SQLITE_OK) std::abort();
  const auto date = core::FieldMapOf(core::GameFileId::Monster).Find("DateKilled")->rowOffset;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "SELECT id, data FROM data_t", -1, &read, nullptr);
  sqlite3_prepare_v2(db, "UPDATE data_t SET data = ?2 WHERE id = ?1", -1, &write, nullptr);
  // The rows are gathered first, so the table is not being updated while the SELECT still walks
  // it.
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> rows;
  while (sqlite3_step(read) == SQLITE_ROW) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 1));
    rows.emplace_back(sqlite3_column_int64(read, 0), std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(read, 1)));
  }
  for (auto& [id, data] : rows) {
    // The bytes cover the two-byte date and the two bytes behind it. None of them is zero, so a
    // later reset to 0 really changes the row.
    const std::uint8_t killed[4] = {0x21, 0x43, 0x0f, 0x55};
    std::memcpy(data.data() + date, killed, 4);
    sqlite3_bind_int64(write, 1, id);
    // SQLITE_STATIC means SQLite keeps the pointer without copying; the buffer stays in `rows`
    // until the step is done.
    sqlite3_bind_blob(write, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    if (sqlite3_step(write) != SQLITE_DONE) std::abort();
    sqlite3_reset(write);
  }
  // Both statements must be finalized before the close, which SQLite refuses while a statement is
  // left.
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The pristine full world, written once, and a working folder whose files
// are put back from it before each run.
qst::bench::CopiedWorlds& TheWorlds() {
  // Built on the first call, which each benchmark makes with its timing paused, so writing the
  // world is not measured. The folders are removed when the program exits.
  static qst::bench::CopiedWorlds worlds(KilledAtSomeTime);
  return worlds;
}

// The world opened as the program opens it.
struct OpenWorld : qst::bench::OpenCopy {
  // Create this only after Reset(), and let it go before the next one, so that no files are
  // replaced while they are open.
  OpenWorld() : OpenCopy(TheWorlds().work) {}
};

// --- bare SQLite ---------------------------------------------------------

std::uint16_t OffsetOf(core::GameFileId id, const char* name, std::int16_t index = -1) {
  // An index of -1 asks for a field without an index. Callers look offsets up once per run, not
  // once per row, and an unknown name aborts instead of timing changes to the wrong bytes.
  const core::FieldMap map = core::FieldMapOf(id);
  const core::FieldEntry* e = map.Find(name, index);
  if (e == nullptr) std::abort();
  return e->rowOffset;
}

// Fields may lie at odd offsets in a row, so these helpers go through memcpy rather than a cast
// pointer. Values are in the byte order of the machine.
std::int32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}
void Put32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }
std::int16_t Get16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return static_cast<std::int16_t>(v);
}
void Put16(std::uint8_t* p, std::int16_t v) { std::memcpy(p, &v, 2); }

// Reads every row in number order and writes back those `change` changes,
// or deletes every row, in one transaction.
void Bare(core::GameFileId id, const std::function<bool(std::vector<std::uint8_t>&)>& change, bool remove) {
  sqlite3* db = nullptr;
  if (sqlite3_open((TheWorlds().work / StoreName(id)).c_str(), &db) != SQLITE_OK) std::abort();
  // IMMEDIATE takes the write lock at once, before the rows are read.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  struct Row {
    std::int64_t id;
    std::vector<std::uint8_t> data;
  };
  std::vector<Row> rows;
  sqlite3_stmt* read = nullptr;
  // Deleting needs the ids alone, so the row data is not fetched for it.
  sqlite3_prepare_v2(db, remove ? "SELECT id FROM data_t" : "SELECT id, data FROM data_t ORDER BY key_0", -1, &read,
                     nullptr);
  while (sqlite3_step(read) == SQLITE_ROW) {
    Row r{sqlite3_column_int64(read, 0), {}};
    if (!remove) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 1));
      r.data.assign(p, p + sqlite3_column_bytes(read, 1));
    }
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(read);
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, remove ? "DELETE FROM data_t WHERE id = ?1" : "UPDATE data_t SET data = ?2 WHERE id = ?1",
                     -1, &write, nullptr);
  for (auto& r : rows) {
    // `change` is not called when removing, so an empty function may be passed then. A row for
    // which it returns false is left unwritten.
    if (!remove && !change(r.data)) continue;
    sqlite3_bind_int64(write, 1, r.id);
    if (!remove) sqlite3_bind_blob(write, 2, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
    if (sqlite3_step(write) != SQLITE_DONE) std::abort();
    // The statement is used again for the next row, and SQLite takes new bindings only after a
    // reset.
    sqlite3_reset(write);
  }
  sqlite3_finalize(write);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
}

void BareOperation(core::BulkOperation op) {
  using core::GameFileId;
  switch (op) {
    case core::BulkOperation::DivideExp: {
      const auto at = OffsetOf(GameFileId::Monster, "Experience");
      Bare(GameFileId::Monster, [at](std::vector<std::uint8_t>& row) {
        // Read as unsigned, so large values do not turn negative. nearbyint rounds halves to the
        // even number by default: 5 gives 2.5 and then 2, 7 gives 3.5 and then 4. The floor of 1
        // catches 0 and 1, which would both end as 0.
        const double e = static_cast<std::uint32_t>(Get32(row.data() + at)) / 2.0;
        Put32(row.data() + at, static_cast<std::int32_t>(static_cast<std::uint32_t>(std::max(1.0, std::nearbyint(e)))));
        return true;
      }, false);
      break;
    }
    case core::BulkOperation::MultiplyExp: {
      const auto at = OffsetOf(GameFileId::Monster, "Experience");
      Bare(GameFileId::Monster, [at](std::vector<std::uint8_t>& row) {
        // The product is worked out as a double and capped before the cast, which is undefined
        // beyond 32 bits: 3,000,000,000 doubled is stored as 4,294,967,295.
        const double e = std::min(static_cast<std::uint32_t>(Get32(row.data() + at)) * 2.0, 4294967295.0);
        Put32(row.data() + at, static_cast<std::int32_t>(static_cast<std::uint32_t>(e)));
        return true;
      }, false);
      break;
    }
    case core::BulkOperation::ResetKillTimes: {
      const auto date = OffsetOf(GameFileId::Monster, "DateKilled");
      const auto time = OffsetOf(GameFileId::Monster, "TimeKilled");
      Bare(GameFileId::Monster, [=](std::vector<std::uint8_t>& row) {
        Put16(row.data() + date, 0);
        Put16(row.data() + time, 0);
        return true;
      }, false);
      break;
    }
    case core::BulkOperation::NoItemLimits: {
      const auto number = OffsetOf(GameFileId::Item, "Number");
      const auto limit = OffsetOf(GameFileId::Item, "GameLimit");
      Bare(GameFileId::Item, [=](std::vector<std::uint8_t>& row) {
        const std::int32_t n = Get32(row.data() + number);
        // There are three outcomes: a skipped item is not written, an item that keeps its limit is
        // written back unchanged, and the rest get a limit of 0.
        if (core::NoLimitsSkipsItem(n)) return false;
        if (!core::NoLimitsKeepsLimit(n)) Put16(row.data() + limit, 0);
        return true;
      }, false);
      break;
    }
    case core::BulkOperation::NoLevelRestrictions: {
      std::vector<std::pair<std::uint16_t, std::uint16_t>> slots;
      for (std::int16_t k = 0; k < 20; ++k) {
        slots.emplace_back(OffsetOf(GameFileId::Item, "Ability", k), OffsetOf(GameFileId::Item, "AbilityValue", k));
      }
      Bare(GameFileId::Item, [slots](std::vector<std::uint8_t>& row) {
        for (auto [ability, value] : slots) {
          const std::int16_t a = Get16(row.data() + ability);
          // Ability and value are cleared together and the slot stays in place: 135/20, 7/3,
          // 136/40 becomes 0/0, 7/3, 0/0.
          if (a == 135 || a == 136) {
            Put16(row.data() + ability, 0);
            Put16(row.data() + value, 0);
          }
        }
        // Items without a matching slot are written back too.
        return true;
      }, false);
      break;
    }
  }
}

// --- the benchmarks ------------------------------------------------------

void BM_Tool(benchmark::State& state, core::BulkOperation op) {
  for (auto _ : state) {
    state.PauseTiming();
    TheWorlds().Reset();
    {
      // The inner scope closes the files while timing is paused. The prompter is new in each
      // iteration, so an unused answer cannot reach the next run.
      OpenWorld w;
      w.prompter.queueInput("2");
      w.prompter.queueInput("0");
      w.prompter.queueAnswer(core::Answer::Yes);
      core::ToolHost host{w.prompter, w.progress, false, {}, {}};
      state.ResumeTiming();
      if (!core::RunBulkOperation(op, w.files, host).completed) state.SkipWithError("the run did not complete");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

// The timed part is all that Bare does, from opening the database to closing it.
void BM_Bare(benchmark::State& state, core::BulkOperation op) {
  for (auto _ : state) {
    state.PauseTiming();
    TheWorlds().Reset();
    state.ResumeTiming();
    BareOperation(op);
  }
}

void BM_ToolDeleteAllRooms(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TheWorlds().Reset();
    {
      // No answer is queued here; a question gets the fallback Yes that OpenCopy sets.
      OpenWorld w;
      core::DeleterForm form{};
      core::ChoiceOf(form, core::DeleterFile::Rooms).checked = true;
      core::ToolHost host{w.prompter, w.progress, false, {}, {}};
      state.ResumeTiming();
      if (!core::RunDatabaseDeleter(w.files, host, form).completed) state.SkipWithError("the run did not complete");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_BareDeleteAllRooms(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TheWorlds().Reset();
    state.ResumeTiming();
    // The empty function is allowed because `remove` is true.
    Bare(core::GameFileId::Room, {}, true);
  }
}

}  // namespace

// Registers the tool and its bare counterpart under one name, next to each other in the results.
// The count is fixed at 5 because each iteration copies the whole world untimed, and the library
// would otherwise choose the count from the timed part alone.
#define QST_PAIR(Name, Op)                                                            \
  BENCHMARK_CAPTURE(BM_Tool, Name, core::BulkOperation::Op)->Unit(benchmark::kMillisecond)->Iterations(5); \
  BENCHMARK_CAPTURE(BM_Bare, Name, core::BulkOperation::Op)->Unit(benchmark::kMillisecond)->Iterations(5)

QST_PAIR(DivideExp, DivideExp);
QST_PAIR(MultiplyExp, MultiplyExp);
QST_PAIR(ResetKillTimes, ResetKillTimes);
QST_PAIR(NoItemLimits, NoItemLimits);
QST_PAIR(NoLevelRestrictions, NoLevelRestrictions);
BENCHMARK(BM_ToolDeleteAllRooms)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareDeleteAllRooms)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
