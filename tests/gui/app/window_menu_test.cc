// The Window menu of the main window: the list of the open windows with the
// active one checked, Next Window (Ctrl+F6), Cascade and Tile keeping every
// window inside the main window, Close All; the main window opening where it
// closed; an editor opening wholly inside the main window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/data/scripted_prompter.h"
#include "core/settings/settings_store.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

QMenu* WindowMenu(MainWindow& main) { return main.menuBar()->findChild<QMenu*>("mnuWindow"); }

// The entries of the list of open windows as the menu shows them when it
// opens, each with its check mark ("*" before the checked one).
std::vector<std::string> ListShown(MainWindow& main) {
  QMenu* menu = WindowMenu(main);
  QApplication::setActiveWindow(&main);
  QTest::keyClick(&main, Qt::Key_W, Qt::AltModifier);
  std::vector<std::string> shown;
  if (menu == nullptr || !menu->isVisible()) return {"the menu did not open"};
  for (QAction* a : menu->actions()) {
    if (!a->objectName().startsWith("mnuWindow")) continue;
    shown.push_back((a->isChecked() ? "*" : "") + a->text().toStdString());
  }
  QTest::keyClick(menu, Qt::Key_Escape);
  QApplication::processEvents();
  // The offscreen platform gives the main window back its activation only
  // when asked.
  QApplication::setActiveWindow(&main);
  return shown;
}

QString Title(QMdiSubWindow* w) { return w->windowTitle(); }

// Every visible child window lies wholly inside the client area.
void ExpectAllInside(MainWindow& main, const char* after) {
  const QRect room = main.area()->viewport()->rect();
  for (QMdiSubWindow* w : main.area()->subWindowList()) {
    if (!w->isVisible()) continue;
    EXPECT_TRUE(room.contains(w->geometry()))
        << after << ": " << w->objectName().toStdString() << " at " << w->geometry().x() << "," << w->geometry().y()
        << " " << w->width() << "x" << w->height() << " in " << room.width() << "x" << room.height();
  }
}

struct Opened {
  DemoSession session{1100, 800};
  std::vector<QMdiSubWindow*> windows;
  Opened() {
    EXPECT_TRUE(session.ok()) << session.error();
    for (const char* name : {"frmRace", "frmItem", "frmWorldMap"}) {
      QMdiSubWindow* w = session.window().windows().open(name);
      EXPECT_NE(w, nullptr) << name;
      windows.push_back(w);
    }
    QApplication::processEvents();
  }
  MainWindow& main() { return session.window(); }
};

TEST(WindowMenu, ListsTheOpenWindowsWithTheActiveOneCheckedAndCtrlF6GoesToTheNext) {
  Opened o;
  MainWindow& main = o.main();
  QAction* next = main.action("mnuNextWindow");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));
  // Beside the other entries of the menu bar, no shortcut is there twice.
  std::vector<QAction*> all;
  std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
    for (QAction* a : actions) {
      if (a->menu() != nullptr) collect(a->menu()->actions());
      if (!a->shortcut().isEmpty()) all.push_back(a);
    }
  };
  collect(main.menuBar()->actions());
  std::set<QString> keys;
  for (QAction* a : all) EXPECT_TRUE(keys.insert(a->shortcut().toString()).second) << a->shortcut().toString().toStdString();

  const QString race = Title(o.windows[0]), item = Title(o.windows[1]), map = Title(o.windows[2]);
  auto entry = [](int n, const QString& title, bool checked) {
    return (checked ? "*&" : "&") + std::to_string(n) + " " + title.toStdString();
  };
  EXPECT_EQ(ListShown(main), (std::vector<std::string>{entry(1, race, false), entry(2, item, false), entry(3, map, true)}));

  // Ctrl+F6 from a box of the active window goes on to the next, round.
  struct Step {
    int active;  // of o.windows, after the key
  };
  for (const Step& step : {Step{0}, Step{1}, Step{2}, Step{0}}) {
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &main;
    QTest::keyClick(focus, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(main.area()->activeSubWindow(), o.windows[static_cast<std::size_t>(step.active)]);
    const std::vector<std::string> shown = ListShown(main);
    ASSERT_EQ(shown.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)].starts_with('*'), i == step.active) << i;
  }

  // An entry of the list makes its window the active one.
  ListShown(main);
  QAction* second = WindowMenu(main)->findChild<QAction*>("mnuWindow2");
  ASSERT_NE(second, nullptr);
  second->trigger();
  EXPECT_EQ(main.area()->activeSubWindow(), o.windows[1]);

  // A closed window leaves the list.
  o.windows[1]->close();
  QApplication::processEvents();
  EXPECT_EQ(ListShown(main), (std::vector<std::string>{entry(1, race, false), entry(2, map, true)}));
}

