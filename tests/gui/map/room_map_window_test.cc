/*
 * Drives the Mini Map window from the room editor with real mouse and key events and checks the
 * outcome in what the widgets show, what the settings store holds and what the room rows contain
 * byte for byte. MapShell builds a fresh world, settings and main window; OpenMap then clicks the
 * editor's button, which saves the room shown there, and hands back the map. A walk moves map and
 * editor together. Questions are answered by the scripted prompter, so answers and inputs have to
 * be queued before the key or click that asks for them.
 */
#include "gui/map/room_map_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "gui/editors/room_editor.h"
#include "support/room_rows.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

using core::RoomKey;
using test::RoomRow;

// The program on a small demo world (two maps of 5 x 5 rooms, each room with
// its north, south, east and west neighbours; room 1 of map 1 leads down to
// map 2), with the room editor open from the Edit menu.
class MapShell {
 public:
  // The order matters: the world has to be on disk and its path in the settings before StartUp
  // runs, and the editor can be looked up only once the menu action has opened it. A failed world
  // is reported by an exception because gtest's fatal assertions cannot be used in a constructor.
  MapShell() {
    std::string message;
    if (core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message) != 0) throw std::runtime_error(message);
    store.WriteDefaultSettings();
    store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
    window->StartUp(false);
    window->resize(1600, 1200);
    window->action("mnuRooms")->trigger();
    editor = qobject_cast<RoomEditor*>(window->windows().find("frmRoom")->widget());
    // Drops whatever start-up showed, so that a test can count messages from zero.
    prompter.clear();
  }
  // Ends the program while the prompter, files and settings handed to the window are still alive;
  // the members are destroyed after this body.
  ~MapShell() { window->ExitProgram(); }

  // Returns null when no frame of that name is open or its widget is of another class. The pointer
  // is good until the map closes, so a test that reopens the map has to take the new one.
  RoomMapWindow* OpenMap() {
    QTest::mouseClick(editor->findChild<QPushButton*>("cmdMap"), Qt::LeftButton);
    QMdiSubWindow* frame = window->windows().find("frmMap");
    return frame != nullptr ? qobject_cast<RoomMapWindow*>(frame->widget()) : nullptr;
  }
  QMdiSubWindow* mapFrame() const { return window->windows().find("frmMap"); }
  QMdiSubWindow* editorFrame() const { return window->windows().find("frmRoom"); }
  // A missing label gives a text such as "(no picRoom0Top)", which makes the comparison fail with
  // the name instead of reading through null.
  static QString label(const RoomMapWindow* map, const QString& name) {
    auto* l = map->findChild<QLabel*>(name);
    return l != nullptr ? l->text() : QString("(no %1)").arg(name);
  }
  // The name must belong to an existing button or check box, and a disabled one ignores the click.
  static void click(const RoomMapWindow* map, const QString& name) {
    QTest::mouseClick(map->findChild<QAbstractButton*>(name), Qt::LeftButton);
  }
  // Asks the store behind the window, so a value still held only in a widget does not show up
  // here.
  std::string setting(const char* key) { return store.ReadSetting("Options", key); }

  // Members are destroyed from the bottom up: the window goes first, then the prompter, files and
  // settings it works with, and the temporary folders last.
  test::TempDir home;
  test::TempDir world;
  core::SettingsStore store{home / "settings.ini", home.path()};
  StoreSettings settings{store};
  btrieve::RecordManager manager;
  core::GameFileSet files{manager};
  core::ScriptedPrompter prompter;
  std::unique_ptr<MainWindow> window;
  RoomEditor* editor = nullptr;
};

