// Bringing the text export back into a world: an unchanged export (of the
// demo world and of a world of edge values, as written and as a spreadsheet
// saves it) changes nothing; each kind of column changes exactly its field;
// new rows and missing rows; and every line that cannot be read is refused
// with its file, line and column, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "btrieve/file_names.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/store_rows.h"
#include "core/export/database_export.h"
#include "core/import/text_import.h"
#include "core/records/records.h"
#include "support/demo_world.h"
#include "support/export_world.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using G = GameFileId;
using test::ExportWorld;
using test::ExportWorldOptions;

// ---------------------------------------------------------------------------
// Helpers

// Every row of every store of an open world, by file.
std::map<GameFileId, std::vector<StoredRow>> Stores(GameFileSet& files) {
  // A record manager of its own reads the stores by their paths, so the comparison rests on what
  // is stored and not on buffers of the open world.
  bt::RecordManager manager;
  std::map<GameFileId, std::vector<StoredRow>> all;
  for (const GameFileInfo& info : GameFileTable()) {
    std::string why;
    // Indexing the map creates the entry before the read, so a store without rows is present as an
    // empty list and at() in the tests finds it.
    EXPECT_EQ(ReadStoreRows(manager, files.file(info.id).Path, all[info.id], why), 0) << why;
  }
  return all;
}

void ExportAll(GameFileSet& files, const fs::path& folder, ScriptedPrompter& prompter) {
  ExportRequest request{folder, "cc", {}};
  for (const ExportFile& f : ExportFiles()) request.checked.push_back(f.id);
  SilentProgress progress;
  // ASSERT needs a function that returns void, and it leaves only this helper: the calling test
  // goes on after a failed export.
  ASSERT_TRUE(ExportTextFiles(files, request, prompter, progress).complete);
  // The tests compare the prompter's texts after an import, so the export's closing message must
  // not be among them.
  prompter.clear();
}

ImportDiff Import(GameFileSet& files, const fs::path& folder, bool deleteMissing = false) {
  ImportDiff diff;
  std::string why;
  // The empty list in the middle selects no particular files, and the import then reads all
  // twelve. A result of 0 means the files could be read; refused lines do not change it and are
  // found in diff.errors.
  EXPECT_EQ(ReadImport(files, {folder, {}, deleteMissing}, diff, why), 0) << why;
  return diff;
}

std::vector<std::string> ErrorTexts(const ImportDiff& diff) {
  std::vector<std::string> texts;
  for (const ImportError& e : diff.errors) texts.push_back(ImportErrorText(e));
  return texts;
}

std::string Read(const fs::path& path) { return test::ReadAll(path); }
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The lines of an exported file (split at CR LF), and back.
std::vector<std::string> Lines(const std::string& text) {
  // Works on lines, not records: a textblock with a CR LF inside becomes several entries. A last
  // line without a line end is kept, and a text ending in CR LF yields no empty entry behind it,
  // so Joined gives back such a text byte for byte.
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find('\t', from)) != std::string::npos; from = at + 1) {
    cells.push_back(line.substr(from, at - from));
  }
  // The rest after the last tab is a cell even when it is empty: "1\tBob\t" gives "1", "Bob" and
  // "". Because of that Tabbed restores the tab at the end of a line.
  cells.push_back(line.substr(from));
  return cells;
}
std::string Tabbed(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
  return out;
}

// Sets cell `column` (from 0) of line `line` (from 0) of an exported file.
void SetCell(const fs::path& path, std::size_t line, std::size_t column, const std::string& value) {
  std::vector<std::string> lines = Lines(Read(path));
  std::vector<std::string> cells = Cells(lines.at(line));
  cells.at(column) = value;
  lines[line] = Tabbed(cells);
  Write(path, Joined(lines));
}

