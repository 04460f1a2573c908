// The Changes window on a demo world: its backups listed newest first with
// their time and operation; a bulk run's changes as rows and fields; rows of
// every kind, bytes outside the fields, a file's check box; restoring chosen
// rows (asked once, the rest of the world left as it was); Open; and the
// failures, each named with nothing written.
#include "gui/tools/changes_window.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "btrieve/file_names.h"
#include "btrieve/store_copy.h"
#include "core/data/conversions.h"
#include "core/diff/world_diff.h"
#include "core/records/records.h"
#include "core/tools/backup.h"
#include "gui/app/child_windows.h"
#include "gui/app/demo_session.h"
#include "gui/editors/list_editor.h"
#include "gui/tools/changes_view_text.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;
using core::GameFileId;

class ChangesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session.ok()) << session.error(); }

  core::GameFileSet& files() { return session.files(); }
  MainWindow& main() { return session.window(); }
  fs::path world() { return fs::path(files().file(GameFileId::Race).Path).parent_path(); }
  fs::path store(GameFileId id) { return bt::LocateStore(files().file(id).Path).db; }

  // A complete backup of the files `ids` in WORLD/backups/<name>.
  fs::path Backup(std::vector<GameFileId> ids, const std::string& name, const std::string& operation) {
    std::vector<fs::path> stores;
    for (GameFileId id : ids) stores.push_back(store(id));
    fs::path folder;
    std::string why;
    EXPECT_EQ(core::CopyStoresAside(stores, operation, folder, why, world() / "backups" / name), 0) << why;
    return folder;
  }

  // Every game file of the world as it is now, in a folder of the test's.
  fs::path Snapshot() {
    const fs::path folder = snapshots.path() / std::to_string(++snapshotCount);
    fs::create_directories(folder);
    for (const core::GameFileInfo& info : core::GameFileTable()) {
      std::string why;
      const fs::path from = store(info.id);
      EXPECT_EQ(bt::CopyStore(from, folder / from.filename(), why), 0) << why;
    }
    return folder;
  }

  // "Monster 3 changed": what differs now between the world and `folder`.
  std::vector<std::string> Differences(const fs::path& folder) {
    core::WorldDiff diff;
    std::string why;
    EXPECT_EQ(core::DiffWorlds({world(), folder}, diff, why), 0) << why;
    std::vector<std::string> out;
    for (const core::FileDiff& f : diff.files) {
      for (const core::RowChange& c : f.rows) {
        out.push_back(std::string(core::InfoOf(c.file).entity) + " " + core::RecordText(c.record) + " " +
                      core::RowChangeText(c.kind));
      }
    }
    return out;
  }

  std::vector<fs::path> BackupFolders() {
    std::vector<fs::path> out;
    for (const core::BackupEntry& e : core::ListBackups(world())) out.push_back(e.folder);
    return out;
  }

  // Opens the window from the Tools menu; it compares on showing.
  ChangesWindow* Open() {
    main().action("mnuChanges")->trigger();
    QMdiSubWindow* sub = main().windows().find("frmChanges");
    if (sub == nullptr) return nullptr;
    auto* window = qobject_cast<ChangesWindow*>(sub->widget());
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    return window;
  }

  template <typename Record, typename F>
  void Change(GameFileId id, Record& record, std::int32_t number, F change) {
    core::GameFile& f = files().file(id);
    ASSERT_EQ(f.GetEqual(number), 0);
    f.ToRecord();
    change(record);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
  }
  void Delete(GameFileId id, std::int32_t number) {
    core::GameFile& f = files().file(id);
    ASSERT_EQ(f.GetEqual(number), 0);
    ASSERT_EQ(f.Call(bt::op::kDelete), 0);
  }
  // A copy of row `from` numbered `number`, named `name`.
  void InsertItem(std::int32_t from, std::int32_t number, const char* name) {
    core::GameFile& f = files().file(GameFileId::Item);
    ASSERT_EQ(f.GetEqual(from), 0);
    f.ToRecord();
    files().Item.Number = number;
    core::WriteFixedText(files().Item.Name, name);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kInsert), 0);
  }

  static std::vector<std::string> Tree(ChangesWindow* w) { return ChangesTreeText(*w->view()); }
  static std::vector<std::string> Fields(ChangesWindow* w) { return ChangesFieldsText(*w->view()); }
  static QTreeWidgetItem* Item(ChangesWindow* w, const QString& startsWith) {
    QTreeWidget* tree = w->view()->tree();
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
      QTreeWidgetItem* file = tree->topLevelItem(f);
      if (file->text(0).startsWith(startsWith)) return file;
      for (int r = 0; r < file->childCount(); ++r) {
        if (file->child(r)->text(0).startsWith(startsWith)) return file->child(r);
      }
    }
    ADD_FAILURE() << startsWith.toStdString() << " is not in the tree";
    return nullptr;
  }
  static void Select(ChangesWindow* w, QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    w->view()->tree()->setCurrentItem(item);
  }
  // Toggles an item's check box from the keyboard, as the operator does.
  static void Toggle(ChangesWindow* w, QTreeWidgetItem* item) {
    Select(w, item);
    w->view()->tree()->setFocus();
    QTest::keyClick(w->view()->tree(), Qt::Key_Space);
  }
  void DoubleClick(ChangesWindow* w, QTreeWidgetItem* item) {
    QTreeWidget* tree = w->view()->tree();
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }
  std::int32_t ShownNumber(const char* window) {
    QMdiSubWindow* sub = main().windows().find(window);
    if (sub == nullptr) return -1;
    auto* editor = qobject_cast<ListEditor*>(sub->widget());
    if (editor == nullptr || editor->list()->currentItem() == nullptr) return -1;
    return editor->list()->currentItem()->data(Qt::UserRole).toInt();
  }

  DemoSession session;
  test::TempDir snapshots;
  int snapshotCount = 0;
};

