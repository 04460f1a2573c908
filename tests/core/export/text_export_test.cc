// The text export of the Database Exporter: every file of a small world
// against its text written out here by hand, the frame's edge cases, read
// failures, and failures to write that must leave no half-written file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/export/database_export.h"
#include "support/export_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
using test::ExportWorld;
using test::ExportWorldOptions;
using G = GameFileId;

// ---------------------------------------------------------------------------
// The texts, written out from the column lists of the record layouts.

// `n` values of 0, each followed by a tab.
std::string Zeros(int n) {
  // A count of 0 or less gives an empty text. Zeros(3) gives "0", tab, "0", tab, "0", tab, so the
  // result can be joined straight onto the next column.
  std::string out;
  for (int i = 0; i < n; ++i) out += "0\t";
  return out;
}

// Serves runs of slots whose empty form is not plain zeros. Repeat("0\t1\t", 2) gives two slots of
// two columns each, so `n` counts slots here, where Zeros counts columns.
std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// For each slot k from `from` to `to`: the prefixes followed by k (and the
// suffix where given), each with its tab.
std::string Slots(std::initializer_list<std::pair<const char*, const char*>> names, int from, int to) {
  std::string out;
  // The slot is the outer loop and the prefix the inner one, so the columns of one slot stand side
  // by side: "Ability 0", "Ability Value 0", "Ability 1", "Ability Value 1". Swapping the loops
  // would group the columns by name and no longer match the rows. `to` is included, so 0 to 9 is
  // ten slots.
  for (int k = from; k <= to; ++k) {
    for (const auto& [prefix, suffix] : names) out += prefix + std::to_string(k) + suffix + "\t";
  }
  return out;
}

// Takes a count, not a last index, and makes two columns per slot: AbilityHeader(10) covers slots
// 0 to 9 and is matched by twenty values in a row.
std::string AbilityHeader(int slots) { return Slots({{"Ability ", ""}, {"Ability Value ", ""}}, 0, slots - 1); }

// A plain pointer, so one side of a `+` with it must already be a std::string. That is why the
// text builders wrap their first literal in std::string(...).
constexpr const char* kEnd = "\r\n";

// 17 fixed columns and 20 ability columns, 37 in a row. Bob fills the first and the last ability
// slot (135/1 and 7/-5) with 16 zeros for the eight slots between, so a shift by one slot or a
// lost last slot shows up. HalfOrc has 3 + 14 + 20 = 37.
std::string RacesText() {
  return std::string("Number\tName\tEXP %\tHP Bonus\tCP\tMin INT\tMin AGL\tMin STR\tMin WIL\tMin CHM\tMin HEA\t") +
         "Max INT\tMax AGL\tMax STR\tMax WIL\tMax CHM\tMax HEA\t" + AbilityHeader(10) + kEnd +
         "1\tBob\t150\t3\t120\t31\t35\t33\t32\t36\t34\t81\t85\t83\t82\t86\t84\t135\t1\t" + Zeros(16) + "7\t-5\t" +
         kEnd + "2\tHalfOrc\t-100\t" + Zeros(14) + Zeros(20) + kEnd;
}

// The number prints as a signed 16-bit value: 40000 shows as 40000 - 65536 = -25536, and that row
// stands before number 1. Max HP is a sum and not a stored field: Warrior's 4 and 7 come from a
// minimum of 4 and a range of 3.
std::string ClassesText() {
  return std::string("Number\tName\tMin HP\tMax HP\tEXP %\tMagic LVL\tCombat Level\tTitle Text\tMagic Type\t") +
         "Weapon\tArmour\t" + AbilityHeader(10) + kEnd +  //
         "-25536\tMage\t2\t3\t80\t3\t0\t0\t1\t9\t1\t" + Zeros(20) + kEnd +
         "1\tWarrior\t4\t7\t150\t0\t3\t12\t0\t8\t9\t3\t10\t" + Zeros(18) + kEnd;
}

// 25 fixed columns, 20 ability columns and five closing columns, 50 in all. Neither the header nor
// the rows have a tab after the last column here, unlike the races and classes, so the closing
// five zeros are spelled out instead of using Zeros(5), which would add one.
std::string SpellsText() {
  return std::string("Number\tName\tShort Name\tDesc A\tDesc B\tMagery Type\tMagery Level\tMana\tEnergy\tLevel\t") +
         "Min\tMax\tMsg Style\tLevel Mod\tIncrease\tLevel Cap\tDifficulty\tLength\tType of Resist\tSpell Type\t" +
         "Target\tResist Ability\tType of Attack\tCast Msg A\tCast Msg B\t" + AbilityHeader(10) +
         "UNDEFINED01\tUNDEFINED03\tUNDEFINED04\tUNDEFINED05\tUNDEFINED06" + kEnd +  //
         "-25536\tLight\tli\t\t\t" + Zeros(20) + Zeros(20) + "0\t0\t0\t0\t0" + kEnd +
         "1\tFireball\tfire\tHurls fire.\t\t1\t2\t10\t500\t5\t3\t9\t115\t2\t1\t20\t30\t6\t2\t0\t3\t0\t1\t1\t2\t" +
         "5\t25\t" + Zeros(18) + "7\t4\t3\t6\t200" + kEnd;
}