// How a spreadsheet saves a text file it opened: each line (split at its
// line feed) a row, each tab a new cell; every row as long as the longest,
// the empty columns at the end left out; a cell holding a quote in quotes,
// its quotes doubled; LF line ends; the text in UTF-8.
std::string SpreadsheetSaved(const std::string& exported) {
  // Splitting at the line feed alone tears a textblock with line breaks into several rows, as
  // opening the file in a spreadsheet would. The import has to put them together again.
  std::vector<std::vector<std::string>> rows;
  std::size_t from = 0;
  while (from < exported.size()) {
    std::size_t at = exported.find('\n', from);
    if (at == std::string::npos) at = exported.size();
    std::string line = exported.substr(from, at - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(Cells(line));
    from = at + 1;
  }
  // The width is the last column that holds something in at least one row. The items' header has
  // 96 names and a tab behind the last, so 97 cells; the 97th is empty in each row and falls away.
  std::size_t width = 0;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i].empty()) width = std::max(width, i + 1);
    }
  }
  std::string out;
  for (auto& row : rows) {
    // Shortens the long rows and fills up the short ones. The second line of a textblock gets tabs
    // behind its closing marker this way, and a blank line inside a text becomes a line of tabs.
    row.resize(width);
    for (auto& cell : row) {
      // A cell without a quote stays bare. Tabs need no quotes at this point, since they have
      // already split the line into cells.
      if (cell.find('"') == std::string::npos) continue;
      std::string quoted = "\"";
      // Doubles each quote: the cell say "x" becomes "say ""x""" with its outer quotes.
      for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      cell = quoted + "\"";
    }
    out += Cp437ToUtf8(Tabbed(row)) + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// A world of edge values: the export tests' world (NULs inside names, blanks
// around message lines, values outside their lists, amounts of 4294967295,
// experience in exponent form, a class numbered above 32767), with
// textblocks of every kind (2000 characters, hidden bytes behind the text,
// line breaks of both kinds, quotes and tabs in their lines) and an empty
// action file.

bt::RecordBytes TextblockRow(int number, int part, int linkTo, const std::string& stored) {
  TextblockRecord r{};
  r.PartNumber = static_cast<std::int16_t>(part);
  // The reserved bytes are part of what a stored textblock must carry, so the row uses the same
  // filler that the insert test expects of a new row.
  std::copy(kTextblockKeyFiller.begin(), kTextblockKeyFiller.end(), r.Reserved2.begin());
  r.Number = number;
  r.LinkTo = linkTo;
  // Copies the full width of the field whatever the text's length, so the caller must pass at
  // least that many bytes. The texts below are encoded or filled up to the data width for this
  // reason.
  std::memcpy(r.Data.data(), stored.data(), r.Data.size());
  bt::RecordBytes row(InfoOf(G::Textblock).bufferLength, 0);
  StructToRow(row.data(), FieldMapOf(G::Textblock), &r);
  return row;
}

// 2000 characters of coloured lines, some holding quotes and tabs, one
// ending in a tab.
std::string FullText() {
  std::string text;
  // The loop runs past 2000 characters and the resize cuts back to exactly that. The colour digit
  // goes round from 0 to 7.
  for (int k = 0; text.size() < 2000; ++k) {
    text += "\x1b[1;3" + std::to_string(k % 8) + "m" + "Line " + std::to_string(k) + ": \"said\"\tand \xC4\xC4 ";
    if (k % 5 == 4) text += "\t";
    text += "\r\n";
  }
  text.resize(2000);
  // The cut may fall between a CR and its LF. The lone CR left at the end is replaced, so the text
  // ends in an ordinary character.
  if (text.back() == '\r') text.back() = 'x';
  return text;
}

ExportWorldOptions EdgeOptions() {
  ExportWorldOptions o;
  o.empty = {G::Action};
  // Stored bytes the text does not show: a byte below 32 inside, and after
  // the text's end (a stored space) bytes that never decode.
  std::string hidden;
  // A stored character is the shown one plus 32: 'S', 83, is stored as 115. A stored space, 32,
  // therefore decodes to 0 and ends the text, and the "XYZ" behind it is not shown.
  for (char c : std::string("Short")) hidden += static_cast<char>(c + 32);
  hidden.insert(2, "\x05");
  hidden += " XYZ";
  hidden.resize(kTextblockDataWidth, '\0');
  // Besides the full text and the hidden bytes: an all-zero data field, which is an empty text,
  // and one that puts a lone line feed, a closing marker, a quote at the start of a line and a tab
  // before a line end into the text itself.
  o.rows[G::Textblock] = {
      TextblockRow(1, 0, 0, EncodeTextblockText(FullText())),
      TextblockRow(2, 0, 1, hidden),
      TextblockRow(1, 1, 0, std::string(kTextblockDataWidth, '\0')),
      TextblockRow(3, 0, 0, EncodeTextblockText("a\nlone feed [/TBLOCK] inside\r\n\"Welcome\"\tthere\t\r\nend")),
  };
  return o;
}

// ---------------------------------------------------------------------------
// Round trips

TEST(ImportRoundTrip, TheDemoWorldExportedChangesNothing) {
  test::OpenDemoWorld w;
  test::TempDir out;
  ExportAll(*w.files, out.path(), w.prompter);
  const auto before = Stores(*w.files);
  // With deletion asked for, a record that the export left out or the import failed to recognise
  // would count as a deleted row. Without it such a loss could go unnoticed.
  const ImportDiff diff = Import(*w.files, out.path(), true);
  EXPECT_EQ(ErrorTexts(diff), std::vector<std::string>{});
  ASSERT_EQ(diff.files.size(), kExportFileCount);
  for (const FileImport& f : diff.files) {
    EXPECT_TRUE(f.diff.equal()) << f.textFile;
    EXPECT_EQ(f.storedRows, before.at(f.file).size()) << f.textFile;
    EXPECT_EQ(f.rowsAfter, before.at(f.file).size()) << f.textFile;
    // Keeps the equality above from being trivial: each file of the demo world does bring rows to
    // compare.
    EXPECT_GT(f.textRows, 0u) << f.textFile;
  }
  SilentProgress progress;
  ToolHost host{w.prompter, progress, true, {}, {}};
  // An import without changes is not started at all. It tells the user so and leaves the stores
  // alone.
  EXPECT_FALSE(ApplyImport(*w.files, host, diff).started);
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"The text files ask for no change, so nothing was changed."});
  EXPECT_TRUE(Stores(*w.files) == before);
}