// The world's backups, newest first, each with its time and the run that
// made it; one that is not whole is listed, greyed, with why in its tip;
// "another folder..." ends the list. The newest whole one is compared with
// as the window opens, and another folder can be chosen (Cancel keeps what
// is shown).
TEST_F(ChangesWindowTest, ListsTheBackupsWithTheirTimeAndOperation) {
  const fs::path older = Backup({GameFileId::Monster}, "20240501-130211-divide-exp", "divide-exp");
  const fs::path newer = Backup({GameFileId::Item}, "20240502-090000-no-item-limits", "no-item-limits");
  const fs::path broken = world() / "backups" / "20240503-100000-delete";
  fs::create_directories(broken);
  fs::copy_file(store(GameFileId::Item), broken / store(GameFileId::Item).filename());
  fs::create_directories(world() / "backups" / "notes");

  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  QComboBox* list = w->sourceList();
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  EXPECT_EQ(entries, QStringList({"2024-05-03 10:00:00  delete (incomplete)", "2024-05-02 09:00:00  no-item-limits",
                                  "2024-05-01 13:02:11  divide-exp", "another folder..."}));
  auto* model = qobject_cast<QStandardItemModel*>(list->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(0)->isEnabled());
  EXPECT_TRUE(model->item(1)->isEnabled());
  EXPECT_NE(list->itemData(0, Qt::ToolTipRole).toString().indexOf("incomplete"), -1);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(w->comparedWith(), newer);
  EXPECT_EQ(w->summary()->text(),
            "No rows differ in the 1 file compared. The backup holds 1 of the 12 game files; the others are not "
            "compared.");
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(w->restoreButton()->isEnabled());
  EXPECT_FALSE(w->openButton()->isEnabled());

  // Another folder: a copy of the world with item 7 renamed there.
  const fs::path other = Snapshot();
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  int asked = 0;
  w->chooseFolder = [&] {
    ++asked;
    return asked == 1 ? QString() : QString::fromStdString(other.string());
  };
  list->setCurrentIndex(list->count() - 1);
  Q_EMIT list->activated(list->count() - 1);  // Cancel
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(w->comparedWith(), newer);
  list->setCurrentIndex(list->count() - 1);
  Q_EMIT list->activated(list->count() - 1);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(w->comparedWith(), other);
  EXPECT_EQ(list->currentText(), QString::fromStdString("folder " + other.filename().string()));
  EXPECT_EQ(list->itemText(list->count() - 1), "another folder...");
  EXPECT_EQ(Tree(w), (std::vector<std::string>{"Items (WCCITEM2.DB)|1 row", "Item 7 (Glass Sword)|changed"}));
  EXPECT_EQ(w->summary()->text(), "1 row differs in 1 of 12 files compared.");
  EXPECT_TRUE(session.prompter().texts().empty());
}