// 39 fixed columns, then 5 attacks of 13 columns, 10 items of 3 and 10 abilities of 2, which makes
// 154. When a column is added to one of the groups, the zero counts in both rows must grow by that
// group's number of slots.
std::string MonstersText() {
  const std::string header =
      std::string("Number\tName\tExperience\tIndex\tWeapon\tAC\tDR\tFollow\tMR\tHPs\tEnergy\tHP Regen\t") +
      "Game Limit\tActive\tType\tAlignment\tGender\tGroup\tRegen Time\tDate Killed\tTime Killed\tCharm LVL\t" +
      "Undead\tMove MSG\tDeath MSG\tGreet TXT\tDesc TXT\tTalk TXT\tDeath Spell\tCreate Spell\tRunic\tPlatinum\t" +
      "Gold\tSilver\tCopper\tDesc 1\tDesc 2\tDesc 3\tDesc 4\t" +
      Slots({{"Attack Type ", ""},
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
            0, 4) +
      Slots({{"Item Number ", ""}, {"Item Uses ", ""}, {"Item Drop % ", ""}}, 0, 9) + AbilityHeader(10);
  // Experience 4294967295 is 2^32 - 1 and hit points 40000 lie above 32767, so both columns must
  // print unsigned. Only attack 0 is filled; the zeros after it are attack 1, attack 2 and attacks
  // 3 and 4 together (13 + 13 + 26 = 52).
  const std::string orc =
      std::string("1\tOrc\t4294967295\t2\t3\t12\t4\t50\t60\t40000\t1000\t5\t0\t1\t1\t2\t1\t6\t10\t") +
      "03/15/1999\t13:45:30\t3\t0\t1\t2\t1\t0\t0\t0\t0\t0\t1\t2\t3\t4\tA snarling orc.\t\t\t\t" +
      "1\t40\t50\t2\t8\t1\t2\t1\t300\t0\t1\t20\t5\t" + Zeros(13) + Zeros(13) + Zeros(26) +  // attack type 9 reads 0
      "1\t-1\t200\t" + Zeros(27) + "3\t15\t" + Zeros(18);
  // An unset date and time print as zeros in their usual form, not as empty columns. The 16 zeros
  // run from Index to Regen Time and the 14 from Charm LVL to Copper; the four bare tabs are the
  // empty descriptions.
  const std::string wyrm = "2\tGrand Old Wyrm of the Eastern\t3000000000\t" + Zeros(16) + "00/00/0000\t00:00:00\t" +
                           Zeros(14) + "\t\t\t\t" + Zeros(65 + 30 + 20);
  return header + kEnd + orc + kEnd + wyrm + kEnd;
}

// 36 fixed columns, 10 classes, 10 races and 20 ability slots of two columns, 96 in a row. The
// dagger sets the first class but the last race, so a mix-up of the two neighbouring groups
// changes the text.
std::string ItemsText() {
  const std::string header =
      std::string("Number\tName\tDesc 1\tDesc 2\tDesc 3\tDesc 4\tDesc 5\tDesc 6\tGame Limit\tWeight\tType\tUses\t") +
      "Cost\tCost Type\tMin Hit\tMax Hit\tWeapon\tArmour\tWornOn\tAccuracy\tDR\tAC\tGettable\tRequired Strength\t" +
      "Speed\tMiss MSG\tHit MSG\tDestruct MSG\tRead MSG\tNot Droppable\tDestroy on Death\tNegate 1\tNegate 2\t" +
      "Negate 3\tNegate 4\tNegate 5\t" + Slots({{"Class ", ""}}, 0, 9) + Slots({{"Race ", ""}}, 0, 9) +
      AbilityHeader(20);
  // Two columns print signed although the values are large: a cost of 50000 shows as 50000 - 65536
  // = -15536, and the destruct message 4000000000 as 4000000000 - 4294967296 = -294967296.
  const std::string dagger =
      std::string("1\tRustyDagger\tA dagger.\t\t\t\t\t\t2\t3\t1\t10\t-15536\t2\t1\t4\t2\t0\t0\t5\t20\t50\t1\t10\t") +
      "1200\t2\t1\t-294967296\t0\t1\t1\t3\t0\t0\t0\t9\t" + "1\t" + Zeros(9) + Zeros(9) + "2\t" + "3\t-4\t" +
      Zeros(36) + "135\t10\t";
  const std::string bread = "2\tBread\t\t\t\t\t\t\t0\t0\t4\t" + Zeros(20) + Zeros(5) + Zeros(20) + Zeros(40);
  return header + kEnd + dagger + kEnd + bread + kEnd;
}

// 7 fixed columns and 20 slots of 6. "Regen %" has no space before its slot number, so the header
// reads "Regen %0". The store fills slots 0 and 19, which leaves 18 empty slots, or 108 zeros,
// between them.
std::string ShopsText() {
  return std::string("Number\tName\tShop Type\tMin LVL\tMax LVL\tMarkup\tClass Limit\t") +
         Slots({{"Item ", ""}, {"Max ", ""}, {"Normal ", ""}, {"Regen Time ", ""}, {"Regen Number ", ""},
                {"Regen %", ""}},
               0, 19) +
         kEnd + "1\tGeneral Store\t0\t1\t255\t120\t2\t" + "1\t5\t3\t10\t1\t200\t" + Zeros(6 * 18) +
         "2\t0\t0\t0\t0\t50\t" + kEnd + "2\tBank\t7\t0\t0\t0\t255\t" + Zeros(120) + kEnd;
}

// Here the suffix of Slots comes into use: {"Room Item ", " QTY"} gives "Room Item 0 QTY", next to
// "Room Item 0". The row has 181 columns: 32 fixed, 60 for exits, 34 for items, 30 for hidden
// items, 10 placed and 15 for monsters.
std::string RoomsHeader() {
  return std::string("Map Number\tRoom Number\tName\t") + Slots({{"Desc ", ""}}, 0, 6) +
         "AnsiMap\tType\tShop Number\tMin Index\tMax Index\tLight\tRunic\tPlatinum\tGold\tSilver\tCopper\t" +
         "Max Regen\tMon Type\tAttributes\tDeath Room\tExit Room\tCommand Text\tDelay\tMax Area\tControl Room\t" +
         "Perm NPC\tSpell\t" +
         Slots({{"Exit ", ""}, {"Type ", ""}, {"Para1 ", ""}, {"Para2 ", ""}, {"Para3 ", ""}, {"Para4 ", ""}}, 0, 9) +
         Slots({{"Room Item ", ""}, {"Room Item ", " QTY"}}, 0, 16) +
         Slots({{"Hidden Item ", ""}, {"Hidden Item ", " QTY"}}, 0, 14) + Slots({{"Placed Item ", ""}}, 0, 9) +
         Slots({{"CurrentRoomMon ", ""}}, 0, 14);
}

std::string RoomsText() {
  // Quantities are stored minus one: an empty slot shows 1.
  const std::string square =
      std::string("1\t1\tTown Square\tA wide square.\tPaths lead north.\t\t\t\t\t\ttown.ans\t") +
      "1\t1\t1\t3\t2\t1\t2\t3\t4\t5\t4\t6\t1\t7\t8\t1\t9\t10\t11\t1\t1\t" + "2\t0\t0\t0\t0\t0\t" + Zeros(48) +
      "1\t8\t2\t-1\t3\t4\t" + "2\t1\t" + Repeat("0\t1\t", 15) + "1\t5\t" + "1\t3\t" + Repeat("0\t1\t", 14) +
      "2\t" + Zeros(8) + "1\t" + "5\t" + Zeros(14);
  // The eight tabs are the seven empty descriptions and the empty map name. The 21 zeros run from
  // Type to Spell. Item slots need Repeat, since an empty one is the pair 0 and 1.
  const std::string cellar = "2\t1\tCellar\t" + Repeat("\t", 8) + Zeros(21) + Zeros(60) + Repeat("0\t1\t", 17) +
                             Repeat("0\t1\t", 15) + Zeros(10) + Zeros(15);
  return RoomsHeader() + kEnd + square + kEnd + cellar + kEnd;
}

// The second row keeps the leading spaces of its first line. Empty lines still hold their column,
// while the last value runs straight into the line end without a tab.
std::string MessagesText() {
  return std::string("Number\tLine1\tLine2\tLine3") + kEnd + "1\tHello there.\t\t" + std::string(74, 'X') + kEnd +
         "2\t  indented\tabcd\t" + kEnd;
}

// The data may hold line ends of its own, as the first row does, so counting line ends does not
// count rows here. Part 1 of block 1 comes after part 0 of block 2: the rows are not grouped by
// block number.
std::string TextblocksText() {
  return std::string("Number\tPart#\tLinkTo\tData") + kEnd +
         "1\t0\t0\t[TBLOCK]\x1b[1;33mHi\x1b[0m\r\nLine two[/TBLOCK]" + kEnd + "2\t0\t1\t[TBLOCK]" +
         test::LongTextblockText() + "[/TBLOCK]" + kEnd + "1\t1\t0\t[TBLOCK][/TBLOCK]" + kEnd;
}

// Stands apart from the rows because the export writes it even when the user file is empty, and
// other tests compare it alone. With 600 columns it is longer than the 4096 bytes that the
// write-failure test allows.
std::string UsersHeader() {
  return std::string("BBS Name\tFirst Name\tLast Name\tRace\tClass\tLevel\tExperience\tMax HP\tCurrent HP\t") +
         "Max Mana\tCurrent Mana\tSpellcasting\tLive Left\tCP Left\tPerception\tStealth\tThievery\tTraps\t" +
         "Picklocks\tTracking\tMartial Arts\tMR\tMR2\tBroadcast\tRunic\tPlatinum\tGold\tSilver\tCopper\tMax ENC\t" +
         "Current ENC\tEvil Points\tGang Name\tSuicide Pass\tTitle\tRoom Number\tMap Number\tWeapon Hand\t" +
         Slots({{"Stat ", ""}}, 0, 11) + AbilityHeader(30) +
         Slots({{"Spell Casted ", ""}, {"Spell Value ", ""}, {"Spell Rounds ", ""}}, 0, 9) +
         Slots({{"Last Map ", ""}, {"Last Room ", ""}}, 0, 19) + Slots({{"Worn Item ", ""}}, 0, 19) +
         Slots({{"Item ", ""}, {"Item Uses ", ""}}, 0, 99) + Slots({{"Key ", ""}, {"Key Uses ", ""}}, 0, 49) +
         Slots({{"Spellbook ", ""}}, 0, 99);
}

// Experience shows in two forms: 2500000123 in full, and the larger value with an exponent,
// 4.294967296E+18. Level and Max HP of 40000 wrap to -25536, while the money columns stay
// unsigned, as with 4294967295 and 3000000000.
std::string UsersText() {
  const std::string knight = "Sir Reginald Fairweather-Smyth\tReginald\t\t0\t0\t0\t4.294967296E+18\t" + Zeros(22) +
                             Zeros(3) + "\t\t\t" + Zeros(3) + Zeros(12) + Zeros(60) + Zeros(30) + Zeros(40) +
                             Zeros(20) + Zeros(200) + Zeros(100) + Zeros(100);
  std::string stats;
  // The twelve stats get the different values 1 to 12, so two exchanged columns cannot cancel out.
  for (int k = 1; k <= 12; ++k) stats += std::to_string(k) + "\t";
  const std::string sysop =
      std::string("Sysop\tSystem\tOperator\t1\t2\t-25536\t2500000123\t-25536\t10\t20\t5\t30\t9\t4\t11\t12\t13\t") +
      "14\t15\t16\t17\t50\t50\t3\t1\t0\t4294967295\t0\t3000000000\t100\t40\t-7\tReds\t\tLord\t1\t1\t1\t" + stats +
      "3\t2\t" + Zeros(58) + "1\t5\t6\t" + Zeros(27) + "1\t2\t" + Zeros(38) + Zeros(19) + "2\t" + "1\t3\t" +
      Repeat("0\t-1\t", 99) + Repeat("0\t-2\t", 49) + "2\t1\t" + Zeros(99) + "1\t";
  return UsersHeader() + kEnd + knight + kEnd + sysop + kEnd;
}

// The header ends without a tab but the rows end with one, so the two are built differently on
// purpose. The amount 4294967295 must not turn into -1.
std::string BankbooksText() {
  return std::string("BBS Name\tShop Number\tAmount") + kEnd + "Sysop\t2\t4294967295\t" + kEnd + "Zed\t2\t100\t" + kEnd;
}

// The reverse of the bankbooks: the header ends with a tab and the rows do not. Twelve columns
// therefore take only eleven tabs in a row, which for "wave" is the name and eleven tabs.
std::string ActionsText() {
  return std::string("Name\tSingleToUser\tSingleToRoom\tUserToUser\tUserToOtherUser\tUserToRoom\tMonsterToUser\t") +
         "MonsterToRoom\tInventoryToUser\tInventoryToRoom\tFloorItemToUser\tFloorItemToRoom\t" + kEnd +
         "bow\tYou bow.\t%s bows." + Repeat("\t", 9) + kEnd + "wave" + Repeat("\t", 11) + kEnd;
}

const std::map<std::string, std::string>& ExpectedFiles() {
  // Built once, on first use. The map keeps its keys sorted, so names collected from it in a loop
  // can be compared directly with the sorted list from FolderNames.
  static const std::map<std::string, std::string> files = {
      {"QST-Messages.txt", MessagesText()},     {"QST-Items.txt", ItemsText()},
      {"QST-Spells.txt", SpellsText()},         {"QST-Classes.txt", ClassesText()},
      {"QST-Races.txt", RacesText()},           {"QST-Shops.txt", ShopsText()},
      {"QST-Rooms.txt", RoomsText()},           {"QST-Actions.txt", ActionsText()},
      {"QST-Monsters.txt", MonstersText()},     {"QST-Users.txt", UsersText()},
      {"QST-Bankbooks.txt", BankbooksText()},   {"QST-Textblocks.txt", TextblocksText()},
  };
  return files;
}

// ---------------------------------------------------------------------------
// Helpers

std::vector<GameFileId> All() {
  std::vector<GameFileId> ids;
  // Keeps the order of ExportFiles, which is also the order of the outcomes in a report.
  for (const ExportFile& f : ExportFiles()) ids.push_back(f.id);
  return ids;
}

ExportRequest Request(const ExportWorld& w, std::vector<GameFileId> checked) {
  return {w.out, "cc", std::move(checked)};
}

// The names in a folder, sorted (temporary files included).
std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no set order, so comparing lists needs the sort.
  std::sort(names.begin(), names.end());
  return names;
}