TEST(ImportRoundTrip, AWorldOfEdgeValuesExportedChangesNothingAsWrittenOrAsASpreadsheetSavesIt) {
  ExportWorld w(EdgeOptions());
  ExportAll(*w.files, w.out, w.prompter);
  // The action store is empty and its file has no header either. The import must take this for "no
  // records" and not for a damaged file.
  ASSERT_EQ(Read(w.out / "QST-Actions.txt"), "");  // the empty file
  ASSERT_NE(Read(w.out / "QST-Textblocks.txt").find("[TBLOCK]" + FullText() + "[/TBLOCK]"), std::string::npos);
  const auto before = Stores(*w.files);
  {
    SCOPED_TRACE("as the export wrote the files");
    const ImportDiff diff = Import(*w.files, w.out, true);
    EXPECT_EQ(ErrorTexts(diff), std::vector<std::string>{});
    EXPECT_EQ(diff.changes().size(), 0u) << ImportSummary(diff);
  }
  {
    SCOPED_TRACE("as a spreadsheet saves them");
    test::TempDir saved;
    for (const ExportFile& f : ExportFiles()) Write(saved / f.textFile, SpreadsheetSaved(Read(w.out / f.textFile)));
    // The spreadsheet's form differs where it matters: quotes, LF, UTF-8,
    // the trailing tab gone, textblock lines padded.
    const std::string items = Read(saved / "QST-Items.txt");
    // These checks are about the conversion, not the import: if it changed nothing, the second
    // round trip would only repeat the first.
    ASSERT_EQ(items.find('\r'), std::string::npos);
    ASSERT_NE(Read(saved / "QST-Textblocks.txt").find("\"\"said\"\""), std::string::npos);
    ASSERT_NE(Read(saved / "QST-Textblocks.txt").find("\xE2\x94\x80"), std::string::npos);  // U+2500
    const ImportDiff diff = Import(*w.files, saved.path(), true);
    EXPECT_EQ(ErrorTexts(diff), std::vector<std::string>{});
    EXPECT_EQ(diff.changes().size(), 0u) << ImportSummary(diff);
    // Read as UTF-8 where the text holds characters beyond ASCII.
    const auto textblocks = std::find_if(diff.files.begin(), diff.files.end(),
                                         [](const FileImport& f) { return f.file == G::Textblock; });
    ASSERT_NE(textblocks, diff.files.end());
    // The other files may hold plain ASCII, where both encodings have the same bytes, so the
    // textblocks are the file that shows the choice.
    EXPECT_EQ(textblocks->encoding, TextEncoding::Utf8);
  }
  EXPECT_TRUE(Stores(*w.files) == before);
}

// Writes `name` into the Name of the first item and `line` into Line1 of
// the first message, as an editor saves them.
void PutTexts(GameFileSet& files, const std::string& name, const std::string& line) {
  GameFile& items = files.file(G::Item);
  ASSERT_EQ(items.Call(bt::op::kGetFirst), 0);
  items.ToRecord();
  WriteFixedText(files.Item.Name, name);
  items.FromRecord();
  ASSERT_EQ(items.Call(bt::op::kUpdate), 0);
  GameFile& messages = files.file(G::Message);
  ASSERT_EQ(messages.Call(bt::op::kGetFirst), 0);
  messages.ToRecord();
  WriteFixedText(files.Message.Line1, line);
  messages.FromRecord();
  ASSERT_EQ(messages.Call(bt::op::kUpdate), 0);
}

// The export writes a text's tab as it is, so the line of such a row holds
// more values than the header has columns: as the export wrote it, it is
// that row unchanged; changed, it is refused, naming the text columns a tab
// in which makes the line so; and one line naming the row twice is still
// a duplicate.
TEST(ImportRoundTrip, ATextHoldingATabReadsBackAsItsRowAndAChangedLineNamesWhereTheTabCanBe) {
  ExportWorld w;
  PutTexts(*w.files, "Long\tsword", "Hello\tthere\t\tfriend");
  ExportAll(*w.files, w.out, w.prompter);
  const std::vector<std::string> items = Lines(Read(w.out / "QST-Items.txt"));
  ASSERT_EQ(Cells(items[1]).size(), Cells(items[0]).size() + 1);
  std::vector<std::string> header = Cells(items[0]);
  if (header.back().empty()) header.pop_back();  // the tab that ends the header
  const std::size_t itemColumns = header.size();
  const auto before = Stores(*w.files);
  {
    SCOPED_TRACE("as the export wrote it");
    const ImportDiff diff = Import(*w.files, w.out, true);
    EXPECT_EQ(ErrorTexts(diff), std::vector<std::string>{});
    EXPECT_EQ(diff.changes().size(), 0u) << ImportSummary(diff);
    for (const FileImport& f : diff.files) EXPECT_EQ(f.rowsAfter, before.at(f.file).size()) << f.textFile;
  }
  {
    SCOPED_TRACE("changed after the tab");
    std::vector<std::string> lines = items;
    lines[1] += "x";  // the last column's value, changed
    Write(w.out / "QST-Items.txt", Joined(lines));
    std::vector<std::string> messages = Lines(Read(w.out / "QST-Messages.txt"));
    const std::string original = messages[1];
    messages[1] = "0" + messages[1];  // the number, changed
    Write(w.out / "QST-Messages.txt", Joined(messages));
    const ImportDiff diff = Import(*w.files, w.out);
    const std::string more = ": the line has more values than the " + std::to_string(itemColumns) +
                             " columns of the header; a tab in the text of ";
    // Any item text could hold the tab; a message's Line3 could not, as
    // its own text fills the line.
    EXPECT_EQ(ErrorTexts(diff),
              (std::vector<std::string>{
                  "QST-Messages.txt, line 2, column 5: the line has more values than the 4 columns of the header; a "
                  "tab in the text of column 2 \"Line1\" or column 3 \"Line2\" would make it so",
                  "QST-Items.txt, line 2, column " + std::to_string(itemColumns + 1) + more +
                      "column 2 \"Name\" or column 3 \"Desc 1\" or column 4 \"Desc 2\" or column 5 \"Desc 3\" or "
                      "column 6 \"Desc 4\" or column 7 \"Desc 5\" or column 8 \"Desc 6\" would make it so"}));
    messages[1] = original;
    messages.push_back(original);
    Write(w.out / "QST-Messages.txt", Joined(messages));
    Write(w.out / "QST-Items.txt", Joined(items));
    EXPECT_EQ(ErrorTexts(Import(*w.files, w.out)),
              std::vector<std::string>{"QST-Messages.txt, line " + std::to_string(messages.size()) +
                                       ", column 1 \"Number\": the record of line 2 again: each record may have one "
                                       "line"});
  }
  EXPECT_TRUE(Stores(*w.files) == before);
}

