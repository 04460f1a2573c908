// The History window on a demo world: the jobs of editor saves and bulk
// runs, newest first, named for what made them; the filter by file and by
// record; a job's rows with their fields before and after; Undo Job (and
// the undo of that undo), Undo Row and Undo Everything After, each asked
// first and told after; a row changed since refuses the undo with nothing
// written; and the editors' Edit -> Undo Last Save.
#include "gui/tools/history_window.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/change_journal.h"
#include "btrieve/record_manager.h"
#include "core/history/history.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/records/records.h"
#include "gui/app/demo_session.h"
#include "gui/app/settings_dialog.h"
#include "gui/editors/list_editor.h"
#include "gui/editors/room_editor.h"
#include "gui/tools/changes_view_text.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.ok()) << session.error();
    session.prompter().clear();
  }

  core::GameFileSet& files() { return session.files(); }
  MainWindow& main() { return session.window(); }
  core::ScriptedPrompter& prompter() { return session.prompter(); }

  // The store's file name of a game file, as the history names it.
  std::string StoreName(GameFileId id) {
    return files().manager().FileOf(files().file(id).positionBlock.data())->path().filename().string();
  }
  std::vector<std::uint8_t> Row(GameFileId id, std::int32_t number) {
    core::GameFile& f = files().file(id);
    EXPECT_EQ(f.GetEqual(number), 0);
    return f.data;
  }
  std::vector<std::uint8_t> RoomRow(std::int32_t map, std::int32_t room) {
    core::GameFile& f = files().file(GameFileId::Room);
    const core::RoomKey key{map, room};
    std::uint8_t bytes[sizeof key];
    std::memcpy(bytes, &key, sizeof key);
    EXPECT_EQ(f.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes), 0);
    return f.data;
  }
  std::string ItemName(std::int32_t number) {
    core::GameFile& f = files().file(GameFileId::Item);
    EXPECT_EQ(f.GetEqual(number), 0);
    f.ToRecord();
    return std::string(core::TextOf(files().Item.Name));
  }

  template <typename W>
  W* Open(const char* menu, const char* window) {
    main().action(menu)->trigger();
    QMdiSubWindow* sub = main().windows().find(window);
    if (sub == nullptr) return nullptr;
    main().area()->setActiveSubWindow(sub);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return qobject_cast<W*>(sub->widget());
  }
  HistoryWindow* History() { return Open<HistoryWindow>("mnuHistory", "frmHistory"); }
  ListEditor* Items() { return Open<ListEditor>("mnuItems", "frmItem"); }

  // Item `number` renamed in the Item Editor and saved.
  void SaveItemName(std::int32_t number, const QString& name) {
    ListEditor* items = Items();
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->SelectNumber(number));
    auto* box = items->findChild<QLineEdit*>("txtName");
    box->selectAll();
    QTest::keyClicks(box, name);
    QTest::mouseClick(items->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  }
  void DivideExp() {
    prompter().queueAnswer(core::Answer::Yes);
    main().action("mnuDivideExp")->trigger();
    QApplication::processEvents();
  }

  // Whether a job changed any bytes: a save of a record left as it was
  // writes it again, unchanged, and that job is left out of what the tests
  // look at.
  bool Changes(HistoryWindow* w, std::int64_t job) {
    std::unique_ptr<bt::ChangeJournal> journal;
    std::string why;
    std::vector<bt::JournalRow> rows;
    EXPECT_EQ(core::OpenHistory(w->worldFolder(), journal, why), 0) << why;
    EXPECT_EQ(journal->Rows(job, rows), 0);
    return std::any_of(rows.begin(), rows.end(), [](const bt::JournalRow& r) { return r.before != r.after; });
  }
  // The places in the list of the jobs that changed bytes.
  std::vector<int> Changing(HistoryWindow* w) {
    std::vector<int> out;
    for (int i = 0; i < w->jobList()->topLevelItemCount(); ++i) {
      if (Changes(w, w->jobList()->topLevelItem(i)->text(0).toLongLong())) out.push_back(i);
    }
    return out;
  }
  // "Item Editor: Save | WCCITM002.DB | 1": each job listed that changed bytes.
  std::vector<std::string> Jobs(HistoryWindow* w) {
    std::vector<std::string> out;
    for (int i : Changing(w)) {
      const QTreeWidgetItem* item = w->jobList()->topLevelItem(i);
      out.push_back((item->text(2) + " | " + item->text(3) + " | " + item->text(4)).toStdString());
    }
    return out;
  }
  // The id of the `index`th of those jobs, newest first.
  std::int64_t JobAt(HistoryWindow* w, int index) {
    return w->jobList()->topLevelItem(Changing(w).at(static_cast<std::size_t>(index)))->text(0).toLongLong();
  }
  static bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
  void Select(HistoryWindow* w, int index) {
    QTreeWidget* list = w->jobList();
    list->setFocus();
    QTreeWidgetItem* item = list->topLevelItem(Changing(w).at(static_cast<std::size_t>(index)));
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    ASSERT_EQ(w->selectedJob(), JobAt(w, index));
  }

  DemoSession session;
};

