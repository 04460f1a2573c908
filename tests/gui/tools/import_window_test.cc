// The Import window on a demo world exported as text: one value changed in
// a text file is shown as exactly that row and field and written by Apply
// (asked once, a copy kept first); lines that cannot be read are listed
// with their file, line and column and nothing can be applied; an unchanged
// export has nothing to do; the folder, the files and "Delete rows missing
// from the text" decide what is read; a failure names the file.
#include "gui/tools/import_window.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "btrieve/file_names.h"
#include "core/data/scripted_prompter.h"
#include "core/diff/world_diff.h"
#include "core/export/database_export.h"
#include "core/tools/backup.h"
#include "gui/app/demo_session.h"
#include "gui/tools/changes_view_text.h"
#include "gui/tools/import_tour.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;
using core::GameFileId;

class ImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.ok()) << session.error();
    Export(text);
  }

  core::GameFileSet& files() { return session.files(); }
  MainWindow& main() { return session.window(); }
  fs::path world() { return fs::path(files().file(GameFileId::Race).Path).parent_path(); }

  // Every game file of the world as text, into `folder`.
  void Export(const fs::path& folder) {
    fs::create_directories(folder);
    core::ExportRequest request;
    request.folder = folder;
    for (const core::ExportFile& f : core::ExportFiles()) request.checked.push_back(f.id);
    core::ScriptedPrompter prompter;
    prompter.setFallback(core::Answer::Ok);
    core::SilentProgress progress;
    core::ExportTextFiles(files(), request, prompter, progress);
    ASSERT_TRUE(fs::exists(folder / "QST-Monsters.txt"));
  }

  // A copy of every game file of the world as it is now.
  fs::path Snapshot() {
    const fs::path folder = dir / ("snapshot" + std::to_string(++snapshots));
    fs::create_directories(folder);
    for (const core::GameFileInfo& info : core::GameFileTable()) {
      const fs::path store = bt::LocateStore(files().file(info.id).Path).db;
      fs::copy_file(store, folder / store.filename());
    }
    return folder;
  }

  // "Monster 2 changed HitPoints": what differs between the world and `folder`.
  std::vector<std::string> Differences(const fs::path& folder) {
    core::WorldDiff diff;
    std::string why;
    EXPECT_EQ(core::DiffWorlds({world(), folder}, diff, why), 0) << why;
    std::vector<std::string> out;
    for (const core::FileDiff& f : diff.files) {
      for (const core::RowChange& c : f.rows) {
        std::string line = std::string(core::InfoOf(c.file).entity) + " " + core::RecordText(c.record) + " " +
                           core::RowChangeText(c.kind);
        for (const core::FieldChange& field : c.fields) line += " " + field.field;
        out.push_back(line);
      }
    }
    return out;
  }

  std::uint32_t MonsterHitPoints(std::int32_t number) {
    core::GameFile& monsters = files().file(GameFileId::Monster);
    EXPECT_EQ(monsters.GetEqual(number), 0);
    monsters.ToRecord();
    return static_cast<std::uint16_t>(files().Monster.HitPoints);
  }

  // Opens the window from Tools, Databases, Import, on the folder `folder`.
  ImportWindow* Open(const fs::path& folder) {
    QAction* entry = main().action("mnuImport");
    if (entry == nullptr || !entry->isEnabled()) return nullptr;
    entry->trigger();
    QMdiSubWindow* sub = main().windows().find("frmImport");
    if (sub == nullptr) return nullptr;
    auto* window = qobject_cast<ImportWindow*>(sub->widget());
    if (window != nullptr && !folder.empty()) window->SetFolder(folder);
    QApplication::processEvents();
    return window;
  }

  void Read(ImportWindow* w) {
    ASSERT_TRUE(w->readButton()->isEnabled());
    QTest::mouseClick(w->readButton(), Qt::LeftButton);
  }

  static std::vector<std::string> Tree(ImportWindow* w) { return ChangesTreeText(*w->view()); }
  static std::vector<std::string> Fields(ImportWindow* w) { return ChangesFieldsText(*w->view()); }
  // The errors listed: "QST-Monsters.txt|3|10 (HPs)|...".
  static std::vector<std::string> Errors(ImportWindow* w) {
    std::vector<std::string> out;
    QTableWidget* t = w->errorTable();
    for (int r = 0; r < t->rowCount(); ++r) {
      QString line;
      for (int c = 0; c < t->columnCount(); ++c) line += (c > 0 ? "|" : "") + t->item(r, c)->text();
      out.push_back(line.toStdString());
    }
    return out;
  }
  // Where column `name` is in a text file's header, from 1.
  static std::size_t ColumnOf(const fs::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    std::string header;
    std::getline(in, header);
    std::size_t at = 1;
    for (std::size_t from = 0;; ++at) {
      const std::size_t tab = header.find('\t', from);
      std::string cell = header.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      if (cell == name) return at;
      if (tab == std::string::npos) return 0;
      from = tab + 1;
    }
  }
  QListWidgetItem* ListEntry(ImportWindow* w, const QString& startsWith) {
    for (int i = 0; i < w->fileList()->count(); ++i) {
      if (w->fileList()->item(i)->text().startsWith(startsWith)) return w->fileList()->item(i);
    }
    ADD_FAILURE() << startsWith.toStdString() << " is not listed";
    return nullptr;
  }

  DemoSession session;
  test::TempDir dir;
  fs::path text = dir / "text";
  int snapshots = 0;
};

