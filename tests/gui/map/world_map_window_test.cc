#include "gui/map/world_map_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/map/room_map.h"
#include "core/map/world_map_drawing.h"
#include "gui/app/demo_session.h"
#include "gui/editors/room_editor.h"
#include "gui/map/room_map_window.h"
#include "support/room_rows.h"

namespace qst::gui {
namespace {

using core::RoomKey;

// The small demo world (two maps of 5 x 5 rooms; room 1 of map 1 leads down
// to map 2) with room 7 of map 1 leading north to a room that is not there,
// and room 25 cut off: no exits, and nothing leads to it.
class WorldMapSession {
 public:
  WorldMapSession() {
    EXPECT_TRUE(session.ok()) << session.error();
    auto edit = [&](std::int32_t room, auto change) { EXPECT_EQ(test::EditRoom(files(), {1, room}, change), 0); };
    edit(7, [](core::RoomRecord& r) { r.Exit[0] = 99; });
    edit(25, [](core::RoomRecord& r) { r.Exit.fill(0); });
    edit(20, [](core::RoomRecord& r) { r.Exit[1] = 0; });
    edit(24, [](core::RoomRecord& r) { r.Exit[2] = 0; });
    session.prompter().clear();
  }

  core::GameFileSet& files() { return session.files(); }
  MainWindow& main() { return session.window(); }

  // Opens the window with its shortcut, as the operator would.
  WorldMapWindow* Open() {
    main().activateWindow();
    QTest::keyClick(&main(), Qt::Key_F7);
    QMdiSubWindow* frame = main().windows().find("frmWorldMap");
    if (frame == nullptr) return nullptr;
    QApplication::processEvents();
    return qobject_cast<WorldMapWindow*>(frame->widget());
  }
  RoomEditor* OpenRoomEditor() {
    main().action("mnuRooms")->trigger();
    QMdiSubWindow* frame = main().windows().find("frmRoom");
    return frame != nullptr ? qobject_cast<RoomEditor*>(frame->widget()) : nullptr;
  }
  // The room the window has selected, as "map/room" ("none" when none).
  static std::string Selected(const WorldMapWindow* w) {
    if (w->selected() < 0) return "none";
    return std::to_string(w->layout().map) + "/" +
           std::to_string(w->layout().rooms[static_cast<std::size_t>(w->selected())].number);
  }
  // Lets the queued follow run.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  static void Click(WorldMapWindow* w, std::int32_t room) {
    QTest::mouseClick(w->view()->viewport(), Qt::LeftButton, {}, w->RoomInView(w->layout().Find(room)));
  }

  DemoSession session;
};

TEST(WorldMapWindow, OpensFromTheToolsMenuOnAMapPickedFromTheList) {
  WorldMapSession s;
  QAction* entry = s.main().action("mnuWorldMap");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "World Ma&p");
  EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_F7));
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "World Map");
  ASSERT_EQ(w->mapList()->count(), 2);
  EXPECT_EQ(w->mapList()->item(0)->text(), "Map 1 (25 rooms)");
  EXPECT_EQ(w->mapList()->item(1)->text(), "Map 2 (25 rooms)");
  EXPECT_EQ(w->mapList()->currentRow(), 0);
  EXPECT_EQ(w->summary()->text(),
            "Map 1: 25 rooms in 2 clusters; 1 broken exit, 1 one-way exit, 1 unreachable room.");
  EXPECT_EQ(WorldMapSession::Selected(w), "1/1");

  // Another map from the list.
  const QRect second = w->mapList()->visualItemRect(w->mapList()->item(1));
  QTest::mouseClick(w->mapList()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(w->layout().map, 2);
  EXPECT_EQ(w->layout().rooms.size(), 25u);
  EXPECT_EQ(w->summary()->text(), "Map 2: 25 rooms in 1 cluster; 0 broken exits, 0 one-way exits, 0 unreachable rooms.");
  EXPECT_TRUE(s.session.prompter().texts().empty());
}