TEST_F(HistoryWindowTest, ListsTheJobsNewestFirstNamedForTheEditorAndTheRun) {
  const std::string item = StoreName(GameFileId::Item);
  const std::string monster = StoreName(GameFileId::Monster);
  SaveItemName(7, "Glass Sword");
  DivideExp();
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> jobs = Jobs(w);
  ASSERT_GE(jobs.size(), 2u);
  EXPECT_TRUE(StartsWith(jobs[0], "Divide All Exp | " + monster + " | ")) << jobs[0];
  EXPECT_EQ(jobs[1], "Item Editor: Save | " + item + " | 1");
  EXPECT_GT(JobAt(w, 0), JobAt(w, 1));
  EXPECT_EQ(w->status()->text(), QString("%1 jobs listed.").arg(w->jobList()->topLevelItemCount()));

  // The window reads the history again as it comes to the front: a save made
  // meanwhile in another window is listed first.
  SaveItemName(8, "Tin Cup");
  main().area()->setActiveSubWindow(main().windows().find("frmHistory"));
  w->jobList()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(Jobs(w).size(), jobs.size() + 1);  // (and any unchanged save before it)
  EXPECT_EQ(Jobs(w)[0], "Item Editor: Save | " + item + " | 1");
}

TEST_F(HistoryWindowTest, TheFilterByFileAndByRecord) {
  SaveItemName(7, "Glass Sword");
  DivideExp();
  SaveItemName(8, "Tin Cup");
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);
  const std::string item = StoreName(GameFileId::Item);
  const std::string monster = StoreName(GameFileId::Monster);
  const struct {
    std::string file;  // empty: every file
    QString key;
    std::size_t jobs;
    std::string first;  // the source of the first job listed
    QString status;
  } cases[] = {
      {"", "", 3, "Item Editor: Save", ""},
      {item, "", 2, "Item Editor: Save", ""},
      {monster, "", 1, "Divide All Exp", ""},
      {item, "7", 1, "Item Editor: Save", ""},
      {item, "9", 0, "", ""},
      {"", "7", 3, "Item Editor: Save", "Choose the file of the record to look for it. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.key.toStdString());
    w->fileFilter()->setCurrentIndex(w->fileFilter()->findData(QString::fromStdString(c.file)));
    w->keyFilter()->setFocus();
    w->keyFilter()->selectAll();
    if (c.key.isEmpty()) {
      QTest::keyClick(w->keyFilter(), Qt::Key_Delete);
    } else {
      QTest::keyClicks(w->keyFilter(), c.key);
    }
    QTest::keyClick(w->keyFilter(), Qt::Key_Return);
    const std::vector<std::string> jobs = Jobs(w);
    ASSERT_EQ(jobs.size(), c.jobs);
    if (!jobs.empty()) {
      EXPECT_TRUE(StartsWith(jobs[0], c.first)) << jobs[0];
    }
    const int listed = w->jobList()->topLevelItemCount();
    EXPECT_EQ(w->status()->text(), c.status + (listed == 0   ? QString("No jobs of the history changed it.")
                                               : listed == 1 ? QString("1 job listed.")
                                                             : QString("%1 jobs listed.").arg(listed)));
  }
  // Item 7's one job is item 7's save, not item 8's.
  w->fileFilter()->setCurrentIndex(w->fileFilter()->findData(QString::fromStdString(item)));
  w->keyFilter()->setText("7");
  w->Refresh();
  ASSERT_EQ(Jobs(w).size(), 1u);
  EXPECT_EQ(ChangesTreeText(*w->view())[1].substr(0, 6), "Item 7");
}