// One value changed in one text file: Read (which closes the other windows
// first, once the operator says Yes) shows exactly that row with exactly that field, the world's value
// beside the text's, without check boxes; Apply asks once (the counts, the
// file, the copy's folder, No the default), and No writes nothing; Yes
// writes that one field, keeps a copy of the file as it was, says so, and
// clears the view.
TEST_F(ImportWindowTest, ReadShowsTheOneChangedFieldAndApplyWritesItAfterACopy) {
  const std::uint32_t before = MonsterHitPoints(2);
  const std::string after = std::to_string(before + 7);
  ASSERT_TRUE(ChangeTextCell(text / "QST-Monsters.txt", "2", "HPs", after));
  const fs::path unchanged = Snapshot();
  main().action("mnuMonsters")->trigger();
  ASSERT_NE(main().windows().find("frmMonster"), nullptr);

  ImportWindow* w = Open(text);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->applyButton()->isEnabled());
  // Read asks before it closes the other windows: No leaves them open and
  // reads nothing; Yes closes them, then reads.
  const std::string closing =
      "Reading compares the text files with the world as it is, so the other windows close first (each editor "
      "saves the record it shows).\r\n\r\nClose the other windows and read?";
  session.prompter().queueAnswer(core::Answer::No);
  Read(w);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  EXPECT_EQ(session.prompter().shown()[0].kind, core::ScriptedPrompter::Shown::Kind::Question);
  EXPECT_EQ(session.prompter().shown()[0].text, closing);
  EXPECT_NE(main().windows().find("frmMonster"), nullptr);
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(w->result().has_value());
  session.prompter().clear();
  session.prompter().queueAnswer(core::Answer::Yes);
  Read(w);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  EXPECT_EQ(session.prompter().shown()[0].text, closing);
  EXPECT_EQ(main().windows().find("frmMonster"), nullptr);
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(main().busy());
  session.prompter().clear();

  const std::vector<std::string> tree = Tree(w);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0], "Monsters (WCCKNMS2.DB)|1 row");
  EXPECT_TRUE(tree[1].starts_with("Monster 2 (") && tree[1].ends_with(")|changed")) << tree[1];
  EXPECT_EQ(Fields(w), std::vector<std::string>{"Hit Points|" + std::to_string(before) + "|" + after});
  EXPECT_EQ(w->view()->fieldTable()->horizontalHeaderItem(2)->text(), "Text");
  // The whole import is applied: no row is offered for choosing.
  QTreeWidgetItem* file = w->view()->tree()->topLevelItem(0);
  EXPECT_FALSE(file->data(0, Qt::CheckStateRole).isValid());
  EXPECT_FALSE(file->child(0)->data(0, Qt::CheckStateRole).isValid());
  EXPECT_FALSE(file->child(0)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(w->errorTable()->rowCount(), 0);
  EXPECT_EQ(w->summary()->text(), "12 text files read. 1 row changed (1 field), 0 new, 0 deleted.");
  EXPECT_TRUE(w->applyButton()->isEnabled());
  EXPECT_TRUE(session.prompter().texts().empty());

  session.prompter().queueAnswer(core::Answer::No);
  QTest::mouseClick(w->applyButton(), Qt::LeftButton);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  const auto& question = session.prompter().shown()[0];
  EXPECT_EQ(question.kind, core::ScriptedPrompter::Shown::Kind::Question);
  EXPECT_EQ(question.buttons, core::Buttons::YesNo);
  EXPECT_EQ(question.preferred, core::Answer::No);
  EXPECT_EQ(question.title, "Import");
  const std::string asked =
      "Import what the text files change into the world?\r\n1 row changed (1 field), 0 new, 0 deleted.\r\n\r\n"
      "1 row in 1 file:\r\nwccknms2.dat: 1 row\r\n\r\nA copy of the files as they are now will be kept in " +
      (world() / "backups").string();
  EXPECT_TRUE(question.text.starts_with(asked)) << question.text;
  EXPECT_TRUE(Differences(unchanged).empty());
  EXPECT_TRUE(core::ListBackups(world()).empty());
  EXPECT_EQ(Tree(w), tree);

  session.prompter().clear();
  session.prompter().queueAnswer(core::Answer::Yes);
  QTest::mouseClick(w->applyButton(), Qt::LeftButton);
  EXPECT_EQ(MonsterHitPoints(2), before + 7);
  EXPECT_EQ(Differences(unchanged), std::vector<std::string>{"Monster 2 changed HitPoints"});
  const std::vector<core::BackupEntry> backups = core::ListBackups(world());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].complete) << backups[0].why;
  EXPECT_EQ(backups[0].operation, "import");
  EXPECT_TRUE(fs::exists(backups[0].folder / "WCCKNMS2.DB"));
  EXPECT_FALSE(fs::exists(backups[0].folder / "WCCITEM2.DB"));
  // The copy holds the monster as it was.
  EXPECT_EQ(Differences(backups[0].folder), std::vector<std::string>{"Monster 2 changed HitPoints"});

  const std::vector<std::string> texts = session.prompter().texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].starts_with("Import complete: 1 row written\r\nwccknms2.dat: 1")) << texts[1];
  EXPECT_EQ(w->summary()->text().toStdString(),
            "Imported: 1 row written (wccknms2.dat: 1). The files as they were are kept in " +
                backups[0].folder.string() + ".");
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(w->result().has_value());
  EXPECT_FALSE(w->applyButton()->isEnabled());

  // Read again: the text and the world now agree.
  Read(w);
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_EQ(w->summary()->text(), "12 text files read. 0 rows changed (0 fields), 0 new, 0 deleted: nothing to do.");
}

