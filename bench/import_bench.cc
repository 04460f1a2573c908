// Reading the text export back on a full-size world: all twelve files,
// unchanged (so the import compares every row and writes nothing), beside
// the text export of the same files and a plain read of the same stores.
// The import of the twelve files should take under 2 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "bench_world.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/diff/world_diff.h"
#include "core/export/database_export.h"
#include "core/import/text_import.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// The full demo world, with its twelve text files exported once into a
// folder beside it.
struct ExportedWorld {
  qst::bench::World& world = qst::bench::TheWorld();
  fs::path text = world.dir / "text";

  ExportedWorld() {
    fs::create_directories(text);
    core::SilentProgress progress;
    if (!core::ExportTextFiles(*world.files, Request(), world.prompter, progress).complete) std::abort();
    world.prompter.clear();
  }

  core::ExportRequest Request() const {
    core::ExportRequest request{text, "cc", {}};
    for (const auto& f : core::ExportFiles()) request.checked.push_back(f.id);
    return request;
  }
};

ExportedWorld& TheExport() {
  static ExportedWorld exported;
  return exported;
}

void BM_TextExportAllTwelve(benchmark::State& state) {
  ExportedWorld& w = TheExport();
  const core::ExportRequest request = w.Request();
  for (auto _ : state) {
    core::SilentProgress progress;
    w.world.prompter.clear();
    if (!core::ExportTextFiles(*w.world.files, request, w.world.prompter, progress).complete) {
      state.SkipWithError("export failed");
    }
  }
}

// The import of the twelve files as exported: read, converted back,
// compared with every stored row; nothing to write.
void BM_ImportAllTwelveUnchanged(benchmark::State& state) {
  ExportedWorld& w = TheExport();
  std::size_t lines = 0;
  for (auto _ : state) {
    core::ImportDiff diff;
    std::string why;
    if (core::ReadImport(*w.world.files, {w.text, {}, false}, diff, why) != 0) state.SkipWithError(why.c_str());
    if (diff.hasErrors() || !diff.changes().empty()) state.SkipWithError("the unchanged export reads as a change");
    for (const auto& f : diff.files) lines += f.textRows;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}

// Its part that is no import: the same twelve stores read row by row (as
// the import reads them to compare with).
void BM_ReadTheTwelveStores(benchmark::State& state) {
  ExportedWorld& w = TheExport();
  for (auto _ : state) {
    bt::RecordManager manager;
    for (const auto& info : core::GameFileTable()) {
      core::FileRows rows;
      std::string why;
      if (core::ReadFileRows(manager, info.id, w.world.files->file(info.id).Path, rows, why) != 0) {
        state.SkipWithError(why.c_str());
      }
      benchmark::DoNotOptimize(rows);
    }
  }
}

BENCHMARK(BM_ReadTheTwelveStores)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TextExportAllTwelve)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportAllTwelveUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
