// A main window over a generated demo world in a folder of its own, with
// scripted answers: what the window pictures and the window tests open.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"

namespace qst::gui {

class DemoSession {
 public:
  // Writes the small demo world and a settings file pointing at it, then
  // starts the main window (not maximised) at `width` × `height` pixels.
  // `ok()` tells whether the world was written and every file opened.
  explicit DemoSession(int width = 1400, int height = 1000);
  // The same with the main window maximised on its screen.
  struct Maximised {};
  explicit DemoSession(Maximised);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  MainWindow& window() { return *window_; }
  core::ScriptedPrompter& prompter() { return prompter_; }
  core::GameFileSet& files() { return files_; }
  StoreSettings& settings() { return *settings_; }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<core::SettingsStore> store_;
  std::unique_ptr<StoreSettings> settings_;
  btrieve::RecordManager manager_;
  core::GameFileSet files_{manager_};
  core::ScriptedPrompter prompter_;
  std::unique_ptr<MainWindow> window_;
  bool ok_ = false;
  std::string error_;

  void Start(const QSize& size);
};

}  // namespace qst::gui
