// The bulk tools in the main window: the five monster and item commands of
// the Tools menu, and how the Mass Room Editor and the Database Deleter run.
#pragma once

#include <QString>
#include <functional>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/tool_run.h"

namespace qst::gui {

class WindowProgress;

class Shell;
class SettingsWriter;

// Runs one of the five commands of the Tools menu's "&Monster" and "&Item"
// menus, its progress in the shared progress window.
void RunBulkCommand(core::BulkOperation op, Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                    core::Prompter& prompter);

// Whether a copy of the files is kept before a run ("BackupBeforeBulk" in
// section "Options"; anything but 0 keeps one).
bool BackUpBeforeBulk(SettingsWriter& settings);

// The host of a run started from a window: it closes the other windows
// (except `keep`), and while the work runs the main window is busy (its
// menus and other windows take no input; `keep` and the progress window
// stay as they are) and `onBusy` runs with true, then false.
core::ToolHost WindowHost(Shell& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy = {});

// The host of a run whose progress shows in the main window's progress
// window: it closes the other windows but `keep`; while the work runs the
// main window is busy (every child window takes no input) and the progress
// window is open. `backUp`: the run keeps a copy of its files first.
core::ToolHost ProgressWindowHost(Shell& main, const QString& keep, core::Prompter& prompter, WindowProgress& progress,
                                  bool backUp);

// After a run: the references read again the game files it wrote, and every
// game file when it failed part way (what it left is not known here).
void AfterRun(Shell& main, core::GameFileSet& files, const core::ToolOutcome& outcome);

}  // namespace qst::gui
