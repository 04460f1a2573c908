// The Database Exporter window, opened from Tools, Databases, Export on a
// small world and driven with real clicks; the export itself is the core's
// (tested on its own), so here the window's part: its layout, the boxes and
// format options, Go with its disabling, progress and panels, Close.
#include "gui/export/database_exporter.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "core/data/scripted_prompter.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "jet/mdb_reader.h"
#include "support/export_world.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace fs = std::filesystem;
using G = core::GameFileId;

// What the windows look like whenever a message comes.
struct Seen {
  std::string text;
  bool mainEnabled;
  bool menusEnabled;
  bool exporterEnabled;  // the window that shows the export
  bool cancelEnabled;
  bool goEnabled;
  bool closeEnabled;
  bool barVisible;
  int barValue;
  QString panel1;
  QString panel2;
};

// Each message takes its snapshot first and then goes on to the scripted prompter, which records
// text and icon as usual. The message is sent from inside the export, so the snapshot holds states
// that are over again by the time the click returns to the test.
struct WatchingPrompter : core::ScriptedPrompter {
  // Empty until Session::open() sets it, so messages during start-up leave nothing in seen and do
  // not shift its indexes.
  std::function<Seen(const std::string&)> look;
  std::vector<Seen> seen;
  void message(const std::string& text, core::Icon icon, const std::string& title) override {
    if (look) seen.push_back(look(text));
    ScriptedPrompter::message(text, icon, title);
  }
};

// A main window over the export world, its program folder in `home`.
struct Session {
  // Members are built in the order they are declared, not the order written here: home must come
  // before store, store before settings, and manager before files. Moving the declarations would
  // hand out references to objects not yet built.
  Session() : store(home / "settings.ini", home.path()), settings(store), files(manager) {
    {
      // The inner block ends the stream's life, so the settings are flushed and closed before the
      // main window starts up. Binary mode keeps the written \r\n as it stands on every platform.
      std::ofstream ini(home / "settings.ini", std::ios::binary);
      ini << "[Settings]\r\nAutoCompile=0\r\nDatCallLetters=cc\r\nWGPath=" << (world.world.string() + "/")
          << "\r\nShowAbilityEditWarning=1\r\n";
    }
    prompter.setFallback(core::Answer::Yes);
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
    window->StartUp(false);
    window->resize(1200, 900);
    // The tests ask isVisible() of the progress bar, which is true only when every parent is shown
    // as well. Without this call the bar would count as hidden even in the middle of an export.
    window->show();
  }
  // The window goes first, while the settings, files and prompter it was given still exist.
  ~Session() {
    window->ExitProgram();
    window.reset();
  }

  // Takes the user's way through the menu action and gives null when the action is missing or
  // disabled, or when no window appears; callers must assert on the result. It may be called again
  // after the window has closed, and then returns the new one.
  DatabaseExporter* open() {
    QAction* menu = window->action("mnuExport");
    if (menu == nullptr || !menu->isEnabled()) return nullptr;
    menu->trigger();
    // Runs the pending show and layout events, so positions and sizes are settled before a test
    // reads or clicks them.
    QApplication::processEvents();
    QMdiSubWindow* sub = window->windows().find("frmDatabaseExport");
    if (sub == nullptr) return nullptr;
    auto* exporter = qobject_cast<DatabaseExporter*>(sub->widget());
    // The function keeps the bare exporter pointer, which is good only while that window is open.
    // The next open() replaces it with one for the new window.
    prompter.look = [this, exporter](const std::string& text) {
      return Seen{text,
                  window->isEnabled(),
                  window->menuBar()->isEnabled(),
                  exporter->isEnabled(),
                  exporter->cancelButton()->isEnabled(),
                  exporter->goButton()->isEnabled(),
                  exporter->closeButton()->isEnabled(),
                  exporter->bar()->isVisible(),
                  exporter->bar()->value(),
                  exporter->panel(1)->text(),
                  exporter->panel(2)->text()};
    };
    return exporter;
  }
  // On the box or the dot of a check box or option: a stretched one takes
  // clicks on its text and indicator only.
  static void click(QAbstractButton* button) {
    // Eight pixels from the left, or the middle of a narrower button: a width of 200 gives x = 8,
    // a width of 10 gives x = 5.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(8, button->width() / 2), button->height() / 2));
  }

