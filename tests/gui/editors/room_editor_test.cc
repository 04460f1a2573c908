/*
 * Drives the room editor through its own boxes and buttons, then checks three places: the texts in
 * the window, the messages the prompter collected, and the stored row read back from the files.
 * Each test builds a fresh Editor over its own demo world, so edits in one do not reach another.
 * Answers to questions are queued before the click that asks them. Rooms prepared behind the
 * editor's back are changed before the editor goes to them, since it shows what it read on
 * arrival.
 */
#include "gui/editors/room_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/lookups.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "support/demo_world.h"
#include "support/room_rows.h"

namespace qst::gui {
namespace {

using core::RoomKey;
using core::RoomRecord;
using test::RoomRow;

// Offsets in a room row.
constexpr std::size_t kNameAt = 261, kCurrentMonAt = 1024, kReserved1058At = 1058, kDelayAt = 1436;

// The room editor over the small demo world: two maps of 25 rooms each.
struct Editor {
  Editor() {
    // Drops whatever opening the world reported, so texts() starts with what the editor itself
    // says.
    world.prompter.clear();
    // The callback counts requests to open the map instead of opening one. It captures this, so an
    // Editor must stay where it was built.
    editor = std::make_unique<RoomEditor>(*world.files, world.prompter, [this] { ++mapsOpened; });
    editor->show();
  }
  // Finds a widget by object name and by type, so a right name with the wrong W also gives null.
  // The name is reported here, before the caller uses the pointer.
  template <typename W>
  W* child(const QString& name) const {
    W* w = editor->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* box(const QString& name) const { return child<QLineEdit>(name); }
  void click(const char* button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
  RoomKey shown() const { return editor->ShownRoom(); }
  // Takes the same route as a user, through the two Goto boxes and the button. If the room does
  // not exist, the editor stays where it was and a message is added.
  void gotoRoom(int map, int room) const {
    box("txtGotoMap")->setText(QString::number(map));
    box("txtGotoRoom")->setText(QString::number(room));
    click("cmdGoto");
  }
  // Reads the stored row, not the window, so unsaved edits do not show in it. An empty row means
  // that the room does not exist.
  RoomRow row(int map, int room) const { return test::RowOf(*world.files, {map, room}); }
  std::vector<std::string> texts() const { return world.prompter.texts(); }

  // Declared before the editor, which is built on its files and prompter, so that it is destroyed
  // after it.
  test::OpenDemoWorld world;
  std::unique_ptr<RoomEditor> editor;
  int mapsOpened = 0;
};

TEST(RoomEditor, TheWindowAsLaidOut) {
  Editor e;
  EXPECT_EQ(e.editor->windowTitle(), "Room Editor");
  const std::pair<const char*, const char*> buttons[] = {
      {"cmdPlusOneRoom", "&+ 1 room"}, {"cmdMinusOneRoom", "&- 1 room"}, {"cmdGoto", "&Goto"},
      {"cmdNext", "&Next"},             {"cmdPrevious", "&Previous"},     {"cmdFirst", "&First"},
      {"cmdLast", "&Last"},             {"cmdInsert", "&Insert"},         {"cmdDelete", "&Delete"},
      {"cmdCopy2New", "Copy &2 New"},   {"cmdCopy2Exist", "Cop&y 2 Exist"}, {"cmdSave", "&Save"},
      {"cmdDiscard", "Dis&card"},       {"cmdMap", "&MAP"},               {"cmdCopyDescription", "Copy Descrip&tion"}};
  for (const auto& [name, caption] : buttons) EXPECT_EQ(e.child<QPushButton>(name)->text(), caption) << name;
  EXPECT_GT(e.child<QPushButton>("cmdMap")->font().pointSizeF(), e.child<QPushButton>("cmdSave")->font().pointSizeF());
  auto* tabs = e.child<QTabWidget>("SSTab1");
  QStringList captions;
  for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
  // Order counts here as well as wording; later tests find the page by its caption.
  EXPECT_EQ(captions, QStringList({"General", "Exits", "Placed Items/Monster", "Items In Room", "Other", "Used by"}));
  EXPECT_EQ(e.child<QComboBox>("txtType")->count(), 8);
  EXPECT_EQ(e.child<QComboBox>("cmbMonsterType")->count(), 40);
  EXPECT_EQ(e.child<QComboBox>("txtRoomType9")->count(), 25);
  EXPECT_EQ(e.child<QComboBox>("txtRoomType9")->currentText(), "Map Change");
  // Every box of the room's numbers takes five characters; the texts their widths.
  struct Limit {
    const char* box;
    int length;
  };
  const Limit limits[] = {{"txtName", 52}, {"txtDesc6", 70}, {"txtAnsiMap", 12}, {"txtGotoMap", 5},
                          {"txtRoomExit0", 5}, {"txtRoomPara4_9", 5}, {"txtHiddenItemQty14", 5}, {"txtCurrentRoomMon14", 5}};
  for (const Limit& l : limits) EXPECT_EQ(e.box(l.box)->maxLength(), l.length) << l.box;
  EXPECT_EQ(e.box("txtGotoMap")->text(), "1");
  EXPECT_EQ(e.box("txtName")->text(), "Town Square of Map 1");
  EXPECT_EQ(e.box("txtRoomExit9")->text(), "1");
  EXPECT_EQ(e.box("txtRoomPara1_9")->text(), "2");
  EXPECT_TRUE(e.box("txtMap")->isReadOnly());
}

// Moves by one room, by file order and by key, and checks that leaving a room writes its edits.
TEST(RoomEditor, StepsThroughTheFileSavingTheShownRoomFirst) {
  Editor e;
  EXPECT_EQ(e.shown(), (RoomKey{1, 1}));
  e.click("cmdPlusOneRoom");
  EXPECT_EQ(e.shown(), (RoomKey{1, 2}));
  e.box("txtName")->setText("Renamed before stepping");
  e.click("cmdNext");
  EXPECT_EQ(e.shown(), (RoomKey{1, 3}));
  // The name field is 53 bytes: the 52 characters the box accepts and a closing zero.
  EXPECT_EQ(std::string(core::TextOf(reinterpret_cast<const char*>(e.row(1, 2).data()) + kNameAt, 53)),
            "Renamed before stepping");
  e.gotoRoom(2, 7);
  EXPECT_EQ(e.shown(), (RoomKey{2, 7}));
  e.click("cmdPrevious");
  e.click("cmdFirst");
  EXPECT_EQ(e.shown(), (RoomKey{1, 1}));
  // Checked before the failing moves below, so it covers each successful step so far.
  EXPECT_TRUE(e.texts().empty());

  // One room down from room 1 asks for room 0 of the same map and stays.
  e.click("cmdMinusOneRoom");
  EXPECT_EQ(e.shown(), (RoomKey{1, 1}));
  // The message carries the Goto prefix although the minus button was clicked: 1 - 1 = 0, and
  // looking up room 0 of map 1 finds nothing.
  EXPECT_EQ(e.texts(), std::vector<std::string>{"cmdGoto_Click(), BGETEQUAL, Room, Error: " + core::StatusText(4)});
  e.gotoRoom(3, 1);
  // The list still holds the message for room 0, so the one for map 3 is looked for at its end.
  EXPECT_EQ(e.texts().back(), "cmdGoto_Click(), BGETEQUAL, Room, Error: " + core::StatusText(4));
  EXPECT_EQ(e.shown(), (RoomKey{1, 1}));

  // Next on the last room: the end-of-file status, and the last room stays, saved.
  e.click("cmdLast");
  EXPECT_EQ(e.shown(), (RoomKey{2, 25}));
  e.box("txtDelay")->setText("17");
  e.world.prompter.clear();
  e.click("cmdNext");
  EXPECT_EQ(e.texts(), std::vector<std::string>{"cmdNext_Click, BGETNEXT, Room, Error: " + core::StatusText(9)});
  EXPECT_EQ(e.shown(), (RoomKey{2, 25}));
  EXPECT_EQ(e.box("txtDelay")->text(), "17");
  // The low byte comes first in the 16-bit delay, so 17 is found whole in the byte at the offset.
  EXPECT_EQ(e.row(2, 25)[kDelayAt], 17);
}

TEST(RoomEditor, InsertCopiesTheShownRoomAsNewRoomWithoutItsMonsters) {
  Editor e;
  // The monsters must not reach the new room, while the reserved value, which has to match room
  // 4's, must. The whole-row comparison below covers both.
  ASSERT_EQ(test::EditRoom(*e.world.files, {1, 4}, [](RoomRecord& r) {
              r.CurrentRoomMon = {3, 4, 5};
              r.Reserved1058[0] = 99;
            }), 0);
  e.gotoRoom(1, 4);
  e.box("txtLight")->setText("7");
  // Answers are used in the order of the questions: the map first, then the room.
  e.world.prompter.queueInput("1");
  e.world.prompter.queueInput("100");
  e.click("cmdInsert");
  const auto& asked = e.world.prompter.shown();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "New Map Number:");
  EXPECT_EQ(asked[0].title, "Insert");
  EXPECT_EQ(asked[0].proposed, "1");
  EXPECT_EQ(asked[1].text, "New Room Number:");
  // The proposal is the room after the shown one: 4 + 1 = 5.
  EXPECT_EQ(asked[1].proposed, "5");
  EXPECT_EQ(e.shown(), (RoomKey{1, 100}));
  EXPECT_EQ(e.box("txtName")->text(), "New Room");
  // Room 4 was saved first; room 100 is room 4 but for key, name and monsters.
  RoomRow expected = e.row(1, 4);
  EXPECT_EQ(expected[1100], 7);
  // A row starts with its key, two 32-bit numbers: the map at 0 and the room at 4.
  test::PutInt32At(expected, 4, 100);
  const char newName[] = "New Room";
  // The new name is padded with spaces, not zeros: eight letters, a zero at position 8, and spaces
  // left in positions 9 to 52. Comparing whole rows makes that tail matter.
  std::fill_n(expected.begin() + kNameAt, 53, ' ');
  std::copy(newName, newName + 8, expected.begin() + kNameAt);
  expected[kNameAt + 8] = 0;
  // Fifteen monster numbers of two bytes each make the 30 bytes.
  std::fill_n(expected.begin() + kCurrentMonAt, 30, 0);
  EXPECT_EQ(e.row(1, 100), expected);

  // An empty answer inserts nothing.
  e.world.prompter.clear();
  e.world.prompter.queueInput("");
  // Comparing the rows of all rooms also catches a room inserted under an unexpected key.
  const auto before = test::AllRoomRows(*e.world.files);
  e.click("cmdInsert");
  EXPECT_EQ(test::AllRoomRows(*e.world.files), before);
}

TEST(RoomEditor, CopiesToNewAndExistingRoomsAndTheDescription) {
  Editor e;
  // Room 6 gets monsters and a reserved value of its own, so that the later copy onto it shows
  // which of the two survives.
  ASSERT_EQ(test::EditRoom(*e.world.files, {1, 6}, [](RoomRecord& r) {
              r.CurrentRoomMon.fill(8);
              r.Reserved1058[0] = 66;
            }), 0);
  const RoomRow room6 = e.row(1, 6);
  e.gotoRoom(1, 5);
  // Gives the source a monster, so that a copy with none proves they were cleared.
  e.box("txtCurrentRoomMon0")->setText("12");

  // Onto a key that exists: the duplicate status, the source saved and still shown.
  e.box("txtName")->setText("The Source");
  e.world.prompter.queueInput("1");
  e.world.prompter.queueInput("6");
  e.click("cmdCopy2New");
  EXPECT_EQ(e.world.prompter.shown()[0].title, "Copy current map to new record");
  // Copying to a new room reports a failed insert under the Insert button's prefix.
  EXPECT_EQ(e.texts().back(), "cmdInsert, BINSERT, Error: " + core::StatusText(5));
  EXPECT_EQ(e.shown(), (RoomKey{1, 5}));
  EXPECT_EQ(e.row(1, 6), room6);
  // Taken after the refused copy, which had already saved the source, so it holds the new name and
  // monster 12. Both expected copies below start from it.
  const RoomRow room5 = e.row(1, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(room5.data()) + kNameAt), "The Source");
  EXPECT_EQ(room5[kCurrentMonAt], 12);