// After "Divide All Exp" the window compares with the run's backup: every
// monster changed, and a monster's row shows its experience as the world
// and as the backup hold it. The main window stays enabled throughout.
TEST_F(ChangesWindowTest, ShowsTheRowsABulkRunChangedWithTheirFields) {
  std::map<std::int32_t, std::uint32_t> before;
  core::GameFile& monsters = files().file(GameFileId::Monster);
  for (bt::Status s = monsters.Call(bt::op::kGetFirst); s == 0; s = monsters.Call(bt::op::kGetNext)) {
    monsters.ToRecord();
    before[files().Monster.Number] = static_cast<std::uint32_t>(files().Monster.Experience);
  }
  ASSERT_GT(before.size(), 3u);
  session.prompter().queueInput("2");
  main().action("mnuDivideExp")->trigger();
  session.prompter().clear();

  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(std::regex_match(w->sourceList()->currentText().toStdString(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  divide-exp)")))
      << w->sourceList()->currentText().toStdString();
  EXPECT_EQ(w->comparedWith(), BackupFolders().front());
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(main().busy());
  for (QMdiSubWindow* sub : main().area()->subWindowList()) {
    EXPECT_FALSE(sub->objectName() == "frmProgressWindow" && sub->isVisible());
  }

  const std::vector<std::string> tree = Tree(w);
  ASSERT_EQ(tree.size(), before.size() + 1);
  EXPECT_EQ(tree[0], "Monsters (WCCKNMS2.DB)|" + std::to_string(before.size()) + " rows");
  std::size_t row = 1;
  for (const auto& [number, exp] : before) {
    EXPECT_TRUE(tree[row].starts_with("Monster " + std::to_string(number) + " (")) << tree[row];
    EXPECT_TRUE(tree[row].ends_with("|changed")) << tree[row];
    ++row;
  }
  Select(w, Item(w, "Monster 2 ("));
  ASSERT_EQ(monsters.GetEqual(2), 0);
  monsters.ToRecord();
  const auto now = static_cast<std::uint32_t>(files().Monster.Experience);
  EXPECT_EQ(now, before[2] / 2);
  EXPECT_EQ(Fields(w), std::vector<std::string>{"Experience|" + std::to_string(now) + "|" + std::to_string(before[2])});
  EXPECT_EQ(w->view()->fieldTable()->horizontalHeaderItem(2)->text(), "Backup");
  EXPECT_EQ(w->summary()->text().toStdString(),
            std::to_string(before.size()) +
                " rows differ in 1 of 1 file compared. The backup holds 1 of the 12 game files; the others are not "
                "compared.");
  EXPECT_TRUE(w->openButton()->isEnabled());
  EXPECT_TRUE(session.prompter().texts().empty());
}

// Rows of each kind, in the editors' order; the fields of a row only one
// side holds are that side's, the other column empty; bytes outside every
// field are named and marked. A file's check box chooses and clears its
// rows; Restore is offered only with rows chosen, Open only for rows the
// world holds.
TEST_F(ChangesWindowTest, ShowsEachKindOfRowAndChoosesRowsByFile) {
  const fs::path backup = Backup({GameFileId::Item, GameFileId::Monster}, "20240501-130211-mass-change", "mass-change");
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  core::GameFile& items = files().file(GameFileId::Item);
  ASSERT_EQ(items.GetEqual(8), 0);
  items.data[1100] = 0x41;
  items.data[1101] = 0x42;
  ASSERT_EQ(items.Call(bt::op::kUpdate), 0);
  Delete(GameFileId::Item, 2);
  InsertItem(3, 900, "New Thing");
  Change(GameFileId::Monster, files().Monster, 3, [](core::MonsterRecord& r) { r.HitPoints = 999; });

  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->comparedWith(), backup);
  const std::vector<std::string> tree = Tree(w);
  ASSERT_EQ(tree.size(), 7u);
  EXPECT_TRUE(tree[0].starts_with("Monsters (WCCKNMS2.DB)|1 row")) << tree[0];
  EXPECT_TRUE(tree[1].starts_with("Monster 3 (") && tree[1].ends_with("|changed")) << tree[1];
  EXPECT_EQ(tree[2], "Items (WCCITEM2.DB)|4 rows");
  EXPECT_TRUE(tree[3].starts_with("Item 2 (") && tree[3].ends_with("|only in the backup")) << tree[3];
  EXPECT_EQ(tree[4], "Item 7 (Glass Sword)|changed");
  EXPECT_TRUE(tree[5].starts_with("Item 8 (") && tree[5].ends_with("|changed")) << tree[5];
  EXPECT_EQ(tree[6], "Item 900 (New Thing)|only in the world");

  Select(w, Item(w, "Item 8 ("));
  EXPECT_EQ(Fields(w), std::vector<std::string>{"bytes 1100-1101 (outside the fields)|41 42|00 00"});
  EXPECT_TRUE(w->view()->fieldTable()->item(0, 0)->font().italic());
  EXPECT_TRUE(w->openButton()->isEnabled());

  // Only in the backup: its fields as the backup holds them, nothing to open.
  Select(w, Item(w, "Item 2 ("));
  std::vector<std::string> fields = Fields(w);
  ASSERT_GT(fields.size(), 10u);
  EXPECT_EQ(fields[0], "Number||2");
  for (const std::string& f : fields) EXPECT_TRUE(f.find("||") != std::string::npos) << f;
  EXPECT_FALSE(w->openButton()->isEnabled());
  Select(w, Item(w, "Item 900 "));
  fields = Fields(w);
  EXPECT_EQ(fields[0], "Number|900|");
  EXPECT_NE(std::find(fields.begin(), fields.end(), "Name|New Thing|"), fields.end());
  EXPECT_TRUE(w->openButton()->isEnabled());

  // A file's check box chooses its rows; one row cleared leaves it partly checked.
  EXPECT_FALSE(w->restoreButton()->isEnabled());
  QTreeWidgetItem* itemFile = Item(w, "Items (WCCITEM2.DB)");
  Toggle(w, itemFile);
  EXPECT_EQ(w->view()->chosenRows().size(), 4u);
  for (const core::RowChange* c : w->view()->chosenRows()) EXPECT_EQ(c->file, GameFileId::Item);
  EXPECT_TRUE(w->restoreButton()->isEnabled());
  Toggle(w, Item(w, "Item 7 "));
  EXPECT_EQ(w->view()->chosenRows().size(), 3u);
  EXPECT_EQ(itemFile->checkState(0), Qt::PartiallyChecked);
  Toggle(w, Item(w, "Monster 3 "));
  EXPECT_EQ(w->view()->chosenRows().size(), 4u);
  EXPECT_EQ(w->view()->chosenRows().front()->file, GameFileId::Monster);
  Toggle(w, itemFile);  // partly checked: all of them
  EXPECT_EQ(w->view()->chosenRows().size(), 5u);
  EXPECT_EQ(w->view()->chosenCount(), 5u);
  Toggle(w, itemFile);
  EXPECT_EQ(w->view()->chosenRows().size(), 1u);
  EXPECT_EQ(w->view()->chosenCount(), 1u);
  w->view()->ChooseAll(true);
  EXPECT_EQ(w->view()->chosenCount(), 5u);
  EXPECT_EQ(itemFile->checkState(0), Qt::Checked);
  w->view()->ChooseAll(false);
  EXPECT_EQ(w->view()->chosenCount(), 0u);
  EXPECT_TRUE(w->view()->chosenRows().empty());
  EXPECT_FALSE(w->restoreButton()->isEnabled());
  EXPECT_TRUE(session.prompter().texts().empty());
}

// Two rows chosen (one per file) and restored: asked once, naming the count
// and the files, No the default; No writes nothing. Yes writes those two
// rows back as the backup holds them and nothing else; the files as they
// were are kept first, and the window lists that copy and compares again.
TEST_F(ChangesWindowTest, RestoresTheChosenRowsAndLeavesTheRestAsTheyWere) {
  const fs::path backup = Backup({GameFileId::Item, GameFileId::Monster}, "20240501-130211-mass-change", "mass-change");
  Change(GameFileId::Monster, files().Monster, 3, [](core::MonsterRecord& r) { r.HitPoints = 999; });
  Change(GameFileId::Monster, files().Monster, 4, [](core::MonsterRecord& r) { r.HitPoints = 998; });
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  Delete(GameFileId::Item, 2);
  InsertItem(3, 900, "New Thing");
  // A change to a file the backup does not hold.
  Change(GameFileId::Spell, files().Spell, 1, [](core::SpellRecord& r) { r.Level = 77; });
  const fs::path before = Snapshot();

  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->comparedWith(), backup);
  Toggle(w, Item(w, "Monster 3 "));
  Toggle(w, Item(w, "Item 2 "));
  ASSERT_EQ(w->view()->chosenRows().size(), 2u);
  const std::size_t backups = BackupFolders().size();

  session.prompter().queueAnswer(core::Answer::No);
  QTest::mouseClick(w->restoreButton(), Qt::LeftButton);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  const auto& question = session.prompter().shown()[0];
  EXPECT_EQ(question.kind, core::ScriptedPrompter::Shown::Kind::Question);
  EXPECT_EQ(question.preferred, core::Answer::No);
  EXPECT_EQ(question.buttons, core::Buttons::YesNo);
  EXPECT_TRUE(question.text.starts_with(
      "Restore the 2 checked rows as the backup holds them? A row only in the world is deleted, and a row only in "
      "the backup is inserted.\r\n\r\nMonster 3: changed\r\nItem 2: only in the backup\r\n\r\n2 rows in 2 files:\r\nwccknms2.dat: 1 row\r\nwccitem2.dat: 1 row\r\n\r\n"
      "A copy of the files as they are now will be kept in "))
      << question.text;
  EXPECT_TRUE(Differences(before).empty());
  EXPECT_EQ(BackupFolders().size(), backups);
  EXPECT_EQ(w->view()->chosenRows().size(), 2u);

  session.prompter().clear();
  session.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->restoreButton(), Qt::LeftButton);
  ASSERT_EQ(session.prompter().texts().size(), 2u) << session.prompter().texts().back();
  EXPECT_TRUE(session.prompter().texts()[1].starts_with(
      "Restore complete: 2 rows written\r\nwccknms2.dat: 1\r\nwccitem2.dat: 1"))
      << session.prompter().texts()[1];
  // Against the world before: only the two rows, as the backup holds them.
  EXPECT_EQ(Differences(before), (std::vector<std::string>{"Monster 3 changed", "Item 2 only in the world"}));
  EXPECT_EQ(Differences(backup), (std::vector<std::string>{"Monster 4 changed", "Item 7 changed",
                                                           "Item 900 only in the world"}));
  // The copy kept first holds the files as they were.
  const std::vector<fs::path> now = BackupFolders();
  ASSERT_EQ(now.size(), backups + 1);
  EXPECT_TRUE(now.front().filename().string().ends_with("-restore-rows")) << now.front();
  EXPECT_TRUE(Differences(now.front()).size() == 2u);

  // Shown again: the new copy listed, the same backup compared.
  EXPECT_EQ(w->restoreButton()->text(), "&Restore checked rows");
  EXPECT_TRUE(w->summary()->text().startsWith("Restored 2 checked rows. ")) << w->summary()->text().toStdString();
  EXPECT_EQ(w->comparedWith(), backup);
  EXPECT_TRUE(w->sourceList()->itemText(0).endsWith("  restore-rows")) << w->sourceList()->itemText(0).toStdString();
  const std::vector<std::string> tree = Tree(w);
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_TRUE(tree[1].starts_with("Monster 4 (")) << tree[1];
  EXPECT_EQ(tree[3], "Item 7 (Glass Sword)|changed");
  EXPECT_EQ(tree[4], "Item 900 (New Thing)|only in the world");
  EXPECT_TRUE(w->view()->chosenRows().empty());
  EXPECT_FALSE(w->restoreButton()->isEnabled());
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(main().busy());
}