// Lines that cannot be read: each listed with its file, line, column (with
// its name) and why, in the window's table; a good change in another file
// is shown, yet nothing can be applied, and nothing was written.
TEST_F(ImportWindowTest, LinesThatCannotBeReadAreListedAndNothingCanBeApplied) {
  struct Case {
    const char* file;
    const char* key;
    const char* column;
    const char* value;
    const char* why;
  };
  const Case cases[] = {
      {"QST-Monsters.txt", "2", "HPs", "12a", "\"12a\" is not a whole number"},
      {"QST-Items.txt", "3", "Weight", "99999999999", "99999999999 is outside the field's range, from -32768 to 32767"},
  };
  const fs::path unchanged = Snapshot();
  ImportWindow* w = Open({});
  ASSERT_NE(w, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.column + " " + c.value);
    const fs::path folder = dir / ("case" + std::to_string(++n));
    Export(folder);
    ASSERT_TRUE(ChangeTextCell(folder / c.file, c.key, c.column, c.value));
    // A good change in the spells, shown but not written.
    ASSERT_TRUE(ChangeTextCell(folder / "QST-Spells.txt", "1", "Mana", "77"));
    w->SetFolder(folder);
    Read(w);

    const std::vector<std::string> errors = Errors(w);
    ASSERT_EQ(errors.size(), 1u);
    // Rows are in key order after the header: row N is on line N + 1.
    const std::string where = std::string(c.file) + "|" + std::to_string(std::stoi(c.key) + 1) + "|" +
                              std::to_string(ColumnOf(folder / c.file, c.column)) + " (" + c.column + ")|";
    EXPECT_EQ(errors[0], where + c.why);
    const QString tip = w->errorTable()->item(0, 3)->toolTip();
    EXPECT_TRUE(tip.startsWith(QString("%1, line %2, column ").arg(c.file, QString::number(std::stoi(c.key) + 1))))
        << tip.toStdString();

    const std::vector<std::string> tree = Tree(w);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0], "Spells (WCCSPEL2.DB)|1 row");
    EXPECT_EQ(w->summary()->text(),
              "12 text files read. 1 row changed (1 field), 0 new, 0 deleted; 1 error: nothing is written. "
              "Put the lines listed under Errors right, and read again.")
        << w->summary()->text().toStdString();
    EXPECT_FALSE(w->applyButton()->isEnabled());
    w->Apply();
  }
  EXPECT_TRUE(Differences(unchanged).empty());
  EXPECT_TRUE(core::ListBackups(world()).empty());
}

