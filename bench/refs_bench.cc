// "Used by" on the full demo world: the index of every reference, built once,
// then the places that name one record, from memory.
//
// BM_KeyWalk: the baseline, a plain walk by key (get first, then get next)
//   over the files that can refer to others, through the open game files.
// BM_StoreWalk: the same files read through a record manager of its own, as
//   the index reads them, with nothing done per row.
// BM_BuildIndex: the index of the whole world (goal: under 0.5 s).
// BM_ReferencesTo/...: the places that name one record, sorted, with the
//   delete warning made from them (goal: under 50 ms).
// BM_RowWritten: one room's row written again (the index kept current).
// BM_ReloadRooms: the room file read again on its own, as after a bulk run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_world.h"
#include "core/check/reference_fields.h"
#include "core/data/store_rows.h"
#include "core/refs/reference_index.h"

namespace core = qst::core;
namespace bt = qst::btrieve;

namespace {

std::vector<core::GameFileId> ReferringFiles() {
  std::vector<core::GameFileId> files;
  for (std::size_t i = 0; i < core::kGameFileCount; ++i) {
    const auto id = static_cast<core::GameFileId>(i);
    if (core::HoldsReferences(id)) files.push_back(id);
  }
  return files;
}

void BM_KeyWalk(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const core::GameFileId id : ReferringFiles()) {
      core::GameFile& f = world.files->file(id);
      for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) ++rows;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_StoreWalk(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  bt::RecordManager manager;
  std::vector<std::string> paths;
  for (const core::GameFileId id : ReferringFiles()) paths.push_back(world.files->file(id).Path);
  std::size_t rows = 0;
  std::string error;
  for (auto _ : state) {
    rows = qst::bench::WalkStores(manager, paths, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_BuildIndex(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  std::size_t places = 0;
  for (auto _ : state) {
    core::ReferenceIndex index;
    std::string why;
    if (index.Build(*world.files, why) != 0) state.SkipWithError(why.c_str());
    places = index.size();
  }
  state.counters["places"] = static_cast<double>(places);
}

core::ReferenceIndex& TheIndex() {
  static core::ReferenceIndex index;
  if (!index.built()) {
    std::string why;
    if (index.Build(*qst::bench::TheWorld().files, why) != 0) std::abort();
  }
  return index;
}

void ReferencesTo(benchmark::State& state, core::RecordRef record) {
  core::ReferenceIndex& index = TheIndex();
  std::size_t places = 0;
  for (auto _ : state) {
    const std::vector<core::Reference> refs = index.To(record);
    benchmark::DoNotOptimize(core::DeleteWarningText(refs));
    places = refs.size();
  }
  state.counters["places"] = static_cast<double>(places);
}

void BM_RowWritten(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  core::ReferenceIndex& index = TheIndex();
  core::GameFile& rooms = world.files->file(core::GameFileId::Room);
  if (rooms.Call(bt::op::kGetFirst) != 0) state.SkipWithError("no room");
  const std::vector<std::uint8_t> row = rooms.data;
  for (auto _ : state) index.RowWritten(core::GameFileId::Room, row);
}

void BM_ReloadRooms(benchmark::State& state) {
  core::ReferenceIndex& index = TheIndex();
  for (auto _ : state) {
    std::string why;
    if (index.Reload(core::GameFileId::Room, why) != 0) state.SkipWithError(why.c_str());
  }
  state.counters["places"] = static_cast<double>(index.size());
}

using Id = core::GameFileId;
BENCHMARK(BM_KeyWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReferencesTo, Item1, core::RecordRef{Id::Item, 1, 0, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReferencesTo, Room1_1, core::RecordRef{Id::Room, 1, 1, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReferencesTo, Spell1, core::RecordRef{Id::Spell, 1, 0, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReferencesTo, Message1, core::RecordRef{Id::Message, 1, 0, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReferencesTo, Class1, core::RecordRef{Id::Class, 1, 0, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReferencesTo, Shop1, core::RecordRef{Id::Shop, 1, 0, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowWritten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadRooms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