// Open and a double-click show the row in its editor; a row only the backup
// holds cannot be opened, and the double-click says so.
TEST_F(ChangesWindowTest, OpenShowsTheRowInItsEditor) {
  Backup({GameFileId::Item, GameFileId::Monster}, "20240501-130211-mass-change", "mass-change");
  Change(GameFileId::Monster, files().Monster, 3, [](core::MonsterRecord& r) { r.HitPoints = 999; });
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  Delete(GameFileId::Item, 2);
  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);

  struct Case {
    const char* row;
    bool doubleClick;
    const char* editor;
    std::int32_t number;
  };
  for (const Case& c : {Case{"Monster 3 ", false, "frmMonster", 3}, Case{"Item 7 ", true, "frmItem", 7}}) {
    SCOPED_TRACE(c.row);
    QMdiSubWindow* sub = main().windows().find("frmChanges");
    ASSERT_NE(sub, nullptr);
    w = qobject_cast<ChangesWindow*>(sub->widget());
    QTreeWidgetItem* item = Item(w, c.row);
    if (c.doubleClick) {
      DoubleClick(w, item);
    } else {
      Select(w, item);
      QTest::mouseClick(w->openButton(), Qt::LeftButton);
    }
    EXPECT_EQ(ShownNumber(c.editor), c.number);
    main().windows().find(c.editor)->close();
    QApplication::processEvents();
  }
  session.prompter().clear();
  QTreeWidgetItem* gone = Item(w, "Item 2 ");
  DoubleClick(w, gone);
  EXPECT_EQ(main().windows().find("frmItem"), nullptr);
  ASSERT_EQ(session.prompter().texts().size(), 1u);
  EXPECT_TRUE(session.prompter().texts()[0].starts_with("Item 2 is only in the backup"))
      << session.prompter().texts()[0];
}

