// "Used by" in the real main window over the small demo world: the places
// that refer to the record an editor shows, opening each in its editor, the
// list following the saves, deletes and bulk runs that change it, and the
// delete question that names the places first.
#include "gui/editors/used_by_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "btrieve/file_names.h"
#include "core/data/conversions.h"
#include "core/editors/field_text.h"
#include "core/map/room_map.h"
#include "gui/app/demo_session.h"
#include "gui/editors/list_editor.h"
#include "gui/editors/room_editor.h"
#include "gui/editors/textblock_editor.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/world_references.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;
using Entries = std::vector<std::pair<QString, QString>>;

// Lets the views look again (they do once the events pending are done).
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    // Windows closed go as the event loop lets them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

struct Session {
  Session() {
    EXPECT_TRUE(demo.ok()) << demo.error();
    demo.prompter().clear();
  }
  MainWindow& main() { return demo.window(); }
  core::GameFileSet& files() { return demo.files(); }
  core::ScriptedPrompter& prompter() { return demo.prompter(); }

  template <typename T>
  T* open(const char* name) {
    QMdiSubWindow* window = main().windows().open(name);
    EXPECT_NE(window, nullptr) << name;
    Settle();
    return window != nullptr ? qobject_cast<T*>(window->widget()) : nullptr;
  }
  // The editor's "Used by" tab made current, and its view.
  UsedByView* usedByTab(QWidget* editor) {
    auto* tabs = editor->findChild<QTabWidget*>("SSTab1");
    EXPECT_NE(tabs, nullptr);
    if (tabs == nullptr) return nullptr;
    tabs->setCurrentIndex(tabs->count() - 1);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Used by");
    Settle();
    return tabs->currentWidget()->findChild<UsedByView*>();
  }
  // Changes a room as the file holds it.
  void changeRoom(core::RoomKey key, const std::function<void(core::RoomRecord&)>& change) {
    core::GameFile& f = files().file(GameFileId::Room);
    ASSERT_EQ(core::ReadRoom(files(), key), 0);
    f.ToRecord();
    change(files().Room);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
  }
  std::vector<core::Reference> index(const core::RecordRef& record) {
    auto places = main().references().To(record);
    EXPECT_TRUE(places.has_value()) << main().references().failure();
    return places.value_or(std::vector<core::Reference>{});
  }

  DemoSession demo;
};

Entries EntriesOf(const UsedByView* view) {
  Entries entries;
  QTreeWidget* list = view->list();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    entries.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
  }
  return entries;
}

// The entries a view shows for `places`, as the index gives them.
Entries EntriesFor(const std::vector<core::Reference>& places) {
  Entries entries;
  for (const auto& p : places) {
    entries.emplace_back(QString::fromStdString(core::RecordTitle(p.from, p.fromName)),
                         QString::fromStdString(core::FieldLabel(p.from.file, p.field)) + (p.mapChange ? " (map change)" : ""));
  }
  return entries;
}

QRect RectOf(const UsedByView* view, int row) {
  return view->list()->visualItemRect(view->list()->topLevelItem(row));
}