// Shows where two texts part, rather than two walls of tabs.
void ExpectSameText(const std::string& expected, const std::string& actual, const std::string& name) {
  if (expected == actual) return;
  // Finds the first byte that differs. If one text is the start of the other, the loop stops at
  // the shorter one's end, and that length is reported as the place.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Starts the excerpt 60 bytes before the difference. The test for less than 60 is needed because
  // `at` is unsigned: 25 - 60 would wrap to a huge number and make substr throw. With `at` = 200
  // the excerpt covers bytes 140 to 259. `from` cannot pass the end of either text.
  const std::size_t from = at < 60 ? 0 : at - 60;
  // A failure that does not end the test, so the files after this one are still compared.
  ADD_FAILURE() << name << " differs at byte " << at << " of " << expected.size() << " (read " << actual.size()
                << ")\n  expected: ..." << testing::PrintToString(expected.substr(from, 120))
                << "\n  read:     ..." << testing::PrintToString(actual.substr(from, 120));
}

// Records what the export shows, in order.
class RecordingProgress : public Progress {
 public:
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int percent) override { values.push_back(percent); }
  // Panel 1 takes the file names; any other panel number lands in panel2, which holds the record
  // counts.
  void setPanel(int panel, const std::string& text) override { (panel == 1 ? panel1 : panel2).push_back(text); }
  void pump() override { ++pumps; }

  std::vector<int> values;
  std::vector<std::string> panel1;
  std::vector<std::string> panel2;
  int pumps = 0;
};

