#include "gui/tools/bulk_tools.h"

#include "core/data/conversions.h"
#include "gui/tools/window_progress.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/shell.h"

namespace qst::gui {

bool BackUpBeforeBulk(SettingsWriter& settings) {
  return core::LeadingNumber(settings.Read("Options", "BackupBeforeBulk")) != 0;
}

core::ToolHost WindowHost(Shell& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy) {
  return core::ToolHost{prompter, progress, BackUpBeforeBulk(settings),
                        [&main, keep] { main.CloseOtherWindows(keep); },
                        [&main, keep, onBusy = std::move(onBusy)](bool busy) {
                          main.SetBusy(busy, main.FindWindow(keep));
                          if (onBusy) onBusy(busy);
                        }};
}

void RunBulkCommand(core::BulkOperation op, Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                    core::Prompter& prompter) {
  WindowProgress progress(main);
  core::ToolHost host = WindowHost(main, "none", prompter, progress, settings, [&progress](bool busy) {
    if (busy) {
      progress.Open();
    } else {
      progress.Close();
    }
  });
  core::RunBulkOperation(op, files, host);
}

}  // namespace qst::gui