  // Onto a new key: a copy without current monsters; the editor moves to it.
  e.world.prompter.queueInput("2");
  e.world.prompter.queueInput("200");
  e.click("cmdCopy2New");
  EXPECT_EQ(e.shown(), (RoomKey{2, 200}));
  RoomRow expectedNew = room5;
  test::PutInt32At(expectedNew, 0, 2);
  test::PutInt32At(expectedNew, 4, 200);
  std::fill_n(expectedNew.begin() + kCurrentMonAt, 30, 0);
  EXPECT_EQ(e.row(2, 200), expectedNew);

  // Onto room 6: its own key and hidden fields, the rest from the window,
  // and all current monsters 0 whatever they were.
  e.gotoRoom(1, 5);
  e.world.prompter.queueInput("1");
  e.world.prompter.queueInput("6");
  e.click("cmdCopy2Exist");
  EXPECT_EQ(e.shown(), (RoomKey{1, 6}));
  RoomRow expected6 = room5;
  // The source is room 5 of map 1, so the map number already fits and only the room number
  // changes, from 5 to 6.
  test::PutInt32At(expected6, 4, 6);
  std::fill_n(expected6.begin() + kCurrentMonAt, 30, 0);
  test::PutInt32At(expected6, kReserved1058At, 66);
  EXPECT_EQ(e.row(1, 6), expected6);
  // The window shows the target as written, with the monster it had in slot 3 gone.
  EXPECT_EQ(e.box("txtCurrentRoomMon3")->text(), "0");

