// The Access export of the Database Exporter: the small world's ten tables
// written out here by hand (names, types, sizes, every value) and read back
// by our reader, by mdbtools and by the npm package mdb-reader; the edge
// cases of the database frame; failures that must leave the earlier
// database as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/data/status_text.h"
#include "core/export/database_export.h"
#include "support/access_readers.h"
#include "support/export_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
using jet::Column;
using jet::Row;
using jet::Value;
using test::ExportWorld;
using test::ExportWorldOptions;
using test::TableData;
using G = GameFileId;

// ---------------------------------------------------------------------------
// The tables, written out from the Access column lists of the record layouts.

Column Long(const std::string& name) { return {name, Column::Long, 4}; }
// The size is the width in characters of the stored field, so a value padded by Field or Nuls to
// the same width fills its column.
Column Text(const std::string& name, int size) { return {name, Column::Text, size}; }

// A stored text field as it was written: the text, a NUL, then spaces to the
// width (no NUL when the text fills it).
std::string Field(const std::string& text, std::size_t width) {
  // For example "bow" in a width of 29 becomes the three letters, one NUL and 25 spaces. An empty
  // text becomes a NUL and spaces, which is not the same value as the all-NUL result of Nuls.
  std::string out = text;
  if (out.size() < width) out += '\0';
  out.resize(width, ' ');
  return out;
}
// A field never written: all NULs.
std::string Nuls(std::size_t width) { return std::string(width, '\0'); }

// Appends to a row.
void Add(Row& row, std::initializer_list<Value> values) { row.insert(row.end(), values.begin(), values.end()); }
// Fills a run of number columns; the callers write the count as a sum or product where the run
// covers several groups of columns.
void Zeros(Row& row, int n) { row.insert(row.end(), static_cast<std::size_t>(n), Value{0}); }

// Adds numbered columns slot by slot, not name by name: all names for slot 0, then all names for
// slot 1. The row values have to be listed in the same order. Both ends of the range are included.
void Slots(std::vector<Column>& columns, std::initializer_list<std::pair<const char*, const char*>> names, int from,
           int to) {
  for (int k = from; k <= to; ++k) {
    for (const auto& [prefix, suffix] : names) columns.push_back(Long(prefix + std::to_string(k) + suffix));
  }
}
// Takes the number of slots, not the last index: 10 gives slots 0 to 9, which is 20 columns, since
// each slot has a number and a value.
void Abilities(std::vector<Column>& columns, int slots) {
  Slots(columns, {{"Ability ", ""}, {"Ability Value ", ""}}, 0, slots - 1);
}