// A click selects a room and shows what it is; a double click opens it in
// the Room editor, which saves the room it showed first.
TEST(WorldMapWindow, AClickShowsTheRoomAndADoubleClickOpensIt) {
  WorldMapSession s;
  RoomEditor* editor = s.OpenRoomEditor();
  ASSERT_NE(editor, nullptr);
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  WorldMapSession::Click(w, 7);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/7");
  EXPECT_EQ(w->roomText()->toPlainText(),
            "Room 7 of map 1\nWild Wolf Path\nExits:\n  north: room 99 (missing room)\n  south: room 12\n"
            "  east: room 8\n  west: room 6");
  WorldMapSession::Click(w, 25);
  EXPECT_EQ(w->roomText()->toPlainText(), "Room 25 of map 1\nSilent Tower Path\nunreachable: no exit leads here.\nNo exits.");
  WorldMapSession::Click(w, 2);
  EXPECT_EQ(w->roomText()->toPlainText().section('\n', 2, 3), "shop.\nExits:");
  EXPECT_NE(w->roomText()->toPlainText().indexOf("south: room 7 (one-way)"), -1) << w->roomText()->toPlainText().toStdString();

  // A click beside every room selects nothing.
  const QPoint between = w->RoomInView(w->layout().Find(1)) + QPoint(static_cast<int>(core::kCellSize * w->scale() / 2), 0);
  QTest::mouseClick(w->view()->viewport(), Qt::LeftButton, {}, between);
  EXPECT_EQ(w->selected(), -1);

  // The editor shows room 1 with a name typed but not saved.
  auto* name = editor->findChild<QLineEdit*>("txtName");
  name->setText("Renamed Square");
  const QPoint at = w->RoomInView(w->layout().Find(13));
  QTest::mouseDClick(w->view()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(editor->findChild<QLineEdit*>("txtMap")->text(), "1");
  EXPECT_EQ(editor->findChild<QLineEdit*>("txtRoom")->text(), "13");
  ASSERT_EQ(core::ReadRoom(s.files(), {1, 1}), 0);
  EXPECT_EQ(std::string(core::TextOf(s.files().Room.Name)), "Renamed Square");
  EXPECT_TRUE(s.session.prompter().texts().empty()) << s.session.prompter().texts().front();
  // The map follows the editor, and lays the map out again for the new name.
  WorldMapSession::Settle();
  EXPECT_EQ(WorldMapSession::Selected(w), "1/13");
  EXPECT_EQ(w->layout().rooms[0].name, "Renamed Square");
}

// The view follows the room the Room editor shows, across maps, and the
// rooms the Mini Map walks to, also a room it has just made.
TEST(WorldMapWindow, FollowsTheRoomEditorAndTheMiniMap) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  RoomEditor* editor = s.OpenRoomEditor();
  ASSERT_NE(editor, nullptr);
  WorldMapSession::Settle();
  EXPECT_EQ(WorldMapSession::Selected(w), "1/1");
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdNext"), Qt::LeftButton);
  WorldMapSession::Settle();
  EXPECT_EQ(WorldMapSession::Selected(w), "1/2");
  // Zoomed in so that the map is larger than the view.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  editor->findChild<QLineEdit*>("txtGotoMap")->setText("2");
  editor->findChild<QLineEdit*>("txtGotoRoom")->setText("14");
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdGoto"), Qt::LeftButton);
  WorldMapSession::Settle();
  EXPECT_EQ(WorldMapSession::Selected(w), "2/14");
  EXPECT_EQ(w->mapList()->currentRow(), 1);
  // The room is in the middle of the view.
  const QPoint middle = w->view()->viewport()->rect().center();
  const QPoint room = w->RoomInView(w->selected());
  EXPECT_LE(std::abs(room.x() - middle.x()), 2);
  EXPECT_LE(std::abs(room.y() - middle.y()), 2);

  // The Mini Map, made to create rooms without asking, numbered from 300.
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdMap"), Qt::LeftButton);
  QMdiSubWindow* frame = s.main().windows().find("frmMap");
  ASSERT_NE(frame, nullptr);
  auto* mini = qobject_cast<RoomMapWindow*>(frame->widget());
  for (const char* box : {"chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate", "chkAutoCreateNew"}) {
    QTest::mouseClick(mini->findChild<QCheckBox*>(box), Qt::LeftButton);
  }
  auto* next = mini->findChild<QLineEdit*>("txtIncrement");
  next->selectAll();
  QTest::keyClicks(next, "300");
  for (const auto d : {core::ExitDirection::N, core::ExitDirection::N, core::ExitDirection::E}) {
    mini->Walk(d);
    WorldMapSession::Settle();
  }
  EXPECT_EQ(WorldMapSession::Selected(w), "2/5");
  mini->Walk(core::ExitDirection::NE);  // no exit there: room 300 is made
  WorldMapSession::Settle();
  EXPECT_EQ(WorldMapSession::Selected(w), "2/300");
  EXPECT_EQ(w->mapList()->item(1)->text(), "Map 2 (26 rooms)");
  // Room 300 stands north-east of room 5, at the corner of the map.
  const core::LaidRoom& made = w->layout().rooms[static_cast<std::size_t>(w->selected())];
  const core::LaidRoom& from = w->layout().rooms[static_cast<std::size_t>(w->layout().Find(5))];
  EXPECT_EQ(made.x, from.x + 1);
  EXPECT_EQ(made.y, from.y - 1);
  EXPECT_TRUE(s.session.prompter().texts().empty()) << s.session.prompter().texts().front();

  // Opened again while the editor shows a room, the map starts there.
  s.main().windows().find("frmWorldMap")->close();
  s.main().windows().find("frmMap")->close();
  editor->findChild<QLineEdit*>("txtGotoMap")->setText("1");
  editor->findChild<QLineEdit*>("txtGotoRoom")->setText("9");
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdGoto"), Qt::LeftButton);
  w = s.Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/9");
}

