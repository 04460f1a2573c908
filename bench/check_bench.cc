// The world check over a full-size world: every file read once, every
// reference checked. The check of the whole world should take well under a
// second.
#include <benchmark/benchmark.h>

#include "bench_world.h"
#include "core/check/world_check.h"

namespace core = qst::core;

namespace {

void BM_CheckWorld(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  core::SilentProgress progress;
  std::size_t findings = 0;
  for (auto _ : state) {
    const core::WorldCheckResult result = core::CheckWorld(*world.files, world.prompter, progress);
    if (!result.complete) state.SkipWithError("the check could not read the world");
    findings = result.findings.size();
  }
  state.counters["findings"] = static_cast<double>(findings);
}

BENCHMARK(BM_CheckWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