// ---------------------------------------------------------------------------
// Changes

struct Change {
  const char* name;
  G file;
  std::function<void(const fs::path& out)> edit;  // on the exported files
  std::string record;                             // RecordText of the row changed
  std::vector<std::vector<std::string>> fields;   // {field, before, after} as the editors show them
};

// The expected fields are stored values, not the text's. Room column 93 is the quantity of item 0
// (32 fixed and 60 exit columns come before item 0 at 92), and its 5 is stored as 4. A class with
// minimum 4 and maximum 7 that gets a minimum of 6 keeps 7, so the range becomes 1. Experience
// 7000000001 is stored as 7 billions and 1 unit.
std::vector<Change> Changes() {
  // Lines of the export world's files: 0 is the header, then the rows in
  // key order.
  return {
      {"a number", G::Item, [](const fs::path& o) { SetCell(o / "QST-Items.txt", 1, 9, "4"); }, "1",
       {{"Weight", "3", "4"}}},
      {"a name holding a NUL, written as the editor writes a name", G::Item,
       [](const fs::path& o) { SetCell(o / "QST-Items.txt", 1, 1, "Rusty Dagger"); }, "1",
       {{"Name", "Rusty", "Rusty Dagger"}}},
      {"a message line, its blanks at the end not counted as a change", G::Message,
       [](const fs::path& o) {
         SetCell(o / "QST-Messages.txt", 2, 1, "  indented   ");  // as before
         // The stored line has a NUL after "ab", so the editors show "ab" as the old value
         // although the export wrote "abcd". The unchanged text would count as no change; the
         // added character makes the whole line new.
         SetCell(o / "QST-Messages.txt", 2, 2, "abcd!");
       },
       "2", {{"Line2", "ab", "abcd!"}}},
      {"a quantity, stored as one less", G::Room, [](const fs::path& o) { SetCell(o / "QST-Rooms.txt", 1, 93, "5"); },
       "1/1", {{"RoomItemQty[0]", "0", "4"}}},
      {"a class's minimum hit points: the range follows, the maximum stays", G::Class,
       [](const fs::path& o) { SetCell(o / "QST-Classes.txt", 2, 2, "6"); }, "1",
       {{"MinHP", "4", "6"}, {"HPRange", "3", "1"}}},
      {"a percentage shown plus 100 and a combat level shown minus 2", G::Class,
       [](const fs::path& o) {
         // The stored percentage is the text's less 100: 160 gives 60.
         SetCell(o / "QST-Classes.txt", 2, 4, "160");
         // The stored combat level is the text's plus 2: 7 gives 9.
         SetCell(o / "QST-Classes.txt", 2, 6, "7");
       },
       "1", {{"ExpPercent", "50", "60"}, {"Combat", "5", "9"}}},
      {"a date and a time", G::Monster,
       [](const fs::path& o) {
         SetCell(o / "QST-Monsters.txt", 1, 19, "12/01/2003");
         // The seconds are odd on purpose. Times are kept in steps of two seconds, so 08:05:07 is
         // stored as 08:05:06, and the second import at the end must still see no change.
         SetCell(o / "QST-Monsters.txt", 1, 20, "08:05:07");
       },
       "1", {{"DateKilled", "03/15/1999", "12/01/2003"}, {"TimeKilled", "13:45:30", "08:05:06"}}},
      {"an unsigned amount", G::Bank, [](const fs::path& o) { SetCell(o / "QST-Bankbooks.txt", 1, 2, "5"); },
       "Sysop at 2", {{"Amount", "4294967295", "5"}}},
      {"the experience, split into billions and units", G::User,
       [](const fs::path& o) { SetCell(o / "QST-Users.txt", 2, 6, "7000000001"); }, "Sysop",
       {{"ExperienceBillions", "2", "7"}, {"ExperienceUnits", "500000123", "1"}}},
      {"a list's value where the stored one was outside the list", G::Shop,
       [](const fs::path& o) { SetCell(o / "QST-Shops.txt", 2, 6, "3"); }, "2", {{"ClassLimit", "-1", "3"}}},
      {"a textblock's text", G::Textblock,
       [](const fs::path& o) {
         std::string text = Read(o / "QST-Textblocks.txt");
         const std::string from = "Hi\x1b[0m\r\nLine two[/TBLOCK]";
         // The new text has one line more than the old, so the record now takes three lines of the
         // file and the records behind it move down. The editors show the escape character as a
         // left arrow.
         text.replace(text.find(from), from.size(), "Hi\x1b[0m\r\nLine 2\r\nand three[/TBLOCK]");
         Write(o / "QST-Textblocks.txt", text);
       },
       "1", {{"Data", "\u2190[1;33mHi\u2190[0m\nLine two", "\u2190[1;33mHi\u2190[0m\nLine 2\nand three"}}},
  };
}

