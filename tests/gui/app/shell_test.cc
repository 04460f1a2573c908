/*
 * Tests the main window from start-up to exit: settings file, splash, menus, child windows,
 * settings dialog and the order of closing down. Tests that need the whole program build a Shell,
 * which joins a temporary program folder, a settings store, the game files and a prompter that
 * answers by itself. Most then call StartUp, act through menu actions, windows or simulated input,
 * and read the result back from the store, the list of questions shown or the open child windows.
 * StartUp is a separate call, so a test can first prepare the settings on disk or hook the
 * prompter.
 */
#include <QAction>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"
#include "gui/app/settings_dialog.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace fs = std::filesystem;

// Scripted answers, and a look at the windows whenever a question comes.
struct WatchingPrompter : core::ScriptedPrompter {
  // May stay empty, which means nobody is watching; calling an empty std::function would throw, so
  // ask tests it first.
  std::function<void()> onAsk;
  core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons, core::Answer preferred,
                   core::Icon icon) override {
    // The hook runs before the base class deals with the question, so it sees the windows as they
    // stand while the question is still unanswered.
    if (onAsk) onAsk();
    return ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  }
};

// A main window over a fresh program folder, with scripted answers.
struct Shell {
  // Members are built in the order they are declared below, whatever the order here: home must
  // come before store, which takes its paths, and manager before files. A new member that depends
  // on another belongs after it.
  explicit Shell(core::Answer answer = core::Answer::Yes)
      : store(home / "settings.ini", home.path()), settings(store), files(manager) {
    // No test here scripts single answers, so this one serves for every question. Yes carries
    // loading on past each missing file, No stops it at the first.
    prompter.setFallback(answer);
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
  }
  // The window goes first, while the store, files and prompter it was given still exist.
  ~Shell() {
    window->ExitProgram();
    window.reset();
  }
  // Counts by object name, the same name the windows are opened under, so it tells a reused window
  // (1) from a second copy (2) or none (0).
  int openCount(const QString& name) const {
    int n = 0;
    for (auto* w : window->area()->subWindowList()) n += w->objectName() == name;
    return n;
  }

  test::TempDir home;
  core::SettingsStore store;
  StoreSettings settings;
  btrieve::RecordManager manager;
  core::GameFileSet files;
  WatchingPrompter prompter;
  std::unique_ptr<MainWindow> window;
};

TEST(StartUp, FirstLaunchWritesTheDefaultsAndAsksForEveryMissingFile) {
  Shell shell;
  shell.window->StartUp(false);
  ASSERT_TRUE(fs::exists(shell.home / "settings.ini"));
  std::ifstream in(shell.home / "settings.ini");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // getline strips only the line feed, so the carriage return left at the end shows that the file
  // is written with CR LF line ends.
  EXPECT_EQ(first, "[Settings]\r");
  EXPECT_EQ(second, "AutoCompile=0\r");
  EXPECT_EQ(shell.window->windowTitle(), "Quillstone -- v0.6.6  BETA");
  // The splash is gone once start-up is over.
  for (QWidget* w : shell.window->findChildren<QWidget*>("frmSplash")) EXPECT_FALSE(w->isVisible());
  // The fresh folder holds no game files and every answer is Yes, so each of the twelve files gets
  // its own question. This is an ASSERT because entries 0 and 11 are read below.
  ASSERT_EQ(shell.prompter.shown().size(), 12u);
  const std::string folder = "c:\\progra~1\\galact~1\\worldg~1\\";
  EXPECT_NE(shell.prompter.shown()[0].text.find(folder + "wccrace2.dat"), std::string::npos);
  EXPECT_NE(shell.prompter.shown()[11].text.find(folder + "wccbank2.dat"), std::string::npos);
  for (const auto& q : shell.prompter.shown()) {
    EXPECT_NE(q.text.find(core::StatusText(12)), std::string::npos);
    EXPECT_TRUE(q.text.ends_with("Continue Loading?"));
  }
}