  test::ExportWorld world;
  test::TempDir home;
  core::SettingsStore store;
  StoreSettings settings;
  btrieve::RecordManager manager;
  core::GameFileSet files;
  WatchingPrompter prompter;
  std::unique_ptr<MainWindow> window;
};

// A directory is listed in no fixed order, so the names are sorted to compare with a literal list.
// Subfolders are counted too, and a missing folder throws.
std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DatabaseExporter, OpensFromTheToolsMenuLaidOutAsTheFormIs) {
  Session s;
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle(), "Database Exporter");
  QStringList frames;
  // The search follows the tree of child objects, not the places on the screen, so the expected
  // titles depend on the order of the frames in that tree.
  for (auto* frame : e->findChildren<QGroupBox*>()) frames << frame->title();
  EXPECT_EQ(frames, (QStringList{"Select Databases to Export", "Select Export Location", "File Format"}));

  // The twelve boxes from top to bottom, each with its name, in one frame.
  const QStringList names = {"Items",   "Monsters", "Spells",     "Shops", "Races",     "Classes",
                             "Rooms",   "Actions",  "Messages",   "Textblocks", "Users", "Bankbooks"};
  // Starts below zero so that a first box at y = 0 still passes. y() is relative to the parent, so
  // comparing the boxes means something only because they share one frame, checked in the same
  // loop.
  int lastY = -1;
  for (int i = 0; i < names.size(); ++i) {
    QCheckBox* b = e->box(DatabaseExporter::ScreenOrder()[static_cast<std::size_t>(i)]);
    EXPECT_EQ(b->text(), names[i]);
    EXPECT_FALSE(b->isChecked());
    EXPECT_GT(b->y(), lastY) << names[i].toStdString();
    lastY = b->y();
    EXPECT_EQ(b->parentWidget(), e->box(G::Item)->parentWidget());
  }
  EXPECT_EQ(e->allButton()->text(), "All");
  EXPECT_EQ(e->noneButton()->text(), "None");
  EXPECT_EQ(e->textFiles()->text(), "Textfiles");
  EXPECT_EQ(e->accessDatabase()->text(), "Access Database");
  EXPECT_TRUE(e->textFiles()->isChecked());
  EXPECT_EQ(e->goButton()->text(), "&Go");
  EXPECT_EQ(e->closeButton()->text(), "&Close");
  EXPECT_FALSE(e->bar()->isVisible());
  // No stored export folder yet: the program's folder.
  EXPECT_EQ(e->lists()->folder(), QString::fromStdString(fs::canonical(s.home.path()).string()));
  EXPECT_EQ(e->lists()->folders()->objectName(), "Dir1");
}

TEST(DatabaseExporter, AllNoneAndTheAccessFormatKeepUsersAndBankbooksOut) {
  Session s;
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  // Reads the boxes afresh at each call and lists them in screen order, so the results can be
  // compared with literal lists whatever was clicked first.
  const auto checked = [e] {
    QStringList on;
    for (G id : DatabaseExporter::ScreenOrder()) {
      if (e->box(id)->isChecked()) on << e->box(id)->text();
    }
    return on;
  };
  Session::click(e->allButton());
  EXPECT_EQ(checked().size(), 12);
  // Starts from all twelve checked, so the change of format has to take two checks away itself: 12
  // - 2 = 10.
  Session::click(e->accessDatabase());
  EXPECT_FALSE(e->box(G::User)->isChecked());
  EXPECT_FALSE(e->box(G::User)->isEnabled());
  EXPECT_FALSE(e->box(G::Bank)->isChecked());
  EXPECT_FALSE(e->box(G::Bank)->isEnabled());
  EXPECT_EQ(checked().size(), 10);
  Session::click(e->noneButton());
  EXPECT_TRUE(checked().isEmpty());
  // All passes over the two disabled boxes, so it gives ten names here and twelve again once the
  // text format is back.
  Session::click(e->allButton());
  EXPECT_EQ(checked(), (QStringList{"Items", "Monsters", "Spells", "Shops", "Races", "Classes", "Rooms", "Actions",
                                    "Messages", "Textblocks"}));
  Session::click(e->textFiles());
  EXPECT_TRUE(e->box(G::User)->isEnabled());
  EXPECT_TRUE(e->box(G::Bank)->isEnabled());
  EXPECT_FALSE(e->box(G::User)->isChecked()) << "enabled again, not checked again";
  Session::click(e->allButton());
  EXPECT_EQ(checked().size(), 12);
}