TEST(WindowMenu, CascadeAndTilePlaceEveryWindowInsideAndCloseAllClosesThem) {
  Opened o;
  MainWindow& main = o.main();
  struct Case {
    const char* entry;
  };
  for (const Case& c : {Case{"mnuCascade"}, Case{"mnuTile"}}) {
    ASSERT_NE(main.action(c.entry), nullptr) << c.entry;
    main.action(c.entry)->trigger();
    QApplication::processEvents();
    ExpectAllInside(main, c.entry);
    // No two windows stand at the same place.
    std::set<std::pair<int, int>> corners;
    for (QMdiSubWindow* w : o.windows) EXPECT_TRUE(corners.insert({w->x(), w->y()}).second) << c.entry;
  }
  // A cascade puts each window further down and to the right.
  main.action("mnuCascade")->trigger();
  QApplication::processEvents();
  const auto list = main.area()->subWindowList(QMdiArea::StackingOrder);
  for (qsizetype i = 1; i < list.size(); ++i) {
    EXPECT_GT(list[i]->y(), list[i - 1]->y());
  }

  const QPoint item = o.windows[1]->pos();
  main.action("mnuCloseAll")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(main.area()->subWindowList().isEmpty());
  EXPECT_TRUE(ListShown(main).empty());
  // Each kept its place as it closed.
  EXPECT_EQ(o.session.settings().Read("Windows", "ItemTop"), std::to_string(ToTwips(item.y())));
  EXPECT_EQ(o.session.settings().Read("Windows", "ItemLeft"), std::to_string(ToTwips(item.x())));
}

// Every window opens wholly inside the main window, wherever its stored
// place and size are (a larger screen's, or off to one side).
TEST(WindowMenu, EveryWindowOpensWhollyInsideTheMainWindow) {
  DemoSession session(800, 600);
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  // One window of each kind: fixed editors, one opening over another, ones
  // with a stored size, resizable ones; placed beyond the area's lower right
  // corner or above its upper left.
  struct Kept {
    const char* window;
    const char* key;    // of its stored place
    const char* place;  // twips, both across and down
  };
  const Kept kept[] = {{"frmRoom", "Room", "60000"},         {"frmMap", "MiniMap", "-3000"},
                       {"frmItem", "Item", "-3000"},         {"frmTextblock", "Text", "60000"},
                       {"frmWorldMap", "WorldMap", "60000"}, {"frmWorldCheck", "WorldCheck", "-3000"},
                       {"frmHelpRooms", "HelpRooms", "60000"}};
  for (const Kept& k : kept) {
    for (const char* side : {"Top", "Left"}) session.settings().Write("Windows", std::string(k.key) + side, k.place);
    for (const char* side : {"Width", "Height"}) session.settings().Write("Windows", std::string(k.key) + side, "40000");
    // The preview, with the Textblock editor.
    for (const char* side : {"Top", "Left"}) session.settings().Write("Windows", std::string("Preview") + side, k.place);
    QMdiSubWindow* w = main.windows().open(k.window);
    ASSERT_NE(w, nullptr) << k.window;
    QApplication::processEvents();
    ExpectAllInside(main, (std::string(k.window) + " at " + k.place).c_str());
    main.windows().closeAll();
    QApplication::processEvents();
  }
}