std::string Status(const char* prefix, int status) { return prefix + StatusText(status); }

// ---------------------------------------------------------------------------

TEST(TextExport, EveryFileOfTheWorldAsWrittenOutByHand) {
  ExportWorld w;
  SilentProgress progress;
  const ExportReport report = ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"Export Complete."});
  EXPECT_EQ(w.prompter.shown().back().icon, Icon::Information);

  std::vector<std::string> names;
  for (const auto& [name, text] : ExpectedFiles()) {
    names.push_back(name);
    ExpectSameText(text, test::ReadAll(w.out / name), name);
  }
  // The comparison of texts alone would miss an extra file or a temporary file left in the folder.
  EXPECT_EQ(FolderNames(w.out), names) << "twelve files and nothing else";

  // One outcome per file, in the order of work.
  ASSERT_EQ(report.files.size(), 12u);
  // Listed in the order of work, not by file name: the last entry, 3, is the text blocks, whose
  // world has one block in two parts.
  const std::int64_t rows[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(report.files[i].id, ExportFiles()[i].id);
    EXPECT_EQ(report.files[i].result, ExportOutcome::Result::Written);
    EXPECT_EQ(report.files[i].rows, rows[i]) << ExportFiles()[i].name;
  }
}

TEST(TextExport, FrameOfLinesAndCleaningOfNames) {
  ExportWorld w;
  SilentProgress progress;
  ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  const std::string races = test::ReadAll(w.out / "QST-Races.txt");
  const std::string messages = test::ReadAll(w.out / "QST-Messages.txt");
  const std::string items = test::ReadAll(w.out / "QST-Items.txt");
  const std::string users = test::ReadAll(w.out / "QST-Users.txt");

  // Bob, a NUL and spaces: nothing after the name but the tab.
  EXPECT_NE(races.find("\r\n1\tBob\t150\t"), std::string::npos);
  // A NUL inside a name joins its two sides.
  EXPECT_NE(races.find("\r\n2\tHalfOrc\t"), std::string::npos);
  EXPECT_NE(items.find("\r\n1\tRustyDagger\t"), std::string::npos);
  EXPECT_EQ(items.find('\0'), std::string::npos);

  // Messages: three tabs a line, none after the last value; Items: a tab
  // before every line end.
  EXPECT_EQ(messages.substr(0, messages.find("\r\n") + 2), "Number\tLine1\tLine2\tLine3\r\n");
  EXPECT_NE(messages.find(std::string(74, 'X') + "\r\n"), std::string::npos);
  // Three lines, the header and two messages, with three tabs each.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\t'), 9);
  std::size_t lines = 0;
  // Steps over both bytes of the line end found. This works for the items because none of their
  // texts holds a line end; the three hits are the header and two rows.
  for (std::size_t at = items.find("\r\n"); at != std::string::npos; at = items.find("\r\n", at + 2)) {
    EXPECT_EQ(items[at - 1], '\t') << "line " << lines;
    ++lines;
  }
  EXPECT_EQ(lines, 3u);

  // Users: the header, a line end, and the first user on the second line.
  const std::size_t firstEnd = users.find("\r\n");
  EXPECT_EQ(users.substr(0, firstEnd), UsersHeader());
  // 30 characters of name and the tab after it.
  EXPECT_EQ(users.substr(firstEnd + 2, 31), "Sir Reginald Fairweather-Smyth\t");

  // Every line ends CR LF; no lone LF.
  for (const auto& [name, text] : ExpectedFiles()) {
    const std::string read = test::ReadAll(w.out / name);
    for (std::size_t at = read.find('\n'); at != std::string::npos; at = read.find('\n', at + 1)) {
      // Stops the test before `at - 1` could wrap below zero when a file begins with a line feed.
      ASSERT_GT(at, 0u);
      EXPECT_EQ(read[at - 1], '\r') << name << " byte " << at;
    }
  }
}