TEST(WorldMapWindow, TheSearchMarksRoomsAndFindNextSelectsThem) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w->findBox(), "BLADE");
  std::vector<std::int32_t> found;
  for (std::size_t i = 0; i < w->found().size(); ++i) {
    if (w->found()[i]) found.push_back(w->layout().rooms[i].number);
  }
  // Rooms 11 to 22 are on the "Blade" paths of the demo.
  EXPECT_EQ(found, (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
  EXPECT_EQ(w->foundLabel()->text(), "12 rooms found.");
  QTest::keyClick(w->findBox(), Qt::Key_Return);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/11");
  QTest::mouseClick(w->findChild<QPushButton*>("cmdFindNext"), Qt::LeftButton);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/12");

  // A number finds that room only; text that matches nothing says so.
  w->findBox()->clear();
  QTest::keyClicks(w->findBox(), "2");
  EXPECT_EQ(w->foundLabel()->text(), "1 room found.");
  QTest::keyClick(w->findBox(), Qt::Key_Return);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/2");
  w->findBox()->clear();
  QTest::keyClicks(w->findBox(), "dragon");
  EXPECT_EQ(w->foundLabel()->text(), "No room found.");
  QTest::keyClick(w->findBox(), Qt::Key_Return);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/2");
}

TEST(WorldMapWindow, ZoomsWithTheButtonsAndTheWheelAndShowsTheWholeMap) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  const double start = w->scale();
  EXPECT_DOUBLE_EQ(start, 1.25);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w->scale(), start * 1.25);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomOut"), Qt::LeftButton);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomOut"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w->scale(), start / 1.25);
  // One notch of the wheel away from the operator zooms out, towards zooms in.
  const QPoint centre = w->view()->viewport()->rect().center();
  QWheelEvent wheel(centre, w->view()->viewport()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w->view()->viewport(), &wheel);
  EXPECT_DOUBLE_EQ(w->scale(), start / 1.25 / 1.25);

  QTest::mouseClick(w->findChild<QPushButton*>("cmdWholeMap"), Qt::LeftButton);
  const core::Rect bounds = core::MapBounds(w->layout());
  const QRect whole = w->view()->mapFromScene(QRectF(bounds.x, bounds.y, bounds.w, bounds.h)).boundingRect();
  EXPECT_TRUE(w->view()->viewport()->rect().contains(whole));
  EXPECT_GT(whole.width(), w->view()->viewport()->width() * 3 / 4);

  // The view pans: the scroll bars move what is shown.
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  QScrollBar* bar = w->view()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), bar->minimum());
  const QPoint before = w->RoomInView(0);
  bar->setValue(bar->value() + 50);
  EXPECT_EQ(w->RoomInView(0).x(), before.x() - 50);
}

// Whether room `index` stands wholly inside the view.
bool Shown(const WorldMapWindow* w, int index) {
  const core::Rect box = core::RoomBox(w->layout(), index);
  const QRect at = w->view()->mapFromScene(QRectF(box.x, box.y, box.w, box.h)).boundingRect();
  return w->view()->viewport()->rect().contains(at);
}

