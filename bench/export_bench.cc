// The Database Exporter on a full-size world.
//
// Text export of all twelve files beside its baseline: a bare key-0 walk of
// the same rows (no conversion) plus writing the same number of bytes to the
// same folder, once plainly and once as the export writes (a temporary file
// flushed to disk and renamed). The export should take at most twice the
// plain baseline. The Access export of the ten tables should take under 3 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "core/data/game_files.h"
#include "core/data/replacing_file.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/export/database_export.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

struct World {
  fs::path dir;
  fs::path out;
  bt::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;
  // The bytes of each text file the export writes.
  std::map<core::GameFileId, std::uintmax_t> textBytes;

  World() {
    std::string d = (fs::temp_directory_path() / "qst-bench-export-XXXXXX").string();
    if (mkdtemp(d.data()) == nullptr) std::abort();
    dir = d;
    out = dir / "out";
    fs::create_directories(out);
    std::string message;
    if (core::WriteDemoWorld(dir / "world", "cc", core::DemoSize::Full, message) != 0) {
      std::cerr << message << "\n";
      std::abort();
    }
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", (dir / "world").string() + "/");
    files = std::make_unique<core::GameFileSet>(manager);
    if (!core::OpenGameFiles(*files, settings, prompter)) std::abort();

    core::SilentProgress progress;
    if (!core::ExportTextFiles(*files, Request(), prompter, progress).complete) std::abort();
    for (const auto& f : core::ExportFiles()) textBytes[f.id] = fs::file_size(out / f.textFile);
  }
  ~World() {
    core::CloseGameFiles(*files, prompter, false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  core::ExportRequest Request() const {
    core::ExportRequest request{out, "cc", {}};
    for (const auto& f : core::ExportFiles()) request.checked.push_back(f.id);
    return request;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

std::int64_t TotalBytes() {
  std::int64_t total = 0;
  for (const auto& [id, bytes] : TheWorld().textBytes) total += static_cast<std::int64_t>(bytes);
  return total;
}

void BM_TextExportAllTwelve(benchmark::State& state) {
  World& w = TheWorld();
  const core::ExportRequest request = w.Request();
  for (auto _ : state) {
    core::SilentProgress progress;
    w.prompter.clear();
    if (!core::ExportTextFiles(*w.files, request, w.prompter, progress).complete) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// The walk of every row in key-0 order, without converting it.
void BareWalk(core::GameFile& file) {
  std::int64_t rows = 0;
  for (bt::Status s = file.Call(bt::op::kGetFirst); s == 0; s = file.Call(bt::op::kGetNext)) ++rows;
  benchmark::DoNotOptimize(rows);
}

// Baseline: the same walks, and the same number of bytes written in 64 KB
// pieces to a plain file in the same folder.
void BM_BaselineWalkAndWrite(benchmark::State& state) {
  World& w = TheWorld();
  const std::string piece(1 << 16, 'x');
  for (auto _ : state) {
    for (const auto& f : core::ExportFiles()) {
      BareWalk(w.files->file(f.id));
      const fs::path path = w.out / (std::string("bare-") + f.textFile);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      for (std::uintmax_t left = w.textBytes[f.id]; left > 0;) {
        const std::size_t n = std::min<std::uintmax_t>(left, piece.size());
        if (::write(fd, piece.data(), n) != static_cast<ssize_t>(n)) state.SkipWithError("write failed");
        left -= n;
      }
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// Baseline written as the export writes: temporary file, flush to disk,
// rename.
void BM_BaselineWalkAndDurableWrite(benchmark::State& state) {
  World& w = TheWorld();
  const std::string piece(1 << 16, 'x');
  for (auto _ : state) {
    for (const auto& f : core::ExportFiles()) {
      BareWalk(w.files->file(f.id));
      core::ReplacingFile file;
      std::string error;
      bool ok = file.Open(w.out / (std::string("bare-") + f.textFile), error);
      for (std::uintmax_t left = w.textBytes[f.id]; ok && left > 0;) {
        const std::size_t n = std::min<std::uintmax_t>(left, piece.size());
        ok = file.Write(std::string_view(piece).substr(0, n), error);
        left -= n;
      }
      if (!ok || !file.Commit(error)) state.SkipWithError(error.c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void BM_AccessExportTenTables(benchmark::State& state) {
  World& w = TheWorld();
  core::ExportRequest request = w.Request();
  std::int64_t rows = 0;
  for (auto _ : state) {
    core::SilentProgress progress;
    w.prompter.clear();
    const core::ExportReport report = core::ExportAccessDatabase(*w.files, request, w.prompter, progress);
    if (!report.complete) state.SkipWithError("failed");
    for (const auto& o : report.files) rows += o.rows;
  }
  state.SetItemsProcessed(rows);
}

BENCHMARK(BM_BaselineWalkAndWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BaselineWalkAndDurableWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TextExportAllTwelve)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AccessExportTenTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