// The Item editor lists every place that names the item shown, and each
// opens in its own editor: by Enter, by a double click, by "Open record".
TEST(UsedBy, AListEditorListsThePlacesAndOpensEachInItsEditor) {
  Session s;
  // One more place of our own beside the demo world's two.
  s.changeRoom({1, 2}, [](core::RoomRecord& r) { r.RoomItem[1] = 3; });
  auto* items = s.open<ListEditor>("frmItem");
  ASSERT_NE(items, nullptr);
  // Nothing is read while nobody asks.
  EXPECT_FALSE(s.main().references().built());
  ASSERT_TRUE(items->SelectNumber(3));
  UsedByView* view = s.usedByTab(items);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(s.main().references().built());
  EXPECT_EQ(view->summary()->text(), "3 places refer to Item 3 (Rusty):");
  const Entries expected = {{"Monster 3 (Frozen Wolf)", "Drop Item 1"},
                            {"Monster 11 (Grim Wolf)", "Weapon"},
                            {"Room 1/2 (Frozen Wolf Path)", "Room Item 2"}};
  EXPECT_EQ(EntriesOf(view), expected);
  EXPECT_FALSE(view->openButton()->isEnabled());

  // Another item shown: its places.
  ASSERT_TRUE(items->SelectNumber(5));
  Settle();
  EXPECT_EQ(view->summary()->text(), "9 places refer to Item 5 (Ancient Blade):");
  EXPECT_EQ(EntriesOf(view), EntriesFor(s.index({GameFileId::Item, 5, 0, {}})));
  ASSERT_TRUE(items->SelectNumber(3));
  Settle();

  struct Way {
    const char* how;
    int row;
    const char* window;
    core::RecordRef shown;
  };
  const Way ways[] = {
      {"Enter", 1, "frmMonster", {GameFileId::Monster, 11, 0, {}}},
      {"double click", 0, "frmMonster", {GameFileId::Monster, 3, 0, {}}},
      {"Open record", 2, "frmRoom", {GameFileId::Room, 1, 2, {}}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    QTreeWidget* list = view->list();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(way.row));
    const std::string how = way.how;
    if (how == "Enter") {
      QTest::keyClick(list, Qt::Key_Return);
    } else if (how == "double click") {
      const QPoint at = RectOf(view, way.row).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
      ASSERT_TRUE(view->openButton()->isEnabled());
      QTest::mouseClick(view->openButton(), Qt::LeftButton);
    }
    Settle();
    QMdiSubWindow* opened = s.main().windows().find(way.window);
    ASSERT_NE(opened, nullptr);
    auto* editor = qobject_cast<RecordForm*>(opened->widget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->shownRecord().has_value());
    EXPECT_EQ(*editor->shownRecord(), way.shown);
    EXPECT_EQ(s.main().area()->activeSubWindow(), opened);
  }
  // Opening showed other records, and the item's list stays as it was.
  EXPECT_EQ(EntriesOf(view), expected);
}

