// The program as an operator meets it, on the full demo world: the time from
// starting to the main window shown with every game file open, and the
// memory the process holds at its peak with every editor open at once.
//
// The world is written by a child process first, so that writing it counts
// neither in the times nor in the peak.
#include <QApplication>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"

namespace fs = std::filesystem;
namespace core = qst::core;
namespace gui = qst::gui;

namespace {

// The world and a program folder whose settings point at it.
struct Home {
  QTemporaryDir dir;
  fs::path world, folder;
  std::unique_ptr<core::SettingsStore> store;
  std::unique_ptr<gui::StoreSettings> settings;

  Home() {
    const fs::path root = dir.path().toStdString();
    world = root / "world";
    folder = root / "home";
    fs::create_directories(folder);
    const pid_t writer = fork();
    if (writer < 0) std::abort();
    if (writer == 0) {
      std::string message;
      _exit(core::WriteDemoWorld(world, "cc", core::DemoSize::Full, message) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::cerr << "the demo world was not written\n";
      std::abort();
    }
    store = std::make_unique<core::SettingsStore>(folder / "settings.ini", folder);
    store->WriteDefaultSettings();
    store->WriteSetting("Settings", "WGPath", world.string() + "/");
    store->WriteSetting("Settings", "DatCallLetters", "cc");
    settings = std::make_unique<gui::StoreSettings>(*store);
  }
};

Home& TheHome() {
  static Home home;
  return home;
}

// One program run: the main window started and shown, every file open.
struct Program {
  qst::btrieve::RecordManager manager;
  core::GameFileSet files{manager};
  core::ScriptedPrompter prompter;
  std::unique_ptr<gui::MainWindow> window;

  Program() {
    prompter.setFallback(core::Answer::Yes);
    window = std::make_unique<gui::MainWindow>(*TheHome().settings, files, prompter,
                                               QString::fromStdString(TheHome().folder.string()));
    window->StartUp(false);
    window->resize(1400, 1000);
    QApplication::processEvents();
    for (const auto& f : files.files()) {
      if (!f.open) {
        std::cerr << f.Path << " did not open\n";
        std::abort();
      }
    }
  }
  ~Program() { window->ExitProgram(); }
};

void BM_StartUpToMainWindow(benchmark::State& state) {
  TheHome();
  for (auto _ : state) {
    auto program = std::make_unique<Program>();
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
}

// Every editor open at once, each showing its first record.
void BM_EveryEditorOpen(benchmark::State& state) {
  TheHome();
  const char* const editors[] = {"frmRace",  "frmClass",   "frmMonster", "frmItem",   "frmSpell",
                                 "frmShop",  "frmRoom",    "frmMessage", "frmBank",   "frmAction",
                                 "frmUser",  "frmTextblock", "frmAbilityEdit"};
  long peakKb = 0;
  for (auto _ : state) {
    Program program;
    for (const char* name : editors) {
      if (program.window->windows().open(name) == nullptr) {
        state.SkipWithError((std::string(name) + " did not open").c_str());
        return;
      }
      QApplication::processEvents();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    peakKb = usage.ru_maxrss;
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

BENCHMARK(BM_StartUpToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EveryEditorOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