// An export read back unchanged: nothing listed, nothing to do, nothing to
// apply, nothing asked.
TEST_F(ImportWindowTest, AnUnchangedExportHasNothingToDo) {
  ImportWindow* w = Open(text);
  ASSERT_NE(w, nullptr);
  Read(w);
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_EQ(w->errorTable()->rowCount(), 0);
  EXPECT_EQ(w->summary()->text(), "12 text files read. 0 rows changed (0 fields), 0 new, 0 deleted: nothing to do.");
  ASSERT_TRUE(w->result().has_value());
  EXPECT_TRUE(w->result()->changes().empty());
  EXPECT_FALSE(w->applyButton()->isEnabled());
  EXPECT_TRUE(session.prompter().texts().empty());
}

// The folder shown first is the export's last one when it exists, else the
// world's; files the folder lacks are marked and cannot be read; Browse
// changes the folder. Only the files checked are read, "Delete rows missing
// from the text" makes the rows no line names deleted rows, and any change
// of these choices forgets what was read with the others.
TEST_F(ImportWindowTest, TheFolderAndTheChoicesDecideWhatIsRead) {
  ImportWindow* w = Open({});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->folder(), world());
  EXPECT_EQ(w->fileList()->count(), 12);
  for (int i = 0; i < w->fileList()->count(); ++i) {
    const QListWidgetItem* item = w->fileList()->item(i);
    EXPECT_TRUE(item->text().endsWith(" (missing)")) << item->text().toStdString();
    EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(item->checkState(), Qt::Checked);
  }
  EXPECT_FALSE(w->readButton()->isEnabled());
  EXPECT_EQ(w->summary()->text(),
            "The folder holds none of the text files of the export (QST-Items.txt and the others).");
  main().windows().find("frmImport")->close();

  // The export's folder, once the settings keep it.
  session.settings().Write("Options", "ExportPath", text.string());
  w = Open({});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->folder(), text);
  EXPECT_EQ(w->chosenFiles().size(), 12u);
  EXPECT_TRUE(w->readButton()->isEnabled());

  // Browse: Cancel keeps the folder; a folder holding only some files.
  const fs::path some = dir / "some";
  fs::create_directories(some);
  fs::copy_file(text / "QST-Items.txt", some / "qst-items.txt");
  fs::copy_file(text / "QST-Monsters.txt", some / "QST-Monsters.txt");
  int asked = 0;
  w->chooseFolder = [&] { return ++asked == 1 ? QString() : QString::fromStdString(some.string()); };
  QTest::mouseClick(w->browseButton(), Qt::LeftButton);
  EXPECT_EQ(w->folder(), text);
  QTest::mouseClick(w->browseButton(), Qt::LeftButton);
  EXPECT_EQ(w->folder(), some);
  EXPECT_EQ(w->chosenFiles(), (std::vector<GameFileId>{GameFileId::Item, GameFileId::Monster}));
  EXPECT_EQ(ListEntry(w, "QST-Items.txt")->text(), "QST-Items.txt");
  EXPECT_EQ(ListEntry(w, "QST-Spells.txt")->text(), "QST-Spells.txt (missing)");

  // Item 2 given another weight and monster 2 other hit points.
  ASSERT_TRUE(ChangeTextCell(some / "qst-items.txt", "2", "Weight", "55"));
  ASSERT_TRUE(ChangeTextCell(some / "QST-Monsters.txt", "2", "HPs", "321"));
  Read(w);
  EXPECT_EQ(w->summary()->text(), "2 text files read. 2 rows changed (2 fields), 0 new, 0 deleted.");

  // The monsters unchecked: the result read before is forgotten.
  ListEntry(w, "QST-Monsters.txt")->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(w->result().has_value());
  EXPECT_FALSE(w->applyButton()->isEnabled());
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  Read(w);
  std::vector<std::string> tree = Tree(w);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_TRUE(tree[1].starts_with("Item 2 (")) << tree[1];

  // Item 3's line taken out: left alone, or deleted with the box checked.
  {
    std::ifstream in(some / "qst-items.txt", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = all.find("\r\n3\t");
    ASSERT_NE(at, std::string::npos);
    all.erase(at, all.find("\r\n", at + 2) - at);
    in.close();
    std::ofstream(some / "qst-items.txt", std::ios::binary | std::ios::trunc) << all;
  }
  Read(w);
  EXPECT_EQ(Tree(w).size(), 2u);
  w->deleteMissingBox()->setChecked(true);
  EXPECT_FALSE(w->result().has_value());
  Read(w);
  tree = Tree(w);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_TRUE(tree[2].starts_with("Item 3 (") && tree[2].ends_with("|only in the world")) << tree[2];
  EXPECT_EQ(w->summary()->text(), "1 text file read. 1 row changed (1 field), 0 new, 1 deleted.");

  // None checked: nothing to read.
  QTest::mouseClick(w->findChild<QPushButton*>("cmdNone"), Qt::LeftButton);
  EXPECT_FALSE(w->readButton()->isEnabled());
  EXPECT_EQ(w->summary()->text(), "Check the text files to read.");
  QTest::mouseClick(w->findChild<QPushButton*>("cmdAll"), Qt::LeftButton);
  EXPECT_EQ(w->chosenFiles().size(), 2u);
  EXPECT_TRUE(session.prompter().texts().empty());
}

// A text file gone between listing and reading: the failure names it,
// nothing is listed and nothing was written.
TEST_F(ImportWindowTest, AFailureToReadNamesTheFileAndListsNothing) {
  ASSERT_TRUE(ChangeTextCell(text / "QST-Monsters.txt", "2", "HPs", "321"));
  const fs::path unchanged = Snapshot();
  ImportWindow* w = Open(text);
  ASSERT_NE(w, nullptr);
  fs::remove(text / "QST-Spells.txt");
  Read(w);
  ASSERT_EQ(session.prompter().shown().size(), 1u);
  const auto& shown = session.prompter().shown()[0];
  EXPECT_EQ(shown.icon, core::Icon::Critical);
  EXPECT_EQ(shown.text, "The text files in " + text.string() + " could not be read:\r\n" +
                            (text / "QST-Spells.txt").string() + ": no such file\r\n\r\nNothing was changed.");
  EXPECT_EQ(w->summary()->text(), "The text files could not be read; nothing is listed.");
  EXPECT_EQ(w->view()->tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(w->applyButton()->isEnabled());
  EXPECT_TRUE(Differences(unchanged).empty());
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(main().busy());
}

}  // namespace
}  // namespace qst::gui