// In the view, the arrow keys go along the selected room's exits (Page Up
// and Page Down along Up and Down, to the other map), the view following;
// a key with no room behind it says why and stays; Home goes to the first
// room of the map.
TEST(WorldMapWindow, TheArrowKeysWalkTheExitsAndHomeGoesToTheFirstRoom) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  // The map takes the keys as it opens, on its first room.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/2");
  // Zoomed in far enough that a few steps leave the view.
  for (int i = 0; i < 6; ++i) QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  // A click on the map gives it the keys again (the zoom buttons took them).
  ASSERT_FALSE(w->view()->hasFocus());
  WorldMapSession::Click(w, 2);
  ASSERT_EQ(WorldMapSession::Selected(w), "1/2");
  ASSERT_TRUE(w->view()->hasFocus());
  QTest::keyClick(w->view(), Qt::Key_Home);
  ASSERT_EQ(WorldMapSession::Selected(w), "1/1");
  struct Step {
    Qt::Key key;
    const char* selected;
    const char* status;  // "" when the step went
  };
  const Step steps[] = {
      {Qt::Key_Up, "1/1", "Room 1 has no exit north."},
      {Qt::Key_Right, "1/2", ""},
      {Qt::Key_Right, "1/3", ""},
      {Qt::Key_Right, "1/4", ""},
      {Qt::Key_Right, "1/5", ""},
      {Qt::Key_Down, "1/10", ""},
      {Qt::Key_Down, "1/15", ""},
      {Qt::Key_Down, "1/20", ""},
      {Qt::Key_Down, "1/20", "Room 20 has no exit south."},
      {Qt::Key_Left, "1/19", ""},
      {Qt::Key_Home, "1/1", ""},
      {Qt::Key_Down, "1/6", ""},
      {Qt::Key_Right, "1/7", ""},
      {Qt::Key_Up, "1/7", "The exit north of room 7 is broken: missing room."},
      {Qt::Key_Home, "1/1", ""},
      {Qt::Key_PageDown, "2/1", ""},
      {Qt::Key_PageUp, "1/1", ""},
  };
  for (const Step& step : steps) {
    w->foundLabel()->clear();
    QTest::keyClick(w->view(), step.key);
    SCOPED_TRACE(step.selected);
    EXPECT_EQ(WorldMapSession::Selected(w), step.selected);
    EXPECT_EQ(w->foundLabel()->text().toStdString(), step.status);
    EXPECT_TRUE(Shown(w, w->selected())) << "the view did not follow";
    EXPECT_EQ(w->mapList()->currentRow(), w->layout().map - 1);
  }
  EXPECT_TRUE(s.session.prompter().texts().empty());
}

// Enter in the view opens the selected room in the Room editor.
TEST(WorldMapWindow, EnterOpensTheSelectedRoomInTheRoomEditor) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  WorldMapSession::Click(w, 8);
  QTest::keyClick(w->view(), Qt::Key_Down);
  ASSERT_EQ(WorldMapSession::Selected(w), "1/13");
  QTest::keyClick(w->view(), Qt::Key_Return);
  QMdiSubWindow* frame = s.main().windows().find("frmRoom");
  ASSERT_NE(frame, nullptr);
  auto* editor = qobject_cast<RoomEditor*>(frame->widget());
  EXPECT_EQ(editor->findChild<QLineEdit*>("txtMap")->text(), "1");
  EXPECT_EQ(editor->findChild<QLineEdit*>("txtRoom")->text(), "13");
}

// Zooming in and out, with the buttons or the wheel far from it, keeps the
// selected room in view.
TEST(WorldMapWindow, ZoomingKeepsTheSelectedRoomInView) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->findChild<QPushButton*>("cmdWholeMap"), Qt::LeftButton);
  WorldMapSession::Click(w, 24);
  ASSERT_EQ(WorldMapSession::Selected(w), "1/24");
  const QPoint corner(2, 2);
  for (int i = 0; i < 12; ++i) {
    QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
    EXPECT_TRUE(Shown(w, w->selected())) << "zoomed in " << i + 1 << " times";
  }
  for (int i = 0; i < 12; ++i) {
    QWheelEvent wheel(corner, w->view()->viewport()->mapToGlobal(corner), {}, {0, i < 6 ? 120 : -120}, Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->view()->viewport(), &wheel);
    EXPECT_TRUE(Shown(w, w->selected())) << "wheel " << i;
  }
  EXPECT_EQ(WorldMapSession::Selected(w), "1/24");
}

