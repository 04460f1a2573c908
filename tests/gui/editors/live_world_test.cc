// The editors beside another program writing the same rows: a save writes
// only what the operator changed since the record was shown, into the row as
// it stands now; a field both changed is asked about; a delete of a record
// changed since it was shown asks first. The other program is a second
// record manager (its own SQLite connection) on the same world.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/data/conversions.h"
#include "core/editors/user_copy.h"
#include "core/records/monster.h"
#include "gui/editors/editor_fixture.h"
#include "gui/editors/monster_editor.h"
#include "gui/editors/room_editor.h"
#include "gui/editors/user_editor.h"

namespace qst::gui {
namespace {

using core::Answer;

// A record as the other program reads it now.
template <typename R>
R Stored(test::OtherProgram& other, GameFileId id, int number, R core::GameFileSet::*record) {
  core::GameFile& f = other.files->file(id);
  EXPECT_EQ(f.GetEqual(number), 0);
  f.ToRecord();
  return (*other.files).*record;
}

bool Exists(test::OtherProgram& other, GameFileId id, int number) {
  return other.files->file(id).GetEqual(number) == 0;
}

// The questions the prompter was asked, in order.
std::vector<std::string> Questions(const core::ScriptedPrompter& p) {
  std::vector<std::string> asked;
  for (const auto& s : p.shown()) {
    if (s.kind == core::ScriptedPrompter::Shown::Kind::Question) asked.push_back(s.text);
  }
  return asked;
}

struct LiveMonsters : Editor<MonsterEditor> {
  LiveMonsters() { number = static_cast<int>(editor->shownRecord()->number); }
  core::MonsterRecord stored() { return Stored(other, GameFileId::Monster, number, &core::GameFileSet::Monster); }
  void otherSetsGold(std::int32_t gold) {
    other.Change(GameFileId::Monster, number, [gold](core::GameFileSet& f) { f.Monster.Gold = gold; });
  }
  test::OtherProgram other{world};
  int number = 0;
};

TEST(LiveWorld, ASaveKeepsWhatAnotherProgramChangedInAnotherField) {
  LiveMonsters e;
  const std::int32_t index = e.stored().Index;
  e.otherSetsGold(777);
  e.retype("txtIndex", QString::number(index + 5));
  e.click("cmdSave");
  const core::MonsterRecord m = e.stored();
  EXPECT_EQ(m.Gold, 777);
  EXPECT_EQ(m.Index, index + 5);
  EXPECT_TRUE(Questions(e.prompter()).empty());
  // The record is shown as written: the other program's value is on screen.
  EXPECT_EQ(e.box("txtGold")->text(), "777");
}

TEST(LiveWorld, SteppingToAnotherRecordSavesOnlyTheOperatorsFields) {
  LiveMonsters e;
  // As a bulk run that doubles every monster's experience would.
  const std::int32_t doubled = e.stored().Experience == 600 ? 1200 : 600;
  e.other.Change(GameFileId::Monster, e.number, [doubled](core::GameFileSet& f) { f.Monster.Experience = doubled; });
  e.retype("txtGold", "12");
  e.pick(1);  // selecting another entry saves the shown one first
  const core::MonsterRecord m = e.stored();
  EXPECT_EQ(m.Experience, doubled);
  EXPECT_EQ(m.Gold, 12);
}

// The ability slots go the same way: a slot the operator edited, a slot
// another program changed, each kept.
TEST(LiveWorld, AbilitySlotsKeepWhatAnotherProgramChangedInAnotherSlot) {
  LiveMonsters e;
  e.other.Change(GameFileId::Monster, e.number, [](core::GameFileSet& f) {
    f.Monster.Ability[1] = 5;
    f.Monster.AbilityValue[1] = 40;
  });
  e.retype("txtAbilityA0", "3");
  e.retype("txtAbilityB0", "25");
  e.click("cmdSave");
  const core::MonsterRecord m = e.stored();
  EXPECT_EQ(m.Ability[0], 3);
  EXPECT_EQ(m.AbilityValue[0], 25);
  EXPECT_EQ(m.Ability[1], 5);
  EXPECT_EQ(m.AbilityValue[1], 40);
  EXPECT_TRUE(Questions(e.prompter()).empty());
}

// Both changed Gold: the question names the field and both values, the
// other program's the default; each answer keeps its value.
TEST(LiveWorld, AFieldBothChangedIsAskedAbout) {
  const struct {
    Answer answer;
    std::int32_t kept;
  } cases[] = {{Answer::Yes, 777}, {Answer::No, 5}};
  for (const auto& c : cases) {
    LiveMonsters e;
    e.otherSetsGold(777);
    e.retype("txtGold", "5");
    e.prompter().queueAnswer(c.answer);
    e.click("cmdSave");
    EXPECT_EQ(e.stored().Gold, c.kept);
    const auto& shown = e.prompter().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Another program changed Gold of this record since it was shown.\r\n\r\nStored now: 777\r\n"
              "Your value: 5\r\n\r\nKeep the stored value 777? (No writes your value 5.)");
    EXPECT_EQ(shown[0].title, "Changed by Another Program");
    EXPECT_EQ(shown[0].buttons, core::Buttons::YesNo);
    EXPECT_EQ(shown[0].preferred, Answer::Yes);
    EXPECT_EQ(e.box("txtGold")->text(), QString::number(c.kept));
  }
}

// The same value typed as the other program stored asks nothing; a field
// changed outside by this program's own handle (another window, a bulk run)
// is kept as well.
TEST(LiveWorld, NoQuestionWhenBothStoredTheSameValueOrOnlyAnotherWindowWrote) {
  LiveMonsters e;
  e.otherSetsGold(777);
  e.retype("txtGold", "777");
  e.click("cmdSave");
  EXPECT_TRUE(Questions(e.prompter()).empty());
  EXPECT_EQ(e.stored().Gold, 777);
  const std::int32_t experience = e.stored().Experience;
  e.files().file(GameFileId::Monster).GetEqual(e.number);
  e.files().file(GameFileId::Monster).ToRecord();
  e.files().Monster.Experience = experience + 1;
  e.files().file(GameFileId::Monster).FromRecord();
  ASSERT_EQ(e.files().file(GameFileId::Monster).Call(bt::op::kUpdate), 0);
  e.retype("txtGold", "8");
  e.click("cmdSave");
  EXPECT_EQ(e.stored().Experience, experience + 1);
  EXPECT_EQ(e.stored().Gold, 8);
}

TEST(LiveWorld, ADeleteOfARecordChangedSinceItWasShownAsksFirst) {
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    LiveMonsters e;
    const std::int32_t gold = e.stored().Gold;
    e.otherSetsGold(gold + 100);
    e.prompter().queueAnswer(answer);       // the record was changed
    e.prompter().queueAnswer(Answer::Yes);  // delete this record
    e.click("cmdDelete");
    const auto asked = Questions(e.prompter());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], "Another program changed this record since it was shown:\r\nGold: " + std::to_string(gold) +
                            " is now " + std::to_string(gold + 100) + "\r\n\r\nDelete it all the same?");
    EXPECT_EQ(e.prompter().shown()[0].preferred, Answer::No);
    EXPECT_EQ(Exists(e.other, GameFileId::Monster, e.number), answer == Answer::No);
  }
}