// The Room editor lists the exits that lead to the room (a map change
// marked as one) and follows the room it shows, the Mini Map's steps too.
TEST(UsedBy, TheRoomEditorListsTheExitsThatLeadToItsRoom) {
  Session s;
  s.changeRoom({1, 3}, [](core::RoomRecord& r) {
    r.Exit[5] = 1;
    r.ExitType[5] = 0;
  });
  auto* rooms = s.open<RoomEditor>("frmRoom");
  ASSERT_NE(rooms, nullptr);
  ASSERT_TRUE(rooms->GotoRoom(1, 1));
  UsedByView* view = s.usedByTab(rooms);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->summary()->text(), "4 places refer to Room 1/1 (Town Square of Map 1):");
  const Entries expected = {{"Room 1/2 (Frozen Wolf Path)", "Exit West"},
                            {"Room 1/3 (Golden Wolf Path)", "Exit Northwest"},
                            {"Room 1/6 (Elder Wolf Path)", "Exit North"},
                            {"Room 2/1 (Town Square of Map 2)", "Exit Up (map change)"}};
  EXPECT_EQ(EntriesOf(view), expected);

  // Enter on Room 1/3: the editor goes there, and the list follows it.
  view->list()->setFocus();
  view->list()->setCurrentItem(view->list()->topLevelItem(1));
  QTest::keyClick(view->list(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(rooms->ShownRoom(), (core::RoomKey{1, 3}));
  EXPECT_EQ(view->summary()->text(), "3 places refer to Room 1/3 (Golden Wolf Path):");
  EXPECT_EQ(EntriesOf(view), EntriesFor(s.index({GameFileId::Room, 1, 3, {}})));
  rooms->Next();
  Settle();
  EXPECT_EQ(view->summary()->text(), "3 places refer to Room 1/4 (Shadow Wolf Path):");
  EXPECT_EQ(EntriesOf(view), (Entries{{"Room 1/3 (Golden Wolf Path)", "Exit East"},
                                      {"Room 1/5 (Iron Wolf Path)", "Exit West"},
                                      {"Room 1/9 (Bright Wolf Path)", "Exit North"}}));
}

// A save that adds or removes a reference, a delete of a record that held
// one, and a key changed under a row: the lists follow at once.
TEST(UsedBy, TheListFollowsTheSavesAndDeletesThatChangeIt) {
  Session s;
  auto* items = s.open<ListEditor>("frmItem");
  ASSERT_NE(items, nullptr);
  ASSERT_TRUE(items->SelectNumber(3));
  UsedByView* view = s.usedByTab(items);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(EntriesOf(view).size(), 2u);

  auto* monsters = s.open<ListEditor>("frmMonster");
  ASSERT_NE(monsters, nullptr);
  auto retype = [&](const char* box, const QString& text) {
    auto* b = monsters->findChild<QLineEdit*>(box);
    ASSERT_NE(b, nullptr) << box;
    b->setText(text);
  };
  auto save = [&] {
    QTest::mouseClick(monsters->findChild<QAbstractButton*>("cmdSave"), Qt::LeftButton);
    Settle();
  };
  // Monster 3 drops item 3 no more; monster 4 drops it now.
  ASSERT_TRUE(monsters->SelectNumber(3));
  retype("txtItemNumber0", "0");
  save();
  EXPECT_EQ(EntriesOf(view), (Entries{{"Monster 11 (Grim Wolf)", "Weapon"}}));
  ASSERT_TRUE(monsters->SelectNumber(4));
  retype("txtItemNumber2", "3");
  save();
  EXPECT_EQ(EntriesOf(view), (Entries{{"Monster 4 (Golden Wolf)", "Drop Item 3"}, {"Monster 11 (Grim Wolf)", "Weapon"}}));
  EXPECT_EQ(view->summary()->text(), "2 places refer to Item 3 (Rusty):");
  // Renamed: the place shows the new name.
  retype("txtName", "Pale Wolf");
  save();
  EXPECT_EQ(EntriesOf(view)[0].first, "Monster 4 (Pale Wolf)");

  // Monster 11 deleted: its place goes with it.
  ASSERT_TRUE(monsters->SelectNumber(11));
  s.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(monsters->findChild<QAbstractButton*>("cmdDelete"), Qt::LeftButton);
  Settle();
  EXPECT_EQ(s.files().file(GameFileId::Monster).GetEqual(11), bt::status::kKeyNotFound);
  EXPECT_EQ(EntriesOf(view), (Entries{{"Monster 4 (Pale Wolf)", "Drop Item 3"}}));
  EXPECT_EQ(view->summary()->text(), "1 place refers to Item 3 (Rusty):");

  // A row written under another key: the places of the old record go.
  core::GameFile& f = s.files().file(GameFileId::Monster);
  ASSERT_EQ(f.GetEqual(4), 0);
  const core::RecordRef before = core::RecordOfRow(GameFileId::Monster, f.data.data());
  f.ToRecord();
  s.files().Monster.Number = 40;
  f.FromRecord();
  s.main().references().RowWritten(GameFileId::Monster, f.data, before);
  Settle();
  ASSERT_EQ(EntriesOf(view).size(), 1u);
  EXPECT_EQ(EntriesOf(view)[0].first, "Monster 40 (Pale Wolf)");
}

// The rows the Mini Map writes as it creates a room, and the account a user
// is copied to, are places at once.
TEST(UsedBy, TheMapsNewRoomsAndACopiedUserArePlacesAtOnce) {
  Session s;
  auto* rooms = s.open<RoomEditor>("frmRoom");
  ASSERT_NE(rooms, nullptr);
  ASSERT_TRUE(rooms->GotoRoom(1, 13));
  UsedByView* view = s.usedByTab(rooms);
  ASSERT_NE(view, nullptr);
  const auto before = s.index({GameFileId::Room, 1, 13, {}});
  QTest::mouseClick(rooms->findChild<QAbstractButton*>("cmdMap"), Qt::LeftButton);
  Settle();
  QMdiSubWindow* mapFrame = s.main().windows().find("frmMap");
  ASSERT_NE(mapFrame, nullptr);
  QWidget* map = mapFrame->widget();
  for (const char* option : {"chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate", "chkAutoCreateNew"}) {
    QTest::mouseClick(map->findChild<QAbstractButton*>(option), Qt::LeftButton);
  }
  auto* next = map->findChild<QLineEdit*>("txtIncrement");
  ASSERT_NE(next, nullptr);
  next->clear();
  QTest::keyClicks(next, "100");
  // North-east of room 13 there is no exit: a new room 100 whose exit
  // south-west leads back.
  QTest::keyClick(map, Qt::Key_9, Qt::KeypadModifier);
  Settle();
  ASSERT_EQ(rooms->ShownRoom(), (core::RoomKey{1, 100}));
  ASSERT_EQ(EntriesOf(view).size(), 1u);
  EXPECT_EQ(EntriesOf(view)[0].first.left(10), "Room 1/13 ");
  EXPECT_EQ(EntriesOf(view)[0].second, "Exit Northeast");
  const auto after = s.index({GameFileId::Room, 1, 13, {}});
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const core::Reference& r) {
    return r.from == core::RecordRef{GameFileId::Room, 1, 100, {}} && r.field == "Exit[7]";
  }));
  mapFrame->close();
  Settle();

  // Player 10 copied to a new account: the new user's race is one place more.
  core::GameFile& users = s.files().file(GameFileId::User);
  ASSERT_EQ(users.Call(bt::op::kGetFirst), 0);
  users.ToRecord();
  ASSERT_EQ(core::TextOf(s.files().User.BbsName), "Player 10");
  const core::RecordRef race{GameFileId::Race, static_cast<std::uint16_t>(s.files().User.Race), 0, {}};
  const std::size_t places = s.index(race).size();
  auto* editor = s.open<ListEditor>("frmUser");
  ASSERT_NE(editor, nullptr);
  s.prompter().queueAnswer(core::Answer::Yes);
  s.prompter().queueInput("New Account");
  s.prompter().queueInput("Newguy");
  QTest::mouseClick(editor->findChild<QAbstractButton*>("cmdCopy"), Qt::LeftButton);
  Settle();
  const auto now = s.index(race);
  ASSERT_EQ(now.size(), places + 1);
  EXPECT_TRUE(std::any_of(now.begin(), now.end(), [](const core::Reference& r) {
    return r.from == core::RecordRef{GameFileId::User, 0, 0, "New Account"} && r.field == "Race";
  }));
}