TEST(ImportChanges, EachKindOfColumnChangesExactlyItsFieldsAndKeepsEveryOtherByte) {
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.name);
    // Each change gets a fresh world, so the single changed row is the one edited here and no
    // earlier change adds to it.
    ExportWorld w;
    ExportAll(*w.files, w.out, w.prompter);
    const auto before = Stores(*w.files);
    c.edit(w.out);
    const ImportDiff diff = Import(*w.files, w.out);
    ASSERT_EQ(ErrorTexts(diff), std::vector<std::string>{});
    // changes() gives pointers into the diff, so the diff must stay alive and unaltered while the
    // row below is in use.
    const auto changes = diff.changes();
    ASSERT_EQ(changes.size(), 1u) << ImportSummary(diff);
    const RowChange& row = *changes.front();
    EXPECT_EQ(row.file, c.file);
    EXPECT_EQ(row.kind, RowChangeKind::Changed);
    EXPECT_EQ(RecordText(row.record), c.record);
    std::vector<std::vector<std::string>> fields;
    for (const FieldChange& f : row.fields) fields.push_back({f.field, f.world, f.other});
    EXPECT_EQ(fields, c.fields);

    SilentProgress progress;
    ToolHost host{w.prompter, progress, true, {}, {}};
    const ToolOutcome outcome = ApplyImport(*w.files, host, diff);
    EXPECT_TRUE(outcome.completed);
    // The row written is the stored row with those fields' bytes changed,
    // every other byte (and every other row) as it was.
    const auto after = Stores(*w.files);
    for (const auto& [file, rows] : before) {
      if (file != c.file) {
        EXPECT_TRUE(after.at(file) == rows) << InfoOf(file).entity;
        continue;
      }
      ASSERT_EQ(after.at(file).size(), rows.size());
      std::size_t differing = 0;
      // Rows are compared by position. That works because none of the changes touches a key, so
      // number and order of the rows stay the same.
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& was = rows[i].data;
        const auto& now = after.at(file)[i].data;
        if (was == now) continue;
        ++differing;
        ASSERT_EQ(was.size(), now.size());
        for (std::size_t b = 0; b < was.size(); ++b) {
          if (was[b] == now[b]) continue;
          const bool inField = std::any_of(row.fields.begin(), row.fields.end(), [&](const FieldChange& f) {
            // A field covers the bytes from its offset up to, but not including, offset plus
            // width. A field of width 2 at offset 10 allows changes in bytes 10 and 11.
            return b >= f.offset && b < std::size_t{f.offset} + f.width;
          });
          EXPECT_TRUE(inField) << "byte " << b << " changed outside the fields";
        }
      }
      EXPECT_EQ(differing, 1u);
    }
    // Reading the same files again catches a value that is written in another form than it is
    // compared in and would be reported as a change each time.
    EXPECT_TRUE(Import(*w.files, w.out).changes().empty()) << "the text and the world agree after the import";
  }
}