// "Next Problem" goes through the broken exits, the one-way exits and the
// unreachable rooms in turn, saying which it is, and round again; on
// another map it starts again, and says so when there is none.
TEST(WorldMapWindow, NextProblemVisitsEachKindOfProblemInTurn) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  auto* next = w->findChild<QPushButton*>("cmdNextProblem");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text(), "Next &Problem");
  for (int i = 0; i < 6; ++i) QTest::mouseClick(w->findChild<QPushButton*>("cmdZoomIn"), Qt::LeftButton);
  struct Visit {
    const char* selected;
    const char* status;
  };
  const Visit visits[] = {
      {"1/7", "Problem 1 of 3: the exit north of room 7 to room 99 is broken (missing room)."},
      {"1/2", "Problem 2 of 3: the exit south of room 2 to room 7 is one-way."},
      {"1/25", "Problem 3 of 3: room 25 is unreachable: no exit leads here."},
      {"1/7", "Problem 1 of 3: the exit north of room 7 to room 99 is broken (missing room)."},
  };
  for (const Visit& v : visits) {
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(WorldMapSession::Selected(w), v.selected);
    EXPECT_EQ(w->foundLabel()->text().toStdString(), v.status);
    EXPECT_TRUE(Shown(w, w->selected())) << v.selected;
  }
  EXPECT_EQ(w->summary()->text(),
            "Map 1: 25 rooms in 2 clusters; 1 broken exit, 1 one-way exit, 1 unreachable room.");
  // Another map: the status line starts again, and that map has none.
  ASSERT_TRUE(w->ShowMap(2));
  EXPECT_EQ(w->foundLabel()->text(), "");
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(w->foundLabel()->text(), "No problems on this map.");
  ASSERT_TRUE(w->ShowMap(1));
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/7");
}

// Find Next says where it is among the rooms found; the status line is
// reset when another map is picked from the list.
TEST(WorldMapWindow, TheSearchCountsItsWayAndTheStatusLineStartsAgainOnAnotherMap) {
  WorldMapSession s;
  WorldMapWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w->findBox(), "blade");
  EXPECT_EQ(w->foundLabel()->text(), "12 rooms found.");
  struct Step {
    const char* selected;
    const char* status;
  };
  const Step steps[] = {{"1/11", "1 of 12"}, {"1/12", "2 of 12"}, {"1/13", "3 of 12"}};
  for (const Step& step : steps) {
    QTest::mouseClick(w->findChild<QPushButton*>("cmdFindNext"), Qt::LeftButton);
    EXPECT_EQ(WorldMapSession::Selected(w), step.selected);
    EXPECT_EQ(w->foundLabel()->text().toStdString(), step.status);
  }
  // After the last found, the first again.
  WorldMapSession::Click(w, 22);
  QTest::keyClick(w->findBox(), Qt::Key_Return);
  EXPECT_EQ(WorldMapSession::Selected(w), "1/11");
  EXPECT_EQ(w->foundLabel()->text(), "1 of 12");

  // Another map picked from the list: the count is that map's.
  const QRect second = w->mapList()->visualItemRect(w->mapList()->item(1));
  QTest::mouseClick(w->mapList()->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_EQ(w->layout().map, 2);
  std::size_t found = 0;
  for (const bool f : w->found()) found += f ? 1 : 0;
  EXPECT_EQ(w->foundLabel()->text(), found == 0   ? QString("No room found.")
                                     : found == 1 ? QString("1 room found.")
                                                  : QString("%1 rooms found.").arg(found));
  // Without a search, a step's note goes when another map is picked.
  w->findBox()->clear();
  QTest::mouseClick(w->findChild<QPushButton*>("cmdNextProblem"), Qt::LeftButton);
  EXPECT_EQ(w->foundLabel()->text(), "No problems on this map.");
  const QRect first = w->mapList()->visualItemRect(w->mapList()->item(0));
  QTest::mouseClick(w->mapList()->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_EQ(w->layout().map, 1);
  EXPECT_EQ(w->foundLabel()->text(), "");
}

}  // namespace
}  // namespace qst::gui