// A prompter that lets the other program write while a question is open.
struct InterruptedPrompter : core::ScriptedPrompter {
  std::function<void(const std::string&)> onAsk;
  Answer ask(const std::string& text, const std::string& title, core::Buttons buttons, Answer preferred,
             core::Icon icon) override {
    if (onAsk) onAsk(text);
    return ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  }
};

TEST(LiveWorld, ARecordChangedWhileTheDeleteQuestionIsOpenIsAskedAboutAgain) {
  test::OpenDemoWorld world;
  test::OtherProgram other(world);
  core::AbilityTable abilities = core::AbilityTable::Defaults();
  InterruptedPrompter prompter;
  MonsterEditor editor(*world.files, abilities, prompter);
  editor.show();
  const int number = static_cast<int>(editor.shownRecord()->number);
  prompter.onAsk = [&](const std::string& text) {
    if (text.starts_with("Delete this record")) {
      other.Change(GameFileId::Monster, number, [](core::GameFileSet& f) { f.Monster.Gold = 4242; });
    }
  };
  prompter.queueAnswer(Answer::Yes);  // delete this record
  prompter.queueAnswer(Answer::No);   // it was changed meanwhile: keep it
  QTest::mouseClick(editor.findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
  ASSERT_TRUE(Exists(other, GameFileId::Monster, number));
  const auto asked = Questions(prompter);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find(" is now 4242"), std::string::npos) << asked[1];
}

