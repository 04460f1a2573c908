// quillstone-cli diff and restore-rows: a world against a backup of three of
// its files in each format, the exit codes, the command lines refused, and
// rows put back from the backup.
#include <gtest/gtest.h>

#include <map>

#include "cli/world.h"
#include "core/data/conversions.h"
#include "core/records/records.h"
#include "core/tools/backup.h"
#include "core/tools/tool_world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using core::GameFileId;

// A strict reader of JSON text: true when `text` is one JSON value and
// nothing else (strings with valid escapes and no raw control characters).
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : t_(text) {}
  bool Whole() {
    Space();
    if (!Value()) return false;
    Space();
    return i_ == t_.size();
  }

 private:
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (t_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool Value() {
    Space();
    if (i_ >= t_.size()) return false;
    switch (t_[i_]) {
      case '{': return Members('}', true);
      case '[': return Members(']', false);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }
  bool Members(char close, bool object) {
    ++i_;
    if (Eat(close)) return true;
    do {
      if (object) {
        Space();
        if (!String() || !Eat(':')) return false;
      }
      if (!Value()) return false;
    } while (Eat(','));
    return Eat(close);
  }
  bool String() {
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    for (++i_; i_ < t_.size(); ++i_) {
      const auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (++i_ >= t_.size()) return false;
      const char e = t_[i_];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k) {
          if (++i_ >= t_.size() || std::isxdigit(static_cast<unsigned char>(t_[i_])) == 0) return false;
        }
      } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
        return false;
      }
    }
    return false;
  }
  bool Number() {
    const std::size_t start = i_;
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_])) != 0) ++i_;
    return i_ > start && std::isdigit(static_cast<unsigned char>(t_[i_ - 1])) != 0;
  }

  const std::string& t_;
  std::size_t i_ = 0;
};

// The small demo world with a backup of its monster, item and room files,
// and after it, in the world: item 7 renamed to a name with a quote, a tab,
// a backslash, a CP437 letter and a control byte; item 2 deleted; item 900
// added; two bytes behind item 8's fields set; item 4 renumbered 950.
class DiffCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Open();
    ASSERT_TRUE(w.Read(GameFileId::Item, 7));
    name7 = std::string(core::TextOf(w.files->Item.Name));
    std::string why;
    ASSERT_EQ(core::CopyStoresAside({w.store(GameFileId::Monster), w.store(GameFileId::Item), w.store(GameFileId::Room)},
                                    "divide-exp", backup, why),
              0)
        << why;
    w.Change(GameFileId::Item, w.files->Item, 7,
             [](core::ItemRecord& r) { core::WriteFixedText(r.Name, "Say \"hi\"\t\\ \x82\x01"); });
    core::GameFile& items = w.file(GameFileId::Item);
    ASSERT_EQ(items.GetEqual(2), 0);
    ASSERT_EQ(items.Call(bt::op::kDelete), 0);
    w.Insert(GameFileId::Item, w.files->Item, [](core::ItemRecord& r) { r.Number = 900; });
    ASSERT_EQ(items.GetEqual(8), 0);
    items.data[1100] = 0x41;
    items.data[1101] = 0x42;
    ASSERT_EQ(items.Call(bt::op::kUpdate), 0);
    ASSERT_EQ(items.GetEqual(4), 0);
    ASSERT_EQ(items.Call(bt::op::kDelete), 0);
    items.ToRecord();
    w.files->Item.Number = 950;
    items.FromRecord();
    ASSERT_EQ(items.Call(bt::op::kInsert), 0);
  }

  test::CliResult Diff(std::vector<std::string> options, const std::string& other = {}) {
    std::vector<std::string> args = {"diff", world(), other.empty() ? backup.string() : other};
    args.insert(args.end(), options.begin(), options.end());
    return test::RunCliCaptured(args);
  }
  std::string world() const { return w.dir.path().string(); }

  core::test::ToolWorld w;
  fs::path backup;
  std::string name7;
};

TEST_F(DiffCommand, TextReportsEveryKindOfDifferenceAndExitsOne) {
  // The backup named by its folder's name alone.
  const auto r = Diff({}, backup.filename().string());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "world: " + world() + "\nother: " + backup.string() +
                       "\n"
                       "Monsters (WCCKNMS2.DB): equal (30 rows)\n"
                       "Items (WCCITEM2.DB): 6 rows differ (40 rows)\n"
                       "Item 2: only in the other\n"
                       "Item 4: only in the other\n"
                       "Item 7: changed\n"
                       "  Name: world \"Say \\\"hi\\\"\\t\\\\ \xc3\xa9\\x01\", other \"" + name7 + "\"\n"
                       "Item 8: changed\n"
                       "  bytes 1100-1101 (outside the fields): world 41 42, other 00 00\n"
                       "Item 900: only in the world\n"
                       "Item 950: only in the world\n"
                       "Rooms (WCCMP002.DB): equal (50 rows)\n"
                       "not compared, not in the other folder: Races, Classes, Spells, Shops, Messages, Textblocks, "
                       "Users, Actions, Bankbooks\n"
                       "6 rows differ in 1 of 3 files compared\n");
}

