// The bulk tools in the main window: the five monster and item commands of
// the Tools menu, the Mass Room Editor and the Database Deleter.
#pragma once

#include <QString>
#include <functional>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/tools/tool_run.h"

namespace qst::gui {

class MainWindow;
class SettingsWriter;

// Registers the Mass Room Editor (frmMassRoomEditor) and the Database
// Deleter (frmDatabaseDeleter) with the main window's windows.
void RegisterBulkToolWindows(MainWindow& main, core::GameFileSet& files, SettingsWriter& settings,
                             core::Prompter& prompter);
// Runs the five commands of the Tools menu's "&Monster" and "&Item" menus.
void ConnectBulkCommands(MainWindow& main, core::GameFileSet& files, SettingsWriter& settings,
                         core::Prompter& prompter);

// Whether a copy of the files is kept before a run ("BackupBeforeBulk" in
// section "Options"; anything but 0 keeps one).
bool BackUpBeforeBulk(SettingsWriter& settings);

// The host of a run started from a window: it closes the other windows
// (except `keep`), and while the work runs the main window is busy (its
// menus and other windows take no input; `keep` and the progress window
// stay as they are) and `onBusy` runs with true, then false.
core::ToolHost WindowHost(MainWindow& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy = {});

}  // namespace qst::gui