TEST(LiveWorld, TheShownRecordDeletedOutsideIsNotWrittenAgain) {
  LiveMonsters e;
  e.other.Delete(GameFileId::Monster, e.number);
  e.retype("txtGold", "9");
  e.click("cmdSave");
  EXPECT_FALSE(Exists(e.other, GameFileId::Monster, e.number));
  ASSERT_FALSE(e.prompter().texts().empty());
  EXPECT_TRUE(e.prompter().texts()[0].starts_with("Error on BGETEQUAL: ")) << e.prompter().texts()[0];
}

TEST(LiveWorld, TheUserEditorKeepsALevelTheGameSet) {
  Editor<UserEditor> e;
  test::OtherProgram other(e.world);
  const std::string key = *core::UserKeyFor(e.editor->shownRecord()->name);
  other.Change(GameFileId::User, key, [](core::GameFileSet& f) { f.User.Level = 42; });
  e.retype("txtPerception", "13");
  e.click("cmdSave");
  core::GameFile& f = other.files->file(GameFileId::User);
  ASSERT_EQ(f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), 0);
  f.ToRecord();
  EXPECT_EQ(other.files->User.Level, 42);
  EXPECT_EQ(other.files->User.Perception, 13);
}

// A stepping editor: Next saves the shown room first, with only what the
// operator changed; a name both changed is asked about.
TEST(LiveWorld, TheRoomEditorsStepWritesOnlyTheOperatorsFields) {
  for (const Answer answer : {Answer::Yes, Answer::No}) {
    test::OpenDemoWorld world;
    test::OtherProgram other(world);
    RoomEditor editor(*world.files, world.prompter, [] {});
    editor.show();
    const core::RoomKey shown = editor.ShownRoom();
    auto read = [&] {
      core::GameFile& f = other.files->file(GameFileId::Room);
      std::vector<std::uint8_t> key(8);
      std::memcpy(key.data(), &shown.MapNumber, 4);
      std::memcpy(key.data() + 4, &shown.RoomNumber, 4);
      EXPECT_EQ(f.CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0);
      f.ToRecord();
      return other.files->Room;
    };
    const std::int16_t light = read().Light;
    core::GameFile& f = other.files->file(GameFileId::Room);
    f.ToRecord();
    other.files->Room.Light = static_cast<std::int16_t>(light + 3);
    core::WriteFixedText(other.files->Room.Name, "Their Name");
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
    auto* name = editor.findChild<QLineEdit*>("txtName");
    name->selectAll();
    QTest::keyClicks(name, "My Name");
    auto* desc = editor.findChild<QLineEdit*>("txtDesc0");
    desc->selectAll();
    QTest::keyClicks(desc, "A line of mine");
    world.prompter.queueAnswer(answer);
    QTest::mouseClick(editor.findChild<QPushButton*>("cmdNext"), Qt::LeftButton);
    const core::RoomRecord r = read();
    EXPECT_EQ(r.Light, light + 3);
    EXPECT_EQ(core::TextOf(r.Desc[0]), "A line of mine");
    EXPECT_EQ(core::TextOf(r.Name), answer == Answer::Yes ? "Their Name" : "My Name");
    ASSERT_EQ(Questions(world.prompter).size(), 1u);
    EXPECT_NE(Questions(world.prompter)[0].find("changed Name of this record"), std::string::npos);
  }
}