TEST(DatabaseExporter, GoWritesTheCheckedTextFilesWithTheControlsLockedMeanwhile) {
  Session s;
  // Gives Go another window to close.
  s.window->windows().open("frmRace");
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(QString::fromStdString(s.world.out.string()));
  // Users is checked before Messages, yet the user file is the last one in the panels below: the
  // order of clicks does not set the order of export.
  Session::click(e->box(G::User));
  Session::click(e->box(G::Message));
  // The click returns only when the export and its message are over, so the checks below need no
  // waiting.
  Session::click(e->goButton());

  EXPECT_EQ(s.window->windows().find("frmRace"), nullptr) << "the other windows close first";
  EXPECT_EQ(FolderNames(s.world.out), (std::vector<std::string>{"QST-Messages.txt", "QST-Users.txt"}));
  // 28 characters are the header of 24, its line end of 2, then the first record's number and a
  // tab.
  EXPECT_EQ(test::ReadAll(s.world.out / "QST-Messages.txt").substr(0, 28), "Number\tLine1\tLine2\tLine3\r\n1\t");
  // While "Export Complete." shows, the export is still under way: the
  // menus and both buttons off, Cancel on, the bar full, the last file in
  // the panels; neither the main window nor the exporter is disabled, so
  // the progress is drawn as it is.
  ASSERT_EQ(s.prompter.seen.size(), 1u);
  const Seen& done = s.prompter.seen[0];
  EXPECT_EQ(done.text, "Export Complete.");
  EXPECT_TRUE(done.mainEnabled);
  EXPECT_FALSE(done.menusEnabled);
  EXPECT_TRUE(done.exporterEnabled);
  EXPECT_TRUE(done.cancelEnabled);
  EXPECT_FALSE(done.goEnabled);
  EXPECT_FALSE(done.closeEnabled);
  EXPECT_TRUE(done.barVisible);
  EXPECT_EQ(done.barValue, 100);
  EXPECT_EQ(done.panel1, "wccuser2.dat");
  EXPECT_EQ(done.panel2, "3");
  EXPECT_EQ(s.prompter.shown()[0].icon, core::Icon::Information);
  // Then the bar hides, the panels clear and everything is enabled again.
  EXPECT_FALSE(e->bar()->isVisible());
  EXPECT_EQ(e->panel(1)->text(), "");
  EXPECT_EQ(e->panel(2)->text(), "");
  EXPECT_TRUE(s.window->isEnabled());
  EXPECT_TRUE(s.window->menuBar()->isEnabled());
  EXPECT_TRUE(e->goButton()->isEnabled());
  EXPECT_TRUE(e->closeButton()->isEnabled());
  EXPECT_FALSE(e->cancelButton()->isEnabled());
}

TEST(DatabaseExporter, GoWithNoBoxCheckedWritesNothingAndCompletes) {
  Session s;
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(QString::fromStdString(s.world.out.string()));
  Session::click(e->goButton());
  // The whole list is compared, so a warning about the empty choice would fail the test as well.
  EXPECT_EQ(s.prompter.texts(), std::vector<std::string>{"Export Complete."});
  EXPECT_TRUE(FolderNames(s.world.out).empty());
}

