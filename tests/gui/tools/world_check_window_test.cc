#include "gui/tools/world_check_window.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "btrieve/file_names.h"
#include "core/records/records.h"
#include "gui/app/demo_session.h"
#include "gui/editors/list_editor.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;

void Change(core::GameFileSet& files, GameFileId id, const std::vector<std::uint8_t>& key,
            const std::function<void()>& change) {
  core::GameFile& f = files.file(id);
  ASSERT_EQ(f.CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0);
  f.ToRecord();
  change();
  f.FromRecord();
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

std::vector<std::uint8_t> Number(std::int32_t n) { return {static_cast<std::uint8_t>(n), 0, 0, 0}; }

struct CheckSession {
  CheckSession() {
    EXPECT_TRUE(session.ok()) << session.error();
    core::GameFileSet& w = session.files();
    Change(w, GameFileId::Class, Number(2), [&] { w.Class.MagicType = 9; });
    Change(w, GameFileId::Item, Number(6), [&] {
      w.Item.HitMsg = 777;
      w.Item.Race[2] = 50;
    });
    std::vector<std::uint8_t> room(core::RoomKey::kSize);
    core::RoomKey{1, 7}.Write(room.data());
    Change(w, GameFileId::Room, room, [&] {
      w.Room.Exit[0] = 99;
      w.Room.RoomItem[1] = 1000;
      w.Room.HiddenItem[0] = 900;
    });
    session.prompter().clear();
  }
  WorldCheckWindow* Open() {
    session.window().action("mnuWorldCheck")->trigger();
    QMdiSubWindow* sub = session.window().windows().find("frmWorldCheck");
    if (sub == nullptr) return nullptr;
    auto* window = qobject_cast<WorldCheckWindow*>(sub->widget());
    // The check runs once the window shows.
    for (int i = 0; i < 20 && window->findings().empty(); ++i) QApplication::processEvents();
    return window;
  }
  std::vector<QString> Column(WorldCheckWindow* w, int column) const {
    std::vector<QString> out;
    const QAbstractItemModel* m = w->table()->model();
    for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, column).data().toString());
    return out;
  }
  void DoubleClick(WorldCheckWindow* w, int row) {
    QTableView* t = w->table();
    const QRect cell = t->visualRect(t->model()->index(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
  }

  DemoSession session;
};

// The check runs when the window opens; the table sorts by any column (by
// value where the column holds numbers) and narrows to the filter text.
TEST(WorldCheckWindow, ListsTheFindingsSortedAndFiltered) {
  CheckSession s;
  WorldCheckWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(s.session.window().isEnabled());
  EXPECT_EQ(s.session.window().windows().find("frmProgressWindow"), nullptr);
  EXPECT_EQ(s.Column(w, 2), (std::vector<QString>{"Magic Type", "Race 3", "Hit Msg", "Exit North", "Room Item 2",
                                                  "Hidden Item 1"}));
  EXPECT_EQ(w->summary()->text(), "6 findings: 4 broken references, 2 out-of-list values, 0 suspicious.");

  // Value: by number, not by text ("99" after "1/99"? no: numbers in order).
  w->table()->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
  EXPECT_EQ(s.Column(w, 3), (std::vector<QString>{"1/99", "9", "50", "777", "900", "1000"}));
  w->table()->horizontalHeader()->setSortIndicator(4, Qt::DescendingOrder);
  EXPECT_EQ(s.Column(w, 4).front(), "value not in the list");
  EXPECT_EQ(s.Column(w, 4).back(), "missing item");
  // Record: the check's own order again.
  w->table()->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);

  QTest::keyClicks(w->filterBox(), "item");
  EXPECT_EQ(s.Column(w, 0), (std::vector<QString>{"Item", "Item", "Room", "Room"}));
  EXPECT_EQ(w->summary()->text(), "6 findings: 4 broken references, 2 out-of-list values, 0 suspicious. 4 shown.");
  w->filterBox()->clear();
  EXPECT_EQ(w->table()->model()->rowCount(), 6);
}

// A double-click opens the record's editor on it where there is one, and
// says so where there is none yet.
TEST(WorldCheckWindow, ADoubleClickOpensTheEditorOnTheRecord) {
  CheckSession s;
  WorldCheckWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(s.Column(w, 1).front(), "2");
  s.DoubleClick(w, 0);  // Class 2
  QMdiSubWindow* classes = s.session.window().windows().find("frmClass");
  ASSERT_NE(classes, nullptr);
  auto* editor = qobject_cast<ListEditor*>(classes->widget());
  ASSERT_NE(editor->list()->currentItem(), nullptr);
  EXPECT_EQ(editor->list()->currentItem()->data(Qt::UserRole).toInt(), 2);
  // The class editor says, as it does, that the magic type is outside its list.
  EXPECT_EQ(s.session.prompter().texts(), std::vector<std::string>{"Error 380: Invalid property value"});

  s.session.prompter().clear();
  s.DoubleClick(w, 1);  // Item 6
  QMdiSubWindow* items = s.session.window().windows().find("frmItem");
  ASSERT_NE(items, nullptr);
  auto* itemEditor = qobject_cast<ListEditor*>(items->widget());
  ASSERT_NE(itemEditor->list()->currentItem(), nullptr);
  EXPECT_EQ(itemEditor->list()->currentItem()->data(Qt::UserRole).toInt(), 6);

  s.session.prompter().clear();
  s.DoubleClick(w, 3);  // Room 1/7
  QMdiSubWindow* rooms = s.session.window().windows().find("frmRoom");
  ASSERT_NE(rooms, nullptr);
  EXPECT_EQ(rooms->widget()->findChild<QLineEdit*>("txtMap")->text(), "1");
  EXPECT_EQ(rooms->widget()->findChild<QLineEdit*>("txtRoom")->text(), "7");
  EXPECT_TRUE(s.session.prompter().texts().empty());
}