TEST(RoomMapWindow, OpensOverTheRoomEditorWhichItMovesWithKeysAndButtons) {
  MapShell s;
  // Typed but not saved: opening the map has to write it, which the row read below shows.
  s.editor->findChild<QLineEdit*>("txtName")->setText("Saved Before The Map");
  RoomMapWindow* map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(s.mapFrame()->windowTitle(), "Mini Map");
  EXPECT_FALSE(s.mapFrame()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(s.editorFrame()->isEnabled());
  // The name starts at byte 261 of the row and ends at a NUL, so it can be read as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(test::RowOf(s.files, {1, 1}).data()) + 261),
            "Saved Before The Map");
  EXPECT_EQ(map->findChild<QLineEdit*>("txtIncrement")->text(), "2");
  EXPECT_TRUE(map->keypadOn());
  EXPECT_EQ(map->findChild<QPushButton*>("cmdKeypad")->text(), "Keypad Movement Enabled");

  EXPECT_EQ(MapShell::label(map, "picCentreTop"), "Map: 1 Room: 1");
  EXPECT_EQ(MapShell::label(map, "picCentreName"), "Saved Before The Map");
  EXPECT_EQ(MapShell::label(map, "picCentreExits"), "Exits: south, east, down.");
  // The boxes are numbered like the exits of a record: 0 is north, 1 south, 7 south-west and 9
  // down, so box 9 shows where the exit down leads.
  EXPECT_EQ(MapShell::label(map, "picRoom9Top"), "Map: 2 Room: 1");
  EXPECT_EQ(MapShell::label(map, "picRoom9Name"), "Town Square of Map 2");
  EXPECT_EQ(MapShell::label(map, "picRoom9Bottom"), "Exit Type: Map Change");
  EXPECT_EQ(MapShell::label(map, "picRoom0Top"), "");  // no exit north

  // The steps share one window and each starts where the one before it ended, so their order
  // cannot change. On a grid five rooms wide, south adds 5 and east adds 1: from 1 right to 2,
  // down to 7, west to 6, north to 1.
  struct Step {
    const char* how;
    std::function<void()> step;
    RoomKey expected;
  };
  const Step steps[] = {
      {"right arrow", [&] { QTest::keyClick(map, Qt::Key_Right); }, {1, 2}},
      {"keypad 2", [&] { QTest::keyClick(map, Qt::Key_2, Qt::KeypadModifier); }, {1, 7}},
      {"a key at a button", [&] { QTest::keyClick(map->findChild<QPushButton*>("cmdMoveN"), Qt::Key_Home); }, {1, 7}},
      {"button W", [&] { MapShell::click(map, "cmdMoveW"); }, {1, 6}},
      {"page up (north-east, no exit: asks, answered no)", [&] { QTest::keyClick(map, Qt::Key_PageUp); }, {1, 6}},
      {"keypad 8", [&] { QTest::keyClick(map, Qt::Key_8, Qt::KeypadModifier); }, {1, 1}},
      {"delete (down, a map change)", [&] { QTest::keyClick(map, Qt::Key_Delete); }, {2, 1}},
      {"insert (up, back)", [&] { QTest::keyClick(map, Qt::Key_Insert); }, {1, 1}},
  };
  // No answers the two steps without an exit, Home from room 7 and page up from room 6. Each asks
  // once and stays where it is, which gives the two texts checked after the loop.
  s.prompter.setFallback(core::Answer::No);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    step.step();
    EXPECT_EQ(s.editor->ShownRoom(), step.expected);
    EXPECT_EQ(map->view().centre, step.expected);
    EXPECT_EQ(MapShell::label(map, "picCentreTop"), QString::fromStdString(core::MapBoxTitle(step.expected)));
  }
  ASSERT_EQ(s.prompter.texts().size(), 2u);  // the two questions of the north-west step
  EXPECT_EQ(s.prompter.texts()[0], "There is no exit to the northwest\r\n\r\nWould you like to create or select one?");
  EXPECT_EQ(s.prompter.texts()[1], "There is no exit to the northeast\r\n\r\nWould you like to create or select one?");

  // Typing a number turns keypad movement off until the keypad button.
  QLineEdit* gotoRoom = map->findChild<QLineEdit*>("txtGotoRoom");
  // The focus event is sent by hand because setFocus delivers one only in an active window, which
  // a test run cannot count on.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(gotoRoom, &in);
  EXPECT_FALSE(map->keypadOn());
  EXPECT_EQ(map->findChild<QPushButton*>("cmdKeypad")->text(), "Enable Keypad Movement");
  // With keypad movement off the arrow belongs to the text field, so the room stays 1.
  QTest::keyClick(gotoRoom, Qt::Key_Right);
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{1, 1}));
  gotoRoom->setText("13");
  map->findChild<QLineEdit*>("txtGotoMap")->setText("2");
  MapShell::click(map, "cmdGoto");
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{2, 13}));
  MapShell::click(map, "cmdKeypad");
  EXPECT_TRUE(map->keypadOn());
  // Neither map has a room 99, so the lookup ends in status 4, key not found; the editor keeps
  // room 13 of map 2.
  gotoRoom->setText("99");
  MapShell::click(map, "cmdGoto");
  EXPECT_EQ(s.prompter.texts().back(), "cmdGoto_Click(), BGETEQUAL, Room, Error: " + core::StatusText(4));
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{2, 13}));
}

