// What keeping the history costs, on the full demo world: an editor's save
// of one monster (the record read again under the lock, written, the
// transaction ended) with its entry in the history and without, and the
// Mass Room Editor over all 20,000 rooms with and without; then listing
// the newest 100,000 changes. Each pair prints its ratio; the journal's
// size after each bulk tool is printed too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_world.h"
#include "ratio_reporter.h"
#include "btrieve/change_journal.h"
#include "core/data/write_transaction.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/mass_room_edit.h"
#include "core/tools/tool_run.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

qst::bench::CopiedWorlds& TheWorlds() {
  static qst::bench::CopiedWorlds worlds;
  return worlds;
}

struct OpenWorld : qst::bench::OpenCopy {
  explicit OpenWorld(bool history) : OpenCopy(TheWorlds().work) {
    if (!history) manager.stopHistory();
  }
};

// One save as an editor makes it: under the file's write lock the row is
// read again, changed and written.
void SaveMonster(core::GameFileSet& files, int round) {
  core::WriteTransaction transaction(files.manager());
  core::GameFile& f = files.file(core::GameFileId::Monster);
  if (f.GetEqual(1 + round % 500) != 0) std::abort();
  f.ToRecord();
  files.Monster.Gold = static_cast<std::uint32_t>(round + 1);
  f.FromRecord();
  if (f.Call(bt::op::kUpdate) != 0 || transaction.End() != 0) std::abort();
}

void BM_EditorSave(benchmark::State& state) {
  const bool history = state.range(0) != 0;
  TheWorlds().Reset();
  OpenWorld w(history);
  int round = 0;
  for (auto _ : state) SaveMonster(w.files, round++);
  state.SetLabel(history ? "with its entry in the history" : "without a history");
}

// The Mass Room Editor's form for every room of `map` (the full world has
// four maps of 5,000 rooms), setting their light.
core::MassRoomForm MapRooms(int map, int light) {
  core::RoomRecord scratch{};
  const auto groups = core::MassRoomGroups(scratch);
  core::MassRoomForm form = core::MassRoomForm::Initial(groups);
  form.map = std::to_string(map);
  form.fromRoom = "1";
  form.toRoom = "5000";
  const auto at = static_cast<std::size_t>(core::MassRoomForm::IndexOf(groups, "chkLight"));
  form.checked[at] = true;
  form.values[at][0] = std::to_string(light);
  return form;
}

void BM_MassRoomEditAllRooms(benchmark::State& state) {
  const bool history = state.range(0) != 0;
  int light = 1;
  for (auto _ : state) {
    state.PauseTiming();
    TheWorlds().Reset();
    OpenWorld w(history);
    core::ToolHost host{w.prompter, w.progress, false, {}, {}};
    state.ResumeTiming();
    for (int map = 1; map <= 4; ++map) {
      if (!core::RunMassRoomEdit(w.files, host, MapRooms(map, light)).completed) std::abort();
    }
    ++light;
  }
  state.SetLabel(history ? "with its entry in the history" : "without a history");
}

// The journal of the full world after one run of each bulk tool, and the
// newest 100,000 changes listed from it.
void BM_ListNewest100000Changes(benchmark::State& state) {
  TheWorlds().Reset();
  {
    OpenWorld w(true);
    core::ToolHost host{w.prompter, w.progress, false, {}, {}};
    std::uintmax_t last = 0;
    auto report = [&](const char* tool) {
      std::error_code ec;
      const fs::path journal = bt::ChangeJournal::PathFor(TheWorlds().work);
      std::uintmax_t size = fs::file_size(journal, ec);
      const std::uintmax_t wal = fs::file_size(fs::path(journal.string() + "-wal"), ec);
      if (!ec) size += wal;
      std::printf("history after %-28s %8.1f MB (+%.1f MB)\n", tool, static_cast<double>(size) / 1e6,
                  static_cast<double>(size - last) / 1e6);
      last = size;
    };
    for (auto op : {core::BulkOperation::DivideExp, core::BulkOperation::MultiplyExp, core::BulkOperation::ResetKillTimes,
                    core::BulkOperation::NoItemLimits, core::BulkOperation::NoLevelRestrictions}) {
      // The factor the experience tools ask for, and the cap multiplying asks for.
      if (op == core::BulkOperation::DivideExp || op == core::BulkOperation::MultiplyExp) w.prompter.queueInput("2");
      if (op == core::BulkOperation::MultiplyExp) w.prompter.queueInput("0");
      if (!core::RunBulkOperation(op, w.files, host).completed) std::abort();
      report(std::string(core::BulkOperationName(op)).c_str());
    }
    // Lights no room of the demo world has, so that every run changes every room.
    for (int light = 21; light <= 26; ++light) {
      for (int map = 1; map <= 4; ++map) {
        if (!core::RunMassRoomEdit(w.files, host, MapRooms(map, light)).completed) std::abort();
      }
      report("Mass Room Editor, 20,000 rooms");
    }
  }
  std::unique_ptr<bt::ChangeJournal> journal;
  std::string message;
  if (bt::ChangeJournal::Open(bt::ChangeJournal::PathFor(TheWorlds().work), false, journal, message) != 0) std::abort();
  std::vector<bt::JournalRow> rows;
  for (auto _ : state) {
    if (journal->RecentRows({}, 100000, rows) != 0 || rows.size() != 100000) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
}

BENCHMARK(BM_EditorSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MassRoomEditAllRooms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListNewest100000Changes)->Unit(benchmark::kMillisecond)->Iterations(5);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qst::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("editor save", "BM_EditorSave/1/min_time:1.000", "BM_EditorSave/0/min_time:1.000",
                      "with the history / without");
  reporter.PrintRatio("Mass Room Editor, 20,000 rooms", "BM_MassRoomEditAllRooms/1/iterations:5",
                      "BM_MassRoomEditAllRooms/0/iterations:5", "with the history / without");
  benchmark::Shutdown();
  return 0;
}
