// A small generated world in a temporary folder, opened as the program opens
// its game files.
#pragma once

#include <memory>
#include <string>

#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "support/temp_dir.h"

namespace qst::test {

struct OpenDemoWorld {
  OpenDemoWorld();
  ~OpenDemoWorld();

  TempDir dir;
  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;
};

}  // namespace qst::test
