// The full-size demo world that the benchmarks work on: written once into a
// temporary folder, opened as the program opens its game files, removed at
// the end of the run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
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

inline World& TheWorld() {
  static World world;
  return world;
}

}  // namespace qst::bench
