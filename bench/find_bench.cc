// Find anywhere on the full demo world: every text field of all twelve game
// files searched, beside a plain walk of the same files.
//
// BM_StoreWalk: the baseline, every row of the twelve files read through a
//   record manager of its own, as the search reads them, with nothing done
//   per row.
// BM_Find/...: the search of the whole world for a text found in many places
//   ("raven"), for one found nowhere (every field looked at, nothing told),
//   and for a number (the records of that number, and the texts that hold it).
// BM_FindCommand: `quillstone-cli find WORLD raven` as a process of its own,
//   from start to exit, its output thrown away (goal: under 0.3 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include "ratio_reporter.h"
#include "bench_world.h"
#include "core/data/store_rows.h"
#include "core/find/world_find.h"

namespace core = qst::core;
namespace bt = qst::btrieve;

namespace {

void BM_StoreWalk(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  bt::RecordManager manager;
  std::vector<std::string> paths;
  for (const core::GameFile& f : world.files->files()) paths.push_back(f.Path);
  std::size_t rows = 0;
  std::string error;
  for (auto _ : state) {
    rows = qst::bench::WalkStores(manager, paths, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void Find(benchmark::State& state, const std::string& text) {
  qst::bench::World& world = qst::bench::TheWorld();
  bt::RecordManager reader;
  core::FindOutcome outcome;
  for (auto _ : state) {
    outcome = core::FindInWorld(reader, *world.files, {text, {}, {}}, [](const core::FindHit& hit) {
      benchmark::DoNotOptimize(hit.context.data());
    });
    if (outcome.status != 0) state.SkipWithError(outcome.why.c_str());
  }
  state.counters["rows"] = static_cast<double>(outcome.rows);
  state.counters["hits"] = static_cast<double>(outcome.hits);
}

void BM_FindCommand(benchmark::State& state) {
  qst::bench::World& world = qst::bench::TheWorld();
  const std::string folder = world.dir.string();
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execl(QST_CLI_PATH, QST_CLI_PATH, "find", folder.c_str(), "raven", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("quillstone-cli find did not find");
  }
}

BENCHMARK(BM_StoreWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Find, many, std::string("raven"))->Name("BM_Find/many")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Find, nowhere, std::string("zqxj"))->Name("BM_Find/nowhere")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Find, number, std::string("17"))->Name("BM_Find/number")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qst::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("find, many places", "BM_Find/many/real_time", "BM_StoreWalk/real_time", "time / plain walk time");
  reporter.PrintRatio("find, nowhere", "BM_Find/nowhere/real_time", "BM_StoreWalk/real_time", "time / plain walk time");
  reporter.PrintRatio("find, a number", "BM_Find/number/real_time", "BM_StoreWalk/real_time", "time / plain walk time");
  benchmark::Shutdown();
  return 0;
}
