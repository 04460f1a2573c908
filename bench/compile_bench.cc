// The update-file compiler on a full-size world beside bare SQLite writing
// the same 2032-byte records into the same schema in one transaction with one
// prepared statement. Prints the compiler's time as a multiple of the bare
// time, for the whole compile (reading the ten sources included) and for the
// write path alone (the same records inserted through the record manager).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "ratio_reporter.h"
#include "bench_world.h"
#include "btrieve/file_names.h"
#include "btrieve/little_endian.h"
#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/update/update_file.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// The shared full world, with the records the compiler writes, read once
// from the sources.
struct World {
  qst::bench::World& base = qst::bench::TheWorld();
  std::unique_ptr<core::GameFileSet>& files = base.files;
  core::ScriptedPrompter& prompter = base.prompter;
  core::FixedSettings& settings = base.settings;
  fs::path& dir = base.dir;
  std::vector<std::array<std::uint8_t, core::kUpdateRecordLength>> records;

  World() {
    std::int32_t sequence = 1;
    for (const auto& source : core::UpdateSources()) {
      core::GameFile& f = files->file(source.file);
      for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
        core::UpdateRecord r;
        r.Sequence = sequence++;
        r.RecordType = source.recordType;
        std::memcpy(r.Data.data(), f.data.data(), f.data.size());
        records.emplace_back();
        core::EncodeUpdateRecord(r, records.back().data());
      }
    }
    // The world just written is still being flushed to the disk: the first
    // benchmark would wait for that in its own commit.
    ::sync();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// The whole compile, as the menu entry and the command run it.
void BM_CompileUpdateFile(benchmark::State& state) {
  World& w = TheWorld();
  core::SilentProgress progress;
  for (auto _ : state) {
    w.prompter.clear();
    const auto result = core::CompileUpdateFile(*w.files, w.settings, w.prompter, progress, {false, {}});
    if (!result.compiled || result.total != w.records.size()) state.SkipWithError("the compile failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.records.size()));
}

// Creates the update file's store at `path` (the record manager's create),
// removing any earlier one.
void CreateUpdateStore(bt::RecordManager& rm, const fs::path& path) {
  std::error_code ec;
  fs::remove(bt::LocateStore(path).db, ec);
  auto layout = core::UpdateFileLayout();
  auto length = static_cast<std::uint16_t>(layout.size());
  std::array<char, 256> key{};
  path.string().copy(key.data(), 255);
  std::array<std::uint8_t, bt::kPositionBlockSize> block{};
  if (rm.Call(bt::op::kCreate, block.data(), layout.data(), &length, key.data(), 255, 0) != 0) std::abort();
}

// The same records through the record manager: insert each in one transaction.
void BM_InsertRecordManager(benchmark::State& state) {
  World& w = TheWorld();
  const fs::path path = w.dir / "wrmupda2.dat";
  bt::RecordManager rm;
  for (auto _ : state) {
    CreateUpdateStore(rm, path);
    std::array<std::uint8_t, bt::kPositionBlockSize> block{};
    std::array<char, 256> key{};
    path.string().copy(key.data(), 255);
    std::uint16_t length = 0;
    if (rm.Call(bt::op::kOpen, block.data(), nullptr, &length, key.data(), 255, 0) != 0) std::abort();
    key.fill(0);
    if (rm.Call(bt::op::kBeginTransaction, nullptr, nullptr, &length, nullptr, 0, 0) != 0) std::abort();
    std::array<std::uint8_t, core::kUpdateRecordLength> buffer{};
    for (const auto& r : w.records) {
      buffer = r;
      length = core::kUpdateRecordLength;
      if (rm.Call(bt::op::kInsert, block.data(), buffer.data(), &length, key.data(), 255, 0) != 0) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (rm.Call(bt::op::kEndTransaction, nullptr, nullptr, &length, nullptr, 0, 0) != 0) std::abort();
    rm.Call(bt::op::kClose, block.data(), nullptr, &length, nullptr, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.records.size()));
}

// Bare SQLite: the same schema (made by the record manager's create), one
// transaction, one prepared statement, the record and its key bound as they are.
void BM_InsertBareSqlite(benchmark::State& state) {
  World& w = TheWorld();
  const fs::path path = w.dir / "wsqupda2.dat";
  bt::RecordManager rm;
  for (auto _ : state) {
    CreateUpdateStore(rm, path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(bt::LocateStore(path).db.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      std::abort();
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO data_t(data, key_0) VALUES(?1, ?2)", -1, &stmt, nullptr);
    for (const auto& r : w.records) {
      sqlite3_bind_blob(stmt, 1, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
      sqlite3_bind_int(stmt, 2, static_cast<int>(bt::LoadU32(r.data())));
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        state.SkipWithError("insert failed");
        break;
      }
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.records.size()));
}

BENCHMARK(BM_CompileUpdateFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertRecordManager)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::cout << "records: " << TheWorld().records.size() << "\n";
  qst::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("whole compile", "BM_CompileUpdateFile/real_time", "BM_InsertBareSqlite/real_time",
                      "time / bare SQLite insert time");
  reporter.PrintRatio("record-manager inserts", "BM_InsertRecordManager/real_time", "BM_InsertBareSqlite/real_time",
                      "time / bare SQLite insert time");
  benchmark::Shutdown();
  return 0;
}
