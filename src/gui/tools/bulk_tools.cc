#include "gui/tools/bulk_tools.h"

#include <QAction>

#include "core/data/conversions.h"
#include "core/tools/bulk_operations.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"
#include "gui/tools/database_deleter_window.h"
#include "gui/tools/mass_room_editor.h"

namespace qst::gui {
namespace {

// The main window's progress window, from the moment it opens: what the run
// sets before that is kept and shown when it does.
class SharedProgress : public core::Progress {
 public:
  void attach(ProgressWindow* window) {
    window_ = window;
    if (window_ == nullptr) return;
    window_->setTitle(title_);
    window_->setLabel(label_);
    window_->setValue(value_);
    for (int panel : {1, 2}) window_->setPanel(panel, panels_[panel - 1]);
  }
  void setTitle(const std::string& caption) override {
    title_ = caption;
    if (window_ != nullptr) window_->setTitle(caption);
  }
  void setLabel(const std::string& text) override {
    label_ = text;
    if (window_ != nullptr) window_->setLabel(text);
  }
  void setValue(int percent) override {
    value_ = percent;
    if (window_ != nullptr) window_->setValue(percent);
  }
  void setPanel(int panel, const std::string& text) override {
    panels_[panel == 1 ? 0 : 1] = text;
    if (window_ != nullptr) window_->setPanel(panel, text);
  }
  void pump() override {
    if (window_ != nullptr) window_->pump();
  }

 private:
  ProgressWindow* window_ = nullptr;
  std::string title_, label_;
  int value_ = 0;
  std::string panels_[2];
};

}  // namespace

bool BackUpBeforeBulk(SettingsWriter& settings) {
  return core::LeadingNumber(settings.Read("Options", "BackupBeforeBulk")) != 0;
}

core::ToolHost WindowHost(MainWindow& main, const QString& keep, core::Prompter& prompter, core::Progress& progress,
                          SettingsWriter& settings, std::function<void(bool)> onBusy) {
  return core::ToolHost{prompter, progress, BackUpBeforeBulk(settings),
                        [&main, keep] { main.windows().closeOthers(keep); },
                        [&main, onBusy = std::move(onBusy)](bool busy) {
                          main.setEnabled(!busy);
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
  for (const auto& [name, op] : commands) {
    QAction* action = main.action(name);
    if (action == nullptr) continue;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &main, [&main, &files, &settings, &prompter, op] {
      SharedProgress progress;
      core::ToolHost host = WindowHost(main, "none", prompter, progress, settings, [&main, &progress](bool busy) {
        if (busy) {
          progress.attach(main.OpenProgress());
        } else {
          progress.attach(nullptr);
          main.CloseProgress();
        }
      });
      core::RunBulkOperation(op, files, host);
    });
  }
}

}  // namespace qst::gui