// A row has 181 values: 11 for the keys and texts, 21 single numbers, 60 for the exits, 34 and 30
// for the room and hidden items with their quantities, 10 placed items and 15 monsters. A value
// left out would shift all the values behind it into the wrong columns.
TableData Rooms() {
  TableData t{"Rooms", {Long("Map Number"), Long("Room Number"), Text("Name", 53)}, {}};
  for (int k = 0; k < 7; ++k) t.columns.push_back(Text("Desc " + std::to_string(k), 71));
  t.columns.push_back(Text("AnsiMap", 13));
  for (const char* name : {"Type", "Shop Number", "Min Index", "Max Index", "Light", "Runic", "Platinum", "Gold",
                           "Silver", "Copper", "Max Regen", "Mon Type", "Attributes", "Death Room", "Exit Room",
                           "Command Text", "Delay", "Max Area", "Control Room", "Perm NPC", "Spell"}) {
    t.columns.push_back(Long(name));
  }
  Slots(t.columns, {{"Exit ", ""}, {"Type ", ""}, {"Para1 ", ""}, {"Para2 ", ""}, {"Para3 ", ""}, {"Para4 ", ""}}, 0,
        9);
  Slots(t.columns, {{"Room Item ", ""}, {"Room Item ", " QTY"}}, 0, 16);
  Slots(t.columns, {{"Hidden Item ", ""}, {"Hidden Item ", " QTY"}}, 0, 14);
  Slots(t.columns, {{"Placed Item ", ""}}, 0, 9);
  Slots(t.columns, {{"CurrentRoomMon ", ""}}, 0, 14);

  Row square = {1, 1, Field("Town Square", 53), Field("A wide square.", 71), Field("Paths lead north.", 71)};
  for (int k = 2; k < 7; ++k) square.push_back(Nuls(71));
  square.push_back(Field("town.ans", 13));  // the whole field, NUL and spaces included
  Add(square, {1, 1, 1, 3, 2, 1, 2, 3, 4, 5, 4, 6, 1, 7, 8, 1, 9, 10, 11, 1, 1});
  // Exit slot 0 has six values, the 48 zeros fill slots 1 to 8, and the next six values are slot
  // 9. Filling the first and the last slot shows that the whole range is exported.
  Add(square, {2, 0, 0, 0, 0, 0});
  Zeros(square, 48);
  Add(square, {1, 8, 2, -1, 3, 4});
  Add(square, {2, 1});  // quantities: stored plus one
  // An unused slot has item 0 but quantity 1, because one is added to the stored 0 as well.
  for (int k = 1; k < 16; ++k) Add(square, {0, 1});
  // This crosses two groups: item 1 with quantity 5 is room item slot 16, and item 1 with quantity
  // 3 is hidden item slot 0.
  Add(square, {1, 5, 1, 3});
  for (int k = 1; k < 15; ++k) Add(square, {0, 1});
  Add(square, {2});
  Zeros(square, 8);
  // Again two groups: the 1 is placed item slot 9, the 5 is the first current monster.
  Add(square, {1, 5});
  Zeros(square, 14);

  // A room with nothing filled in but its keys and name: its texts are all NULs, its numbers 0,
  // and its item quantities 1.
  Row cellar = {2, 1, Field("Cellar", 53)};
  for (int k = 0; k < 7; ++k) cellar.push_back(Nuls(71));
  cellar.push_back(Nuls(13));
  Zeros(cellar, 21 + 60);
  for (int k = 0; k < 17 + 15; ++k) Add(cellar, {0, 1});
  Zeros(cellar, 10 + 15);
  t.rows = {square, cellar};
  return t;
}

// The first number, -25536, is what the sixteen bits of 40000 give when read as signed. Its row is
// expected before number 1.
TableData Classes() {
  TableData t{"Classes",
              {Long("Number"), Text("Name", 29), Long("Min HP"), Long("Max HP"), Long("EXP %"), Long("Magic Type"),
               Long("Magic LVL"), Long("Weapon"), Long("Armour"), Long("Combat"), Long("Title Text")},
              {}};
  Abilities(t.columns, 10);
  // The stored fields: the range, the percentage less 100, the level plus 2.
  Row mage = {-25536, Field("Mage", 29), 2, 1, -20, 1, 3, 9, 1, 2, 0};
  Zeros(mage, 20);
  // Max HP 3 below Min HP 4 is intended, as that column has the range and not the upper end. The
  // percentage 50 stands for 150, as -20 stands for 80 in the row before.
  Row warrior = {1, Field("Warrior", 29), 4, 3, 50, 0, 0, 8, 9, 5, 12, 3, 10};
  Zeros(warrior, 18);
  t.rows = {mage, warrior};
  return t;
}

TableData Races() {
  TableData t{"Races", {Long("Number"), Text("Name", 29)}, {}};
  for (const char* name : {"Min INT", "Min WIL", "Min STR", "Min HEA", "Min AGL", "Min CHM", "Max INT", "Max WIL",
                           "Max STR", "Max HEA", "Max AGL", "Max CHM", "HP Bonus", "CP", "EXP %"}) {
    t.columns.push_back(Long(name));
  }
  Abilities(t.columns, 10);
  // The values rise from column to column, so two swapped columns would show. The last two, 135
  // and 1, are already ability slot 0; slot 9 follows after 16 zeros.
  Row bob = {1, Field("Bob", 29), 31, 32, 33, 34, 35, 36, 81, 82, 83, 84, 85, 86, 3, 120, 150, 135, 1};
  Zeros(bob, 16);
  Add(bob, {7, -5});
  // The length 8 is given because a string made from the bare literal would end at the NUL inside
  // it. What stands behind that NUL has to reach the table too.
  Row halfOrc = {2, Field(std::string("Half\0Orc", 8), 29)};
  Zeros(halfOrc, 14);
  Add(halfOrc, {-100});
  Zeros(halfOrc, 20);
  t.rows = {bob, halfOrc};
  return t;
}