// Cancel in the progress window stops the comparison: nothing is listed,
// and Compare runs it again.
TEST_F(ChangesWindowTest, CancelStopsTheComparison) {
  Backup({GameFileId::Item, GameFileId::Monster}, "20240501-130211-mass-change", "mass-change");
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->view()->tree()->topLevelItemCount(), 1);
  bool clicked = false;
  // Runs as the comparison first lets events through, its progress window open.
  QTimer::singleShot(0, w, [&] {
    for (QMdiSubWindow* sub : main().area()->subWindowList()) {
      auto* progress = qobject_cast<ProgressWindow*>(sub->widget());
      if (progress == nullptr || !sub->isVisible()) continue;
      EXPECT_TRUE(progress->cancelButton()->isVisible());
      QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
      clicked = true;
    }
  });
  QTest::mouseClick(w->findChild<QPushButton*>("cmdCompare"), Qt::LeftButton);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(w->summary()->text(), "The comparison was stopped before its end; nothing is listed.");
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_TRUE(w->comparedWith().empty());
  EXPECT_TRUE(session.prompter().texts().empty());
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(main().busy());

  QTest::mouseClick(w->findChild<QPushButton*>("cmdCompare"), Qt::LeftButton);
  EXPECT_EQ(Tree(w), (std::vector<std::string>{"Items (WCCITEM2.DB)|1 row", "Item 7 (Glass Sword)|changed"}));
}