// A textblock finding opens the textblock editor on its block and part.
TEST(WorldCheckWindow, ATextblockOpensAtItsBlockAndPart) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  core::RecordRef record;
  record.file = GameFileId::Textblock;
  record.number = 2;
  record.second = 0;
  ASSERT_TRUE(session.window().OpenRecord(record));
  QMdiSubWindow* sub = session.window().windows().find("frmTextblock");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->widget()->findChild<QLineEdit*>("txtNumber")->text(), "2");
  record.number = 30000;  // no such block: the editor says so and it is not shown
  EXPECT_FALSE(session.window().OpenRecord(record));
}

// Verify Files checks the store of every game file and names each damaged
// file, as it is on disk, with its faults (a few per file, then a count).
TEST(WorldCheckWindow, VerifyFilesNamesEachDamagedFileAndFault) {
  CheckSession s;
  WorldCheckWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  auto* verify = w->findChild<QPushButton*>("cmdVerify");
  ASSERT_NE(verify, nullptr);
  // The check's progress window, closed, goes as the event loop would let it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  s.session.prompter().clear();
  QTest::mouseClick(verify, Qt::LeftButton);
  EXPECT_EQ(s.session.prompter().texts(), std::vector<std::string>{"Every game file is whole (12 files verified)."});

  // Another program wrote five monsters' key columns wrong.
  const std::filesystem::path monsters =
      bt::LocateStore(s.session.files().file(GameFileId::Monster).Path).db;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(monsters.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER IF EXISTS non_modifiable; UPDATE data_t SET key_0 = key_0 + 1000 "
                             "WHERE key_0 <= 5",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  s.session.prompter().clear();
  QTest::mouseClick(verify, Qt::LeftButton);
  EXPECT_EQ(s.session.prompter().texts(),
            std::vector<std::string>{"Damaged game files:\r\n"
                                     "\r\nWCCKNMS2.DB: row 1: its key 0 column holds 1001 where its record gives 1"
                                     "\r\nWCCKNMS2.DB: row 2: its key 0 column holds 1002 where its record gives 2"
                                     "\r\nWCCKNMS2.DB: row 3: its key 0 column holds 1003 where its record gives 3"
                                     "\r\nWCCKNMS2.DB: and 2 more"});
  EXPECT_TRUE(s.session.window().isEnabled());
}

// One finding is counted in the singular; after "Check Again" with long
// record names and values in a narrow window, the columns still end inside
// the view (Kind and Severity in sight), the long texts cut and whole in
// their tooltips.
TEST(WorldCheckWindow, OneFindingInTheSingularAndColumnsThatStayInView) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  core::GameFileSet& w = session.files();
  std::vector<std::uint8_t> room(core::RoomKey::kSize);
  core::RoomKey{1, 7}.Write(room.data());
  Change(w, GameFileId::Room, room, [&] { w.Room.Exit[0] = 99; });
  session.prompter().clear();
  session.window().action("mnuWorldCheck")->trigger();
  QMdiSubWindow* sub = session.window().windows().find("frmWorldCheck");
  ASSERT_NE(sub, nullptr);
  auto* window = qobject_cast<WorldCheckWindow*>(sub->widget());
  for (int i = 0; i < 20 && window->findings().empty(); ++i) QApplication::processEvents();
  EXPECT_EQ(window->summary()->text(), "1 finding: 1 broken reference, 0 out-of-list values, 0 suspicious.");

  // A bankbook of an owner with a 30-letter name no user has.
  core::GameFile& bank = w.file(GameFileId::Bank);
  ASSERT_EQ(bank.Call(bt::op::kGetFirst), 0);
  bank.ToRecord();
  const std::string owner(30, 'W');
  std::copy(owner.begin(), owner.end(), w.Bank.BBSName.begin());
  bank.FromRecord();
  ASSERT_EQ(bank.Call(bt::op::kInsert), 0);
  sub->resize(560, sub->height());
  QApplication::processEvents();
  QTest::mouseClick(window->findChild<QPushButton*>("cmdCheck"), Qt::LeftButton);
  QApplication::processEvents();
  QTableView* table = window->table();
  ASSERT_GE(table->model()->rowCount(), 2);
  const int viewport = table->viewport()->width();
  const int severityAt = table->columnViewportPosition(5);
  EXPECT_GE(severityAt, 0);
  EXPECT_LE(severityAt + table->horizontalHeader()->sectionSizeHint(5), viewport);
  int kindsEnd = table->columnViewportPosition(4) + table->columnWidth(4);
  EXPECT_LE(kindsEnd, viewport);
  bool tipped = false;
  for (int r = 0; r < table->model()->rowCount(); ++r) {
    const QModelIndex cell = table->model()->index(r, 1);
    if (cell.data().toString().startsWith(QString::fromStdString(owner))) {
      tipped = cell.data(Qt::ToolTipRole).toString() == cell.data().toString();
    }
  }
  EXPECT_TRUE(tipped);
  EXPECT_NE(window->summary()->text().indexOf("findings: "), -1);
}

}  // namespace
}  // namespace qst::gui
