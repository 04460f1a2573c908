#include "gui/tools/update_compiler.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "core/update/update_file.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "support/btrieve_handle.h"
#include "support/failing_record_manager.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

// Notes, with every text shown, what the operator sees around it: whether the
// main window takes input and what the progress window shows.
class WatchingPrompter : public core::ScriptedPrompter {
 public:
  MainWindow* window = nullptr;
  std::vector<std::string> seen;

  void message(const std::string& text, core::Icon icon, const std::string& title) override {
    Note(text);
    ScriptedPrompter::message(text, icon, title);
  }
  core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons,
                   core::Answer preferred, core::Icon icon) override {
    Note(text);
    return ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  }

 private:
  void Note(const std::string& text) {
    // Whether the menus take input, and whether the progress window shows
    // (drawn enabled, its Cancel ready).
    std::string state = text.substr(0, 24) + (window->menuBar()->isEnabled() ? " | menus" : " | busy");
    auto* progress = window->findChild<ProgressWindow*>("frmProgress");
    if (progress != nullptr && progress->isVisible()) {
      state += " | " + progress->windowTitle().toStdString() + ": " + progress->panel(1)->text().toStdString() +
               (progress->isEnabled() ? "" : " (disabled)") +
               (progress->cancelButton()->isEnabled() ? " [Cancel]" : "");
    }
    seen.push_back(state);
  }
};

struct CompileShell {
  CompileShell() : store(home / "settings.ini", home.path()), settings(store), files(manager) {
    std::string message;
    if (core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message) != 0) ADD_FAILURE() << message;
    store.WriteDefaultSettings();
    store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
    prompter.window = window.get();
    window->StartUp(false);
  }
  ~CompileShell() {
    window->ExitProgram();
    window.reset();
  }

  test::TempDir home, world;
  core::SettingsStore store;
  StoreSettings settings;
  test::FailingRecordManager manager;
  core::GameFileSet files;
  WatchingPrompter prompter;
  std::unique_ptr<MainWindow> window;
};

// F8: the open windows close first (the race editor saves the name typed into
// it), the menus take no input while the progress window shows the run (not
// disabled, with Cancel), and all is as before once it ends.
TEST(CompileUpdateFileWindow, F8ClosesTheWindowsAndShowsTheRunInTheProgressWindow) {
  CompileShell shell;
  ASSERT_TRUE(shell.prompter.shown().empty()) << shell.prompter.texts().front();
  QMdiSubWindow* race = shell.window->windows().open("frmRace");
  ASSERT_NE(race, nullptr);
  shell.window->windows().open("frmHelpGeneral");
  auto* name = race->widget()->findChild<QLineEdit*>("txtName");
  name->selectAll();
  QTest::keyClicks(name, "Renamed Race");

  // The first row of the update file fails; No goes on.
  shell.manager.FailInserts({1});
  shell.prompter.queueAnswer(core::Answer::Yes);
  shell.prompter.queueAnswer(core::Answer::No);
  shell.window->show();
  QApplication::setActiveWindow(shell.window.get());
  QTest::keyClick(shell.window.get(), Qt::Key_F8);

  const std::vector<std::string> seen = {
      "This will close all open | menus",
      "Update Insert Error: Dis | busy | Compiling Update File: wccmsg2.dat [Cancel]",
      "Do you want to stop the  | busy | Compiling Update File: wccmsg2.dat [Cancel]",
      "Update file compiled suc | menus",
  };
  EXPECT_EQ(shell.prompter.seen, seen);
  EXPECT_TRUE(shell.window->area()->subWindowList().empty());
  EXPECT_EQ(shell.prompter.texts()[1], "Update Insert Error: " + core::StatusText(bt::status::kDiskFull));

  // The update file holds the race as the editor saved it.
  bt::RecordManager rm;
  test::Handle h(rm);
  ASSERT_EQ(h.Open(shell.world / "wccupda2.dat"), 0);
  bool found = false;
  for (bt::Status s = h.Call(bt::op::kGetFirst); s == 0; s = h.Call(bt::op::kGetNext)) {
    const core::UpdateRecord r = core::DecodeUpdateRecord(h.data.data());
    EXPECT_NE(r.Sequence, 1);  // the failed first insert left its number unused
    if (r.RecordType == 1 && r.Data[0] == 1 && r.Data[1] == 0) {
      found = std::string(reinterpret_cast<const char*>(r.Data.data()) + 2, 13) == std::string("Renamed Race\0", 13);
    }
  }
  EXPECT_TRUE(found);
}

// With AutoCompile 1, Exit compiles (after its question) while the game files
// are still open; No at the question compiles nothing.
TEST(CompileUpdateFileWindow, ExitCompilesFirstWhenAutoCompileIsOne) {
  for (core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
    CompileShell shell;
    shell.store.WriteSetting("Settings", "AutoCompile", "1");
    shell.prompter.queueAnswer(answer);
    shell.window->ExitProgram();
    for (const auto& f : shell.files.files()) EXPECT_FALSE(f.open);
    EXPECT_EQ(fs::exists(shell.world / "WCCUPDA2.DB"), answer == core::Answer::Yes);
    const std::vector<std::string> texts = shell.prompter.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.front().starts_with("This will close all open forms and compile a wccupda2.dat"));
    EXPECT_EQ(texts.back() == "Update file compiled successfully.", answer == core::Answer::Yes);
  }
}

}  // namespace
}  // namespace qst::gui