TEST(ImportChanges, NewKeysAreInsertedAsTheEditorsInsertAndMissingRowsStayUnlessDeleted) {
  ExportWorld w;
  ExportAll(*w.files, w.out, w.prompter);
  // A new item (a copy of line 2 under number 7), a new bankbook, a new
  // textblock; the bread (line 3 of the items) left out.
  std::vector<std::string> items = Lines(Read(w.out / "QST-Items.txt"));
  // Cells of the dagger's line, which has no line break inside, so one line is one record. Only
  // number and name change; the checks further down expect the dagger's other values in the new
  // item.
  std::vector<std::string> cells = Cells(items[1]);
  cells[0] = "7";
  cells[1] = "Knife";
  // Overwriting the bread's line does two things at once: item 7 is new and item 2 is missing.
  items[2] = Tabbed(cells);
  Write(w.out / "QST-Items.txt", Joined(items));
  Write(w.out / "QST-Bankbooks.txt", Read(w.out / "QST-Bankbooks.txt") + "Newcomer\t2\t10\t\r\n");
  Write(w.out / "QST-Textblocks.txt", Read(w.out / "QST-Textblocks.txt") + "9\t0\t0\t[TBLOCK]New\r\ntext[/TBLOCK]\r\n");

  // Both passes only read and compare. The stores are still untouched when the import after the
  // loop is applied.
  for (const bool deleteMissing : {false, true}) {
    SCOPED_TRACE(deleteMissing ? "--delete-missing" : "missing rows kept");
    const ImportDiff diff = Import(*w.files, w.out, deleteMissing);
    ASSERT_EQ(ErrorTexts(diff), std::vector<std::string>{});
    std::vector<std::string> rows;
    for (const RowChange* c : diff.changes()) {
      rows.push_back(std::string(InfoOf(c->file).entity) + " " + RecordText(c->record) + " " + RowChangeText(c->kind));
    }
    std::vector<std::string> expected = {"Item 7 only in the other", "Bank Newcomer at 2 only in the other",
                                         "Textblock 9 only in the other"};
    // Changes are listed by file and, within a file, by key, so item 2 comes before item 7.
    if (deleteMissing) expected.insert(expected.begin(), "Item 2 only in the world");
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(diff.newRows(), 3u);
    EXPECT_EQ(diff.deletedRows(), deleteMissing ? 1u : 0u);
    const FileImport& itemFile = diff.files.at(1);
    ASSERT_EQ(itemFile.file, G::Item);
    EXPECT_EQ(itemFile.storedRows, 2u);
    // Two rows are stored and one is new, which makes three; with deletion the bread leaves and
    // two remain.
    EXPECT_EQ(itemFile.rowsAfter, deleteMissing ? 2u : 3u);
    EXPECT_EQ(itemFile.diff.worldRows, 2u);
    EXPECT_EQ(itemFile.diff.otherRows, itemFile.rowsAfter);
  }

  const ImportDiff diff = Import(*w.files, w.out);
  SilentProgress progress;
  ToolHost host{w.prompter, progress, true, {}, {}};
  ASSERT_TRUE(ApplyImport(*w.files, host, diff).completed);
  const auto after = Stores(*w.files);
  // Each new row as its editor's Insert lays it down: zero bytes under the
  // text's values, the bankbook's owner padded with NULs, the textblock's
  // key filler; the bread is still there.
  const auto& itemRows = after.at(G::Item);
  ASSERT_EQ(itemRows.size(), 3u);
  ItemRecord knife{};
  // Row 2 is the new item, since the rows come in key order: 1, 2, 7.
  RowToStruct(itemRows[2].data.data(), FieldMapOf(G::Item), &knife);
  EXPECT_EQ(knife.Number, 7);
  // The length is given because the expected bytes hold a NUL: five letters, the NUL that ends the
  // name and the first of the blanks behind it. Without the 7 the comparison string would end at
  // "Knife".
  EXPECT_EQ(std::string(knife.Name.data(), 7), std::string("Knife\0 ", 7));
  EXPECT_EQ(knife.Weight, 3);
  // The dagger's text holds the wrapped number -294967296, and the new row must store exactly that
  // value.
  EXPECT_EQ(knife.DestructMsg, static_cast<std::int32_t>(4000000000LL - 4294967296LL));
  EXPECT_EQ(itemRows[2].data.size(), InfoOf(G::Item).bufferLength);
  const auto& bankRows = after.at(G::Bank);
  ASSERT_EQ(bankRows.size(), 3u);
  const auto newcomer = std::find_if(bankRows.begin(), bankRows.end(),
                                     [](const StoredRow& r) { return r.key.rfind("Newcomer", 0) == 0; });
  ASSERT_NE(newcomer, bankRows.end());
  // Eight letters and 22 NULs fill the 30 bytes of the owner's name; here NULs follow the name,
  // not blanks as in the item.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(newcomer->data.data()), 30), std::string("Newcomer") + std::string(22, '\0'));
  TextblockRecord nine{};
  const auto& blocks = after.at(G::Textblock);
  const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const StoredRow& r) {
    // Each step decodes into the same struct. The search stops at the match, so afterwards the
    // struct holds textblock 9 and the checks below can use it.
    RowToStruct(r.data.data(), FieldMapOf(G::Textblock), &nine);
    return nine.Number == 9;
  });
  ASSERT_NE(found, blocks.end());
  EXPECT_EQ(nine.Reserved2, kTextblockKeyFiller);
  EXPECT_EQ(DecodeTextblockText(std::string_view(nine.Data.data(), nine.Data.size())), "New\r\ntext");
}

// ---------------------------------------------------------------------------
// Lines refused

struct Bad {
  const char* name;
  std::function<void(const fs::path& out)> edit;
  std::vector<std::string> errors;
};