// A backup whose store is damaged: the message names the file and the
// cause, nothing is listed, nothing can be restored, and nothing was
// written (no file changed, no copy made).
TEST_F(ChangesWindowTest, ADamagedBackupIsNamedAndNothingIsWritten) {
  session.prompter().queueInput("2");
  main().action("mnuDivideExp")->trigger();
  const std::vector<fs::path> backups = BackupFolders();
  ASSERT_EQ(backups.size(), 1u);
  const fs::path copy = backups.front() / store(GameFileId::Monster).filename();
  test::OverwritePage(copy, 1);
  const fs::path before = Snapshot();
  session.prompter().clear();

  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  const auto& shown = session.prompter().shown()[0];
  EXPECT_EQ(shown.icon, core::Icon::Critical);
  EXPECT_TRUE(shown.text.starts_with("The world could not be compared with " + backups.front().string() + ":\r\n"))
      << shown.text;
  EXPECT_NE(shown.text.find("WCCKNMS2.DB: "), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("not a record-manager store"), std::string::npos) << shown.text;
  EXPECT_EQ(w->summary()->text(), "The comparison failed; nothing is listed.");
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(w->restoreButton()->isEnabled());
  EXPECT_TRUE(w->comparedWith().empty());
  EXPECT_TRUE(Differences(before).empty());
  EXPECT_EQ(BackupFolders(), backups);
  EXPECT_TRUE(main().isEnabled());
}