  // The description alone onto room 7.
  e.gotoRoom(1, 5);
  e.box("txtDesc2")->setText("A third line.");
  // Taken before the copy, so that everything outside the description must stay room 7's own, its
  // name included.
  RoomRow expected7 = e.row(1, 7);
  e.world.prompter.clear();
  e.world.prompter.queueInput("1");
  e.world.prompter.queueInput("7");
  e.click("cmdCopyDescription");
  EXPECT_EQ(e.world.prompter.shown()[0].text, "Map Number to copy to:");
  EXPECT_EQ(e.world.prompter.shown()[0].title, "Copy description to existing record");
  EXPECT_EQ(e.world.prompter.shown()[1].text, "Room Number to copy to:");
  EXPECT_EQ(e.world.prompter.shown()[1].proposed, "6");
  const RoomRow source = e.row(1, 5);
  // The description follows the name: 261 + 53 = 314. It is seven lines of 71 bytes, 70 characters
  // and a zero each, 497 bytes in all. The source is read after the click, so its edited third
  // line is included.
  std::copy_n(source.begin() + 314, 7 * 71, expected7.begin() + 314);
  EXPECT_EQ(e.row(1, 7), expected7);
  EXPECT_EQ(e.shown(), (RoomKey{1, 7}));

  // A target that is not there.
  e.world.prompter.queueInput("1");
  e.world.prompter.queueInput("999");
  e.click("cmdCopy2Exist");
  EXPECT_EQ(e.texts().back(), "cmdGoto_Click(), BGETEQUAL, Room, Error: " + core::StatusText(4));
  EXPECT_EQ(e.shown(), (RoomKey{1, 7}));
}

TEST(RoomEditor, ARefusedSaveWritesNothingAndTheMoveGoesOn) {
  Editor e;
  e.gotoRoom(1, 3);
  const RoomRow room3 = e.row(1, 3);
  // A value too large for its 16-bit field.
  e.box("txtName")->setText("Not kept");
  // Five digits fit the box, but the signed 16-bit field ends at 32767, so the value fails when
  // saved and not when typed.
  e.box("txtDelay")->setText("40000");
  e.world.prompter.clear();
  e.click("cmdNext");
  EXPECT_EQ(e.texts(), std::vector<std::string>{core::RuntimeErrorText(core::failure::kOverflow)});
  // The valid new name is not written either: one value that does not fit stops the whole save.
  EXPECT_EQ(e.row(1, 3), room3);
  EXPECT_EQ(e.shown(), (RoomKey{1, 4}));

  // The host refuses the update.
  ASSERT_EQ(test::RefuseRoomWrites(*e.world.files, {1, 4}, "UPDATE"), "");
  const RoomRow room4 = e.row(1, 4);
  e.box("txtLight")->setText("3");
  e.world.prompter.clear();
  // Unlike an overflow, an update refused by the host makes Save show the stored room again, so
  // the edit is lost from the window.
  e.click("cmdSave");
  ASSERT_FALSE(e.texts().empty());
  EXPECT_EQ(e.texts()[0], "SaveRecord, BUPDATE: " + core::StatusText(btrieve::status::kModifiableKeyValue));
  EXPECT_EQ(e.row(1, 4), room4);
  EXPECT_EQ(e.box("txtLight")->text(), QString::number(room4[1100]));  // shown again as stored
}

// Save with a value too large for its field: the message, nothing written,
// every edit still on the screen, and the focus in the box at fault, its
// page shown.
TEST(RoomEditor, ASaveThatOverflowsKeepsEveryEditAndFocusesTheBoxAtFault) {
  Editor e;
  e.gotoRoom(1, 3);
  const RoomRow room3 = e.row(1, 3);
  auto* tabs = e.child<QTabWidget>("SSTab1");
  // Starts on another page than the faulty box, so that the switch to Exits can be seen.
  tabs->setCurrentIndex(0);
  e.box("txtName")->setText("Kept on screen");
  e.box("txtDelay")->setText("12");
  e.box("txtRoomPara2_4")->setText("40000");
  e.box("txtDesc0")->setText("A new first line");
  e.world.prompter.clear();
  // Qt reports a focus widget only while one of the application's windows is active, so the check
  // of focusWidget() below depends on this.
  QApplication::setActiveWindow(e.editor.get());
  e.click("cmdSave");
  EXPECT_EQ(e.texts(), std::vector<std::string>{core::RuntimeErrorText(core::failure::kOverflow)});
  EXPECT_EQ(e.row(1, 3), room3);
  EXPECT_EQ(e.shown(), (RoomKey{1, 3}));
  EXPECT_EQ(e.box("txtName")->text(), "Kept on screen");
  EXPECT_EQ(e.box("txtDelay")->text(), "12");
  EXPECT_EQ(e.box("txtDesc0")->text(), "A new first line");
  EXPECT_EQ(e.box("txtRoomPara2_4")->text(), "40000");
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Exits");
  EXPECT_EQ(QApplication::focusWidget(), e.box("txtRoomPara2_4"));
  // Put right, the same Save writes every edit.
  e.world.prompter.clear();
  e.box("txtRoomPara2_4")->setText("4");
  e.click("cmdSave");
  EXPECT_TRUE(e.texts().empty());
  // The fields are read from the shared Room record here, not from row bytes, so it has to be
  // filled first.
  e.world.files->file(core::GameFileId::Room).ToRecord();
  const RoomRecord& saved = e.world.files->Room;
  EXPECT_EQ(core::TextOf(saved.Name), "Kept on screen");
  EXPECT_EQ(saved.Delay, 12);
  EXPECT_EQ(saved.Para2[4], 4);
}

TEST(RoomEditor, DeleteDiscardAndClose) {
  Editor e;
  e.gotoRoom(1, 9);
  e.box("txtName")->setText("Edited");
  // Discard puts the stored values back without asking.
  e.click("cmdDiscard");
  EXPECT_NE(e.box("txtName")->text(), "Edited");
  EXPECT_TRUE(e.texts().empty());

  e.world.prompter.queueAnswer(core::Answer::No);
  e.click("cmdDelete");
  // The answer No leaves the room in the file.
  EXPECT_FALSE(e.row(1, 9).empty());
  e.world.prompter.queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  EXPECT_TRUE(e.row(1, 9).empty());
  // After a deletion the editor goes to the first room, which is the one edited next.
  EXPECT_EQ(e.shown(), (RoomKey{1, 1}));
  const auto& asked = e.world.prompter.shown();
  // One question for each click on Delete; Discard added none.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].text, "Delete this record from database?");
  EXPECT_EQ(asked[1].title, "Delete Record?");

  e.box("txtName")->setText("Kept on close");
  // The event is sent straight to the editor, and handling it must save the shown room.
  QCloseEvent close;
  QApplication::sendEvent(e.editor.get(), &close);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.row(1, 1).data()) + kNameAt), "Kept on close");
}