TEST(DatabaseExporter, GoInAccessFormatWritesTheDatabaseWithoutTheBar) {
  Session s;
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(QString::fromStdString(s.world.out.string()));
  Session::click(e->accessDatabase());
  // Comes after the change of format, so just the ten boxes allowed there are checked, matching
  // the ten tables expected below.
  Session::click(e->allButton());
  Session::click(e->goButton());
  ASSERT_EQ(s.prompter.seen.size(), 1u);
  EXPECT_EQ(s.prompter.seen[0].text, "Export Complete.");
  EXPECT_FALSE(s.prompter.seen[0].barVisible);
  EXPECT_EQ(s.prompter.seen[0].panel2, "") << "the panels clear before the message";
  EXPECT_TRUE(s.window->isEnabled());

  std::string error;
  auto reader = jet::MdbReader::Open((s.world.out / "QST-DataExport.mdb").string(), error);
  ASSERT_NE(reader, nullptr) << error;
  // The order counts: the tables stand in the file's own order, with Rooms first, not in the order
  // of the boxes.
  EXPECT_EQ(reader->tables(), (std::vector<std::string>{"Rooms", "Classes", "Races", "Spells", "Monsters", "Items",
                                                        "Shops", "Messages", "Textblocks", "Actions"}));
  std::vector<jet::Row> rows;
  ASSERT_TRUE(reader->ReadRows("Textblocks", rows, error)) << error;
  EXPECT_EQ(rows.size(), 3u);
}

TEST(DatabaseExporter, AFailedExportLeavesTheWindowUsable) {
  Session s;
  // A folder of that name makes creating the file fail without relying on access rights.
  fs::create_directories(s.world.out / "QST-Races.txt");  // a folder where the file must go
  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(QString::fromStdString(s.world.out.string()));
  Session::click(e->box(G::Race));
  Session::click(e->goButton());
  // A single message means the error comes instead of "Export Complete.", not before it.
  ASSERT_EQ(s.prompter.texts().size(), 1u);
  EXPECT_NE(s.prompter.texts()[0].find("QST-Races.txt, Error: cannot create the file"), std::string::npos);
  EXPECT_TRUE(s.window->isEnabled());
  EXPECT_TRUE(e->goButton()->isEnabled());
  EXPECT_FALSE(e->bar()->isVisible());
}

TEST(DatabaseExporter, CloseStoresTheFolderAndOtherWaysOfClosingDoNot) {
  Session s;
  const QString out = QString::fromStdString(s.world.out.string());
  // A second existing folder, different from the first, so the stored value shows which way of
  // closing wrote it.
  const QString other = QString::fromStdString(s.world.world.string());

  DatabaseExporter* e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(out);
  Session::click(e->closeButton());
  // Lets any queued part of the closing run before the window is looked for.
  QApplication::processEvents();
  EXPECT_EQ(s.window->windows().find("frmDatabaseExport"), nullptr);
  EXPECT_EQ(s.store.ReadSetting("Options", "ExportPath"), out.toStdString());

  // The close box: the folder is not stored.
  e = s.open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->lists()->folder(), out) << "opens at the stored folder";
  e->lists()->setFolder(other);
  s.window->windows().find("frmDatabaseExport")->close();
  QApplication::processEvents();
  EXPECT_EQ(s.store.ReadSetting("Options", "ExportPath"), out.toStdString());

  // Escape is the Close button.
  e = s.open();
  ASSERT_NE(e, nullptr);
  e->lists()->setFolder(other);
  // The key goes straight to the exporter, so the test does not depend on which widget has the
  // focus.
  QTest::keyClick(e, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(s.window->windows().find("frmDatabaseExport"), nullptr);
  EXPECT_EQ(s.store.ReadSetting("Options", "ExportPath"), other.toStdString());

  // A stored folder that is gone: the program's folder.
  s.store.WriteSetting("Options", "ExportPath", (s.world.dir / "gone").string());
  e = s.open();
  ASSERT_NE(e, nullptr);
  // canonical() resolves symbolic links, since a temporary folder may be reached through one and
  // the strings would then differ for the same place.
  EXPECT_EQ(e->lists()->folder(), QString::fromStdString(fs::canonical(s.home.path()).string()));
}

}  // namespace
}  // namespace qst::gui