// The two rows differ in how their descriptions are empty: the first spell's were never written
// and are all NULs, while the second description of the other was written as an empty text, a NUL
// followed by spaces.
TableData Spells() {
  TableData t{"Spells",
              {Long("Number"), Text("Name", 29), Text("Short Name", 5), Text("Desc 1", 50), Text("Desc 2", 50)},
              {}};
  for (const char* name : {"Cast MSG A", "Cast MSG B", "MSG Style", "Energy", "Mana", "Min", "Max", "Spell Type",
                           "Type of Resists", "Difficulty", "Target", "Duration", "Attack Type", "Resist Ability",
                           "Magery A", "Magery B", "Level Cap", "LVLS Max Increase", "Max Increase",
                           "LVLS Min Increase", "Min Increase", "LVLS Dur Increase", "Dur Increase", "UNDEFINED01",
                           "UNDEFINED02"}) {
    t.columns.push_back(Long(name));
  }
  Abilities(t.columns, 10);
  Row light = {-25536, Field("Light", 29), Field("li", 5), Nuls(50), Nuls(50)};
  Zeros(light, 25 + 20);
  Row fireball = {1, Field("Fireball", 29), Field("fire", 5), Field("Hurls fire.", 50), Field("", 50)};
  // 27 values for 25 columns: the last two, 5 and 25, are ability slot 0, and the 18 zeros below
  // fill slots 1 to 9.
  Add(fireball, {1, 2, 115, 500, 10, 3, 9, 0, 2, 30, 3, 6, 1, 0, 1, 2, 20, 2, 1, 3, 4, 6, 200, 7, 11, 5, 25});
  Zeros(fireball, 18);
  t.rows = {light, fireball};
  return t;
}

// A row has 154 values: number and name, 32 single numbers, four descriptions, the gender, 65 for
// five attack slots, 30 for ten item slots and 20 for ten abilities.
TableData Monsters() {
  TableData t{"Monsters", {Long("Number"), Text("Name", 29)}, {}};
  for (const char* name : {"Group", "Index", "Weapon Number", "AC", "DR", "Follow", "MR", "Experience", "Hit Points",
                           "Energy", "HP Regen", "Game Limit", "Active", "Type", "Undead", "Alignment", "Regen Time",
                           "Date Killed", "Time Killed", "Move Msg", "Death Msg", "Runic", "Platinum", "Gold", "Silver",
                           "Copper", "Greet Txt", "Charm LvL", "Desc Txt", "Talk Txt", "Death Spell",
                           "Create Spell"}) {
    t.columns.push_back(Long(name));
  }
  for (int k = 1; k <= 4; ++k) t.columns.push_back(Text("Desc " + std::to_string(k), 70));
  t.columns.push_back(Long("Gender"));
  Slots(t.columns,
        {{"Attack Type ", ""},
         {"Attack Accu/Spell ", ""},
         {"Attack % ", ""},
         {"Attack Min Hit/Cast % ", ""},
         {"Attack Max Hit/Cast LVL ", ""},
         {"Attack Hit Msg ", ""},
         {"Attack Dodge Msg ", ""},
         {"Attack Miss Msg ", ""},
         {"Attack Energy ", ""},
         {"Attack Hit Spell ", ""},
         {"Spell Number ", ""},
         {"Spell Cast % ", ""},
         {"Spell Cast LVL ", ""}},
        0, 4);
  Slots(t.columns, {{"Item Number ", ""}, {"Item Uses ", ""}, {"Item Drop % ", ""}}, 0, 9);
  Abilities(t.columns, 10);

  // Everything as stored: experience FF FF FF FF is -1, 40000 hit points
  // -25536, undead 7 and attack type 9 uncorrected, the date and time packed.
  Row orc = {1, Field("Orc", 29), 6, 2, 3, 12, 4, 50, 60, -1, -25536, 1000, 5, 0, 1, 1, 7, 2, 10, 9839, 28079,
             1, 2, 0, 1, 2, 3, 4, 1, 3, 0, 0, 0, 0};
  Add(orc, {Field("A snarling orc.", 70), Field("", 70), Nuls(70), Nuls(70), 1});
  // The 13 values of attack slot 0. The next 13 zeros are slot 1, the single 9 is the type of slot
  // 2, and 12 + 26 zeros finish slot 2 and fill slots 3 and 4.
  Add(orc, {1, 40, 50, 2, 8, 1, 2, 1, 300, 0, 1, 20, 5});
  Zeros(orc, 13);
  Add(orc, {9});
  Zeros(orc, 12 + 26);
  Add(orc, {1, -1, 200});
  Zeros(orc, 27);
  Add(orc, {3, 15});
  Zeros(orc, 18);
  // This name is exactly 29 characters long, so it fills the field and has no NUL; the text is
  // therefore given without Field.
  Row wyrm = {2, std::string("Grand Old Wyrm of the Eastern")};
  Zeros(wyrm, 7);
  // Experience is a 32-bit field exported as signed: 3000000000 less 4294967296 is -1294967296.
  Add(wyrm, {-1294967296});
  Zeros(wyrm, 24);
  Add(wyrm, {Nuls(70), Nuls(70), Nuls(70), Nuls(70), 0});
  Zeros(wyrm, 65 + 30 + 20);
  t.rows = {orc, wyrm};
  return t;
}