TEST(RoomEditor, NamesBesideNumbersAndValuesWiderThanTheirBoxes) {
  Editor e;
  // The gold has seven digits, more than the five that the room's number boxes accept, and must
  // still be shown and saved whole.
  ASSERT_EQ(test::EditRoom(*e.world.files, {1, 4}, [](RoomRecord& r) {
              r.Gold = 1234567;
              r.PermNPC = 2;
            }), 0);
  e.gotoRoom(1, 4);
  EXPECT_EQ(e.box("txtGold")->text(), "1234567");
  const std::string item = core::GetItemName(*e.world.files, e.world.prompter, e.box("txtRoomItem0")->text().toInt());
  // Guards the name check below: with item 0 there would be no real name to compare.
  EXPECT_NE(e.box("txtRoomItem0")->text(), "0");
  // Stored names are in code page 437, so the expected one is cut at its end and converted before
  // it is compared with the box.
  EXPECT_EQ(e.box("txtRoomItemName0")->text().toStdString(), core::Cp437ToUtf8(core::TextOf(item.data(), item.size())));
  EXPECT_NE(e.box("txtPermNPCName")->text(), "none");
  EXPECT_EQ(e.box("txtPlacedItemName0")->text(), "none");
  const RoomRow room4 = e.row(1, 4);
  e.click("cmdSave");
  EXPECT_EQ(e.row(1, 4), room4);  // saved back as it was, the wide value whole
  EXPECT_TRUE(e.texts().empty());
}