TEST(TextExport, NoBoxCheckedCreatesNoFileAndStillCompletes) {
  ExportWorld w;
  RecordingProgress progress;
  const ExportReport report = ExportTextFiles(*w.files, Request(w, {}), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  EXPECT_TRUE(report.files.empty());
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"Export Complete."});
  EXPECT_TRUE(FolderNames(w.out).empty());
  // The bar still goes to 100 and back to 0. It is the same pattern as with files, 100 * k / (n +
  // 1) rounded down, where n = 0 leaves just the one step to 100.
  EXPECT_EQ(progress.values, (std::vector<int>{100, 0}));
}

TEST(TextExport, ProgressShowsEachFileAndRecordThenClears) {
  ExportWorld w;
  RecordingProgress progress;
  // Checked out of order: the work follows the step order.
  ExportTextFiles(*w.files, Request(w, {G::Bank, G::Message}), w.prompter, progress);
  // Two files make three steps: 100 / 3 gives 33, 200 / 3 gives 66, then 100, and 0 when the
  // display is cleared.
  EXPECT_EQ(progress.values, (std::vector<int>{33, 66, 100, 0}));
  EXPECT_EQ(progress.panel1, (std::vector<std::string>{"wccmsg2.dat", "wccbank2.dat", ""}));
  // Both files have two rows, yet the count goes to 3: the panel shows one number past the last
  // row. The empty text at the end is the clearing.
  EXPECT_EQ(progress.panel2, (std::vector<std::string>{"1", "2", "3", "1", "2", "3", ""}));
  EXPECT_GE(progress.pumps, 5);
  EXPECT_EQ(FolderNames(w.out), (std::vector<std::string>{"QST-Bankbooks.txt", "QST-Messages.txt"}));
}