TEST_F(HistoryWindowTest, AJobsRowsShowTheirFieldsBeforeAndAfter) {
  const std::string before = ItemName(7);
  SaveItemName(7, "Glass Sword");
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);
  Select(w, 0);
  const std::vector<std::string> tree = ChangesTreeText(*w->view());
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_NE(tree[0].find(StoreName(GameFileId::Item)), std::string::npos);
  EXPECT_NE(tree[1].find("Item 7"), std::string::npos);
  QTableWidget* fields = w->view()->fieldTable();
  EXPECT_EQ(fields->horizontalHeaderItem(1)->text(), "Before");
  EXPECT_EQ(fields->horizontalHeaderItem(2)->text(), "After");
  ASSERT_EQ(fields->rowCount(), 1);
  EXPECT_EQ(fields->item(0, 0)->text(), "Name");
  EXPECT_EQ(fields->item(0, 1)->text().toStdString(), core::Cp437ToUtf8(before));
  EXPECT_EQ(fields->item(0, 2)->text(), "Glass Sword");
  EXPECT_TRUE(w->undoRowButton()->isEnabled());
  EXPECT_FALSE(w->undoAfterButton()->isEnabled());  // nothing came after the newest job
}

TEST_F(HistoryWindowTest, UndoJobPutsTheBytesBackAndItsUndoDoesTheJobAgain) {
  const std::vector<std::uint8_t> before = Row(GameFileId::Item, 7);
  SaveItemName(7, "Glass Sword");
  const std::vector<std::uint8_t> after = Row(GameFileId::Item, 7);
  ASSERT_NE(before, after);
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);
  const std::int64_t job = JobAt(w, 0);

  // No writes nothing.
  prompter().queueAnswer(core::Answer::No);
  QTest::mouseClick(w->undoJobButton(), Qt::LeftButton);
  EXPECT_EQ(Row(GameFileId::Item, 7), after);
  ASSERT_EQ(prompter().shown().size(), 1u);
  EXPECT_EQ(prompter().shown()[0].kind, core::ScriptedPrompter::Shown::Kind::Question);
  EXPECT_TRUE(StartsWith(prompter().shown()[0].text, "Undo job " + std::to_string(job) + " (Item Editor: Save, "))
      << prompter().shown()[0].text;

  prompter().clear();
  prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->undoJobButton(), Qt::LeftButton);
  EXPECT_EQ(Row(GameFileId::Item, 7), before);
  ASSERT_EQ(prompter().texts().size(), 2u);
  const std::int64_t undo = JobAt(w, 0);
  EXPECT_EQ(prompter().texts()[1],
            "Undone: job " + std::to_string(job) + " (1 row put back), as job " + std::to_string(undo));
  EXPECT_EQ(Jobs(w)[0], "Undo: job " + std::to_string(job) + " | " + StoreName(GameFileId::Item) + " | 1");
  EXPECT_EQ(w->selectedJob(), undo);

  // The undo undone: the save is back.
  prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->undoJobButton(), Qt::LeftButton);
  EXPECT_EQ(Row(GameFileId::Item, 7), after);
  EXPECT_TRUE(StartsWith(Jobs(w)[0], "Undo: job " + std::to_string(undo) + " | ")) << Jobs(w)[0];
}