// A row has 91 values: number, name and limit, six descriptions, 22 single numbers, ten classes,
// ten races and twenty ability slots, twice as many slots as the other tables have.
TableData Items() {
  TableData t{"Items", {Long("Number"), Text("Name", 29), Long("Game Limit")}, {}};
  for (int k = 1; k <= 6; ++k) t.columns.push_back(Text("Desc" + std::to_string(k), 60));
  for (const char* name : {"Weight", "Type", "Uses", "Cost", "Cost Type", "Min Hit", "Max Hit", "AC", "Weapon",
                           "Armour", "Worn On", "Accuracy", "DR", "Gettable", "Req Str", "Speed", "Hit Msg",
                           "Miss Msg", "Read Msg", "Distruct Msg", "Not Droppable", "Destroy On Death"}) {
    t.columns.push_back(Long(name));
  }
  Slots(t.columns, {{"Class ", ""}}, 0, 9);
  Slots(t.columns, {{"Race ", ""}}, 0, 9);
  Abilities(t.columns, 20);

  Row dagger = {1, Field(std::string("Rusty\0Dagger", 12), 29), 2, Field("A dagger.", 60)};
  for (int k = 2; k <= 6; ++k) dagger.push_back(Nuls(60));
  // Two values have wrapped to negative: the cost -15536 is 50000 less 65536, and -294967296 is
  // 4000000000 less 4294967296. The last 1 is already class slot 0.
  Add(dagger, {3, 1, 10, -15536, 2, 1, 4, 50, 2, 0, 0, 5, 20, 1, 10, 1200, 1, 2, 0, -294967296, 1, 1, 1});
  Zeros(dagger, 9 + 9);
  // The 2 is race slot 9; 3 and -4 are ability slot 0. After 36 zeros for slots 1 to 18, the pair
  // 135 and 10 is slot 19.
  Add(dagger, {2, 3, -4});
  Zeros(dagger, 36);
  Add(dagger, {135, 10});
  Row bread = {2, Field("Bread", 29), 0};
  for (int k = 1; k <= 6; ++k) bread.push_back(Nuls(60));
  Add(bread, {0, 4});
  Zeros(bread, 20 + 20 + 40);
  t.rows = {dagger, bread};
  return t;
}

TableData Shops() {
  TableData t{"Shops",
              {Long("Number"), Text("Name", 39), Text("Desc A", 52), Text("Desc B", 52), Text("Desc C", 52),
               Long("Type"), Long("Min Lvl"), Long("Max Lvl"), Long("MarkUp"), Long("Class Limit")},
              {}};
  // The last two names have no space before the slot number, so the columns are called "Regen
  // Number0" and "Regen %0". The readers compare names, so the difference matters.
  Slots(t.columns,
        {{"Item ", ""}, {"Max ", ""}, {"Normal ", ""}, {"Regen Time ", ""}, {"Regen Number", ""}, {"Regen %", ""}}, 0,
        19);
  Row store = {1, Field("General Store", 39), Field("Shelves of goods.", 52), Field("", 52), Nuls(52),
               0, 1, 255, 120, 2, 1, 5, 3, 10, 1, 200};
  Zeros(store, 6 * 18);
  // The last item slot, 19, after 108 zeros for slots 1 to 18.
  Add(store, {2, 0, 0, 0, 0, 50});
  Row bank = {2, Field("Bank", 39), Nuls(52), Nuls(52), Nuls(52), 7, 0, 0, 0, -1};
  Zeros(bank, 120);
  t.rows = {store, bank};
  return t;
}