TEST(TextExport, ASecondExportReplacesTheCheckedFilesAndLeavesTheOthers) {
  ExportWorld w;
  SilentProgress progress;
  ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  // Stands in for an older races file. As its box is not checked in the second export, these four
  // bytes must survive.
  std::ofstream(w.out / "QST-Races.txt", std::ios::binary) << "kept";

  // Message 1 changes between the two exports.
  GameFile& messages = w.files->file(G::Message);
  // The order matters: the read makes message 1 the current record, its bytes go to the struct,
  // one field changes, the bytes go back, and the update writes to the record the read found.
  // Without the read the update would have no record to act on.
  ASSERT_EQ(messages.GetEqual(1), 0);
  messages.ToRecord();
  WriteFixedText(w.files->Message.Line1, "Changed.");
  messages.FromRecord();
  ASSERT_EQ(messages.Call(btrieve::op::kUpdate), 0);

  const ExportReport report = ExportTextFiles(*w.files, Request(w, {G::Message, G::Item}), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  std::string expected = MessagesText();
  // 12 is the length of "Hello there.", so only that text is exchanged and the rest of the row
  // stays as it was.
  expected.replace(expected.find("Hello there."), 12, "Changed.");
  EXPECT_EQ(test::ReadAll(w.out / "QST-Messages.txt"), expected);
  EXPECT_EQ(test::ReadAll(w.out / "QST-Items.txt"), ItemsText());
  EXPECT_EQ(test::ReadAll(w.out / "QST-Races.txt"), "kept");
  EXPECT_EQ(FolderNames(w.out).size(), 12u);
}

// An End-Of-File on the first read, status 9, is reported but does not stop the job: the report is
// complete, and the file is marked Unread with no rows.
TEST(TextExport, AnEmptyGameFileGivesAFileWithoutRowsAndTheExportGoesOn) {
  ExportWorld w({{G::Message, G::Monster, G::User, G::Bank}, {}});
  SilentProgress progress;
  const ExportReport report = ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(w.prompter.texts(),
            (std::vector<std::string>{Status("GETFIRST Messages, Error: ", 9), Status("GETFIRST Monsters, Error: ", 9),
                                      Status("User, BGETFIRST, Error: ", 9), Status("Bank, BGETFIRST, Error: ", 9),
                                      "Export Complete."}));
  // The two kinds of empty result differ. Messages and monsters give a file of no bytes, while
  // users and bankbooks still get their header line.
  const std::map<std::string, std::string> empty = {{"QST-Messages.txt", ""},
                                                    {"QST-Monsters.txt", ""},
                                                    {"QST-Users.txt", UsersHeader() + kEnd},
                                                    {"QST-Bankbooks.txt", "BBS Name\tShop Number\tAmount\r\n"}};
  for (const auto& [name, expected] : ExpectedFiles()) {
    const auto unread = empty.find(name);
    EXPECT_EQ(test::ReadAll(w.out / name), unread == empty.end() ? expected : unread->second) << name;
  }
  for (const ExportOutcome& o : report.files) {
    const bool unread = empty.count(ExportFileOf(o.id).textFile) != 0;
    EXPECT_EQ(o.result, unread ? ExportOutcome::Result::Unread : ExportOutcome::Result::Written);
    EXPECT_EQ(o.rows, unread ? 0 : (o.id == G::Textblock ? 3 : 2));
  }
  EXPECT_EQ(FolderNames(w.out).size(), 12u);
}

// `n` messages of three full lines each: about 230 bytes a line of text.
std::vector<btrieve::RecordBytes> ManyMessages(int n) {
  std::vector<btrieve::RecordBytes> rows;
  for (int i = 1; i <= n; ++i) {
    MessageRecord m{};
    m.Number = i;
    // The first letter run changes with the number, so neighbouring rows differ. 74 characters is
    // the full length of a line.
    WriteFixedText(m.Line1, std::string(74, static_cast<char>('a' + i % 26)));
    WriteFixedText(m.Line2, std::string(74, 'x'));
    WriteFixedText(m.Line3, std::string(74, 'y'));
    // Zeroed at the full record length first, so bytes that no field covers have a known value.
    btrieve::RecordBytes row(InfoOf(G::Message).bufferLength, 0);
    StructToRow(row.data(), FieldMapOf(G::Message), &m);
    rows.push_back(row);
  }
  return rows;
}

// The size of the temporary file of a text file, or 0 when there is none.
std::uintmax_t TemporarySize(const fs::path& folder, const std::string& textFile) {
  for (const auto& e : fs::directory_iterator(folder)) {
    // The leading dot and the dot after the name tell a temporary file from the finished one.
    // "QST-Messages.txt" itself does not match.
    if (e.path().filename().string().starts_with("." + textFile + ".")) return e.file_size();
  }
  return 0;
}

// A read other than the first that fails, or a first read that fails with
// anything but End-Of-File: the rows read so far are no whole file, so the
// export ends there, says which store failed and why, and every earlier
// text file stays as it was, even the rows already written out to a
// temporary file.
TEST(TextExport, AReadThatFailsEndsTheExportAndReplacesNoFile) {
  // Declared outside the cases because the failing read fills it from inside the export, through a
  // captured reference, and it is checked after the loop.
  std::uintmax_t written = 0;
  const struct {
    const char* what;
    ExportWorldOptions options;
    std::function<void(ExportWorld&)> fail;
    std::string message;  // after the world's folder
  } cases[] = {
      {"a row longer than the file's records",
       {{}, {G::Message}, {}},
       [](ExportWorld&) {},
       "GETNEXT Messages, Error: " +
           StatusText(2, std::string("WCCMSG2.DB: row 2: its record is 266 bytes long where the file's records are 256 "
                                     "bytes; ") + btrieve::DbFile::kDamagedAdvice) +
           "\r\n\r\nThe export stopped at /WCCMSG2.DB; no file was replaced."},
      {"a first read that fails",
       {},
       [](ExportWorld& w) { w.manager.FailRead("KNMS2", 1, btrieve::status::kIoError); },
       Status("GETFIRST Monsters, Error: ", 2) + "\r\n\r\nThe export stopped at /WCCKNMS2.DB; no file was replaced."},
      {"a read after more than 64 KiB of rows were written out",
       {{}, {}, {{G::Message, ManyMessages(400)}}},
       [&written](ExportWorld& w) {
         // Read 350 fails after 349 rows of about 230 bytes, some 80,000 bytes of text, which is
         // well above 65536. The size is taken at the moment of failure, since the temporary file
         // is gone once the export returns.
         w.manager.FailRead("MSG2", 350, btrieve::status::kIoError,
                            [&] { written = TemporarySize(w.out, "QST-Messages.txt"); });
       },
       Status("GETNEXT Messages, Error: ", 2) + "\r\n\r\nThe export stopped at /WCCMSG2.DB; no file was replaced."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportWorld w(c.options);
    std::map<std::string, std::string> earlier;
    for (const auto& [name, text] : ExpectedFiles()) {
      // Each earlier file gets its own text, so a file replaced by another one's content would be
      // noticed as well.
      earlier[name] = "earlier " + name + "\r\n";
      std::ofstream(w.out / name, std::ios::binary) << earlier[name];
    }
    c.fail(w);
    RecordingProgress progress;
    const ExportReport report = ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
    EXPECT_FALSE(report.complete);
    EXPECT_FALSE(report.cancelled);
    std::string message = c.message;
    // The cases are written before a world exists, so its folder is put in here, before "/WCC".
    // The slash matters: in the first case the name "WCCMSG2.DB" also appears earlier in the
    // message without a folder, and that one must stay as it is.
    message.insert(message.find("/WCC"), w.world.string());
    EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{message});
    for (const auto& [name, bytes] : earlier) EXPECT_EQ(test::ReadAll(w.out / name), bytes) << name;
    EXPECT_EQ(FolderNames(w.out).size(), 12u) << "no temporary file is left";
    // This holds for files that had been read to their end before the failure too: nothing was
    // placed, so none counts as written and the row counts are 0.
    for (const ExportOutcome& o : report.files) {
      EXPECT_EQ(o.result, ExportOutcome::Result::NotWritten);
      EXPECT_EQ(o.rows, 0);
    }
    EXPECT_EQ(progress.panel1.back(), "");
  }
  EXPECT_GT(written, 65536u) << "the rows before the failing read had reached the temporary file";
}

// Limits the size of files this process writes, as a full disk would; the
// signal the limit raises is ignored so that writes fail instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Must come before the limit is set. By default SIGXFSZ ends the process; ignored, it lets the
    // write return the error "File too large", which the export can report.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes the two changes in reverse order, so the signal is still ignored while the limit is in
  // force. The limit holds for the whole process, so the object should live only as long as the
  // call under test.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(TextExport, AFileThatCannotBeWrittenEndsTheExportAndReplacesNoFile) {
  ExportWorld w;
  SilentProgress progress;
  ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  // The first run's output is overwritten with a short marker, so any file the failing run places
  // is recognised at once.
  for (const auto& [name, text] : ExpectedFiles()) std::ofstream(w.out / name, std::ios::binary) << "old";
  w.prompter.clear();

  RecordingProgress recording;
  ExportReport report;
  {
    // Every file up to the rooms and monsters fits; the users' header alone
    // does not.
    FileSizeLimit limit(4096);
    report = ExportTextFiles(*w.files, Request(w, All()), w.prompter, recording);
  }
  EXPECT_FALSE(report.complete);
  const std::string users = (w.out / "QST-Users.txt").string();
  EXPECT_EQ(w.prompter.texts(),
            std::vector<std::string>{"Export, " + users + ", Error: cannot write the file: File too large"});
  // The files written before the failure do not replace theirs either.
  for (const auto& [name, expected] : ExpectedFiles()) EXPECT_EQ(test::ReadAll(w.out / name), "old") << name;
  EXPECT_EQ(FolderNames(w.out).size(), 12u) << "no temporary file is left behind";
  ASSERT_EQ(report.files.size(), 12u);
  for (const ExportOutcome& o : report.files) {
    EXPECT_EQ(o.result, ExportOutcome::Result::NotWritten);
    EXPECT_EQ(o.rows, 0);
  }
  EXPECT_EQ(recording.panel1.back(), "") << "the panels are cleared";
  EXPECT_EQ(recording.values.back(), 0);
}

