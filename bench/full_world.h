// The full demo world (20,000 rooms and the rest at full size) in a temporary
// folder, opened as the program opens its game files: what the benchmarks of
// game data run on. Written once per benchmark program, removed at its end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"

namespace qst::bench {

struct FullWorld {
  std::filesystem::path dir;
  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;

  FullWorld() {
    namespace fs = std::filesystem;
    std::string d = (fs::temp_directory_path() / "qst-bench-world-XXXXXX").string();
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
  ~FullWorld() {
    core::CloseGameFiles(*files, prompter, false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline FullWorld& TheFullWorld() {
  static FullWorld world;
  return world;
}

}  // namespace qst::bench