// chkAutoCreate unlocks chkAutoCreateNew and chkAutoSelectExisting, and these two exclude each
// other. Settings are read while the window is still open, so saving them on close would not be
// enough.
TEST(RoomMapWindow, OptionsAreStoredAtOnceAndLockEachOther) {
  MapShell s;
  RoomMapWindow* map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  // Captures map by reference, so after the map is closed and opened again the same lambda
  // searches the new window.
  auto box = [&](const char* name) { return map->findChild<QCheckBox*>(name); };
  EXPECT_EQ(box("chkDontAsk")->text(), "Dont Ask Anything");
  EXPECT_FALSE(box("chkAutoCreateNew")->isEnabled());
  EXPECT_FALSE(box("chkAutoSelectExisting")->isEnabled());
  MapShell::click(map, "chkAutoCreate");
  EXPECT_EQ(s.setting("MiniMapAutoCreate"), "1");
  EXPECT_TRUE(box("chkAutoCreateNew")->isEnabled());
  MapShell::click(map, "chkAutoCreateNew");
  EXPECT_EQ(s.setting("MiniMapAutoNew"), "1");
  // The other choice has to be cleared in the store as well as on screen, or both would be loaded
  // as 1 the next time.
  MapShell::click(map, "chkAutoSelectExisting");
  EXPECT_FALSE(box("chkAutoCreateNew")->isChecked());
  EXPECT_EQ(s.setting("MiniMapAutoNew"), "0");
  EXPECT_EQ(s.setting("MiniMapAutoExisting"), "1");
  MapShell::click(map, "chkAutoUseSameMap");
  MapShell::click(map, "chkAutoUseRoom");
  // Locks the five boxes below and turns creation off, but chkAutoUseSameMap keeps its check mark
  // and its setting of 1.
  MapShell::click(map, "chkDontAsk");
  EXPECT_EQ(s.setting("MiniMapDontAskAnything"), "1");
  for (const char* locked : {"chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate", "chkAutoCreateNew",
                             "chkAutoSelectExisting"}) {
    EXPECT_FALSE(box(locked)->isEnabled()) << locked;
  }
  EXPECT_TRUE(box("chkAutoUseSameMap")->isChecked());
  EXPECT_EQ(s.setting("MiniMapAutoSame"), "1");
  for (const char* key : {"MiniMapAutoNext", "MiniMapAutoCreate", "MiniMapAutoExisting"}) EXPECT_EQ(s.setting(key), "0");
  QLineEdit* next = map->findChild<QLineEdit*>("txtIncrement");
  // Without clearing, the typed digits would join the text already in the field.
  next->clear();
  QTest::keyClicks(next, "250");
  EXPECT_EQ(s.setting("MiniMapNextNewRoom"), "250");

  // With "Dont Ask Anything", walking where there is no exit does nothing at all.
  const auto before = test::AllRoomRows(s.files);
  // Room 1 is the north-west corner and has no exit north or west, so without the option both keys
  // would ask a question.
  QTest::keyClick(map, Qt::Key_Up);
  QTest::keyClick(map, Qt::Key_Left);
  EXPECT_TRUE(s.prompter.shown().empty());
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{1, 1}));
  EXPECT_EQ(test::AllRoomRows(s.files), before);

  // The next time the map opens, it loads them.
  MapShell::click(map, "cmdClose");
  map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(box("chkDontAsk")->isChecked());
  EXPECT_TRUE(box("chkAutoUseSameMap")->isChecked());
  EXPECT_FALSE(box("chkAutoCreate")->isChecked());
  EXPECT_EQ(map->findChild<QLineEdit*>("txtIncrement")->text(), "250");
}

