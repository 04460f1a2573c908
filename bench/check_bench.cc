// The world check over a full-size world: every file read once, every
// reference checked. The check of the whole world should take well under a
// second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/check/world_check.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

struct World {
  fs::path dir;
  bt::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;

  World() {
    std::string d = (fs::temp_directory_path() / "qst-bench-check-XXXXXX").string();
    if (mkdtemp(d.data()) == nullptr) std::abort();
    dir = d;
    std::string message;
    if (core::WriteDemoWorld(dir, "cc", core::DemoSize::Full, message) != 0) {
      std::cerr << message << "\n";
      std::abort();
    }
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", dir.string() + "/");
    files = std::make_unique<core::GameFileSet>(manager);
    if (!core::OpenGameFiles(*files, settings, prompter)) std::abort();
  }
  ~World() {
    core::CloseGameFiles(*files, prompter, false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_CheckWorld(benchmark::State& state) {
  static World world;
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
