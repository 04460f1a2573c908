/*
 * Drives the ability editor through a real main window and checks what reaches the ability table,
 * the settings file and the store callback. Each test builds an Editor fixture, opens the ability
 * window through its menu action, and then works the controls by object name or accessor.
 * Questions go to a scripted prompter, so an answer has to be queued before the step that asks for
 * it. The fixture keeps a copy of the rows for each call of the store callback, which lets a test
 * compare the live table with what was stored.
 */
#include "gui/abilities/ability_editor.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/data/scripted_prompter.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

// Knows, when it is asked, whether the ability editor is open already.
struct WatchingPrompter : core::ScriptedPrompter {
  // Left empty, nothing is recorded; a test that cares about the order sets it before opening the
  // editor.
  std::function<bool()> windowOpen;
  std::vector<bool> openWhenAsked;
  // Samples the window state before handing on to the scripted answer, so the entry describes the
  // moment of the question.
  core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons, core::Answer preferred,
                   core::Icon icon) override {
    if (windowOpen) openWhenAsked.push_back(windowOpen());
    return ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  }
};

struct Editor {
  Editor() : store(home / "settings.ini", home.path()), settings(store), files(manager) {
    store.WriteDefaultSettings();
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
    window->abilities = core::AbilityTable::Defaults();
    // Copies the rows, so later edits to the table do not change an entry already in the list.
    window->storeAbilities = [this](const core::AbilityTable& t) { stored.push_back(t.rows()); };
    window->resize(1000, 700);
    window->show();
  }
  // Returns null when no such window is found or its widget is not an AbilityEditor.
  AbilityEditor* open() {
    window->action("mnuAbilityEditor")->trigger();
    QMdiSubWindow* w = window->windows().find("frmAbilityEdit");
    return w != nullptr ? qobject_cast<AbilityEditor*>(w->widget()) : nullptr;
  }
  void click(AbilityEditor* e, const char* name) {
    QTest::mouseClick(e->findChild<QPushButton*>(name), Qt::LeftButton);
  }

  // Declaration order matters: the store is built from paths in home, settings from the store, and
  // files from the manager. The window comes after the objects it is given, so it is destroyed
  // before them.
  test::TempDir home;
  core::SettingsStore store;
  StoreSettings settings;
  btrieve::RecordManager manager;
  core::GameFileSet files;
  WatchingPrompter prompter;
  std::unique_ptr<MainWindow> window;
  std::vector<std::vector<core::AbilityRow>> stored;
};

TEST(AbilityEditor, NoteIsShownUntilTheOperatorSaysNo) {
  Editor ed;
  ed.prompter.windowOpen = [&ed] { return ed.window->windows().find("frmAbilityEdit") != nullptr; };
  // Queued first because the question is asked inside open(), while the menu action runs.
  ed.prompter.queueAnswer(core::Answer::No);
  ASSERT_NE(ed.open(), nullptr);
  ASSERT_EQ(ed.prompter.shown().size(), 1u);
  // The note comes before the window.
  EXPECT_EQ(ed.prompter.openWhenAsked, std::vector<bool>{false});
  EXPECT_TRUE(ed.prompter.shown()[0].text.starts_with("NOTE: Changes you make in the ability editor"));
  EXPECT_TRUE(ed.prompter.shown()[0].text.ends_with("Show this message again?"));
  EXPECT_EQ(ed.store.ReadSetting("Settings", "ShowAbilityEditWarning"), "0");
  // With the setting now \"0\", opening again asks nothing and the count stays at 1.
  ed.window->windows().find("frmAbilityEdit")->close();
  ed.open();
  EXPECT_EQ(ed.prompter.shown().size(), 1u);
}

TEST(AbilityEditor, NavigationStoresEditsAndStopsAtTheEnds) {
  Editor ed;
  AbilityEditor* e = ed.open();
  ASSERT_NE(e, nullptr);
  e->tabs()->setCurrentIndex(1);
  EXPECT_EQ(e->numberBox()->text(), "0");
  ed.click(e, "cmdPrev");
  EXPECT_EQ(e->numberBox()->text(), "0");  // "<" on row 0 stays there
  e->nameBox()->setText("Renamed");
  // Leaving row 0 is what writes the typed name to the table and calls the store callback.
  ed.click(e, "cmdNext");
  EXPECT_EQ(e->numberBox()->text(), "1");
  EXPECT_EQ(ed.window->abilities.rows()[0].Name, "Renamed");
  ASSERT_FALSE(ed.stored.empty());
  EXPECT_EQ(ed.stored.back()[0].Name, "Renamed");
  // A change followed by a tab switch is dropped.
  e->nameBox()->setText("Dropped");
  e->tabs()->setCurrentIndex(0);
  EXPECT_EQ(ed.window->abilities.rows()[1].Name, "Ability 1");
  e->tabs()->setCurrentIndex(1);
  // The default table has 200 rows numbered from 0, so the last is 199.
  ed.click(e, "cmdLast");
  EXPECT_EQ(e->numberBox()->text(), "199");
  ed.click(e, "cmdNext");
  EXPECT_EQ(e->numberBox()->text(), "199");  // ">" on the last row stays there
}

TEST(AbilityEditor, AddNewAndRemoveLast) {
  Editor ed;
  AbilityEditor* e = ed.open();
  e->tabs()->setCurrentIndex(1);
  // The new row goes at the end: 200 rows become 201, and the editor moves to number 200.
  ed.click(e, "cmdNew");
  ASSERT_EQ(ed.window->abilities.size(), 201u);
  EXPECT_EQ(e->numberBox()->text(), "200");
  EXPECT_EQ(e->nameBox()->text(), "New Ability");
  EXPECT_EQ(e->colourBox(0)->text(), "255");
  EXPECT_EQ(ed.stored.back().size(), 201u);
  ed.click(e, "cmdFirst");
  ed.click(e, "cmdLast");
  EXPECT_EQ(e->numberBox()->text(), "200");
  // Removal asks first: No keeps all 201 rows, Yes drops the last and the editor falls back to
  // 199.
  ed.prompter.queueAnswer(core::Answer::No);
  ed.click(e, "cmdRemove");
  EXPECT_EQ(ed.window->abilities.size(), 201u);
  ed.prompter.queueAnswer(core::Answer::Yes);
  ed.click(e, "cmdRemove");
  EXPECT_EQ(ed.window->abilities.size(), 200u);
  EXPECT_EQ(e->numberBox()->text(), "199");
  EXPECT_EQ(ed.prompter.shown().back().title, "CONFIRM");
}

TEST(AbilityEditor, ListScrollsAndShowsTheClickedDescription) {
  Editor ed;
  AbilityEditor* e = ed.open();
  // The scroll value is the row shown by label 0, so at 20 label 3 stands for row 23.
  e->scroll()->setValue(20);
  EXPECT_EQ(e->listLabel(0)->text(), "20 - Ability 20");
  e->ClickLabel(3);
  EXPECT_EQ(e->listDescription()->toPlainText(), "Ability number 23");
  EXPECT_EQ(e->listLabel(3)->palette().color(QPalette::Window), QColor(Qt::blue));
  EXPECT_EQ(e->scroll()->maximum(), 190);
  // Colour boxes colour the name; above 255 counts as 255.
  e->colourBox(0)->setText("999");
  EXPECT_NE(e->nameBox()->styleSheet().indexOf("rgb(255,"), -1);
}

}  // namespace
}  // namespace qst::gui
