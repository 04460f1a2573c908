// The four editors of monsters, items, spells and shops from the Edit menu of
// the program on a demo world: each opens with its shortcut as a fixed child
// window, shows the first record, and stores its place when it closes.
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/app/store_settings.h"
#include "gui/app/twips.h"
#include "gui/editors/list_editor.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

TEST(EditMenu, MonsterItemSpellAndShopEditorsOpenWithTheirShortcuts) {
  // Both directories are declared first and so destroyed last, after the window, the files and the
  // store that work in them.
  test::TempDir home;
  test::TempDir world;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0) << message;
  core::SettingsStore store(home / "settings.ini", home.path());
  // The defaults go in first, so that the values written next are the ones that stand.
  store.WriteDefaultSettings();
  store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
  // Places are stored in twips: top 20 and left 30 pixels here must bring the shop editor up at
  // QPoint(30, 20), x before y.
  store.WriteSetting("Windows", "ShopTop", std::to_string(ToTwips(20)));
  store.WriteSetting("Windows", "ShopLeft", std::to_string(ToTwips(30)));
  StoreSettings settings(store);
  btrieve::RecordManager manager;
  core::GameFileSet files(manager);
  core::ScriptedPrompter prompter;
  auto window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
  window->StartUp(false);
  window->show();
  // Qt matches a shortcut only in the active window, so the key clicks below depend on this.
  QApplication::setActiveWindow(window.get());
  // The message is streamed only when the assertion fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(prompter.shown().empty()) << prompter.texts().front();

  struct Case {
    const char* name;
    Qt::Key key;
    const char* caption;
    // Start of the setting names: "Shop" gives "ShopLeft" and "ShopTop".
    const char* settingsKey;
    const char* first;
  };
  const Case cases[] = {{"frmMonster", Qt::Key_M, "Monster Editor", "Monster", "1   Crimson Wolf"},
                        {"frmItem", Qt::Key_I, "Item Editor", "Item", "1   Wild Wolf"},
                        {"frmSpell", Qt::Key_S, "Spell Editor", "Spell", "1   spell of the Crimson Wolf"},
                        {"frmShop", Qt::Key_H, "Shop Editor", "Shop", "1   The First Bank of the Realm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(window.get(), c.key, Qt::ControlModifier);
    QMdiSubWindow* sub = window->windows().find(c.name);
    ASSERT_NE(sub, nullptr);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* editor = qobject_cast<ListEditor*>(sub->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), c.caption);
    // item(0) is null in an empty list, so this must stop the test first.
    ASSERT_GT(editor->list()->count(), 0);
    EXPECT_EQ(editor->list()->item(0)->text(), c.first);
    EXPECT_TRUE(editor->recordShown());
    // Only the shop editor was given a stored place above, so only its opening position is known.
    if (std::string(c.name) == "frmShop") {
      EXPECT_EQ(sub->pos(), QPoint(30, 20));
    }
    // Differs from the shop's starting place of 30, 20, so the settings read below can match only
    // if closing stored the new one.
    sub->move(40, 50);
    sub->close();
    QApplication::processEvents();
    EXPECT_EQ(window->windows().find(c.name), nullptr);
    // The x of 40 belongs under Left and the y of 50 under Top, both turned back into twips.
    EXPECT_EQ(store.ReadSetting("Windows", std::string(c.settingsKey) + "Left"), std::to_string(ToTwips(40)));
    EXPECT_EQ(store.ReadSetting("Windows", std::string(c.settingsKey) + "Top"), std::to_string(ToTwips(50)));
  }
  EXPECT_TRUE(prompter.shown().empty());
  window->ExitProgram();
}

}  // namespace
}  // namespace qst::gui
