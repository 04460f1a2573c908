// A small generated world in a temporary folder, opened as the program opens
// its game files.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "support/temp_dir.h"

namespace qst::test {

// Puts `text` into a fixed text field as the editors leave one: the text,
// its NUL, blanks after.
template <std::size_t N>
void SetText(core::FixedText<N>& field, const std::string& text) {
  field.fill(' ');
  std::memcpy(field.data(), text.data(), text.size());
  field[text.size()] = '\0';
}

struct OpenDemoWorld {
  OpenDemoWorld();
  ~OpenDemoWorld();

  TempDir dir;
  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;
};

// Another program on the same world while the first one runs: its own record
// manager, and so its own SQLite connection to each store, as the game host
// has. It changes one stored row at a time, through its shared records.
struct OtherProgram {
  explicit OtherProgram(const OpenDemoWorld& world);
  ~OtherProgram();
  // Reads the row with `key` (a number, or the key bytes of a text key),
  // lets `change` edit the file's shared record, and updates the row.
  void Change(core::GameFileId id, std::int32_t number, const std::function<void(core::GameFileSet&)>& change);
  void Change(core::GameFileId id, const std::string& key, const std::function<void(core::GameFileSet&)>& change);
  void Delete(core::GameFileId id, std::int32_t number);

  btrieve::RecordManager manager;
  core::ScriptedPrompter prompter;
  std::unique_ptr<core::GameFileSet> files;
};

}  // namespace qst::test