// The expected messages count lines and columns from 1, SetCell counts from 0. Lines are those of
// the file, so a textblock of two lines moves each later record down by one.
std::vector<Bad> BadLines() {
  return {
      {"a letter in a number column", [](const fs::path& o) { SetCell(o / "QST-Items.txt", 1, 9, "3a"); },
       {"QST-Items.txt, line 2, column 10 \"Weight\": \"3a\" is not a whole number"}},
      {"a value out of its field's range", [](const fs::path& o) { SetCell(o / "QST-Items.txt", 2, 9, "40000"); },
       {"QST-Items.txt, line 3, column 10 \"Weight\": 40000 is outside the field's range, from -32768 to 32767"}},
      {"a value outside its list", [](const fs::path& o) { SetCell(o / "QST-Monsters.txt", 2, 14, "9"); },
       {"QST-Monsters.txt, line 3, column 15 \"Type\": 9 is not an entry of the field's list (from 0 to 3)"}},
      {"a missing column",
       [](const fs::path& o) {
         std::vector<std::string> lines = Lines(Read(o / "QST-Messages.txt"));
         // Cuts the line at its last tab, which takes away the separator and the cell behind it.
         // Three cells remain, so the fourth column is the one reported missing; an empty cell
         // with its tab would be accepted.
         lines[1] = lines[1].substr(0, lines[1].rfind('\t'));
         Write(o / "QST-Messages.txt", Joined(lines));
       },
       {"QST-Messages.txt, line 2, column 4 \"Line3\": the line ends before this column"}},
      {"a broken [TBLOCK] entry",
       [](const fs::path& o) {
         std::string text = Read(o / "QST-Textblocks.txt");
         text.erase(text.find("Line two[/TBLOCK]") + 8, 9);
         Write(o / "QST-Textblocks.txt", text);
       },
       {"QST-Textblocks.txt, line 2, column 4 \"Data\": \"[TBLOCK]\" without its \"[/TBLOCK]\" before the next entry, "
        "on line 4"}},
      {"a duplicate key",
       [](const fs::path& o) {
         std::vector<std::string> lines = Lines(Read(o / "QST-Races.txt"));
         lines.push_back(lines[1]);
         Write(o / "QST-Races.txt", Joined(lines));
       },
       {"QST-Races.txt, line 4, column 1 \"Number\": the record of line 2 again: each record may have one line"}},
      {"a name longer than its field",
       [](const fs::path& o) { SetCell(o / "QST-Races.txt", 1, 1, std::string(30, 'n')); },
       {"QST-Races.txt, line 2, column 2 \"Name\": the text is 30 characters long; the field holds 29"}},
      {"a date that is no date", [](const fs::path& o) { SetCell(o / "QST-Monsters.txt", 1, 19, "2003-12-01"); },
       {"QST-Monsters.txt, line 2, column 20 \"Date Killed\": \"2003-12-01\" is not a date as the export writes it "
        "(MM/DD/YYYY, the year 0000 or 1980 to 2107; 00/00/0000 for none)"}},
      {"a header that is not the export's", [](const fs::path& o) { SetCell(o / "QST-Shops.txt", 0, 2, "Kind"); },
       {"QST-Shops.txt, line 1, column 3 \"Shop Type\": the header names \"Kind\" where the export writes \"Shop Type\""}},
      {"errors in two files, each named",
       [](const fs::path& o) {
         // Both errors are reported in one run, in the order of the files, so the first bad file
         // does not hide the second.
         SetCell(o / "QST-Items.txt", 1, 0, "x");
         SetCell(o / "QST-Bankbooks.txt", 2, 2, "-1");
       },
       {"QST-Items.txt, line 2, column 1 \"Number\": \"x\" is not a whole number",
        "QST-Bankbooks.txt, line 3, column 3 \"Amount\": -1 is outside the column's range, from 0 to 4294967295"}},
  };
}

TEST(ImportErrors, EachBadLineIsRefusedWithItsFileLineAndColumnAndNothingIsWritten) {
  for (const Bad& bad : BadLines()) {
    SCOPED_TRACE(bad.name);
    ExportWorld w;
    ExportAll(*w.files, w.out, w.prompter);
    // A good change beside the bad line, which is not written either.
    SetCell(w.out / "QST-Spells.txt", 1, 1, "Firestorm");
    bad.edit(w.out);
    const auto before = Stores(*w.files);
    const ImportDiff diff = Import(*w.files, w.out);
    EXPECT_EQ(ErrorTexts(diff), bad.errors);
    EXPECT_NE(ImportSummary(diff).find(": nothing is written\n"), std::string::npos);
    SilentProgress progress;
    ToolHost host{w.prompter, progress, true, {}, {}};
    EXPECT_FALSE(ApplyImport(*w.files, host, diff).started);
    EXPECT_TRUE(Stores(*w.files) == before);
    EXPECT_TRUE(test::BackupsIn(w.world).empty());
  }
}

// A key the store numbers itself (a monster's or an item's Number 0 is
// given the next free number) cannot be asked for by a line: each run would
// add another copy. A stored row with that number is still named by it.
TEST(ImportErrors, ANewRowWhoseKeyTheStoreNumbersItselfIsRefused) {
  ExportWorld w;
  ExportAll(*w.files, w.out, w.prompter);
  std::vector<std::string> monsters = Lines(Read(w.out / "QST-Monsters.txt"));
  std::vector<std::string> cells = Cells(monsters[1]);
  cells[0] = "0";
  monsters.push_back(Tabbed(cells));
  Write(w.out / "QST-Monsters.txt", Joined(monsters));
  const auto before = Stores(*w.files);
  const ImportDiff diff = Import(*w.files, w.out);
  EXPECT_EQ(ErrorTexts(diff),
            std::vector<std::string>{"QST-Monsters.txt, line " + std::to_string(monsters.size()) +
                                     ", column 1 \"Number\": 0: a new record whose Number is 0 is given the next free "
                                     "number by the store, so each import would add another copy; give the record "
                                     "the number it is to have"});
  SilentProgress progress;
  ToolHost host{w.prompter, progress, true, {}, {}};
  EXPECT_FALSE(ApplyImport(*w.files, host, diff).started);
  EXPECT_TRUE(Stores(*w.files) == before);
}