// The preview opens with the Textblock editor beside it where there is
// room, and over the editor's text (never its buttons) where there is none:
// on a 1366 x 768 screen, the main window maximised. (It never gets smaller
// than its 80 x 25 cells: in a main window smaller still, it covers the
// fewest buttons it can.)
TEST(WindowMenu, ThePreviewNeverCoversItsEditorsButtons) {
  struct Case {
    QSize main;
    bool beside;  // room for the preview beside the editor, whole or smaller
  };
  for (const Case& c : {Case{{1500, 1000}, true}, Case{{1366, 740}, false}}) {
    SCOPED_TRACE(c.main.width());
    DemoSession session(c.main.width(), c.main.height());
    ASSERT_TRUE(session.ok()) << session.error();
    MainWindow& main = session.window();
    // Both stored at the top left: the preview starts over the editor.
    for (const char* key : {"Text", "Preview"}) {
      for (const char* side : {"Top", "Left"}) session.settings().Write("Windows", std::string(key) + side, "0");
    }
    QMdiSubWindow* editor = main.windows().open("frmTextblock");
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    QMdiSubWindow* preview = main.windows().find("frmPreview");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    ExpectAllInside(main, "the preview");
    EXPECT_EQ(!preview->geometry().intersects(editor->geometry()), c.beside)
        << preview->geometry().x() << "," << preview->geometry().y() << " " << preview->width() << "x"
        << preview->height();
    int buttons = 0;
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>()) {
      if (!b->isVisibleTo(editor)) continue;
      ++buttons;
      const QRect at(b->mapTo(main.area()->viewport(), QPoint(0, 0)), b->size());
      EXPECT_FALSE(preview->geometry().intersects(at)) << b->objectName().toStdString() << " covered";
    }
    EXPECT_GT(buttons, 20);
    // "Show Preview" places it again, as clear of the buttons.
    preview->move(0, 0);
    auto* show = editor->findChild<QAbstractButton*>("ShowPreview");
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(preview->geometry().intersects(QRect(show->mapTo(main.area()->viewport(), QPoint(0, 0)), show->size())));
  }
}

// A main window over a program folder of its own, kept between two runs.
struct Home {
  test::TempDir home;
  core::SettingsStore store{home / "settings.ini", home.path()};
  StoreSettings settings{store};
  btrieve::RecordManager manager;
  core::GameFileSet files{manager};
  core::ScriptedPrompter prompter;

  std::unique_ptr<MainWindow> Start() {
    prompter.setFallback(core::Answer::No);
    auto window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
    window->StartUp(MainWindow::Opening::WhereItClosed);
    QApplication::processEvents();
    return window;
  }
};

bool LargeScreen() {
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  return free.width() >= 1280 && free.height() >= 800;
}

TEST(MainPlacement, TheMainWindowOpensWhereItClosedOrMaximisedOnASmallScreen) {
  Home h;
  {
    // The first launch: nothing kept yet.
    auto window = h.Start();
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    window->setGeometry(120, 90, 1000, 700);
    QApplication::processEvents();
    window->ExitProgram();
  }
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainLeft"), std::to_string(ToTwips(120)));
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainTop"), std::to_string(ToTwips(90)));
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainWidth"), std::to_string(ToTwips(1000)));
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainHeight"), std::to_string(ToTwips(700)));
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainState"), "1");
  {
    auto window = h.Start();
    if (LargeScreen()) {
      EXPECT_FALSE(window->isMaximized());
      EXPECT_EQ(window->geometry(), QRect(120, 90, 1000, 700));
    } else {
      EXPECT_TRUE(window->isMaximized());
    }
    window->showMaximized();
    QApplication::processEvents();
    window->ExitProgram();
  }
  // Maximised when it closed: maximised again, its normal place kept.
  EXPECT_EQ(h.store.ReadSetting("Windows", "MainState"), "2");
  {
    auto window = h.Start();
    EXPECT_TRUE(window->isMaximized());
    window->ExitProgram();
  }
  // A place off every screen (a screen since taken away) gives a maximised window.
  h.store.WriteSetting("Windows", "MainState", "1");
  h.store.WriteSetting("Windows", "MainLeft", "900000");
  {
    auto window = h.Start();
    EXPECT_TRUE(window->isMaximized());
    window->ExitProgram();
  }
}

}  // namespace
}  // namespace qst::gui