TEST_F(HistoryWindowTest, ARowChangedSinceRefusesTheUndoAndNothingIsWritten) {
  SaveItemName(7, "Glass Sword");
  SaveItemName(7, "Iron Sword");  // another write of the row since
  const std::vector<std::uint8_t> now = Row(GameFileId::Item, 7);
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);
  const std::size_t listed = Jobs(w).size();
  Select(w, 1);
  for (QPushButton* button : {w->undoJobButton(), w->undoRowButton()}) {
    SCOPED_TRACE(button->objectName().toStdString());
    prompter().clear();
    prompter().queueAnswer(core::Answer::Yes);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(prompter().texts().size(), 2u);
    EXPECT_EQ(prompter().texts()[1], "Nothing was undone: these rows have been changed since:\nItem 7 (" +
                                         StoreName(GameFileId::Item) + ")");
    EXPECT_EQ(prompter().shown()[1].icon, core::Icon::Exclamation);
    EXPECT_EQ(Row(GameFileId::Item, 7), now);
    EXPECT_EQ(Jobs(w).size(), listed);
  }
}

TEST_F(HistoryWindowTest, UndoEverythingAfterAJobAndUndoOneRowOfABulkRun) {
  SaveItemName(7, "Glass Sword");
  const std::vector<std::uint8_t> item7 = Row(GameFileId::Item, 7);
  const std::vector<std::uint8_t> item8 = Row(GameFileId::Item, 8);
  const std::vector<std::uint8_t> monster1 = Row(GameFileId::Monster, 1);
  const std::vector<std::uint8_t> monster2 = Row(GameFileId::Monster, 2);
  DivideExp();
  SaveItemName(8, "Tin Cup");
  ASSERT_NE(Row(GameFileId::Monster, 1), monster1);
  ASSERT_NE(Row(GameFileId::Monster, 2), monster2);
  HistoryWindow* w = History();
  ASSERT_NE(w, nullptr);

  // One row of the bulk run: monster 1 only.
  Select(w, 1);
  ASSERT_TRUE(StartsWith(Jobs(w)[1], "Divide All Exp"));
  QTreeWidget* rows = w->view()->tree();
  QTreeWidgetItem* first = rows->topLevelItem(0)->child(0);
  ASSERT_TRUE(first->text(0).startsWith("Monster 1")) << first->text(0).toStdString();
  rows->setCurrentItem(first);
  prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->undoRowButton(), Qt::LeftButton);
  EXPECT_EQ(Row(GameFileId::Monster, 1), monster1);
  EXPECT_NE(Row(GameFileId::Monster, 2), monster2);

  // Everything after the save of item 7: the rest of the run, the save of
  // item 8 and the undo of the row; item 7 stays as saved.
  int at = -1;
  for (int i = 0; i < static_cast<int>(Jobs(w).size()); ++i) {
    if (at < 0 && StartsWith(Jobs(w)[static_cast<std::size_t>(i)], "Divide All Exp")) at = i + 1;
  }
  ASSERT_GE(at, 0);
  Select(w, at);
  prompter().clear();
  prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->undoAfterButton(), Qt::LeftButton);
  ASSERT_EQ(prompter().texts().size(), 2u);
  EXPECT_TRUE(StartsWith(prompter().texts()[0], "Undo the ")) << prompter().texts()[0];
  EXPECT_TRUE(StartsWith(prompter().texts()[1], "Undone: jobs ")) << prompter().texts()[1];
  EXPECT_EQ(Row(GameFileId::Item, 7), item7);
  EXPECT_EQ(Row(GameFileId::Item, 8), item8);
  EXPECT_EQ(Row(GameFileId::Monster, 1), monster1);
  EXPECT_EQ(Row(GameFileId::Monster, 2), monster2);
}

