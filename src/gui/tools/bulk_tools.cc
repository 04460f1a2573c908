#include "gui/tools/bulk_tools.h"

#include <QAction>

#include "core/data/conversions.h"
#include "core/tools/bulk_operations.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"
#include "gui/tools/database_deleter_window.h"
#include "gui/tools/mass_room_editor.h"
#include "gui/tools/window_progress.h"

namespace qst::gui {

bool BackUpBeforeBulk(SettingsWriter& settings) {
  return core::LeadingNumber(settings.Read("Options", "BackupBeforeBulk")) != 0;
}

core::ToolHost WindowHost(MainWindow& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy) {
  return core::ToolHost{prompter, progress, BackUpBeforeBulk(settings),
                        [&main, keep] { main.windows().closeOthers(keep); },
                        [&main, keep, onBusy = std::move(onBusy)](bool busy) {
                          main.SetBusy(busy, main.windows().find(keep));
                          if (onBusy) onBusy(busy);
                        }};
}

void RegisterBulkToolWindows(MainWindow& main, core::GameFileSet& files, SettingsWriter& settings,
                             core::Prompter& prompter) {
  main.windows().add({"frmMassRoomEditor", {}, false, [&main, &files, &settings, &prompter] {
                        return new MassRoomEditor(main, files, settings, prompter);
                      }});
  main.windows().add({"frmDatabaseDeleter", {}, false, [&main, &files, &settings, &prompter] {
                        return new DatabaseDeleterWindow(main, files, settings, prompter);
                      }});
}

void ConnectBulkCommands(MainWindow& main, core::GameFileSet& files, SettingsWriter& settings,
                         core::Prompter& prompter) {
  const std::pair<const char*, core::BulkOperation> commands[] = {
      {"mnuDivideExp", core::BulkOperation::DivideExp},
      {"mnuMultiplyExp", core::BulkOperation::MultiplyExp},
      {"mnuResetKilled", core::BulkOperation::ResetKillTimes},
      {"mnuNoLimited", core::BulkOperation::NoItemLimits},
      {"mnuNoLevelRestrictions", core::BulkOperation::NoLevelRestrictions},
  };
  for (const auto& command : commands) {
    const core::BulkOperation op = command.second;
    QAction* action = main.action(command.first);
    if (action == nullptr) continue;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &main, [&main, &files, &settings, &prompter, op] {
      WindowProgress progress(main);
      core::ToolHost host = WindowHost(main, "none", prompter, progress, settings, [&progress](bool busy) {
        if (busy) {
          progress.Open();
        } else {
          progress.Close();
        }
      });
      core::RunBulkOperation(op, files, host);
    });
  }
}

}  // namespace qst::gui