// A settings file with a NUL inside a value, as the program meets it at
// start-up: it is kept aside byte for byte, the operator is told once (before
// the questions about the files, which are looked for in the host folder it
// named), and the new file holds its clean keys and the defaults.
TEST(StartUp, ADamagedSettingsFileIsKeptAsideAndToldOnce) {
  Shell shell(core::Answer::No);
  const std::string damaged = std::string("[Settings]\r\nAutoCompile=0\r\nDatCallLetters=c") + '\0' +
                              "c\r\nWGPath=d:\\wg\\\r\n\r\n[Options]\r\nExportPath=d:\\out\r\n\r\n[Windows]\r\n"
                              "RaceTop=90\r\n";
  {
    // Binary mode keeps the bytes exactly as given for the later comparison, and the enclosing
    // block closes the stream, so the whole text is on disk before StartUp reads it.
    std::ofstream out(shell.home / "settings.ini", std::ios::binary);
    out << damaged;
  }
  // Shell does not give the store a prompter, so this must come before StartUp for the damage
  // report to land among the recorded questions.
  shell.store.SetPrompter(&shell.prompter);
  shell.window->StartUp(false);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(shell.home.path())) {
    // The kept copy is found by its prefix, since the rest of its name is not fixed; the name
    // found is then used to build the expected message.
    if (entry.path().filename().string().starts_with("settings.ini.damaged-")) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::ReadAll(kept[0]), damaged);
  const auto& shown = shell.prompter.shown();
  ASSERT_EQ(shown.size(), 2u);  // the settings, then the first missing file (No stops the rest)
  EXPECT_EQ(shown[0].text, "The settings file " + (shell.home / "settings.ini").string() +
                               " could not be read whole: it holds a NUL byte on line 3.\r\n\r\nIt has been kept "
                               "unchanged as " + kept[0].string() +
                               ", and a new settings file takes its place with the 4 settings that read cleanly "
                               "and the defaults for the rest.\r\n\r\nLost: line 3.");
  // The host folder the damaged file named is the one looked in.
  EXPECT_NE(shown[1].text.find("d:\\wg\\wccrace2.dat"), std::string::npos) << shown[1].text;
  // The damaged file has no TextTop, so this value can only have come from the defaults.
  EXPECT_EQ(shell.store.ReadSetting("Windows", "TextTop"), "675");
}

// The splash stands, drawn, on the visible main window while the files open
// (the first question comes while they do), in colours that show on black.
// Counts the paint events of the splash.
struct SplashPaints : QObject {
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->objectName() == "frmSplash") ++count;
    // False lets the event travel on to its receiver; true would swallow the paint and leave the
    // splash undrawn.
    return false;
  }
};

TEST(StartUp, TheSplashIsDrawnOnTheShownMainWindowWhileTheFilesOpen) {
  Shell shell(core::Answer::No);
  SplashPaints paints;
  // The filter sits on the application, not on the splash, because the splash is looked up only
  // once the question comes, and paints before that must be counted too.
  QApplication::instance()->installEventFilter(&paints);
  bool looked = false;
  shell.prompter.onAsk = [&] {
    // Set before any check, so the test also fails if no question comes and the checks in this
    // hook never run. An ASSERT in here leaves only the hook, not the test.
    looked = true;
    EXPECT_TRUE(shell.window->isVisible());
    EXPECT_GT(paints.count, 0);
    const auto splashes = shell.window->findChildren<SplashWindow*>();
    ASSERT_EQ(splashes.size(), 1);
    SplashWindow* splash = splashes.front();
    EXPECT_TRUE(splash->isVisible());
    const QImage picture = splash->grab().toImage();
    for (QLabel* label : splash->findChildren<QLabel*>()) {
      EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << label->objectName().toStdString();
    }
    // Something other than the black background was painted.
    bool drawn = false;
    // Looks at every second pixel in both directions and stops at the first one that is not black;
    // one is enough.
    for (int y = 0; y < picture.height() && !drawn; y += 2) {
      for (int x = 0; x < picture.width() && !drawn; x += 2) drawn = picture.pixelColor(x, y) != QColor(Qt::black);
    }
    EXPECT_TRUE(drawn);
  };
  shell.window->StartUp(false);
  QApplication::instance()->removeEventFilter(&paints);
  EXPECT_TRUE(looked);
}

TEST(StartUp, NoAtTheFirstQuestionLeavesFilesClosedAndMenusWorking) {
  Shell shell(core::Answer::No);
  shell.window->StartUp(false);
  EXPECT_EQ(shell.prompter.shown().size(), 1u);
  // No at the first missing file must leave every file closed, not just the one asked about, and
  // the menus below must still open windows in that state.
  for (const auto& f : shell.files.files()) EXPECT_FALSE(f.open);
  shell.window->action("mnuHelpGeneral")->trigger();
  EXPECT_EQ(shell.openCount("frmHelpGeneral"), 1);
  shell.window->action("mnuAbout")->trigger();
  EXPECT_EQ(shell.openCount("frmAbout"), 1);
}

