// Converting rows into records on a full-size world: a walk over a game file
// (get first, get next to the end) with RowToStruct for every row, beside the
// same walk without conversion. Conversion should add little.
#include <benchmark/benchmark.h>

#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "full_world.h"

namespace core = qst::core;
namespace bt = qst::btrieve;

namespace {

using World = qst::bench::FullWorld;
World& TheWorld() { return qst::bench::TheFullWorld(); }

void Walk(benchmark::State& state, core::GameFileId id, bool convert) {
  core::GameFile& file = TheWorld().files->file(id);
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (bt::Status s = file.Call(bt::op::kGetFirst); s == 0; s = file.Call(bt::op::kGetNext)) {
      if (convert) file.ToRecord();
      ++rows;
    }
  }
  state.SetItemsProcessed(rows);
}

void BM_WalkRooms(benchmark::State& s) { Walk(s, core::GameFileId::Room, false); }
void BM_WalkRoomsConverted(benchmark::State& s) { Walk(s, core::GameFileId::Room, true); }
void BM_WalkUsers(benchmark::State& s) { Walk(s, core::GameFileId::User, false); }
void BM_WalkUsersConverted(benchmark::State& s) { Walk(s, core::GameFileId::User, true); }
void BM_WalkMessages(benchmark::State& s) { Walk(s, core::GameFileId::Message, false); }
void BM_WalkMessagesConverted(benchmark::State& s) { Walk(s, core::GameFileId::Message, true); }

// Every file of the world, converted.
void BM_WalkWorldConverted(benchmark::State& state) {
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (auto& file : TheWorld().files->files()) {
      for (bt::Status s = file.Call(bt::op::kGetFirst); s == 0; s = file.Call(bt::op::kGetNext)) {
        file.ToRecord();
        ++rows;
      }
    }
  }
  state.SetItemsProcessed(rows);
}

BENCHMARK(BM_WalkRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkRoomsConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkUsersConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkMessagesConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWorldConverted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
