// The bulk tools in the main window, driven through their menu entries and
// real widgets with scripted answers.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/records/room.h"
#include "core/settings/settings_store.h"
#include "core/tools/backup.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/tools/database_deleter_window.h"
#include "gui/tools/mass_room_editor.h"
#include "gui/widgets/job_controls.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using core::GameFileId;

// Scripted answers, and a look at the windows as each message shows.
struct WatchingPrompter : core::ScriptedPrompter {
  // May stay empty; message() tests for that because calling an empty std::function throws.
  std::function<void()> onMessage;
  // Runs inside the command that shows the message, so the hook sees the windows as they are
  // during the run. It is called before the recording, so the message is not yet in shown() at
  // that moment. Questions and inputs do not pass through here.
  void message(const std::string& text, core::Icon icon, const std::string& title) override {
    if (onMessage) onMessage();
    ScriptedPrompter::message(text, icon, title);
  }
};

// The main window over a small demo world, with the settings file given.
struct Session {
  // The options text is added after the [Settings] lines, so it has to bring its own section
  // header. Failures are recorded without stopping, since a constructor cannot use gtest's fatal
  // assertions.
  explicit Session(const std::string& options = {}) {
    std::string message;
    EXPECT_EQ(core::WriteDemoWorld(world, "cc", core::DemoSize::Small, message), 0) << message;
    {
      // The inner block closes the stream, which puts the file on disk before the store is made
      // from it. Binary mode keeps each line end as written on platforms that would translate it.
      std::ofstream ini(home.path() / "settings.ini", std::ios::binary);
      ini << "[Settings]\r\nDatCallLetters=cc\r\nWGPath=" << (world.string() + "/") << "\r\n" << options;
    }
    store = std::make_unique<core::SettingsStore>(home.path() / "settings.ini", home.path());
    settings = std::make_unique<StoreSettings>(*store);
    window = std::make_unique<MainWindow>(*settings, files, prompter, QString::fromStdString(home.path().string()));
    window->StartUp(false);
    window->resize(1400, 1000);
    QApplication::processEvents();
    // Forgets what start-up showed, so the tests can count and index messages from the first one
    // they cause.
    prompter.clear();
  }
  // The window is destroyed by hand, after the program has ended and while the prompter, files and
  // settings it was given still exist.
  ~Session() {
    window->ExitProgram();
    window.reset();
  }
  // The command runs to its end inside a->trigger(), so its answers have to be queued beforehand.
  // A disabled action would silently do nothing, hence the check. A failed assertion leaves only
  // this helper, not the calling test.
  void trigger(const char* action) {
    QAction* a = window->action(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
    QApplication::processEvents();
  }
  // Gives null when the window does not open or its widget is not a W; only the first of these is
  // recorded as a failure here, so callers check the result.
  template <typename W>
  W* open(const char* name) {
    QMdiSubWindow* sub = window->windows().open(name);
    EXPECT_NE(sub, nullptr) << name;
    QApplication::processEvents();
    return sub == nullptr ? nullptr : qobject_cast<W*>(sub->widget());
  }
  bool isOpen(const char* name) { return window->windows().find(name) != nullptr; }
  // Records a missing child by name and then returns null. The other helpers use the result
  // directly, so they need names that exist.
  template <typename T = QWidget>
  T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Replaces the text by key presses, so the box reacts as it does to a user, which setText would
  // not fully bring about. The box must be enabled, or it ignores the keys.
  void type(QWidget* w, const char* name, const QString& text) {
    auto* box = child<QLineEdit>(w, name);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }
  // Clicks a button with the mouse, near its left end (a check box's box).
  void click(QWidget* w, const char* name) {
    QAbstractButton* button = child<QAbstractButton>(w, name);
    // A check box can be much wider than the part that reacts to the mouse, so its centre may
    // miss; one 20 pixels high is clicked at (6, 10). Other buttons are clicked in the middle.
    const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
  }
  // Reads the row by its key, unpacks it into the shared files.Room and returns a copy, so a
  // record kept from before a run does not change with later reads. The room has to exist: another
  // status is recorded as a failure. The call also moves the position in the room file.
  core::RoomRecord room(int map, int number) {
    std::uint8_t key[core::RoomKey::kSize];
    core::RoomKey{map, number}.Write(key);
    core::GameFile& f = files.file(GameFileId::Room);
    EXPECT_EQ(f.CallWithKey(bt::op::kGetEqual, key, sizeof key), 0);
    f.ToRecord();
    return files.Room;
  }

  // The order of the members matters: world is built from home, files from manager, and the
  // window, which uses nearly all of them, comes last.
  qst::test::TempDir home;
  fs::path world = home.path() / "world";
  std::unique_ptr<core::SettingsStore> store;
  std::unique_ptr<StoreSettings> settings;
  bt::RecordManager manager;
  core::GameFileSet files{manager};
  WatchingPrompter prompter;
  std::unique_ptr<MainWindow> window;
};

TEST(BulkCommands, EachRunsInTheProgressWindowAfterClosingTheOthers) {
  Session s;
  // Monster 3 is the sample: its experience is noted before the run and compared with the divided
  // value after it.
  ASSERT_TRUE(s.files.file(GameFileId::Monster).GetEqual(3) == 0);
  s.files.file(GameFileId::Monster).ToRecord();
  const std::int32_t before = s.files.Monster.Experience;
  // Open only to be closed: the command has to shut other windows before it runs, which the hook
  // below checks.
  s.open<QWidget>("frmRace");
  ASSERT_TRUE(s.isOpen("frmRace"));
  bool watched = false;
  // The hook is called from within the trigger below. A failed assertion in it leaves only the
  // lambda, and if no message came, none of its checks would run; watched brings that to light.
  s.prompter.onMessage = [&] {
    // The completion message shows while the run's progress window does:
    // the menus take no input, the progress window is not disabled.
    watched = true;
    EXPECT_TRUE(s.window->isEnabled());
    EXPECT_FALSE(s.window->menuBar()->isEnabled());
    auto* progress = s.window->findChild<QMdiSubWindow*>("frmProgressWindow");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->widget()->isEnabled());
    EXPECT_TRUE(progress->widget()->findChild<QPushButton*>("cmdCancel")->isEnabled());
    EXPECT_EQ(progress->windowTitle(), "Dividing Monster EXP");
    EXPECT_FALSE(s.isOpen("frmRace"));
  };
  // Dividing asks for the divisor first and then for a confirmation. With the closing message that
  // makes the three entries expected below: input, question, message.
  s.prompter.queueInput("4");
  s.prompter.queueAnswer(core::Answer::Yes);
  s.trigger("mnuDivideExp");
  EXPECT_TRUE(watched);
  EXPECT_TRUE(s.window->isEnabled());
  EXPECT_TRUE(s.window->menuBar()->isEnabled());
  auto* progress = s.window->findChild<QMdiSubWindow*>("frmProgressWindow");
  // The progress window may be gone or merely hidden after the run; both count as closed.
  EXPECT_TRUE(progress == nullptr || !progress->isVisible());
  const auto& shown = s.prompter.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].text, "Are you sure you want to DIVIDE monster EXP by 4?");
  // The setting is missing, so it is 1: a copy was kept, and the message names it.
  const std::string done = "Monster experience successfully divided by 4";
  // Searching back from position 0 finds the text only at the very start, so this tests for a
  // prefix; the note about the copy may follow it.
  ASSERT_EQ(shown[2].text.rfind(done, 0), 0u) << shown[2].text;
  EXPECT_NE(shown[2].text.find((s.world / "backups").string()), std::string::npos) << shown[2].text;
  ASSERT_TRUE(s.files.file(GameFileId::Monster).GetEqual(3) == 0);
  s.files.file(GameFileId::Monster).ToRecord();
  // The result is rounded to the nearest whole number, halves to the even one, and never falls
  // below 1: 14 gives 3.5 and so 4, 10 gives 2.5 and so 2, and 1 gives 0.25, which is raised from
  // 0 to 1.
  EXPECT_EQ(s.files.Monster.Experience, std::max(1, static_cast<int>(std::nearbyint(before / 4.0))));

  // Each of the five entries is there and runs its command.
  s.prompter.onMessage = {};
  // Dividing ran above, so four entries are left. Only multiplying is given inputs.
  for (const char* entry : {"mnuMultiplyExp", "mnuResetKilled", "mnuNoLimited", "mnuNoLevelRestrictions"}) {
    s.prompter.clear();
    if (std::string(entry) == "mnuMultiplyExp") {
      s.prompter.queueInput("2");
      s.prompter.queueInput("0");
    }
    // Answering No ends the command at its question. That the question is the last thing shown
    // proves both that the entry reached its command and that no completion message followed.
    s.prompter.queueAnswer(core::Answer::No);
    s.trigger(entry);
    EXPECT_EQ(s.prompter.shown().back().kind, core::ScriptedPrompter::Shown::Kind::Question) << entry;
  }
}