// Runs without StartUp, so it checks the menus as the constructor builds them. The texts include
// the & that marks the access key, and an empty shortcut means the entry must have none.
TEST(Menus, EveryEntryWithItsShortcutAndOnlyBuiltWindowsEnabled) {
  Shell shell;
  struct Entry {
    const char* name;
    const char* text;
    const char* shortcut;
    bool enabled;
  };
  const Entry entries[] = {
      {"mnuSettings", "&Settings", "", true},        {"mnuExit", "E&xit", "", true},
      {"mnuActions", "Actio&ns", "Ctrl+N", true},    {"mnuBankbooks", "&Bankbooks", "Ctrl+B", true},
      {"mnuClasses", "C&lasses", "Ctrl+L", true},    {"mnuItems", "&Items", "Ctrl+I", true},
      {"mnuMessages", "M&essages", "Ctrl+E", true},  {"mnuMonsters", "&Monsters", "Ctrl+M", true},
      {"mnuRaces", "&Races", "Ctrl+R", true},        {"mnuRooms", "R&ooms", "Ctrl+O", true},
      {"mnuShops", "S&hops", "Ctrl+H", true},        {"mnuSpells", "&Spells", "Ctrl+S", true},
      {"mnuTextblocks", "&Textblocks", "Ctrl+T", true}, {"mnuUsers", "&Users", "Ctrl+U", true},
      {"mnuImport", "&Import", "", true},             {"mnuMassRoomEditor", "&Mass Room Editor", "F5", true},
      {"mnuAbilityEditor", "&Ability Editor", "F6", true}, {"mnuCompile", "Compile &Update File", "F8", true},
      {"mnuWorldCheck", "&World Check", "", true},
      {"mnuHelpGeneral", "&General Help", "F1", true}, {"mnuHelpTextblocks", "&Textblocks", "", true},
      {"mnuAbout", "&About", "", true},
      {"mnuDelete", "&Delete", "", true},            {"mnuDivideExp", "&Divide All Exp", "", true},
      {"mnuMultiplyExp", "&Multiply All Exp", "", true}, {"mnuResetKilled", "&Reset Last Killed Times", "", true},
      {"mnuNoLimited", "No Limited &Items", "", true}, {"mnuNoLevelRestrictions", "No Level &Restrictions", "", true},
  };
  for (const auto& e : entries) {
    QAction* a = shell.window->action(e.name);
    // Stops here on a missing action, since the next lines use the pointer.
    ASSERT_NE(a, nullptr) << e.name;
    EXPECT_EQ(a->text(), e.text);
    EXPECT_EQ(a->shortcut().toString(), e.shortcut) << e.name;
    EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
  }
}

TEST(ChildWindows, PlacementIsStoredOnCloseAndRestoredOnOpen) {
  Shell shell;
  shell.window->StartUp(false);
  QMdiSubWindow* help = shell.window->windows().open("frmHelpRooms");
  ASSERT_NE(help, nullptr);
  // Placement is set in pixels but stored in twips, so the checks below convert: left 30 must be
  // stored as ToTwips(30), and reopening must give exactly 30 back.
  help->setGeometry(30, 40, 300, 250);
  help->close();
  // Lets events still pending from the close run before the store is read.
  QApplication::processEvents();
  EXPECT_EQ(shell.store.ReadSetting("Windows", "HelpRoomsLeft"), std::to_string(ToTwips(30)));
  EXPECT_EQ(shell.store.ReadSetting("Windows", "HelpRoomsTop"), std::to_string(ToTwips(40)));
  EXPECT_EQ(shell.store.ReadSetting("Windows", "HelpRoomsWidth"), std::to_string(ToTwips(300)));
  EXPECT_EQ(shell.store.ReadSetting("Windows", "HelpRoomsHeight"), std::to_string(ToTwips(250)));

  help = shell.window->windows().open("frmHelpRooms");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->geometry(), QRect(30, 40, 300, 250));
  // Opening it again moves it back to the stored place; no second one opens.
  help->move(120, 90);
  // Goes through the menu this time, which must find the open window rather than make another;
  // help therefore still points at the window being checked.
  shell.window->action("mnuHelpRooms")->trigger();
  EXPECT_EQ(shell.openCount("frmHelpRooms"), 1);
  EXPECT_EQ(help->pos(), QPoint(30, 40));
}

