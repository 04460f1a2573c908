// The full-size demo world that the benchmarks work on: written once into a
// temporary folder, opened as the program opens its game files, removed at
// the end of the run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/data/store_rows.h"
#include "core/demo/demo_world.h"

namespace qst::bench {

struct World {
  std::filesystem::path dir;
  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;

  World() {
    std::string d = (std::filesystem::temp_directory_path() / "qst-bench-world-XXXXXX").string();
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
    std::filesystem::remove_all(dir, ec);
  }
};

// A pristine full world, written once (and set up by `prepare`, when
// given), and a working folder whose files are put back from it before each
// run of a benchmark that changes them.
struct CopiedWorlds {
  std::filesystem::path pristine, work;
  explicit CopiedWorlds(const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    for (std::filesystem::path* p : {&pristine, &work}) {
      std::string d = (std::filesystem::temp_directory_path() / "qst-bench-copied-XXXXXX").string();
      if (mkdtemp(d.data()) == nullptr) std::abort();
      *p = d;
    }
    std::string message;
    if (core::WriteDemoWorld(pristine, "cc", core::DemoSize::Full, message) != 0) {
      std::cerr << message << "\n";
      std::abort();
    }
    if (prepare) prepare(pristine);
    Reset();
  }
  ~CopiedWorlds() {
    std::error_code ec;
    std::filesystem::remove_all(pristine, ec);
    std::filesystem::remove_all(work, ec);
  }
  CopiedWorlds(const CopiedWorlds&) = delete;
  CopiedWorlds& operator=(const CopiedWorlds&) = delete;
  // The working folder as the pristine world, without copies made since.
  void Reset() {
    std::error_code ec;
    std::filesystem::remove_all(work / "backups", ec);
    for (const auto& e : std::filesystem::directory_iterator(pristine)) {
      if (e.is_regular_file()) {
        std::filesystem::copy_file(e.path(), work / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  }
};

// A world folder opened as the program opens it; a question the benchmark
// queued no answer for is answered Yes.
struct OpenCopy {
  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::SilentProgress progress;
  core::FixedSettings settings;
  core::GameFileSet files{manager};
  explicit OpenCopy(const std::filesystem::path& folder) {
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", folder.string() + "/");
    prompter.setFallback(core::Answer::Yes);
    if (!core::OpenGameFiles(files, settings, prompter)) std::abort();
  }
  ~OpenCopy() { core::CloseGameFiles(files, prompter, false); }
  OpenCopy(const OpenCopy&) = delete;
  OpenCopy& operator=(const OpenCopy&) = delete;
};

// The baseline of the benchmarks that read whole files: every row of the
// stores at `paths` walked in key order through a reader of `manager`'s, as
// comparing and indexing read them. The rows walked, or 0 with `error` set.
inline std::size_t WalkStores(btrieve::RecordManager& manager, const std::vector<std::string>& paths,
                              std::string& error) {
  std::size_t rows = 0;
  for (const std::string& path : paths) {
    core::StoreReader reader(manager);
    core::StoredRow row;
    if (reader.Open(path) != 0) {
      error = reader.message();
      return 0;
    }
    while (reader.Next(row) == 0) ++rows;
  }
  return rows;
}

inline World& TheWorld() {
  static World world;
  return world;
}

}  // namespace qst::bench