TEST(BulkCommands, BackupBeforeBulkZeroKeepsNoCopy) {
  Session s("[Options]\r\nBackupBeforeBulk=0\r\n");
  s.prompter.queueAnswer(core::Answer::Yes);
  s.trigger("mnuResetKilled");
  EXPECT_EQ(s.prompter.texts().back(), "Complete!");
  EXPECT_TRUE(test::BackupsIn(s.world).empty());
}

TEST(MassRoomEditorWindow, CheckedBoxesAreWrittenIntoTheRange) {
  Session s("[Options]\r\nBackupBeforeBulk=0\r\n");
  s.trigger("mnuMassRoomEditor");
  auto* editor = qobject_cast<MassRoomEditor*>(s.window->windows().find("frmMassRoomEditor")->widget());
  ASSERT_NE(editor, nullptr);
  // Value boxes start disabled, and follow their check boxes.
  auto* light = s.child<QLineEdit>(editor, "txtLight");
  EXPECT_FALSE(light->isEnabled());
  s.click(editor, "chkLight");
  EXPECT_TRUE(light->isEnabled());
  s.type(editor, "txtLight", "7");
  // The number in brackets is the index of the exit: this box unlocks the room number and type
  // written to Exit[0] and ExitType[0].
  s.click(editor, "chkExits(0)");
  s.type(editor, "txtRoom(0)", "42");
  s.child<QComboBox>(editor, "cmbExitType(0)")->setCurrentIndex(8);
  s.type(editor, "txtStartMap", "2");
  s.type(editor, "txtStartRoom", "3");
  s.type(editor, "txtEndRoom", "5");
  // Room 6 lies just past the end of the range 3 to 5 and shows that the run stops in time. Room 4
  // lies inside it and shows that a field without a check mark, here Exit[1], keeps its value.
  const core::RoomRecord untouched = s.room(2, 6);
  const core::RoomRecord before = s.room(2, 4);
  // Go asks once, through core, with the range and that no copy is kept.
  s.prompter.queueAnswer(core::Answer::Yes);
  s.click(editor, "cmdGo");
  EXPECT_EQ(s.prompter.texts(),
            (std::vector<std::string>{
                "Write the checked values into every room of Map 2, from room 3 to 5?\r\n\r\nNo copy of the files will "
                "be kept.",
                "Complete!"}));
  // No is the preselected answer, so confirming without reading changes nothing.
  EXPECT_EQ(s.prompter.shown()[0].preferred, core::Answer::No);
  EXPECT_TRUE(s.child<QPushButton>(editor, "cmdGo")->isEnabled());
  EXPECT_TRUE(s.window->isEnabled());
  EXPECT_EQ(s.child<QLabel>(editor, "lblPanel1")->text(), "wccmp002.dat");
  EXPECT_EQ(s.child<QLabel>(editor, "lblPanel2")->text(), "5");
  // Both ends belong to the range, so rooms 3, 4 and 5 all carry the new values.
  for (int r = 3; r <= 5; ++r) {
    const core::RoomRecord room = s.room(2, r);
    EXPECT_EQ(room.Light, 7) << r;
    EXPECT_EQ(room.Exit[0], 42) << r;
    EXPECT_EQ(room.ExitType[0], 8) << r;
  }
  EXPECT_EQ(s.room(2, 4).Exit[1], before.Exit[1]);
  EXPECT_EQ(s.room(2, 6).Light, untouched.Light);

  // Select All and Select None reach every check box; an illegal range writes nothing.
  s.click(editor, "cmdSelectAll");
  for (QCheckBox* box : editor->findChildren<QCheckBox*>()) EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  // Checking by way of the button has to unlock the value boxes just as a click on the single box
  // does.
  EXPECT_TRUE(s.child<QLineEdit>(editor, "txtHiddenItems(29)")->isEnabled());
  s.click(editor, "cmdSelectNone");
  for (QCheckBox* box : editor->findChildren<QCheckBox*>()) EXPECT_FALSE(box->isChecked());
  s.prompter.clear();
  // The end is still 5, so a start of 10 turns the range round. It is refused before the question,
  // which leaves one message in all.
  s.type(editor, "txtStartRoom", "10");
  s.click(editor, "cmdGo");
  EXPECT_EQ(s.prompter.texts(), std::vector<std::string>{"Illegal Range Entered!"});

  // Delete Range asks, then deletes; Escape closes the window.
  s.prompter.clear();
  s.prompter.queueAnswer(core::Answer::Yes);
  // No box is checked after Select None, so deleting depends on the range alone.
  s.type(editor, "txtStartRoom", "3");
  s.click(editor, "cmdDeleteRange");
  EXPECT_EQ(s.prompter.texts(), (std::vector<std::string>{
                                    "Are you sure you want to DELETE the rooms in Map 2, from room 3 to 5?", "Complete!"}));
  std::uint8_t key[core::RoomKey::kSize];
  core::RoomKey{2, 4}.Write(key);
  // Called directly and not through room(), which would record the expected status as a failure.
  EXPECT_EQ(s.files.file(GameFileId::Room).CallWithKey(bt::op::kGetEqual, key, sizeof key), bt::status::kKeyNotFound);
  QTest::keyClick(s.child<QLineEdit>(editor, "txtStartMap"), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(s.isOpen("frmMassRoomEditor"));
}

TEST(DatabaseDeleterWindow, RowsRangesAndARun) {
  Session s;
  s.open<QWidget>("frmRace");
  auto* deleter = s.open<DatabaseDeleterWindow>("frmDatabaseDeleter");
  ASSERT_NE(deleter, nullptr);
  // As the window opens: nothing to delete, all rows, ranges greyed; fixed rows have no range.
  for (const auto& row : core::DeleterRows()) {
    const QString name = row.name;
    EXPECT_FALSE(s.child<QCheckBox>(deleter, ("chk" + name).toUtf8().constData())->isChecked());
    auto* all = s.child<QCheckBox>(deleter, ("chkAll" + name).toUtf8().constData());
    EXPECT_TRUE(all->isChecked());
    const bool fixed = row.key == core::DeleterRowInfo::Key::None;
    EXPECT_EQ(all->isEnabled(), !fixed) << row.name;
    auto* from = deleter->findChild<QLineEdit*>("txtFrom" + name);
    EXPECT_EQ(from == nullptr, fixed) << row.name;
    if (from != nullptr) {
      EXPECT_FALSE(from->isEnabled());
      EXPECT_EQ(from->text(), "0");
      EXPECT_EQ(deleter->findChild<QLineEdit*>("txtTo" + name)->text(), "9999");
    }
  }
  auto* bar = s.child<QProgressBar>(deleter, "ProgressBar1");
  EXPECT_FALSE(bar->isVisible());

  s.click(deleter, "chkItems");
  s.click(deleter, "chkAllItems");
  EXPECT_TRUE(s.child<QLineEdit>(deleter, "txtFromItems")->isEnabled());
  s.type(deleter, "txtFromItems", "10");
  s.type(deleter, "txtToItems", "12");
  s.click(deleter, "chkUsers");
  bool watched = false;
  s.prompter.onMessage = [&] {
    // While the run goes, only the bar and the panels are in use;
    // the window showing them is not disabled, the main window's menus are.
    watched = true;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(deleter->isEnabled());
    EXPECT_TRUE(bar->isEnabled());
    // The run has ended as its closing message shows: Cancel has given way
    // to the window's Close, which takes input once the message is answered.
    EXPECT_FALSE(s.child<QPushButton>(deleter, "cmdCancel")->isVisible());
    EXPECT_FALSE(s.child<QPushButton>(deleter, "cmdGo")->isEnabled());
    EXPECT_FALSE(s.child<QPushButton>(deleter, "cmdClose")->isEnabled());
    EXPECT_FALSE(s.child<QWidget>(deleter, "fraDelete")->isEnabled());
    EXPECT_FALSE(s.window->menuBar()->isEnabled());
    EXPECT_FALSE(s.isOpen("frmRace"));
  };
  // Go asks once, naming the files, the range and the copy's folder; the
  // closing message names the same folder.
  s.prompter.queueAnswer(core::Answer::Yes);
  s.click(deleter, "cmdGo");
  EXPECT_TRUE(watched);
  ASSERT_EQ(s.prompter.shown().size(), 2u);
  const auto& question = s.prompter.shown()[0];
  EXPECT_EQ(question.kind, core::ScriptedPrompter::Shown::Kind::Question);
  EXPECT_EQ(question.preferred, core::Answer::No);
  const std::string lead =
      "Delete these rows?\r\n\r\nItems (wccitem2.dat): numbers 10 to 12\r\nUsers (wccuser2.dat): every "
      "row\r\n\r\nA copy of the files as they are now will be kept in ";
  ASSERT_EQ(question.text.rfind(lead, 0), 0u) << question.text;
  const fs::path folder = question.text.substr(lead.size());
  EXPECT_EQ(s.prompter.shown()[1].text, "Deletetion Complete." + core::BackupNote(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(s.child<QPushButton>(deleter, "cmdGo")->isEnabled());
  EXPECT_FALSE(s.child<QPushButton>(deleter, "cmdCancel")->isEnabled());
  EXPECT_TRUE(s.child<QWidget>(deleter, "fraDelete")->isEnabled());
  EXPECT_TRUE(s.child<QLineEdit>(deleter, "txtFromItems")->isEnabled());
  EXPECT_FALSE(s.child<QLineEdit>(deleter, "txtFromMonsters")->isEnabled());  // disabled for its own reason
  EXPECT_FALSE(s.child<QCheckBox>(deleter, "chkAllUsers")->isEnabled());
  EXPECT_EQ(s.child<QLabel>(deleter, "lblPanel1")->text(), "");
  for (int n : {10, 11, 12}) EXPECT_EQ(s.files.file(GameFileId::Item).GetEqual(n), bt::status::kKeyNotFound);
  EXPECT_EQ(s.files.file(GameFileId::Item).GetEqual(13), 0);
  EXPECT_EQ(s.files.file(GameFileId::User).Call(bt::op::kGetFirst), bt::status::kEndOfFile);

  // "Range Room Delete" opens the mass room editor.
  s.prompter.onMessage = {};
  s.click(deleter, "cmdRangeRoomDelete");
  EXPECT_TRUE(s.isOpen("frmMassRoomEditor"));
  QTest::keyClick(s.child<QLineEdit>(deleter, "txtFromItems"), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(s.isOpen("frmDatabaseDeleter"));
}

// The window a job shows in, open and shown; null when there is none.
QMdiSubWindow* JobWindow(Session& s, const char* name) {
  for (auto* sub : s.window->findChildren<QMdiSubWindow*>(name)) {
    if (sub->isVisible()) return sub;
  }
  return nullptr;
}

// The buttons of a window that are shown and read `text`.
std::vector<QPushButton*> ShownButtons(QWidget* window, const QString& text) {
  std::vector<QPushButton*> found;
  for (auto* b : window->findChildren<QPushButton*>()) {
    if (b->isVisible() && b->text() == text) found.push_back(b);
  }
  return found;
}

// Every window that runs a job offers Cancel while it runs and Close once it
// has ended, done or cancelled; a new job offers Cancel again.
TEST(JobWindows, OfferCancelWhileTheJobRunsAndCloseOnceItHasEnded) {
  struct Case {
    const char* what;
    const char* window;  // where the job shows
    const char* done;    // how its closing message starts
    std::function<void(Session&)> setUp;
    std::function<void(Session&)> go;
  };
  const Case cases[] = {
      {"bulk command", "frmProgressWindow", "Complete!", [](Session&) {},
       [](Session& s) { s.trigger("mnuResetKilled"); }},
      {"mass room editor", "frmMassRoomEditor", "Complete!",
       [](Session& s) {
         s.trigger("mnuMassRoomEditor");
         QWidget* editor = s.window->windows().find("frmMassRoomEditor")->widget();
         s.click(editor, "chkLight");
         s.type(editor, "txtLight", "7");
         s.type(editor, "txtStartMap", "2");
         s.type(editor, "txtStartRoom", "3");
         s.type(editor, "txtEndRoom", "5");
       },
       [](Session& s) { s.click(s.window->windows().find("frmMassRoomEditor")->widget(), "cmdGo"); }},
      {"database deleter", "frmDatabaseDeleter", "Deletetion Complete.",
       [](Session& s) {
         QWidget* deleter = s.open<QWidget>("frmDatabaseDeleter");
         s.click(deleter, "chkItems");
       },
       [](Session& s) { s.click(s.window->windows().find("frmDatabaseDeleter")->widget(), "cmdGo"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s("[Options]\r\nBackupBeforeBulk=0\r\n");
    c.setUp(s);
    const bool ownWindow = std::string(c.window) != "frmProgressWindow";
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(cancel ? "cancelled" : "done");
      // A window lets events through at most every 16 ms; the next job's
      // first pump is then sure to run them.
      QTest::qWait(20);
      s.prompter.clear();
      s.prompter.queueAnswer(core::Answer::Yes);
      bool sawRunning = false;
      // Runs as the job first lets events through.
      QTimer::singleShot(0, s.window.get(), [&] {
        QMdiSubWindow* job = JobWindow(s, c.window);
        ASSERT_NE(job, nullptr);
        auto* button = job->findChild<CancelButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), "C&ancel");
        EXPECT_TRUE(ShownButtons(job, "&Close").size() == (ownWindow ? 1u : 0u));
        sawRunning = true;
        if (cancel) QTest::mouseClick(button, Qt::LeftButton);
      });
      bool sawEnd = false;
      s.prompter.onMessage = [&] {
        // The closing message: the job has ended, so nothing offers to stop it.
        QMdiSubWindow* job = JobWindow(s, c.window);
        ASSERT_NE(job, nullptr);
        sawEnd = true;
        EXPECT_TRUE(ShownButtons(job, "C&ancel").empty());
        const std::vector<QPushButton*> close = ShownButtons(job, "&Close");
        ASSERT_EQ(close.size(), 1u);
        if (!ownWindow) {
          // The progress window's own button closes it there and then.
          EXPECT_TRUE(close[0]->isEnabled());
          QTest::mouseClick(close[0], Qt::LeftButton);
          EXPECT_EQ(JobWindow(s, c.window), nullptr);
        }
      };
      c.go(s);
      s.prompter.onMessage = {};
      ASSERT_TRUE(sawRunning);
      ASSERT_TRUE(sawEnd);
      ASSERT_FALSE(s.prompter.texts().empty());
      const std::string ending = cancel ? "The run was cancelled; nothing was changed." : c.done;
      EXPECT_EQ(s.prompter.texts().back().rfind(ending, 0), 0u) << s.prompter.texts().back();
      EXPECT_TRUE(s.window->isEnabled());
      EXPECT_TRUE(s.window->menuBar()->isEnabled());
      QApplication::processEvents();
      QMdiSubWindow* job = JobWindow(s, c.window);
      if (!ownWindow) {
        EXPECT_EQ(job, nullptr);
        continue;
      }
      // The window stays open with one Close, and no Cancel.
      ASSERT_NE(job, nullptr);
      EXPECT_TRUE(ShownButtons(job, "C&ancel").empty());
      const std::vector<QPushButton*> close = ShownButtons(job, "&Close");
      ASSERT_EQ(close.size(), 1u);
      EXPECT_TRUE(close[0]->isEnabled());
      if (!cancel) {
        QTest::mouseClick(close[0], Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(s.isOpen(c.window));
      }
    }
  }
}

}  // namespace
}  // namespace qst::gui