TEST(ChildWindows, APlacementThatIsNotANumberIsRefused) {
  Shell shell;
  shell.window->StartUp(false);
  // Start-up with Yes has already raised its questions about missing files. They are dropped so
  // that the comparison below, which takes in the whole list, holds only the error from opening.
  shell.prompter.clear();
  shell.store.WriteSetting("Windows", "HelpGeneralTop", "left");
  EXPECT_EQ(shell.window->windows().open("frmHelpGeneral"), nullptr);
  EXPECT_EQ(shell.prompter.texts(),
            std::vector<std::string>{"Error 13, Type mismatch -- One of your values was probably not entered"});
  // The refusal must leave no half-opened window behind in the area.
  EXPECT_EQ(shell.openCount("frmHelpGeneral"), 0);
}

TEST(ChildWindows, CloseOtherWindowsKeepsTheNamedOne) {
  Shell shell;
  shell.window->StartUp(false);
  for (const char* name : {"frmHelpGeneral", "frmHelpRooms", "frmAbout", "frmHelpMessages"}) {
    ASSERT_NE(shell.window->windows().open(name), nullptr) << name;
  }
  shell.window->windows().closeOthers("frmHelpRooms");
  QApplication::processEvents();
  EXPECT_EQ(shell.window->area()->subWindowList().size(), 1);
  EXPECT_EQ(shell.openCount("frmHelpRooms"), 1);
  // No window bears the name "none", so nothing is spared and the area ends up empty.
  shell.window->windows().closeOthers("none");
  QApplication::processEvents();
  EXPECT_TRUE(shell.window->area()->subWindowList().isEmpty());
}

TEST(HelpWindows, TheTextBoxNeverShrinksBelowItsMinimum) {
  HelpWindow help("Rooms Help", "text");
  // Less the margins of 125 and 400 twips, a window of 2000 by 2000 would leave the box 1875 by
  // 1600, below its minimum of 2875 by 2600, so the minimum holds. At 6000 by 7000 there is room,
  // and the box follows the window at 5875 by 6600.
  help.resize(ToPixels(2000), ToPixels(2000));
  help.show();
  QApplication::processEvents();
  EXPECT_EQ(help.textBox()->size(), QSize(ToPixels(2875), ToPixels(2600)));
  help.resize(ToPixels(6000), ToPixels(7000));
  QApplication::processEvents();
  EXPECT_EQ(help.textBox()->size(), QSize(ToPixels(6000 - 125), ToPixels(7000 - 400)));
  EXPECT_TRUE(help.textBox()->isReadOnly());
}

