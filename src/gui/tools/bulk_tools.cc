/*
 * Ties the core's bulk runs to the main window. The two host builders pack a prompter, a progress
 * sink, the backup choice and two callbacks into a core::ToolHost: one callback closes other
 * windows, the other marks the main window busy and then free. RunBulkCommand builds such a host,
 * runs the operation and hands the outcome to AfterRun, which tells the references which files to
 * read again.
 */
#include "gui/tools/bulk_tools.h"

#include <algorithm>

#include "core/data/conversions.h"
#include "gui/tools/window_progress.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/world_references.h"

namespace qst::gui {

bool BackUpBeforeBulk(SettingsWriter& settings) {
  return core::LeadingNumber(settings.Read("Options", "BackupBeforeBulk")) != 0;
}

core::ToolHost WindowHost(Shell& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy) {
  // The callbacks copy keep but hold main by reference, so the shell must outlive the host.
  return core::ToolHost{prompter, progress, BackUpBeforeBulk(settings),
                        [&main, keep] { main.CloseOtherWindows(keep); },
                        [&main, keep, onBusy = std::move(onBusy)](bool busy) {
                          main.SetBusy(busy, main.FindWindow(keep));
                          if (onBusy) onBusy(busy);
                        }};
}

void RunBulkCommand(core::BulkOperation op, Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                    core::Prompter& prompter) {
  // Declared before the host, whose busy callback holds a reference to it.
  WindowProgress progress(main);
  core::ToolHost host = ProgressWindowHost(main, "none", prompter, progress, BackUpBeforeBulk(settings));
  AfterRun(main, files, core::RunBulkOperation(op, files, host));
}

core::ToolHost ProgressWindowHost(Shell& main, const QString& keep, core::Prompter& prompter, WindowProgress& progress,
                                  bool backUp) {
  return core::ToolHost{prompter, progress, backUp, [&main, keep] { main.CloseOtherWindows(keep); },
                        [&main, &progress](bool busy) {
                          main.SetBusy(busy);
                          if (busy) {
                            progress.Open();
                          } else {
                            progress.Close();
                          }
                        }};
}

void AfterRun(Shell& main, core::GameFileSet& files, const core::ToolOutcome& outcome) {
  if (!outcome.started) return;
  // A cancelled run is not a failed one: its change list is still relied on below.
  const bool failed = !outcome.completed && !outcome.cancelled;
  for (std::size_t i = 0; i < core::kGameFileCount; ++i) {
    const auto id = static_cast<core::GameFileId>(i);
    const std::string name = core::ShownFileName(files.file(id));
    const bool written = std::any_of(outcome.changed.begin(), outcome.changed.end(),
                                     [&name](const auto& change) { return change.first == name && change.second != 0; });
    // If the list gives one file 5 and another 0, a completed or cancelled run reports just the
    // first; a failed run reports both.
    if (written || failed) main.references().FileWritten(id);
  }
}

}  // namespace qst::gui