// Walking four steps through existing exits and then creating a room writes
// two rows: the room walked out of gets its new exit, the new room is the
// old one's general fields with only the exit back; no other row changes.
TEST(RoomMapWindow, AWalkThenACreationTouchesOnlyTheRowsItMust) {
  MapShell s;
  // Taken before the map opens, so the last comparison also covers what opening it does to the
  // rows.
  const auto before = test::AllRoomRows(s.files);
  RoomMapWindow* map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  // The order counts: chkAutoCreateNew is disabled, and would ignore the click, until
  // chkAutoCreate is checked.
  for (const char* option : {"chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate", "chkAutoCreateNew"}) {
    MapShell::click(map, option);
  }
  QLineEdit* next = map->findChild<QLineEdit*>("txtIncrement");
  next->clear();
  QTest::keyClicks(next, "100");
  QTest::keyClick(map, Qt::Key_Right);                       // 1 -> 2
  QTest::keyClick(map, Qt::Key_Down);                        // 2 -> 7
  MapShell::click(map, "cmdMoveE");                          // 7 -> 8
  QTest::keyClick(map, Qt::Key_2, Qt::KeypadModifier);       // 8 -> 13
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{1, 13}));
  QTest::keyClick(map, Qt::Key_9, Qt::KeypadModifier);       // north-east of 13: no exit, a new room
  EXPECT_TRUE(s.prompter.shown().empty());
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{1, 100}));
  EXPECT_EQ(s.editor->findChild<QLineEdit*>("txtRoomExit7")->text(), "13");  // south-west, back
  EXPECT_EQ(MapShell::label(map, "picCentreTop"), "Map: 1 Room: 100");
  EXPECT_EQ(MapShell::label(map, "picRoom7Top"), "Map: 1 Room: 13");
  EXPECT_EQ(MapShell::label(map, "picCentreExits"), "Exits: southwest.");
  // The new room used up 100, so the field moves on by one, on screen and in the settings.
  EXPECT_EQ(next->text(), "101");
  EXPECT_EQ(s.setting("MiniMapNextNewRoom"), "101");

  auto after = test::AllRoomRows(s.files);
  RoomRow expected13 = before.at({1, 13});
  // Exits are four-byte numbers from byte 824 on, so exit 4 lies at 824 + 16 = 840.
  test::PutInt32At(expected13, 824 + 4 * 4, 100);  // exit NE
  EXPECT_EQ(after.at({1, 13}), expected13);
  // Starts from the old room with its new exit already in it; the first cleared range, bytes 824
  // to 1023, wipes that exit along with the others.
  RoomRow expected100 = expected13;
  test::PutInt32At(expected100, 4, 100);
  for (auto [at, width] : std::initializer_list<std::pair<std::size_t, std::size_t>>{
           {824, 200}, {1024, 30}, {1104, 68}, {1208, 60}, {1300, 20}, {1364, 64}, {1448, 44}}) {
    std::fill_n(expected100.begin() + static_cast<std::ptrdiff_t>(at), width, 0);
  }
  // Has to come after the clearing, since 824 + 28 = 852 lies inside the first range.
  test::PutInt32At(expected100, 824 + 4 * 7, 13);  // exit SW
  // Texts as an editor stores them: up to the NUL, a NUL, blanks.
  for (auto [at, width] : std::initializer_list<std::pair<std::size_t, std::size_t>>{
           {261, 53}, {314, 71}, {385, 71}, {456, 71}, {527, 71}, {598, 71}, {669, 71}, {740, 71}, {811, 13}}) {
    // A text that fills its whole width has no NUL; end then equals width and the loop below
    // changes nothing.
    std::size_t end = 0;
    while (end < width && expected100[at + end] != 0) ++end;
    // For a text of 10 characters in the 53 bytes at 261, byte 10 of the field becomes NUL and
    // bytes 11 to 52 become blanks.
    for (std::size_t i = end; i < width; ++i) expected100[at + i] = i == end ? 0 : ' ';
  }
  EXPECT_EQ(after.at({1, 100}), expected100);
  // Room 100 is missing from the earlier rows, so it is taken out on this side only. The
  // comparison covers keys as well as contents, so a stray or lost row fails too.
  after.erase({1, 13});
  after.erase({1, 100});
  auto untouched = before;
  untouched.erase({1, 13});
  EXPECT_EQ(after, untouched);
}