TEST(SettingsDialog, SaveClosesEveryWindowAndReopensTheFilesUnderTheNewSettings) {
  Shell shell(core::Answer::No);
  shell.window->StartUp(false);
  test::TempDir world;
  std::string message;
  // The world is written under call letters "qq", not the default "cc", so its files can only be
  // opened if the dialog's new letters are used as well as its new folder.
  ASSERT_EQ(core::WriteDemoWorld(world.path(), "qq", core::DemoSize::Small, message), 0) << message;
  shell.window->windows().open("frmHelpGeneral");
  QMdiSubWindow* sub = shell.window->windows().open("frmSettings");
  ASSERT_NE(sub, nullptr);
  auto* dialog = qobject_cast<SettingsDialog*>(sub->widget());
  ASSERT_NE(dialog, nullptr);
  dialog->setFolder(QString::fromStdString(world.path().string()));
  EXPECT_GE(dialog->files()->count(), 12);  // the twelve .DB files of the world
  dialog->callLetters()->clear();
  // Typed key by key as an operator would; the box takes two characters, so the third q is
  // dropped.
  QTest::keyClicks(dialog->callLetters(), "qqq");
  EXPECT_EQ(dialog->callLetters()->text(), "qq");
  QTest::mouseClick(dialog->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(shell.window->area()->subWindowList().isEmpty());
  // The folder was set without a trailing slash; saving adds it.
  EXPECT_EQ(shell.store.ReadSetting("Settings", "WGPath"), world.path().string() + "/");
  EXPECT_EQ(shell.store.ReadSetting("Settings", "DatCallLetters"), "qq");
  for (const auto& f : shell.files.files()) EXPECT_TRUE(f.open) << f.Entity;
}

// The folder tree opens at the chosen folder, selected and in sight, deep in
// a tree whose other folders load around it.
TEST(SettingsDialog, TheFolderTreeShowsTheChosenFolder) {
  Shell shell(core::Answer::No);
  test::TempDir world;
  fs::path deep = world.path();
  for (const char* part : {"host", "bbs", "game"}) {
    // Each level gets 30 siblings beside the next folder on the path, 90 in all. Making them also
    // creates host and bbs, but game, the last part, has nothing beneath it and needs its own call
    // after the loop.
    for (int i = 0; i < 30; ++i) fs::create_directories(deep / ("sibling" + std::to_string(i)));
    deep /= part;
  }
  fs::create_directories(deep);
  // The defaults go in first and the one key after them, so that the chosen folder is the value
  // start-up finds.
  shell.store.WriteDefaultSettings();
  shell.store.WriteSetting("Settings", "WGPath", deep.string() + "/");
  shell.window->StartUp(false);
  QMdiSubWindow* sub = shell.window->windows().open("frmSettings");
  ASSERT_NE(sub, nullptr);
  auto* dialog = qobject_cast<SettingsDialog*>(sub->widget());
  // QFileSystemModel reads folders in the background, so the folder cannot be expected in view at
  // once; this polls for up to five seconds.
  EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->folderInView(); }, 5000));
  // Still in sight once everything has loaded and sorted.
  QTest::qWait(300);
  EXPECT_TRUE(dialog->folderInView());
  // The cast is unchecked and relies on the tree showing the file system model directly; a proxy
  // model put between them would break it.
  const auto* model = static_cast<const QFileSystemModel*>(dialog->folders()->model());
  EXPECT_EQ(model->filePath(dialog->folders()->currentIndex()), QString::fromStdString(deep.string()));
}

TEST(SettingsDialog, CancelAndEscapeWriteNothing) {
  Shell shell(core::Answer::No);
  shell.window->StartUp(false);
  // Each way out gets a freshly opened dialog with "zz" typed in; the store must still hold the
  // default "cc" afterwards.
  for (bool escape : {false, true}) {
    QMdiSubWindow* sub = shell.window->windows().open("frmSettings");
    auto* dialog = qobject_cast<SettingsDialog*>(sub->widget());
    dialog->callLetters()->setText("zz");
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    }
    QApplication::processEvents();
    EXPECT_EQ(shell.openCount("frmSettings"), 0);
    EXPECT_EQ(shell.store.ReadSetting("Settings", "DatCallLetters"), "cc");
  }
}

TEST(Exit, AutoCompileRunsFirstThenWindowsCloseThenFiles) {
  Shell shell;
  test::TempDir world;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0);
  shell.store.WriteDefaultSettings();
  // The settings are written before StartUp, so the files open from the demo world and later count
  // as open when the compile runs.
  shell.store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
  shell.store.WriteSetting("Settings", "AutoCompile", "1");
  shell.window->StartUp(false);
  shell.window->windows().open("frmHelpGeneral")->move(10, 20);
  std::vector<std::string> seen;
  // Stands in for the compile step and notes the state at the moment it is called, which is how
  // the order of closing down becomes visible.
  shell.window->compileUpdateFile = [&] {
    seen.push_back(std::string("compile, windows open: ") +
                   std::to_string(shell.window->area()->subWindowList().size()) +
                   ", files open: " + (shell.files.file(core::GameFileId::Race).open ? "yes" : "no"));
  };
  shell.window->ExitProgram();
  // Exactly one entry means the compile ran once, with the help window and the race file still
  // open; the checks after it show that the files are closed by the end.
  EXPECT_EQ(seen, std::vector<std::string>{"compile, windows open: 1, files open: yes"});
  for (const auto& f : shell.files.files()) EXPECT_FALSE(f.open);
  // Closing on exit stores placement just as closing by hand does: the window was moved to top 20.
  EXPECT_EQ(shell.store.ReadSetting("Windows", "HelpGeneralTop"), std::to_string(ToTwips(20)));
}

}  // namespace
}  // namespace qst::gui
