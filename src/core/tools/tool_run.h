// What the bulk tools share: how a run is started by a window or the command
// line, and what it reports when it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"

namespace qst::core {

// The caller's side of a run.
struct ToolHost {
  Prompter& prompter;
  Progress& progress;
  // Keep a copy of every file the run writes before it writes anything
  // (the setting "BackupBeforeBulk" of section "Options").
  bool backUp = true;
  // Closes the windows that could hold rows the run changes; their editors
  // save the record they show as they close.
  std::function<void()> closeWindows;
  // true when the work starts (show the progress, disable the main window
  // and the tool's buttons), false when it ends.
  std::function<void(bool)> busy;
};

struct ToolOutcome {
  bool started = false;    // the questions were answered and the work began
  bool completed = false;  // the work reached its end without a failure
  // Rows written (or deleted) per file name, in the order of the work.
  std::vector<std::pair<std::string, long>> changed;
  std::filesystem::path backup;  // the copy made first; empty when none

  long& rowsOf(const std::string& fileName);
};

// The file name shown for a game file: "w" + call letters + suffix.
std::string ShownFileName(const GameFile& file);

// Sets `busy` for the lifetime of a run's work.
class BusyScope {
 public:
  explicit BusyScope(ToolHost& host) : host_(host) {
    if (host_.busy) host_.busy(true);
  }
  ~BusyScope() {
    if (host_.busy) host_.busy(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ToolHost& host_;
};

}  // namespace qst::core

namespace qst::core {

// A run's transaction over the files' record manager: every row written
// between the two is kept at the end, or none is (a killed run leaves the
// files as they were). A failure is shown with its status text; false then.
class RunTransaction {
 public:
  RunTransaction(GameFileSet& files, Prompter& prompter) : files_(files), prompter_(prompter) {}
  // Ends a transaction still open, keeping what was written (a run that
  // stops on a failure keeps the rows it wrote before it).
  ~RunTransaction();
  RunTransaction(const RunTransaction&) = delete;
  RunTransaction& operator=(const RunTransaction&) = delete;

  bool begin();
  bool end();

 private:
  GameFileSet& files_;
  Prompter& prompter_;
  bool open_ = false;
};

}  // namespace qst::core