// North of room 10 of map 1 (whose exit north is taken away first), with the
// options clicked in the window and the questions answered.
TEST(RoomMapWindow, CreatingAndLinkingNorthOfRoomTen) {
  // Options are clicked in the order given, answers and inputs serve the questions of the one step
  // north, and arrives is the room that map and editor must show after it.
  struct Case {
    const char* name;
    std::vector<const char*> options;
    std::vector<core::Answer> answers;
    std::vector<std::string> inputs;
    RoomKey arrives;
  };
  const Case cases[] = {
      {"a new room on the same map, numbered by Next New RM #",
       {"chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate"}, {core::Answer::No}, {}, {1, 100}},
      {"a new room on another map", {"chkAutoCreate", "chkAutoCreateNew"}, {}, {"2", "100"}, {2, 100}},
      {"an existing room whose exit south is taken",
       {"chkAutoUseSameMap", "chkAutoCreate", "chkAutoSelectExisting"}, {}, {"3"}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world and settings for each case, because options are stored at once and would carry
    // over.
    MapShell s;
    // Done before the editor goes to room 10, so that it loads the row without the exit.
    ASSERT_EQ(test::EditRoom(s.files, {1, 10}, [](core::RoomRecord& r) { r.Exit[0] = 0; }), 0);
    s.editor->findChild<QLineEdit*>("txtGotoRoom")->setText("10");
    QTest::mouseClick(s.editor->findChild<QPushButton*>("cmdGoto"), Qt::LeftButton);
    const RoomRow room3 = test::RowOf(s.files, {1, 3});
    RoomMapWindow* map = s.OpenMap();
    ASSERT_NE(map, nullptr);
    for (const char* option : c.options) MapShell::click(map, option);
    QLineEdit* next = map->findChild<QLineEdit*>("txtIncrement");
    next->clear();
    QTest::keyClicks(next, "100");
    for (core::Answer a : c.answers) s.prompter.queueAnswer(a);
    for (const std::string& i : c.inputs) s.prompter.queueInput(i);
    QTest::keyClick(map, Qt::Key_Up);
    EXPECT_EQ(s.editor->ShownRoom(), c.arrives);
    EXPECT_EQ(map->view().centre, c.arrives);
    const RoomRow from = test::RowOf(s.files, {1, 10});
    const RoomRow to = test::RowOf(s.files, c.arrives);
    EXPECT_EQ(test::Int32At(from, 824), c.arrives.RoomNumber);  // exit N
    // An existing room uses up no number, so the field stays at 100, and its occupied exit south
    // is not overwritten.
    if (c.arrives.RoomNumber == 3) {
      EXPECT_EQ(to, room3);  // its exit south (to 8) stays
      EXPECT_EQ(next->text(), "100");
      continue;
    }
    EXPECT_EQ(test::Int32At(to, 828), 10);  // exit S, back
    const bool otherMap = c.arrives.MapNumber != 1;
    // A link between maps also needs an exit type, two bytes each from 864, and the other map's
    // number, four bytes each from 884. North is exit 0 and south exit 1, hence 864 and 884 in the
    // room left, 866 and 888 in the room reached. In the second case room 10 holds map 2 and room
    // 100 holds map 1; within one map both values stay 0.
    EXPECT_EQ(from[864], otherMap ? core::kExitTypeMapChange : 0);
    EXPECT_EQ(test::Int32At(from, 884), otherMap ? 2 : 0);
    EXPECT_EQ(to[866], otherMap ? core::kExitTypeMapChange : 0);
    EXPECT_EQ(test::Int32At(to, 888), otherMap ? 1 : 0);
    EXPECT_EQ(next->text(), "101");
    EXPECT_EQ(MapShell::label(map, "picRoom1Top"), "Map: 1 Room: 10");
  }
}

TEST(RoomMapWindow, OnlyTheCloseButtonStoresThePosition) {
  MapShell s;
  RoomMapWindow* map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  QTest::keyClick(map, Qt::Key_Right);
  // Moved in pixels but stored in the unit that ToPixels takes, so 900 and 1500 have to survive
  // the conversion there and back.
  s.mapFrame()->move(ToPixels(1500), ToPixels(900));
  MapShell::click(map, "cmdClose");
  QApplication::processEvents();
  EXPECT_EQ(s.mapFrame(), nullptr);
  EXPECT_EQ(s.store.ReadSetting("Windows", "MiniMapTop"), "900");
  EXPECT_EQ(s.store.ReadSetting("Windows", "MiniMapLeft"), "1500");
  EXPECT_TRUE(s.editorFrame()->isEnabled());
  EXPECT_EQ(s.editor->ShownRoom(), (RoomKey{1, 2}));  // where the map stood

  // Opened again at the stored place; Escape closes it the same way.
  map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(s.mapFrame()->pos(), QPoint(ToPixels(1500), ToPixels(900)));
  s.mapFrame()->move(ToPixels(600), ToPixels(300));
  QTest::keyClick(map, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(s.mapFrame(), nullptr);
  EXPECT_EQ(s.store.ReadSetting("Windows", "MiniMapLeft"), "600");

  // Closed with the room editor: the position stays as last stored.
  map = s.OpenMap();
  ASSERT_NE(map, nullptr);
  // Far from the stored 600, so that a position saved on this way out would be noticed.
  s.mapFrame()->move(ToPixels(3000), ToPixels(3000));
  // Closing from code works although the open map keeps this frame disabled.
  s.editorFrame()->close();
  QApplication::processEvents();
  EXPECT_EQ(s.mapFrame(), nullptr);
  EXPECT_EQ(s.editorFrame(), nullptr);
  EXPECT_EQ(s.store.ReadSetting("Windows", "MiniMapLeft"), "600");
  EXPECT_NE(s.store.ReadSetting("Windows", "RoomTop"), "");  // the editor stored its own
}

}  // namespace
}  // namespace qst::gui