// Edit -> Undo Last Save in a list editor and a stepping editor: the record
// on screen goes back as it was before its save, shows so, and the History
// lists the undo; with no change in the history it says there is nothing
// to undo.
TEST_F(HistoryWindowTest, TheEditorsUndoLastSavePutsTheRecordBack) {
  struct Case {
    const char* menu;
    const char* window;
    const char* source;
    std::function<std::vector<std::uint8_t>()> row;
    std::function<void(RecordForm*)> show;  // the record edited
  };
  const Case cases[] = {
      {"mnuItems", "frmItem", "Item Editor: Save", [this] { return Row(GameFileId::Item, 7); },
       [](RecordForm* f) { ASSERT_TRUE(static_cast<ListEditor*>(f)->SelectNumber(7)); }},
      {"mnuRooms", "frmRoom", "Room Editor: Save", [this] { return RoomRow(1, 2); },
       [](RecordForm* f) { ASSERT_TRUE(static_cast<RoomEditor*>(f)->GotoRoom(1, 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    RecordForm* form = Open<RecordForm>(c.menu, c.window);
    ASSERT_NE(form, nullptr);
    c.show(form);
    auto* name = form->findChild<QLineEdit*>("txtName");
    const QString shown = name->text();
    const std::vector<std::uint8_t> before = c.row();

    // Nothing saved yet: nothing to undo.
    prompter().clear();
    main().action("mnuUndoLastSave")->trigger();
    ASSERT_EQ(prompter().texts().size(), 1u);
    EXPECT_EQ(prompter().texts()[0].find("The history holds no change to "), 0u) << prompter().texts()[0];
    EXPECT_EQ(c.row(), before);

    name->selectAll();
    QTest::keyClicks(name, "Undone Soon");
    QTest::mouseClick(form->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
    ASSERT_NE(c.row(), before);
    // A save with nothing changed is no change to undo: the one before is.
    QTest::mouseClick(form->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
    prompter().clear();
    prompter().queueAnswer(core::Answer::Yes);
    main().action("mnuUndoLastSave")->trigger();
    ASSERT_EQ(prompter().texts().size(), 1u);
    EXPECT_NE(prompter().texts()[0].find(std::string("(") + c.source + ", "), std::string::npos)
        << prompter().texts()[0];
    EXPECT_EQ(c.row(), before);
    EXPECT_EQ(name->text(), shown);
    EXPECT_FALSE(form->edited());
    EXPECT_EQ(main().statusBar()->currentMessage().left(13), "Undone: a row");

    HistoryWindow* w = History();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(Jobs(w).size(), 2u);
    EXPECT_TRUE(StartsWith(Jobs(w)[0], "Undo: a row of job " + std::to_string(JobAt(w, 1)) + " | ")) << Jobs(w)[0];
    EXPECT_TRUE(StartsWith(Jobs(w)[1], c.source)) << Jobs(w)[1];
    w->parentWidget()->close();
  }
}

}  // namespace
}  // namespace qst::gui

namespace qst::gui {
namespace {

// The Settings dialog shows the history's bounds as the world reads them
// (the defaults on a new program folder) and stores what is set.
TEST_F(HistoryWindowTest, TheSettingsDialogKeepsTheHistorysBounds) {
  auto* dialog = Open<SettingsDialog>("mnuSettings", "frmSettings");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->historyDays()->text(), "30");
  EXPECT_EQ(dialog->historyMegabytes()->text(), "200");
  dialog->historyDays()->setFocus();
  dialog->historyDays()->selectAll();
  QTest::keyClicks(dialog->historyDays(), "7");
  dialog->historyMegabytes()->selectAll();
  QTest::keyClicks(dialog->historyMegabytes(), "5x0");  // the letter is refused
  QTest::mouseClick(dialog->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  EXPECT_EQ(session.settings().Read("Options", "HistoryDays"), "7");
  EXPECT_EQ(session.settings().Read("Options", "HistoryMegabytes"), "50");
}

}  // namespace
}  // namespace qst::gui
