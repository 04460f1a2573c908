// A world of two or three rows per game file, each row chosen to show one
// rule of the exports (a name cut by a NUL, unsigned amounts at their
// largest, a class number stored above 32767, a textblock of 1999
// characters, ...). The export tests write out by hand what each export
// must hold for it; the rows are described beside their builders.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "btrieve/db_file.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "support/failing_record_manager.h"
#include "support/temp_dir.h"

namespace qst::test {

struct ExportWorldOptions {
  // Files written with no rows.
  std::set<core::GameFileId> empty{};
  // Files whose second row is longer than the file's records (a damaged
  // store), so that reading it fails (status 2) after the first row was read.
  std::set<core::GameFileId> brokenSecondRow{};
  // Files written with these rows instead of their own.
  std::map<core::GameFileId, std::vector<btrieve::RecordBytes>> rows{};
};

class ExportWorld {
 public:
  explicit ExportWorld(const ExportWorldOptions& options = {});
  ~ExportWorld();

  TempDir dir;
  std::filesystem::path world;  // the game files, call letters "cc"
  std::filesystem::path out;    // an empty folder for the exports
  // Passes every call through until a test asks it to fail some.
  FailingRecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;
};

// The 1999 characters of textblock 2 as stored bytes (CP437), before the
// game's encoding: letters, with a box-drawing line every 50 characters.
std::string LongTextblockText();

}  // namespace qst::test