// The lines cover a short text, an empty one, one that fills the field and so has no NUL, one with
// spaces at both ends that must stay, and one with text behind a NUL.
TableData Messages() {
  // A line shorter than 74 characters goes in as all 74 characters of its
  // field, the NUL and what follows it included.
  return {"Messages",
          {Long("Number"), Text("Line 1", 74), Text("Line 2", 74), Text("Line 3", 74)},
          {{1, Field("Hello there.", 74), Field("", 74), std::string(74, 'X')},
           {2, Field("  indented  ", 74), Field(std::string("ab\0cd", 5), 74), Field("", 74)}}};
}

// The 1999 characters of textblock 2 in UTF-8: code page 437's 0xC4 is a
// box-drawing line.
std::string LongText(std::size_t from, std::size_t to) {
  // Both positions count characters of the whole text, the end not included. The letters depend on
  // the position in the whole text, so pieces cut at 250, 500 and so on join without a break.
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    // Every fiftieth character takes three bytes in UTF-8, so a piece of 250 characters is 260
    // bytes long. Splitting by bytes instead of characters would give different pieces.
    out += i % 50 == 49 ? std::string("\xE2\x94\x80") : std::string(1, static_cast<char>('a' + i % 26));
  }
  return out;
}

// The rows are not grouped by number: part 1 of block 1 comes after part 0 of block 2.
TableData Textblocks() {
  TableData t{"Textblocks", {Long("Number"), Long("Part #"), Long("Link To")}, {}};
  for (int k = 1; k <= 8; ++k) t.columns.push_back(Text("Data Part " + std::to_string(k), 250));
  Row hi = {1, 0, 0, std::string("\x1b[1;33mHi\x1b[0m\r\nLine two")};
  // Pieces that the text does not reach are empty strings, without the NULs and spaces that pad
  // the fixed text fields of the other tables.
  Add(hi, {std::string(), std::string(), std::string(), std::string(), std::string(), std::string(), std::string()});
  // 1999 characters: seven pieces of 250, then 249.
  Row long_ = {2, 0, 1};
  for (std::size_t k = 0; k < 7; ++k) long_.push_back(LongText(250 * k, 250 * k + 250));
  long_.push_back(LongText(1750, 1999));
  Row empty = {1, 1, 0};
  for (int k = 0; k < 8; ++k) empty.push_back(std::string());
  t.rows = {hi, long_, empty};
  return t;
}

// The first action has its unused lines written as empty texts, the second has lines never written
// at all, and the table must keep the two apart.
TableData Actions() {
  TableData t{"Actions", {Text("Action", 29)}, {}};
  for (const char* name : {"Single to User", "Single to Room", "User to User", "User to Other User", "User to Room",
                           "Monster to User", "Monster to Room", "Inventory to User", "Inventory to Room",
                           "Floor Item to User", "Floor Item to Room"}) {
    t.columns.push_back(Text(name, 74));
  }
  Row bow = {Field("bow", 29), Field("You bow.", 74), Field("%s bows.", 74)};
  for (int k = 0; k < 9; ++k) bow.push_back(Field("", 74));
  Row wave = {Field("wave", 29)};
  for (int k = 0; k < 11; ++k) wave.push_back(Nuls(74));
  t.rows = {bow, wave};
  return t;
}

// The ten tables in the order they are created, as filled from the world.
std::vector<TableData> ExpectedTables() {
  return {Rooms(), Classes(), Races(), Spells(), Monsters(), Items(), Shops(), Messages(), Textblocks(), Actions()};
}

// The same tables with no rows.
std::vector<TableData> EmptyTables() {
  // Taken from the full tables, so that names, columns and sizes stay the same in both and only
  // the rows go.
  std::vector<TableData> tables = ExpectedTables();
  for (TableData& t : tables) t.rows.clear();
  return tables;
}

// Returns a reference into the given list, so a test can replace or clear the rows of one table in
// place. An unknown name throws, which makes a misspelt one fail the test.
TableData& TableNamed(std::vector<TableData>& tables, const std::string& name) {
  for (TableData& t : tables) {
    if (t.name == name) return t;
  }
  throw std::logic_error("no table " + name);
}