// A row changed in the world after the comparison: the restore refuses,
// naming the record, and writes none of the chosen rows.
TEST_F(ChangesWindowTest, ARowChangedSinceTheComparisonStopsTheRestore) {
  Backup({GameFileId::Item, GameFileId::Monster}, "20240501-130211-mass-change", "mass-change");
  Change(GameFileId::Monster, files().Monster, 3, [](core::MonsterRecord& r) { r.HitPoints = 999; });
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Glass Sword"); });
  ChangesWindow* w = Open();
  ASSERT_NE(w, nullptr);
  w->view()->ChooseAll(true);
  ASSERT_EQ(w->view()->chosenRows().size(), 2u);
  Change(GameFileId::Item, files().Item, 7, [](core::ItemRecord& r) { r.Cost = 4321; });
  const fs::path before = Snapshot();
  const std::size_t backups = BackupFolders().size();

  session.prompter().clear();
  session.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->restoreButton(), Qt::LeftButton);
  ASSERT_EQ(session.prompter().texts().size(), 2u);
  const std::string refusal = session.prompter().texts()[1];
  EXPECT_TRUE(refusal.starts_with("Restore, Item 7, Error: the record was changed since the comparison. Compare again."))
      << refusal;
  EXPECT_TRUE(Differences(before).empty());
  EXPECT_EQ(BackupFolders().size(), backups);
  // Compared again: item 7 as it is now.
  EXPECT_EQ(Fields(w).size(), 1u);
  Select(w, Item(w, "Item 7 "));
  EXPECT_EQ(Fields(w).size(), 2u);
}

// The restore question names the checked rows, the first ten of them, and
// counts the rest.
TEST(RestoreQuestion, NamesTheFirstTenRowsAndCountsTheRest) {
  std::vector<core::RowChange> rows(13);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].file = GameFileId::Item;
    rows[i].record = {GameFileId::Item, static_cast<std::int64_t>(i + 1), 0, {}};
    rows[i].kind = i == 1 ? core::RowChangeKind::OnlyInOther : core::RowChangeKind::Changed;
  }
  auto first = [&](std::size_t n) {
    std::vector<const core::RowChange*> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(&rows[i]);
    return out;
  };
  const std::string head = " as the backup holds them? A row only in the world is deleted, and a row only in the "
                           "backup is inserted.\r\n";
  EXPECT_EQ(RestoreQuestion(first(1), "backup"), "Restore the 1 checked row" + head + "\r\nItem 1: changed");
  std::string ten = "Restore the 10 checked rows" + head + "\r\nItem 1: changed\r\nItem 2: only in the backup";
  for (int n = 3; n <= 10; ++n) ten += "\r\nItem " + std::to_string(n) + ": changed";
  EXPECT_EQ(RestoreQuestion(first(10), "backup"), ten);
  const std::string thirteen = RestoreQuestion(first(13), "backup");
  EXPECT_TRUE(thirteen.starts_with("Restore the 13 checked rows")) << thirteen;
  EXPECT_TRUE(thirteen.ends_with("\r\nItem 10: changed\r\nand 3 more.")) << thirteen;
  EXPECT_EQ(thirteen.find("Item 11"), std::string::npos) << thirteen;
}

}  // namespace
}  // namespace qst::gui