TEST(TextExport, AFolderThatCannotTakeTheFilesStopsBeforeAnyIsWritten) {
  ExportWorld w;
  // The name is taken by a folder, which no file can replace. The items are not the first file in
  // the work, so this also shows that the check covers later files before anything is kept.
  fs::create_directories(w.out / "QST-Items.txt");  // a folder where a file must go
  const struct {
    fs::path folder;
    std::string message;
  } cases[] = {
      {w.out / "missing",
       "Export, " + (w.out / "missing" / "QST-Messages.txt").string() +
           ", Error: cannot create the file: No such file or directory"},
      {w.out,
       "Export, " + (w.out / "QST-Items.txt").string() +
           ", Error: cannot create the file: it exists and is not a regular file"},
  };
  for (const auto& c : cases) {
    w.prompter.clear();
    SilentProgress progress;
    // Built in place and not with Request, which would use the world's own folder in both cases.
    const ExportReport report = ExportTextFiles(*w.files, {c.folder, "cc", All()}, w.prompter, progress);
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(FolderNames(w.out), std::vector<std::string>{"QST-Items.txt"}) << "nothing made, nothing left";
  }
}

// A row can be read without fault and still fail while its columns are worked out. Such an error
// ends the whole export like a failed read, with the runtime error's own text as the one message.
TEST(TextExport, AnOverflowInTheClassSumsEndsTheExportWithItsMessage) {
  ExportWorld w;
  GameFile& classes = w.files->file(G::Class);
  ASSERT_EQ(classes.GetEqual(1), 0);
  classes.ToRecord();
  // Each value fits a signed 16-bit field, whose top is 32767, so the record itself can be stored.
  // Only their sum in the export goes past it.
  w.files->Class.MinHP = 30000;
  w.files->Class.HPRange = 30000;  // Max HP 60000 does not fit 16 bits
  classes.FromRecord();
  ASSERT_EQ(classes.Call(btrieve::op::kUpdate), 0);

  SilentProgress progress;
  const ExportReport report = ExportTextFiles(*w.files, Request(w, All()), w.prompter, progress);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{RuntimeErrorText(failure::kOverflow)});
  EXPECT_TRUE(FolderNames(w.out).empty()) << "the files before the classes are not placed either";
}

}  // namespace
}  // namespace qst::core