// ---------------------------------------------------------------------------
// Helpers

std::vector<GameFileId> All() {
  std::vector<GameFileId> ids;
  for (const ExportFile& f : ExportFiles()) ids.push_back(f.id);
  return ids;
}

ExportRequest Request(const ExportWorld& w, std::vector<GameFileId> checked) {
  return {w.out, "cc", std::move(checked)};
}

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives names in no fixed order, so they are sorted to be compared.
  // Comparing the whole folder also shows a temporary file left behind.
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the percentages and panel texts in the order they were set, so a test can compare the
// whole course of an export, including the empty text that clears a panel at the end.
class RecordingProgress : public Progress {
 public:
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int percent) override { values.push_back(percent); }
  // Any panel number other than 1 is recorded as the second panel.
  void setPanel(int panel, const std::string& text) override { (panel == 1 ? panel1 : panel2).push_back(text); }
  void pump() override {}

  std::vector<int> values;
  std::vector<std::string> panel1;
  std::vector<std::string> panel2;
};

// ---------------------------------------------------------------------------

class AccessExportWorld : public ::testing::Test {
 protected:
  // The export runs once for all tests of this fixture, which then only read its result. The test
  // framework makes a new fixture object for each test, so the world and the report have to be
  // static. A test that changed them would affect the ones after it.
  static void SetUpTestSuite() {
    world_ = new ExportWorld();
    SilentProgress progress;
    report_ = new ExportReport(ExportAccessDatabase(*world_->files, Request(*world_, All()), world_->prompter,
                                                    progress));
  }
  static void TearDownTestSuite() {
    delete report_;
    delete world_;
  }
  fs::path file() const { return world_->out / "QST-DataExport.mdb"; }

  static ExportWorld* world_;
  static ExportReport* report_;
};

ExportWorld* AccessExportWorld::world_ = nullptr;
ExportReport* AccessExportWorld::report_ = nullptr;

TEST_F(AccessExportWorld, WritesTheTenTablesAndReportsEachFile) {
  EXPECT_TRUE(report_->complete);
  EXPECT_EQ(report_->output, file());
  EXPECT_EQ(world_->prompter.texts(), std::vector<std::string>{"Export Complete."});
  EXPECT_EQ(world_->prompter.shown().back().icon, Icon::Information);
  EXPECT_EQ(FolderNames(world_->out), std::vector<std::string>{"QST-DataExport.mdb"});
  // Users and bankbooks have no table; the rest in the order of work.
  const G order[] = {G::Message, G::Item, G::Spell, G::Class, G::Race,
                     G::Shop,    G::Room, G::Action, G::Monster, G::Textblock};
  // Asserted, because the loop indexes the report by position. The order compared is the order of
  // work, which differs from the order in which the tables are created.
  ASSERT_EQ(report_->files.size(), std::size(order));
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(report_->files[i].id, order[i]);
    EXPECT_EQ(report_->files[i].result, ExportOutcome::Result::Written);
    EXPECT_EQ(report_->files[i].rows, order[i] == G::Textblock ? 3 : 2);
  }
}

// The same expected tables go to three readers. A mistake in the format that the writer and our
// own reader had in common would still show in the other two.
TEST_F(AccessExportWorld, OwnReaderReadsEveryTableColumnAndValue) { test::ExpectOwnReaderReads(file(), ExpectedTables()); }

TEST_F(AccessExportWorld, MdbtoolsReadEveryTableColumnAndValue) { test::ExpectMdbtoolsRead(file(), ExpectedTables()); }

TEST_F(AccessExportWorld, MdbReaderPackageReadsEveryTableColumnAndValue) {
  QST_NEED_MDB_READER();
  test::ExpectMdbReaderReads(file(), ExpectedTables(), world_->dir.path());
}

TEST(AccessExport, NoBoxCheckedStillCreatesAllTenTablesEmpty) {
  ExportWorld w;
  RecordingProgress progress;
  const ExportReport report = ExportAccessDatabase(*w.files, Request(w, {}), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  EXPECT_TRUE(report.files.empty());
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"Export Complete."});
  test::ExpectOwnReaderReads(w.out / "QST-DataExport.mdb", EmptyTables());
  // No row counts appear between the last step and the clearing of the panel, since no file is
  // read.
  EXPECT_EQ(progress.panel2, (std::vector<std::string>{"Creating Database...", "Creating Tables...", ""}));
  EXPECT_TRUE(progress.values.empty()) << "the progress bar stays hidden";
}