// A user's BBS name is its key, compared up to its NUL: a line that names
// "Sysop" where the stored name is "Sysop", a NUL and more (which the export
// writes without the NUL) is that row, changed, not a new one beside it.
TEST(ImportChanges, AUserNamedUpToTheNulOfItsKeyIsOneChangedRow) {
  UserRecord user{};
  const std::string name = std::string("Sysop") + '\0' + "left over";
  std::memcpy(user.BbsName.data(), name.data(), name.size());
  WriteFixedText(user.FirstName, "Sam");
  bt::RecordBytes row(InfoOf(G::User).bufferLength, 0);
  StructToRow(row.data(), FieldMapOf(G::User), &user);
  ExportWorldOptions options;
  options.rows[G::User] = {row};
  ExportWorld w(options);
  ExportAll(*w.files, w.out, w.prompter);
  const std::vector<std::string> header = Cells(Lines(Read(w.out / "QST-Users.txt"))[0]);
  const auto first = std::find(header.begin(), header.end(), "First Name");
  ASSERT_NE(first, header.end());
  ASSERT_EQ(Cells(Lines(Read(w.out / "QST-Users.txt"))[1])[0], "Sysopleft over");
  SetCell(w.out / "QST-Users.txt", 1, 0, "Sysop");
  SetCell(w.out / "QST-Users.txt", 1, static_cast<std::size_t>(first - header.begin()), "Ann");
  const ImportDiff diff = Import(*w.files, w.out);
  ASSERT_EQ(ErrorTexts(diff), std::vector<std::string>{});
  ASSERT_EQ(diff.changes().size(), 1u) << ImportSummary(diff);
  const RowChange& c = *diff.changes()[0];
  EXPECT_EQ(c.kind, RowChangeKind::Changed);
  EXPECT_EQ(c.world, row);
  std::vector<std::uint8_t> expected = row;
  UserRecord changed = user;
  WriteFixedText(changed.BbsName, "Sysop");
  WriteFixedText(changed.FirstName, "Ann");
  StructToRow(expected.data(), FieldMapOf(G::User), &changed);
  EXPECT_EQ(c.other, expected);
  EXPECT_EQ(diff.newRows(), 0u);
}

TEST(ImportErrors, ANewRowOutsideTheLimitsOfItsEditorsInsertIsRefused) {
  ExportWorld w;
  ExportAll(*w.files, w.out, w.prompter);
  Write(w.out / "QST-Textblocks.txt", Read(w.out / "QST-Textblocks.txt") + "40000\t0\t0\t[TBLOCK]x[/TBLOCK]\r\n");
  const ImportDiff diff = Import(*w.files, w.out);
  EXPECT_EQ(ErrorTexts(diff),
            std::vector<std::string>{"QST-Textblocks.txt, line 6, column 1 \"Number\": 40000: a new textblock's number "
                                     "lies from -32768 to 32767: every keyed read carries it in 16 bits"});
}


// A world whose monster store is damaged, read beside an export that changes
// a monster: the import fails naming the store, whether the walk fails at
// its first rows or partway (the page of its last rows), and lists no
// monster row as new or deleted.
TEST(ImportErrors, ADamagedStoreOfTheWorldIsAFailureNamingIt) {
  struct Damage {
    const char* name;
    std::function<void(const fs::path& store)> apply;
    std::string words;
  };
  const std::vector<Damage> damages = {
      {"a page of zeros", [](const fs::path& db) { qst::test::ZeroPage(db, qst::test::LeafPageOfRow(db, 1)); },
       "database disk image is malformed"},
      {"the page of its last rows",
       [](const fs::path& db) { qst::test::OverwritePage(db, qst::test::LeafPageOfRow(db, 30)); },
       "database disk image is malformed"},
      {"a short row",
       [](const fs::path& db) { qst::test::ExecOnStore(db, "UPDATE data_t SET data = x'0100' WHERE id = 12"); },
       "row 12: its record is 2 bytes long where the file's records are 756 bytes"},
      {"an index that lacks a row",
       [](const fs::path& db) { qst::test::LeaveRowsOutOfIndex(db, "key_0_index", "key_0", "id <> 12"); },
       "the key index and the rows disagree (key 0 lists 29 rows, the table holds 30)"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    test::OpenDemoWorld w;
    test::TempDir out;
    ExportAll(*w.files, out.path(), w.prompter);
    SetCell(out / "QST-Monsters.txt", 2, 1, "Renamed");
    const fs::path store = bt::LocateStore(w.files->file(G::Monster).Path).db;
    ASSERT_EQ(store.filename(), "WCCKNMS2.DB");
    CloseGameFiles(*w.files, w.prompter, false);
    damage.apply(store);
    w.files = std::make_unique<GameFileSet>(w.manager);
    ASSERT_TRUE(OpenGameFiles(*w.files, w.settings, w.prompter));
    ImportDiff diff;
    std::string why;
    const bt::Status s = ReadImport(*w.files, {out.path(), {}, true}, diff, why);
    EXPECT_NE(s, bt::status::kSuccess);
    EXPECT_NE(s, bt::status::kEndOfFile);
    EXPECT_NE(why.find("WCCKNMS2.DB"), std::string::npos) << why;
    EXPECT_NE(why.find(damage.words), std::string::npos) << why;
    for (const FileImport& f : diff.files) EXPECT_NE(f.file, G::Monster) << f.textFile;
  }
}

}  // namespace
}  // namespace qst::core
