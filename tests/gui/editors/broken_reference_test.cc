// A number typed into a box that names another record (an exit's room, an
// item, a spell, a message...) that is not there is named beside the box at
// once, in the world check's words; a number of a record that is there takes
// the words away. The save goes through, and the status bar says what it left
// broken.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/check/world_check.h"
#include "core/map/room_map.h"
#include "core/records/records.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_manager.h"
#include "gui/editors/record_form.h"

namespace qst::gui {
namespace {

struct Session {
  explicit Session(const char* window) {
    EXPECT_TRUE(session.ok()) << session.error();
    session.window().show();
    sub = session.window().windows().open(window);
    editor = sub->widget();
  }
  template <typename W>
  W* child(const QString& name) const {
    W* w = editor->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Types `text` into the box as the operator does, key by key.
  void retype(const QString& name, const QString& text) const {
    QLineEdit* b = child<QLineEdit>(name);
    b->setFocus();
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
  }
  void save() const { QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton); }
  QString note() { return session.window().statusBar()->currentMessage(); }

  DemoSession session;
  QMdiSubWindow* sub = nullptr;
  QWidget* editor = nullptr;
};

TEST(BrokenReference, AnExitTypedToAMissingRoomIsNamedAtOnceAndTheSaveSaysWhatItLeftBroken) {
  Session s("frmRoom");
  QLabel* beside = s.child<QLabel>("lblRoomExitBroken3");
  EXPECT_EQ(beside->text(), "");

  // Key by key: "9", "99", "999" and "9999" are all rooms map 1 does not have.
  s.retype("txtRoomExit3", "9999");
  EXPECT_EQ(beside->text(), "room 9999 of map 1 does not exist");
  // Another exit is not named for it.
  EXPECT_EQ(s.child<QLabel>("lblRoomExitBroken2")->text(), "");

  // A room that is there takes the words away; 0 is no exit at all.
  s.retype("txtRoomExit3", "2");
  EXPECT_EQ(beside->text(), "");
  s.retype("txtRoomExit3", "0");
  EXPECT_EQ(beside->text(), "");

  // A "Map Change" exit leads to the map in Para1.
  s.retype("txtRoomExit3", "1");
  s.child<QComboBox>("txtRoomType3")->setCurrentIndex(core::kExitTypeMapChange);
  s.retype("txtRoomPara1_3", "7");
  EXPECT_EQ(beside->text(), "map 7 has no rooms");
  s.retype("txtRoomPara1_3", "2");
  EXPECT_EQ(beside->text(), "");
  s.retype("txtRoomExit3", "9999");
  EXPECT_EQ(beside->text(), "room 9999 of map 2 does not exist");

  // The save is allowed (the room may be made next) and says what it left.
  s.child<QComboBox>("txtRoomType3")->setCurrentIndex(0);
  EXPECT_EQ(beside->text(), "room 9999 of map 1 does not exist");
  s.session.window().statusBar()->clearMessage();
  s.save();
  EXPECT_TRUE(s.session.prompter().texts().empty());
  EXPECT_EQ(s.note(), "Saved, leaving broken: Exit[3] (room 9999 of map 1 does not exist)");
  ASSERT_EQ(core::ReadRoom(s.session.files(), {1, 1}), 0);
  EXPECT_EQ(s.session.files().Room.Exit[3], 9999);
  // Still named: the record on screen still names nothing.
  EXPECT_EQ(beside->text(), "room 9999 of map 1 does not exist");

  // Saved again with a room that is there: nothing is left broken.
  s.retype("txtRoomExit3", "2");
  s.session.window().statusBar()->clearMessage();
  s.save();
  EXPECT_EQ(s.note(), "");
  EXPECT_EQ(beside->text(), "");

  // Room 9999 made meanwhile (as a builder does next): no longer named.
  s.retype("txtRoomExit3", "9999");
  EXPECT_EQ(beside->text(), "room 9999 of map 1 does not exist");
  core::GameFile& rooms = s.session.files().file(core::GameFileId::Room);
  ASSERT_EQ(core::ReadRoom(s.session.files(), {1, 2}), 0);
  s.session.files().Room.RoomNumber = 9999;
  rooms.FromRecord();
  ASSERT_EQ(rooms.Call(btrieve::op::kInsert), 0);
  s.retype("txtRoomExit3", "9999");
  EXPECT_EQ(beside->text(), "");
}

TEST(BrokenReference, TheRoomsSpellAndShopShareAPlaceBesideThem) {
  Session s("frmRoom");
  QLabel* beside = s.child<QLabel>("lblAdvancedBroken");
  s.retype("txtSpell", "9999");
  EXPECT_EQ(beside->text(), "spell 9999 does not exist");
  s.retype("txtShopNum", "999");
  EXPECT_EQ(beside->text(), "spell 9999 does not exist; shop 999 does not exist");
  s.retype("txtSpell", "0");
  EXPECT_EQ(beside->text(), "shop 999 does not exist");
  s.retype("txtShopNum", "1");
  EXPECT_EQ(beside->text(), "");
}

// A box with a name display beside it: the display is the place for the words.
struct DisplayCase {
  const char* name;
  const char* window;
  const char* box;
  const char* display;
  const char* missing;  // the words for 9999
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class NamedInTheDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NamedInTheDisplay, AMissingNumberIsNamedThereAndAValidOneTypedBackClearsIt) {
  const DisplayCase& c = GetParam();
  Session s(c.window);
  QLineEdit* display = s.child<QLineEdit>(c.display);
  const QString number = s.child<QLineEdit>(c.box)->text();
  const QString shown = display->text();
  ASSERT_NE(shown, c.missing);

  s.retype(c.box, "9999");
  EXPECT_EQ(display->text(), c.missing);
  // The number it was shown with shows what it showed then.
  s.retype(c.box, number);
  EXPECT_EQ(display->text(), shown);
  // Another record that is there: no words (its name is looked up when the
  // record is shown again).
  s.retype(c.box, "9999");
  s.retype(c.box, number == "2" ? "3" : "2");
  EXPECT_NE(display->text(), c.missing);
  EXPECT_EQ(display->text(), "");

  s.retype(c.box, "9999");
  s.session.window().statusBar()->clearMessage();
  s.save();
  EXPECT_TRUE(s.session.prompter().texts().empty());
  EXPECT_NE(s.note().indexOf(QString(c.missing)), -1) << s.note().toStdString();
  EXPECT_TRUE(s.note().startsWith("Saved, leaving broken: ")) << s.note().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BrokenReference, NamedInTheDisplay,
    ::testing::Values(
        DisplayCase{"MonsterDropItem", "frmMonster", "txtItemNumber0", "txtItemName0", "item 9999 does not exist"},
        DisplayCase{"ShopItem", "frmShop", "txtShopItemNumber0", "txtShopItemName0", "item 9999 does not exist"},
        DisplayCase{"MonsterDeathSpell", "frmMonster", "txtDeathSpellNumber", "txtDeathSpellName",
                    "spell 9999 does not exist"},
        DisplayCase{"ItemHitMessage", "frmItem", "txtHitMsg", "txtHitMsgDisplay", "message 9999 does not exist"}),
    [](const ::testing::TestParamInfo<DisplayCase>& param) { return std::string(param.param.name); });

TEST(BrokenReference, TheWordsOfEachKind) {
  using core::FindingKind;
  using core::GameFileId;
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::MissingRoom, {GameFileId::Room, 1, 9999, {}}),
            "room 9999 of map 1 does not exist");
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::MissingMap, {GameFileId::Room, 7, 3, {}}), "map 7 has no rooms");
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::MissingTextblock, {GameFileId::Textblock, 12, 0, {}}),
            "textblock 12 does not exist");
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::MissingMonster, {GameFileId::Monster, 5, 0, {}}),
            "monster 5 does not exist");
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::MissingUser, {GameFileId::User, 0, 0, "Sysop"}),
            "user Sysop does not exist");
  EXPECT_EQ(core::BrokenReferenceText(FindingKind::RaceNotInList, {GameFileId::Race, 7, 0, {}}),
            "race 7 is not in the list");
}

}  // namespace
}  // namespace qst::gui