TEST(AccessExport, UsersAndBankbooksHaveNoTableAndAreLeftOut) {
  ExportWorld w;
  RecordingProgress progress;
  const ExportReport report = ExportAccessDatabase(*w.files, Request(w, {G::User, G::Bank, G::Action}), w.prompter,
                                                   progress);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].id, G::Action);
  // Every table is still created; only the one checked file that has a table fills its rows.
  std::vector<TableData> expected = EmptyTables();
  TableNamed(expected, "Actions").rows = Actions().rows;
  test::ExpectOwnReaderReads(w.out / "QST-DataExport.mdb", expected);
  EXPECT_EQ(progress.panel1, (std::vector<std::string>{"wccacts2.dat", ""}));
  // The count shown runs from 1 to 3 although the file has two rows.
  EXPECT_EQ(progress.panel2,
            (std::vector<std::string>{"Creating Database...", "Creating Tables...", "1", "2", "3", ""}));
}

TEST(AccessExport, ASecondExportReplacesTheFirstCompletely) {
  ExportWorld w;
  SilentProgress progress;
  ASSERT_TRUE(ExportAccessDatabase(*w.files, Request(w, All()), w.prompter, progress).complete);
  // Only messages are checked this time, so rows of the first export in any other table would mean
  // the new database was added to the old one instead of replacing it.
  ASSERT_TRUE(ExportAccessDatabase(*w.files, Request(w, {G::Message}), w.prompter, progress).complete);
  std::vector<TableData> expected = EmptyTables();
  TableNamed(expected, "Messages").rows = Messages().rows;
  test::ExpectOwnReaderReads(w.out / "QST-DataExport.mdb", expected);
  EXPECT_EQ(FolderNames(w.out), std::vector<std::string>{"QST-DataExport.mdb"});
}