// The focus coming into the window after another program wrote the shown
// record: untouched controls show the stored values, an edited control whose
// stored value changed keeps the edit and is marked; the save then asks.
TEST(LiveWorld, TheFocusComingBackShowsWhatChangedOutside) {
  LiveMonsters e;
  QLineEdit elsewhere;
  elsewhere.show();
  e.retype("txtIndex", "50");
  e.retype("txtExperience", "1234");
  e.other.Change(GameFileId::Monster, e.number, [](core::GameFileSet& f) {
    f.Monster.Gold = 777;
    f.Monster.Index = 60;
  });
  QApplication::setActiveWindow(&elsewhere);
  elsewhere.setFocus();
  QApplication::setActiveWindow(e.editor.get());
  e.box("txtName")->setFocus();
  EXPECT_EQ(e.box("txtGold")->text(), "777");
  EXPECT_EQ(e.box("txtIndex")->text(), "50");
  EXPECT_EQ(e.box("txtExperience")->text(), "1234");
  EXPECT_TRUE(e.box("txtIndex")->property("qstChangedOutside").toBool());
  EXPECT_EQ(e.box("txtIndex")->toolTip(),
            "Another program changed this since the record was shown. Stored now: 60");
  // An edit whose field nobody else changed is not marked.
  EXPECT_FALSE(e.box("txtExperience")->property("qstChangedOutside").toBool());
  EXPECT_FALSE(e.box("txtGold")->property("qstChangedOutside").toBool());
  EXPECT_TRUE(e.editor->edited());
  EXPECT_TRUE(e.prompter().shown().empty());
  // The save asks about Index only (Gold was shown anew), and keeps the
  // operator's value on No.
  e.prompter().queueAnswer(Answer::No);
  e.click("cmdSave");
  const auto asked = Questions(e.prompter());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("changed Index of this record"), std::string::npos) << asked[0];
  const core::MonsterRecord m = e.stored();
  EXPECT_EQ(m.Gold, 777);
  EXPECT_EQ(m.Index, 50);
  EXPECT_EQ(m.Experience, 1234);
  EXPECT_FALSE(e.box("txtIndex")->property("qstChangedOutside").toBool());
}

// Nothing written since the record was shown: the look reads no row.
TEST(LiveWorld, TheLookReadsNoRowWhenNothingWasWritten) {
  LiveMonsters e;
  e.retype("txtGold", "31");
  core::GameFile& f = e.files().file(GameFileId::Monster);
  // The data buffer holds another monster: a read of the shown one would
  // put its row there.
  ASSERT_EQ(f.GetEqual(e.editor->list()->item(1)->data(Qt::UserRole).toInt()), 0);
  const std::vector<std::uint8_t> before = f.data;
  e.editor->CheckOutside();
  EXPECT_EQ(f.data, before);
  EXPECT_EQ(e.box("txtGold")->text(), "31");
  // Written by the other program: the look reads the row and shows it.
  e.other.Change(GameFileId::Monster, e.number, [](core::GameFileSet& g) { g.Monster.Gold = 99; });
  e.editor->CheckOutside();
  EXPECT_NE(f.data, before);
  EXPECT_EQ(e.box("txtGold")->text(), "31");
  EXPECT_TRUE(e.box("txtGold")->property("qstChangedOutside").toBool());
}

}  // namespace
}  // namespace qst::gui