TEST(RoomEditor, AStoredRoomTypeOutsideTheListIsKept) {
  Editor e;
  // The type list has 8 entries, numbered 0 to 7, so 8 is the first value it cannot select.
  ASSERT_EQ(test::EditRoom(*e.world.files, {1, 8}, [](RoomRecord& r) { r.RoomType = 8; }), 0);
  e.gotoRoom(1, 8);
  EXPECT_EQ(e.texts(), std::vector<std::string>{core::RuntimeErrorText(core::failure::kInvalidProperty)});
  EXPECT_EQ(e.box("txtExitRoom")->text(), "0");  // the rest still shows this room
  e.box("txtLight")->setText("2");
  e.click("cmdSave");
  const RoomRow room8 = e.row(1, 8);
  // Saving another field must write the type back as stored, not as whatever the list shows.
  EXPECT_EQ(room8[1054], 8);
  EXPECT_EQ(room8[1100], 2);
}

TEST(RoomEditor, MapSavesFirstThenOpensTheMap) {
  Editor e;
  e.box("txtName")->setText("Before the map");
  e.click("cmdMap");
  EXPECT_EQ(e.mapsOpened, 1);
  // The room was not left or saved by hand, so the click on the map button itself wrote the name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.row(1, 1).data()) + kNameAt), "Before the map");
}

}  // namespace
}  // namespace qst::gui