TEST(AccessExport, AnEmptyGameFileLeavesItsTableEmptyAndTheExportGoesOn) {
  ExportWorld w({{G::Monster, G::Action}, {}});
  SilentProgress progress;
  const ExportReport report = ExportAccessDatabase(*w.files, Request(w, All()), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(w.prompter.texts(),
            (std::vector<std::string>{"GETFIRST actions, Error: " + StatusText(9),
                                      "GETFIRST Monsters, Error: " + StatusText(9), "Export Complete."}));
  std::vector<TableData> expected = ExpectedTables();
  TableNamed(expected, "Monsters").rows.clear();
  TableNamed(expected, "Actions").rows.clear();
  test::ExpectOwnReaderReads(w.out / "QST-DataExport.mdb", expected);
  test::ExpectMdbtoolsRead(w.out / "QST-DataExport.mdb", expected);
  for (const ExportOutcome& o : report.files) {
    // An empty file is reported as unread with 0 rows, yet the export as a whole counts as
    // complete.
    const bool empty = o.id == G::Monster || o.id == G::Action;
    EXPECT_EQ(o.result, empty ? ExportOutcome::Result::Unread : ExportOutcome::Result::Written);
    EXPECT_EQ(o.rows, empty ? 0 : (o.id == G::Textblock ? 3 : 2));
  }
}

// Any other failing read, first or later: the tables would not hold the
// whole world, so the export ends, says which store failed and why, and the
// earlier database stays as it was.
TEST(AccessExport, AReadThatFailsEndsTheExportAndLeavesTheEarlierDatabase) {
  const struct {
    const char* what;
    ExportWorldOptions options;
    std::function<void(ExportWorld&)> fail;
    std::string message;  // with the world's folder and the database's path for the '|'s
  } cases[] = {
      {"a row longer than the file's records",
       {{}, {G::Message}, {}},
       [](ExportWorld&) {},
       "GETNEXT Messages, Error: " +
           StatusText(2, std::string("WCCMSG2.DB: row 2: its record is 266 bytes long where the file's records are 256 "
                                     "bytes; ") + btrieve::DbFile::kDamagedAdvice) +
           "\r\n\r\nThe export stopped at |/WCCMSG2.DB; | was not replaced."},
      {"a first read that fails",
       {},
       [](ExportWorld& w) { w.manager.FailRead("KNMS2", 1, btrieve::status::kIoError); },
       "GETFIRST Monsters, Error: " + StatusText(2) + "\r\n\r\nThe export stopped at |/WCCKNMS2.DB; | was not replaced."},
      {"a later read that fails",
       {},
       [](ExportWorld& w) { w.manager.FailRead("ACTS2", 2, btrieve::status::kIoError); },
       "GETNEXT actions, Error: " + StatusText(2) + "\r\n\r\nThe export stopped at |/WCCACTS2.DB; | was not replaced."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportWorld w(c.options);
    const fs::path file = w.out / "QST-DataExport.mdb";
    // Plain text serves as the earlier database, since the test only compares its bytes. The
    // unnamed stream is closed at the end of this statement, so the text is on disk before the
    // export starts.
    std::ofstream(file, std::ios::binary) << "the earlier database";
    c.fail(w);
    RecordingProgress progress;
    const ExportReport report = ExportAccessDatabase(*w.files, Request(w, All()), w.prompter, progress);
    EXPECT_FALSE(report.complete);
    std::string message = c.message;
    // Each call replaces the first '|' still left, so the order matters: the world's folder goes
    // in first, then the database's path.
    message.replace(message.find('|'), 1, w.world.string());
    message.replace(message.find('|'), 1, file.string());
    // The failure is the only message: no "Export Complete." may follow it.
    EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{message});
    EXPECT_EQ(test::ReadAll(file), "the earlier database");
    EXPECT_EQ(FolderNames(w.out), std::vector<std::string>{"QST-DataExport.mdb"}) << "no temporary file is left";
    // This also holds for the files read in full before the failure. When the actions fail, seven
    // files come before them in the order of work, and none of their rows count as written.
    for (const ExportOutcome& o : report.files) {
      EXPECT_EQ(o.result, ExportOutcome::Result::NotWritten);
      EXPECT_EQ(o.rows, 0);
    }
    EXPECT_EQ(progress.panel1.back(), "");
  }
}

// Imitates a full disk for as long as the object lives, by limiting how large a file this process
// may write. The limit holds for the whole process, so the object should live only around the
// export.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with "File too large" instead, and the export can report it.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    // The signal is restored after the limit, so the low limit is never in force while the signal
    // could end the process.
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(AccessExport, ADatabaseThatCannotBeMadeOrWrittenLeavesTheEarlierOne) {
  ExportWorld w;
  const fs::path file = w.out / "QST-DataExport.mdb";
  std::ofstream(file, std::ios::binary) << "the earlier database";

  // A missing folder: the database is not created.
  RecordingProgress progress;
  // The export does not make the missing folder; it fails before any table is written, and the
  // message has the full path it tried.
  ExportReport report = ExportAccessDatabase(*w.files, {w.out / "missing", "cc", All()}, w.prompter, progress);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(w.prompter.texts(),
            std::vector<std::string>{"Database was not created successfully\r\n\r\n" +
                                     (w.out / "missing" / "QST-DataExport.mdb").string() +
                                     ": cannot create a file beside it: No such file or directory"});
  EXPECT_EQ(progress.panel2.back(), "");

  // A disk that fills up: the export ends, and the earlier file stays.
  w.prompter.clear();
  {
    // 40 * 4096 is 163840 bytes, less than the full export needs, so the write breaks off partway.
    // The block ends the limit before the checks run.
    FileSizeLimit limit(40 * 4096);
    report = ExportAccessDatabase(*w.files, Request(w, All()), w.prompter, progress);
  }
  EXPECT_FALSE(report.complete);
  ASSERT_EQ(w.prompter.texts().size(), 1u);
  EXPECT_EQ(w.prompter.texts()[0], "Export, " + file.string() + ", Error: QST-DataExport.mdb: cannot write: File too large");
  // The new database must not be written over the old one directly, or the broken-off write would
  // have destroyed the earlier content.
  EXPECT_EQ(test::ReadAll(file), "the earlier database");
  EXPECT_EQ(FolderNames(w.out), std::vector<std::string>{"QST-DataExport.mdb"}) << "no temporary file is left";
}

}  // namespace
}  // namespace qst::core