// An editor without tabs opens the small window, which follows its record
// and closes with it.
TEST(UsedBy, TheUsedByWindowFollowsTheEditorThatOpenedIt) {
  Session s;
  auto* messages = s.open<QWidget>("frmMessage");
  ASSERT_NE(messages, nullptr);
  auto* button = messages->findChild<QAbstractButton*>("cmdUsedBy");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "&Used by...");
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  QMdiSubWindow* window = s.main().windows().find(kUsedByWindow);
  ASSERT_NE(window, nullptr);
  auto* usedBy = qobject_cast<UsedByWindow*>(window->widget());
  ASSERT_NE(usedBy, nullptr);
  EXPECT_EQ(window->windowTitle(), "Used by - Message Editor");
  UsedByView* view = usedBy->view();
  EXPECT_EQ(view->summary()->text(), "7 places refer to Message 1 (The Crimson Wolf strikes you!):");
  EXPECT_EQ(EntriesOf(view), EntriesFor(s.index({GameFileId::Message, 1, 0, {}})));
  EXPECT_EQ(EntriesOf(view)[0], (std::pair<QString, QString>{"Monster 5 (Shadow Wolf)", "Move Msg"}));

  QTest::mouseClick(messages->findChild<QAbstractButton*>("cmdNext"), Qt::LeftButton);
  Settle();
  EXPECT_EQ(view->summary()->text(), "8 places refer to Message 2 (The Silent Wolf strikes you!):");

  // The Spell editor's button takes the window over.
  auto* spells = s.open<ListEditor>("frmSpell");
  ASSERT_NE(spells, nullptr);
  QTest::mouseClick(spells->findChild<QAbstractButton*>("cmdUsedBy"), Qt::LeftButton);
  Settle();
  EXPECT_EQ(s.main().windows().find(kUsedByWindow), window);
  EXPECT_EQ(window->windowTitle(), "Used by - Spell Editor");
  EXPECT_EQ(view->summary()->text(), "2 places refer to Spell 1 (spell of the Crimson Wolf):");
  EXPECT_EQ(EntriesOf(view), (Entries{{"Monster 2 (Grand Old Wyrm of the Eastern)", "Spell Number 1"},
                                      {"Monster 20 (Wild Blade)", "Spell Number 1"}}));
  EXPECT_EQ(view->followed(), spells);
  // It closes with the editor it follows.
  spells->parentWidget()->close();
  Settle();
  EXPECT_EQ(s.main().windows().find(kUsedByWindow), nullptr);
}