TEST_F(DiffCommand, TsvIsOneLinePerDifferingField) {
  const auto r = Diff({"--format", "tsv"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out,
            "File\tRecord\tChange\tField\tWorld\tOther\n"
            "Item\t2\tonly in the other\t\t\t\n"
            "Item\t4\tonly in the other\t\t\t\n"
            "Item\t7\tchanged\tName\tSay \"hi\"\\t\\\\ \xc3\xa9\x01\t" + name7 + "\n"
            "Item\t8\tchanged outside the fields\tbytes 1100-1101\t41 42\t00 00\n"
            "Item\t900\tonly in the world\t\t\t\n"
            "Item\t950\tonly in the world\t\t\t\n");
}

TEST_F(DiffCommand, JsonParsesAndCarriesTheDifferences) {
  const auto r = Diff({"--format", "json"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(JsonReader(r.out).Whole()) << r.out;
  for (const std::string& part : {
           std::string("{\"field\": \"Name\", \"world\": \"Say \\\"hi\\\"\\u0009\\\\ \xc3\xa9\\u0001\", \"other\": \"") +
               name7 + "\"",
           std::string("{\"record\": \"900\", \"change\": \"only in the world\", \"key\": \"84030000\", \"fields\": []}"),
           std::string("{\"field\": \"bytes 1100-1101\", \"world\": \"41 42\", \"other\": \"00 00\", \"offset\": 1100, "
                       "\"width\": 2, \"outsideFields\": true}"),
           std::string("{\"file\": \"Monsters\", \"world\": \"WCCKNMS2.DB\", \"other\": \"WCCKNMS2.DB\", "
                       "\"worldRows\": 30, \"otherRows\": 30, \"rows\": []}"),
           std::string("\"notCompared\": [\"Races\", \"Classes\""),
           std::string("\"changedRows\": 6, \"equal\": false}\n"),
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

// Files that are alike exit 0 in every format.
TEST_F(DiffCommand, EqualFilesExitZero) {
  const auto text = Diff({"--only", "Monsters,rooms"});
  EXPECT_EQ(text.code, 0) << text.err;
  // Only the files asked for: none of them is missing from the backup.
  EXPECT_TRUE(text.out.ends_with("\nMonsters (WCCKNMS2.DB): equal (30 rows)\nRooms (WCCMP002.DB): equal (50 rows)\n"
                                 "no differences in 2 files compared\n"))
      << text.out;
  const auto tsv = Diff({"--only", "Rooms", "--format", "tsv"});
  EXPECT_EQ(tsv.code, 0) << tsv.err;
  EXPECT_EQ(tsv.out, "File\tRecord\tChange\tField\tWorld\tOther\n");
  const auto json = Diff({"--format", "json", "--only", "Monsters"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_TRUE(JsonReader(json.out).Whole()) << json.out;
  EXPECT_TRUE(json.out.ends_with("\"changedRows\": 0, \"equal\": true}\n")) << json.out;
}

// Every refusal exits 2 with one line on stderr naming the cause, and
// prints nothing on stdout.
TEST_F(DiffCommand, WrongCommandLinesAndUnreadableFoldersExitTwo) {
  test::TempDir empty;
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"diff", world(), backup.string(), "--format", "xml"}, "--format 'xml': text, tsv or json"},
      {{"diff", world(), backup.string(), "--strict"}, "unknown option --strict"},
      {{"diff", world(), backup.string(), "--only", "Items,Things"}, "--only: unknown file 'Things'"},
      {{"diff", world(), backup.string(), "--only", ","}, "--only ',': names no file"},
      {{"diff", world(), backup.string(), "--call-letters", "abc"}, "--call-letters 'abc'"},
      {{"diff", world(), backup.string(), "--call-letters", "zz"}, "wzzknms2.dat: no such game file"},
      {{"diff", world(), backup.string(), "--only", "Users"}, "holds none of the files to compare (Users)"},
      {{"diff", world()}, "give the world and the other folder"},
      {{"diff", world(), (empty / "missing").string()}, (empty / "missing").string() + ": no such folder"},
      {{"diff", world(), empty.path().string()}, empty.path().string() + ": no game files here"},
  };
  for (const auto& c : cases) {
    const auto r = test::RunCliCaptured(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_EQ(r.err.rfind("quillstone-cli: diff: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const auto help = test::RunCliCaptured({"diff", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage:\n  diff WORLD OTHER [--only FILE,FILE...] [--format text|tsv|json]", 0), 0u)
      << help.out;
}

// A store that cannot be read to its end: exit 2, naming the file.
TEST_F(DiffCommand, AnUnreadableStoreExitsTwoNamingIt) {
  const fs::path room = backup / "WCCMP002.DB";
  fs::resize_file(room, fs::file_size(room) - 100);
  const auto r = Diff({});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("quillstone-cli: diff: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("WCCMP002.DB"), std::string::npos) << r.err;
}

// restore-rows puts the rows named back as the backup holds them: item 7
// renamed back, item 950 (item 4 renumbered) deleted and item 4 inserted
// again; the rest still differs. A copy of the file is kept first.
TEST_F(DiffCommand, RestoreRowsPutsBackTheRowsNamed) {
  const auto r = test::RunCliCaptured({"restore-rows", world(), backup.filename().string(), "items", "7", "950", "4"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "wccitem2.dat: 3 rows restored\nbackup: ";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  const fs::path kept = r.out.substr(head.size(), r.out.size() - head.size() - 1);
  EXPECT_TRUE(core::test::IsBackupFolderName(kept.filename().string(), "restore-rows")) << kept;
  ASSERT_TRUE(w.Read(GameFileId::Item, 7));
  EXPECT_EQ(core::TextOf(w.files->Item.Name), name7);
  EXPECT_TRUE(w.RowBytes(GameFileId::Item, 950).empty());
  EXPECT_FALSE(w.RowBytes(GameFileId::Item, 4).empty());
  const auto after = Diff({"--format", "tsv"});
  EXPECT_EQ(after.code, 1);
  EXPECT_EQ(after.out,
            "File\tRecord\tChange\tField\tWorld\tOther\n"
            "Item\t2\tonly in the other\t\t\t\n"
            "Item\t8\tchanged outside the fields\tbytes 1100-1101\t41 42\t00 00\n"
            "Item\t900\tonly in the world\t\t\t\n");
  // The copy kept holds the item file as it was before: the three rows.
  const auto undo = Diff({"--format", "tsv"}, kept.string());
  EXPECT_NE(undo.out.find("Item\t7\tchanged\tName\t"), std::string::npos) << undo.out;
  EXPECT_NE(undo.out.find("Item\t950\tonly in the other"), std::string::npos) << undo.out;
}

// A key that names no difference, a file the backup lacks, an incomplete
// backup or a short command line: exit 2, nothing written, no copy made.
TEST_F(DiffCommand, RestoreRowsRefusesWhatItCannotRestore) {
  fs::create_directories(w.dir / "backups" / "20240101-000000-delete");
  fs::copy_file(w.store(GameFileId::Item), w.dir / "backups" / "20240101-000000-delete" / "WCCITEM2.DB");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{world(), backup.string(), "Items", "7", "12"}, "Item 12: the world and the backup hold it alike"},
      {{world(), backup.string(), "Items", "123"}, "Item 123: the world and the backup hold it alike"},
      {{world(), backup.string(), "Users", "Sysop"}, "holds no Users file"},
      {{world(), backup.string(), "Things", "1"}, "unknown file 'Things'"},
      {{world(), "20240101-000000-delete", "Items", "7"}, "incomplete"},
      {{world(), backup.string(), "Items"}, "give the world, the backup, the file and at least one key"},
      {{world(), backup.string(), "Items", "7", "--no-backup"}, "unknown option --no-backup"},
  };
  const auto before = Diff({"--format", "tsv"});
  for (const auto& c : cases) {
    std::vector<std::string> args = {"restore-rows"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = test::RunCliCaptured(args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_EQ(r.err.rfind("quillstone-cli: restore-rows: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(Diff({"--format", "tsv"}).out, before.out);
  EXPECT_EQ(core::ListBackups(w.dir.path()).size(), 2u);
}

// The JSON strings of every command: quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced, UTF-8 kept.
TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\t\r\n\x01\x1f\x7f", 6), "\"\\u0009\\u000d\\u000a\\u0001\\u001f\x7f\""},
      {"\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80\""},
      {"\x82", "\"\\ufffd\""},                    // a CP437 byte, not UTF-8
      {"\xc3", "\"\\ufffd\""},                    // a sequence cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},         // an overlong form
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(JsonString(text), json) << text;
    EXPECT_TRUE(JsonReader(JsonString(text)).Whole()) << text;
  }
}

}  // namespace
}  // namespace qst::cli