// The real box of a question, answered by Enter.
QMessageBox::StandardButton EnterIn(const core::ScriptedPrompter::Shown& question, QWidget* parent) {
  std::unique_ptr<QDialog> box(
      BuildMessageBox(question.text, question.title, question.buttons, question.preferred, question.icon, parent));
  QTimer::singleShot(0, box.get(), [&box] { QTest::keyClick(box.get(), Qt::Key_Return); });
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

// A delete of a record others refer to says how many places do and names
// the first five before it asks; No stays the default. A record nothing
// refers to, and a textblock part other than 0, get the question alone.
TEST(UsedBy, DeletingARecordStillReferredToNamesThePlacesFirst) {
  Session s;
  const std::string question = "Delete this record from database?";
  const std::string item5 =
      "9 places refer to this record:\r\n"
      "Monster 6 (Iron Wolf): Drop Item 2\r\n"
      "Monster 17 (Shadow Blade): Drop Item 1\r\n"
      "Monster 18 (Iron Blade): Drop Item 2\r\n"
      "Monster 25 (Crimson Tower): Drop Item 2\r\n"
      "Shop 5 (The Shadow Wolf Emporium): Item 5\r\n"
      "and 4 more.\r\n\r\n"
      "They will refer to nothing once the record is deleted.\r\n\r\n" +
      question;
  const std::string message1 = core::DeleteWarningText(s.index({GameFileId::Message, 1, 0, {}})) + "\r\n\r\n" + question;
  ASSERT_EQ(message1.rfind("7 places refer to this record:\r\nMonster 5 (Shadow Wolf): Move Msg\r\n", 0), 0u) << message1;

  struct Case {
    const char* window;
    std::function<void(QWidget*)> show;
    std::string text;
    core::Icon icon;
  };
  auto list = [](int number) {
    return [number](QWidget* w) { ASSERT_TRUE(qobject_cast<ListEditor*>(w)->SelectNumber(number)); };
  };
  const Case cases[] = {
      {"frmItem", list(5), item5, core::Icon::Exclamation},
      {"frmRace", list(4), question, core::Icon::None},  // nothing refers to Half-Elf
      {"frmMessage", [](QWidget*) {}, message1, core::Icon::Exclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    auto* editor = s.open<QWidget>(c.window);
    ASSERT_NE(editor, nullptr);
    c.show(editor);
    s.prompter().clear();
    s.prompter().queueAnswer(core::Answer::No);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("cmdDelete"), Qt::LeftButton);
    ASSERT_EQ(s.prompter().shown().size(), 1u);
    const auto& asked = s.prompter().shown()[0];
    EXPECT_EQ(asked.text, c.text);
    EXPECT_EQ(asked.title, "Delete Record?");
    EXPECT_EQ(asked.buttons, core::Buttons::YesNo);
    EXPECT_EQ(asked.preferred, core::Answer::No);
    EXPECT_EQ(asked.icon, c.icon);
    EXPECT_EQ(EnterIn(asked, &s.main()), QMessageBox::No);
    // No deleted nothing.
    auto* form = qobject_cast<RecordForm*>(editor);
    ASSERT_TRUE(form->shownRecord().has_value());
    EXPECT_EQ(s.files().file(form->fileId()).GetEqual(static_cast<std::int32_t>(form->shownRecord()->number)), 0);
    s.main().windows().find(c.window)->close();
    Settle();
  }

  // Block 1 has a part 1 beside its part 0: the part goes without a
  // warning; part 0, where the places lead, gets one.
  auto* texts = s.open<TextblockEditor>("frmTextblock");
  ASSERT_NE(texts, nullptr);
  for (const auto& [part, warned] : {std::pair{1, false}, std::pair{0, true}}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(texts->GotoBlock(1, part));
    ASSERT_EQ(*texts->shownRecord(), (core::RecordRef{GameFileId::Textblock, 1, part, {}}));
    s.prompter().clear();
    s.prompter().queueAnswer(core::Answer::No);
    QTest::mouseClick(texts->findChild<QAbstractButton*>("cmdDelete"), Qt::LeftButton);
    ASSERT_EQ(s.prompter().shown().size(), 1u);
    const std::string text = s.prompter().shown()[0].text;
    EXPECT_EQ(text == question, !warned) << text;
    if (warned) {
      EXPECT_EQ(text.rfind("2 places refer to this record:\r\n", 0), 0u) << text;
    }
  }
}

// A game file the references cannot read: the view and the delete question
// say so (with the cause), and once it reads again the places are back.
TEST(UsedBy, AFileThatCannotBeReadIsSaidSoUntilItReadsAgain) {
  Session s;
  const std::filesystem::path host = s.files().file(GameFileId::Monster).Path;
  const std::filesystem::path monsters = host.parent_path() / bt::DbNameFor(host);
  const std::filesystem::path away = monsters.string() + ".away";
  std::filesystem::rename(monsters, away);
  auto* items = s.open<ListEditor>("frmItem");
  ASSERT_NE(items, nullptr);
  ASSERT_TRUE(items->SelectNumber(3));
  UsedByView* view = s.usedByTab(items);
  ASSERT_NE(view, nullptr);
  const std::string lead = "What refers to this record could not be read: ";
  const std::string summary = view->summary()->text().toStdString();
  EXPECT_EQ(summary.rfind(lead, 0), 0u) << summary;
  EXPECT_GT(summary.size(), lead.size()) << "the cause is named";
  EXPECT_EQ(view->list()->topLevelItemCount(), 0);
  s.prompter().queueAnswer(core::Answer::No);
  QTest::mouseClick(items->findChild<QAbstractButton*>("cmdDelete"), Qt::LeftButton);
  ASSERT_EQ(s.prompter().shown().size(), 1u);
  EXPECT_EQ(s.prompter().shown()[0].text, summary + "\r\n\r\nDelete this record from database?");
  EXPECT_EQ(s.prompter().shown()[0].preferred, core::Answer::No);

  std::filesystem::rename(away, monsters);
  ASSERT_TRUE(items->SelectNumber(4));
  ASSERT_TRUE(items->SelectNumber(3));
  Settle();
  EXPECT_EQ(view->summary()->text(), "2 places refer to Item 3 (Rusty):");
  EXPECT_EQ(view->list()->topLevelItemCount(), 2);
}

// A bulk run's files are read again: the places a Mass Room Edit wrote and
// the rows the Deleter took away show at once, without a new index.
TEST(UsedBy, BulkRunsAreReadAgainByTheIndex) {
  Session s;
  const core::RecordRef shop3{GameFileId::Shop, 3, 0, {}};
  const core::RecordRef race1{GameFileId::Race, 1, 0, {}};
  ASSERT_EQ(s.index(shop3).size(), 2u);
  const auto race1Before = s.index(race1);
  ASSERT_EQ(race1Before.size(), 3u);
  ASSERT_EQ(race1Before[0].from, (core::RecordRef{GameFileId::Item, 35, 0, {}}));

  auto* mass = s.open<QWidget>("frmMassRoomEditor");
  ASSERT_NE(mass, nullptr);
  auto type = [](QWidget* w, const char* name, const QString& text) {
    auto* box = w->findChild<QLineEdit*>(name);
    ASSERT_NE(box, nullptr) << name;
    box->setText(text);
  };
  mass->findChild<QCheckBox*>("chkShop")->setChecked(true);
  type(mass, "txtShop", "3");
  type(mass, "txtStartMap", "2");
  type(mass, "txtStartRoom", "3");
  type(mass, "txtEndRoom", "5");
  s.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(mass->findChild<QAbstractButton*>("cmdGo"), Qt::LeftButton);
  Settle();
  std::vector<core::RecordRef> from;
  for (const auto& p : s.index(shop3)) from.push_back(p.from);
  EXPECT_EQ(from, (std::vector<core::RecordRef>{{GameFileId::Room, 1, 2, {}},
                                                {GameFileId::Room, 2, 2, {}},
                                                {GameFileId::Room, 2, 3, {}},
                                                {GameFileId::Room, 2, 4, {}},
                                                {GameFileId::Room, 2, 5, {}}}));

  auto* deleter = s.open<QWidget>("frmDatabaseDeleter");
  ASSERT_NE(deleter, nullptr);
  deleter->findChild<QCheckBox*>("chkItems")->setChecked(true);
  deleter->findChild<QCheckBox*>("chkAllItems")->setChecked(false);
  type(deleter, "txtFromItems", "35");
  type(deleter, "txtToItems", "35");
  s.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(deleter->findChild<QAbstractButton*>("cmdGo"), Qt::LeftButton);
  Settle();
  ASSERT_EQ(s.files().file(GameFileId::Item).GetEqual(35), bt::status::kKeyNotFound);
  const auto race1After = s.index(race1);
  EXPECT_EQ(race1After, std::vector<core::Reference>(race1Before.begin() + 1, race1Before.end()));
}

}  // namespace
}  // namespace qst::gui
