/*
 * Builds game records field by field, converts them to stored rows, writes each game file from
 * them and opens the result for the export tests. The constructor walks the game file table and
 * takes a file's rows from the options or from RowsOf, which picks the builder for that id. Create
 * writes the rows to disk, and only then are the settings pointed at the folder and OpenGameFiles
 * called. Amounts beyond the signed range go through Stored16 or Stored32, so a record holds the
 * same bits as the unsigned number.
 */
#include "support/export_world.h"

#include <cstring>
#include <stdexcept>

#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "core/data/conversions.h"
#include "core/demo/demo_world.h"

namespace qst::test {
namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using core::GameFileId;
using core::WriteFixedText;

namespace {

// The row has the file's full buffer length and starts zeroed; StructToRow then places the fields
// by the file's field map. The map is chosen by id at run time, so id has to name the file that R
// is the record of.
template <typename R>
bt::RecordBytes Row(GameFileId id, const R& record) {
  bt::RecordBytes row(core::InfoOf(id).bufferLength, 0);
  core::StructToRow(row.data(), core::FieldMapOf(id), &record);
  return row;
}

// Text with NULs inside, written as the field's bytes followed by the usual
// NUL and spaces.
template <std::size_t N>
void Bytes(core::FixedText<N>& field, const char* bytes, std::size_t n) {
  // The length is passed along because a view made from the pointer alone would end at the first
  // NUL: "Half\0Orc" with 8 keeps both words, without it just "Half".
  WriteFixedText(field, std::string_view(bytes, n));
}

// Pads with NULs where WriteFixedText pads with blanks. At most N bytes are copied, so a text that
// fills the field leaves no NUL at its end, and a longer one is cut.
template <std::size_t N>
void NulPadded(core::FixedText<N>& field, const std::string& text) {
  field.fill('\0');
  std::memcpy(field.data(), text.data(), std::min(text.size(), N));
}

// Subtracts 2^32 from anything above INT32_MAX, which leaves the low 32 bits as they were:
// 4294967295 becomes -1 and 3000000000 becomes -1294967296. The argument is 64 bits wide so that
// such amounts reach it whole; it is meant for values from 0 to 4294967295.
std::int32_t Stored32(std::int64_t v) { return static_cast<std::int32_t>(v > INT32_MAX ? v - 4294967296LL : v); }
// The same for 16 bits, subtracting 65536: 40000 becomes -25536 and 50000 becomes -15536, while
// 32767 and below stay as they are.
std::int16_t Stored16(std::int32_t v) { return static_cast<std::int16_t>(v > INT16_MAX ? v - 65536 : v); }

std::vector<bt::RecordBytes> Races() {
  core::RaceRecord bob{};  // "Bob", then a NUL and spaces
  bob.Number = 1;
  WriteFixedText(bob.Name, "Bob");
  // The minimums run from 31 to 36 and the maximums from 81 to 86, so no two of these columns
  // share a value and an export that swaps a pair shows it.
  bob.MinIntellect = 31;
  bob.MinWillpower = 32;
  bob.MinStrength = 33;
  bob.MinHealth = 34;
  bob.MinAgility = 35;
  bob.MinCharm = 36;
  bob.MaxIntellect = 81;
  bob.MaxWillpower = 82;
  bob.MaxStrength = 83;
  bob.MaxHealth = 84;
  bob.MaxAgility = 85;
  bob.MaxCharm = 86;
  bob.HpBonus = 3;
  bob.Cp = 120;
  bob.ExpChart = 150;
  bob.Ability[0] = 135;
  bob.AbilityValue[0] = 1;
  // Slots 1 to 8 stay unset between the two used ones, so an export that closed the gap would put
  // this ability under the wrong column. Other builders leave gaps in their arrays for the same
  // check.
  bob.Ability[9] = 7;
  bob.AbilityValue[9] = -5;
  bob.Reserved46 = 99;  // never exported

  core::RaceRecord halfOrc{};  // a NUL inside the name
  halfOrc.Number = 2;
  Bytes(halfOrc.Name, "Half\0Orc", 8);
  halfOrc.ExpChart = -100;
  return {Row(GameFileId::Race, bob), Row(GameFileId::Race, halfOrc)};
}

std::vector<bt::RecordBytes> Classes() {
  core::ClassRecord warrior{};
  warrior.Number = 1;
  WriteFixedText(warrior.Name, "Warrior");
  warrior.MinHP = 4;
  warrior.HPRange = 3;
  warrior.ExpPercent = 50;
  warrior.Weapon = 8;
  warrior.Armour = 9;
  warrior.Combat = 5;
  warrior.TitleText = 12;
  warrior.Ability[0] = 3;
  warrior.AbilityValue[0] = 10;

  core::ClassRecord mage{};  // numbered 40000: first in key order
  // Stored as -25536, which sorts below the warrior's 1 in a signed key although the warrior is
  // written first. Rows read in key order therefore differ from the order of this list.
  mage.Number = Stored16(40000);
  WriteFixedText(mage.Name, "Mage");
  mage.MinHP = 2;
  mage.HPRange = 1;
  mage.ExpPercent = -20;
  mage.MagicType = 1;
  mage.MagicLevel = 3;
  mage.Weapon = 9;
  mage.Armour = 1;
  mage.Combat = 2;
  return {Row(GameFileId::Class, warrior), Row(GameFileId::Class, mage)};
}

std::vector<bt::RecordBytes> Spells() {
  core::SpellRecord fireball{};
  fireball.Number = 1;
  WriteFixedText(fireball.Name, "Fireball");
  WriteFixedText(fireball.ShortName, "fire");
  WriteFixedText(fireball.DescA, "Hurls fire.");
  // An empty text written this way is a NUL followed by blanks. The descriptions of light below
  // are not written at all and keep the zero bytes of the fresh record, so both forms of empty
  // occur.
  WriteFixedText(fireball.DescB, "");
  fireball.MageryType = 1;
  fireball.MageryLevel = 2;
  fireball.Mana = 10;
  fireball.Energy = 500;
  fireball.Level = 5;
  fireball.Min = 3;
  fireball.Max = 9;
  fireball.MsgStyle = 115;
  fireball.LevelsMaxIncrease = 2;
  fireball.MaxIncrease = 1;
  fireball.LevelCap = 20;
  fireball.Difficulty = 30;
  fireball.Duration = 6;
  fireball.TypeOfResist = 2;
  fireball.Target = 3;
  fireball.TypeOfAttack = 1;
  fireball.CastMsgA = 1;
  fireball.CastMsgB = 2;
  fireball.Ability[0] = 5;
  fireball.AbilityValue[0] = 25;
  fireball.Undefined01 = 7;
  fireball.Undefined02 = 11;  // in the Access table only
  fireball.MinIncrease = 4;
  fireball.LevelsMinIncrease = 3;
  fireball.LevelsDurIncrease = 6;
  fireball.DurIncrease = 200;

  core::SpellRecord light{};  // numbered 40000, a two-letter short name
  light.Number = Stored16(40000);
  WriteFixedText(light.Name, "Light");
  WriteFixedText(light.ShortName, "li");
  return {Row(GameFileId::Spell, fireball), Row(GameFileId::Spell, light)};
}

std::vector<bt::RecordBytes> Monsters() {
  core::MonsterRecord orc{};
  orc.Number = 1;
  WriteFixedText(orc.Name, "Orc");
  orc.Experience = Stored32(4294967295LL);
  orc.HitPoints = Stored16(40000);
  orc.Index = 2;
  orc.Weapon = 3;
  orc.AC = 12;
  orc.DR = 4;
  orc.Follow = 50;
  orc.MR = 60;
  orc.Energy = 1000;
  orc.HpRegen = 5;
  orc.Active = 1;
  orc.Type = 1;
  orc.Alignment = 2;
  orc.Gender = 1;
  orc.Group = 6;
  orc.RegenTime = 10;
  // Packed as a DOS date: years since 1980 from bit 9, the month from bit 5, the day in the low
  // five bits. 19, 3 and 15 give 9728 + 96 + 15 = 9839.
  orc.DateKilled = static_cast<std::int16_t>((19 << 9) | (3 << 5) | 15);   // 03/15/1999
  // Packed as a DOS time: hours from bit 11, minutes from bit 5, then seconds in units of two, so
  // the 15 stands for 30 seconds. The sum is 26624 + 1440 + 15 = 28079.
  orc.TimeKilled = static_cast<std::int16_t>((13 << 11) | (45 << 5) | 15);  // 13:45:30
  orc.CharmLevel = 3;
  orc.Undead = 7;  // read as not undead
  orc.MoveMsg = 1;
  orc.DeathMsg = 2;
  orc.GreetTxt = 1;
  orc.Platinum = 1;
  orc.Gold = 2;
  orc.Silver = 3;
  orc.Copper = 4;
  WriteFixedText(orc.Desc1, "A snarling orc.");
  WriteFixedText(orc.Desc2, "");
  orc.AttackType[0] = 1;
  orc.AttackAccuSpell[0] = 40;
  orc.AttackPercent[0] = 50;
  orc.AttackMinHitCast[0] = 2;
  orc.AttackMaxHitCastLevel[0] = 8;
  orc.AttackHitMsg[0] = 1;
  orc.AttackDodgeMsg[0] = 2;
  orc.AttackMissMsg[0] = 1;
  orc.AttackEnergy[0] = 300;
  orc.AttackType[2] = 9;  // read as None
  orc.SpellNumber[0] = 1;
  orc.SpellCastPercent[0] = 20;
  orc.SpellCastLevel[0] = 5;
  orc.DropItem[0] = 1;
  orc.DropUses[0] = -1;
  orc.DropPercent[0] = 200;
  orc.Ability[0] = 3;
  orc.AbilityValue[0] = 15;
  orc.Reserved4[0] = 'x';  // never exported

  core::MonsterRecord wyrm{};  // a name of all 29 characters, no NUL
  wyrm.Number = 2;
  WriteFixedText(wyrm.Name, "Grand Old Wyrm of the Eastern");
  // Stored as -1294967296; an export that took the field as signed would show a negative number.
  wyrm.Experience = Stored32(3000000000LL);
  return {Row(GameFileId::Monster, orc), Row(GameFileId::Monster, wyrm)};
}

std::vector<bt::RecordBytes> Items() {
  core::ItemRecord dagger{};
  // The shop, room, monster and user builders put this number in their item slots, so renumbering
  // the dagger means changing them too.
  dagger.Number = 1;
  Bytes(dagger.Name, "Rusty\0Dagger", 12);
  WriteFixedText(dagger.Desc1, "A dagger.");
  dagger.GameLimit = 2;
  dagger.Weight = 3;
  dagger.Type = 1;
  dagger.Uses = 10;
  dagger.Cost = Stored16(50000);
  dagger.CostType = 2;
  dagger.MinHit = 1;
  dagger.MaxHit = 4;
  dagger.Weapon = 2;
  dagger.Accuracy = 5;
  dagger.DR = 20;
  dagger.AC = 50;
  dagger.Gettable = 1;
  dagger.RequiredStrength = 10;
  dagger.Speed = 1200;
  dagger.MissMsg = 2;
  dagger.HitMsg = 1;
  dagger.DestructMsg = Stored32(4000000000LL);
  dagger.NotDroppable = 1;
  dagger.DestroyOnDeath = 1;
  dagger.Negate[0] = 3;
  dagger.Negate[4] = 9;
  dagger.Class[0] = 1;
  dagger.Race[9] = 2;
  dagger.Ability[0] = 3;
  dagger.AbilityValue[0] = -4;
  dagger.Ability[19] = 135;
  dagger.AbilityValue[19] = 10;

  core::ItemRecord bread{};
  bread.Number = 2;
  WriteFixedText(bread.Name, "Bread");
  bread.Type = 4;
  return {Row(GameFileId::Item, dagger), Row(GameFileId::Item, bread)};
}

std::vector<bt::RecordBytes> Shops() {
  core::ShopRecord store{};
  store.Number = 1;
  WriteFixedText(store.Name, "General Store");
  WriteFixedText(store.DescA, "Shelves of goods.");
  WriteFixedText(store.DescB, "");
  store.MinLevel = 1;
  store.MaxLevel = 255;
  store.Markup = 120;
  store.ClassLimit = 2;
  store.Item[0] = 1;
  store.ItemMax[0] = 5;
  store.ItemNormal[0] = 3;
  store.ItemRegenTime[0] = 10;
  store.ItemRegenNumber[0] = 1;
  store.ItemRegenPercent[0] = 200;
  store.Item[19] = 2;
  store.ItemRegenPercent[19] = 50;

  core::ShopRecord bank{};  // a class limit stored as FF FF
  bank.Number = 2;
  WriteFixedText(bank.Name, "Bank");
  bank.Type = 7;
  bank.ClassLimit = -1;
  return {Row(GameFileId::Shop, store), Row(GameFileId::Shop, bank)};
}

std::vector<bt::RecordBytes> Rooms() {
  core::RoomRecord square{};
  square.MapNumber = 1;
  square.RoomNumber = 1;
  WriteFixedText(square.Name, "Town Square");
  WriteFixedText(square.Desc[0], "A wide square.");
  WriteFixedText(square.Desc[1], "Paths lead north.");
  WriteFixedText(square.AnsiMap, "town.ans");
  square.Exit[0] = 2;
  square.Exit[9] = 1;
  square.ExitType[9] = 8;
  square.Para1[9] = 2;
  square.Para2[9] = -1;
  square.Para3[9] = 3;
  square.Para4[9] = 4;
  square.CurrentRoomMon[0] = 5;
  square.RoomType = 1;
  square.ShopNumber = 1;
  square.MinIndex = 1;
  square.MaxIndex = 3;
  square.Light = 2;
  // The five coins get five different amounts, so exchanged columns are noticed.
  square.Runic = 1;
  square.Platinum = 2;
  square.Gold = 3;
  square.Silver = 4;
  square.Copper = 5;
  square.MaxRegen = 4;
  square.MonsterType = 6;
  square.Attributes = 1;
  square.DeathRoom = 7;
  square.ExitRoom = 8;
  square.RoomItem[0] = 2;
  square.RoomItemQty[0] = 0;  // one item
  square.RoomItem[16] = 1;
  square.RoomItemQty[16] = 4;
  square.HiddenItem[0] = 1;
  square.HiddenItemQty[0] = 2;
  square.CommandText = 1;
  square.Delay = 9;
  square.MaxArea = 10;
  square.ControlRoom = 11;
  square.PermNPC = 1;
  square.PlacedItem[0] = 2;
  square.PlacedItem[9] = 1;
  square.Spell = 1;

  core::RoomRecord cellar{};  // no exits at all
  cellar.MapNumber = 2;
  // The same room number as the square's, on another map: only map and room number together tell
  // the two apart.
  cellar.RoomNumber = 1;
  WriteFixedText(cellar.Name, "Cellar");
  return {Row(GameFileId::Room, square), Row(GameFileId::Room, cellar)};
}

std::vector<bt::RecordBytes> Messages() {
  core::MessageRecord hello{};
  hello.Number = 1;
  WriteFixedText(hello.Line1, "Hello there.");
  WriteFixedText(hello.Line2, "");                  // one NUL and 73 blanks
  WriteFixedText(hello.Line3, std::string(74, 'X'));  // fills the line: no NUL

  core::MessageRecord odd{};
  odd.Number = 2;
  // The two blanks at the end belong to the text, which ends at the NUL after them; trimming
  // blanks as if they were padding would lose them.
  WriteFixedText(odd.Line1, "  indented  ");
  Bytes(odd.Line2, "ab\0cd", 5);
  WriteFixedText(odd.Line3, "");
  return {Row(GameFileId::Message, hello), Row(GameFileId::Message, odd)};
}

// Block 1 comes twice, as part 0 and as part 1, so a row is identified by part and number
// together. Block 2 links to block 1.
std::vector<bt::RecordBytes> Textblocks() {
  const auto block = [](int number, int part, int linkTo, const std::string& text) {
    core::TextblockRecord r{};
    r.PartNumber = static_cast<std::int16_t>(part);
    std::copy(core::kTextblockKeyFiller.begin(), core::kTextblockKeyFiller.end(), r.Reserved2.begin());
    r.Number = number;
    r.LinkTo = linkTo;
    const std::string stored = core::EncodeTextblockText(text);
    // Copies the whole Data field whatever the length of the text, so EncodeTextblockText has to
    // return at least that many bytes, even for the empty text of block 1, part 1.
    std::memcpy(r.Data.data(), stored.data(), r.Data.size());
    return Row(GameFileId::Textblock, r);
  };
  // Key order is part, then block number.
  return {block(1, 0, 0, "\x1b[1;33mHi\x1b[0m\r\nLine two"), block(2, 0, 1, LongTextblockText()),
          block(1, 1, 0, "")};
}

std::vector<bt::RecordBytes> Users() {
  core::UserRecord sysop{};
  NulPadded(sysop.BbsName, "Sysop");
  WriteFixedText(sysop.FirstName, "System");
  WriteFixedText(sysop.LastName, "Operator");
  WriteFixedText(sysop.Title, "Lord");
  WriteFixedText(sysop.GangName, "Reds");
  WriteFixedText(sysop.SuicidePassword, "secret");  // never written out
  sysop.Race = 1;
  sysop.Class = 2;
  sysop.Level = Stored16(40000);
  // Experience is kept in two fields, billions and the rest: 2 and 500000123 make 2500000123.
  sysop.ExperienceBillions = 2;
  sysop.ExperienceUnits = 500000123;
  sysop.MaxHP = Stored16(40000);
  sysop.CurrentHP = 10;
  sysop.MaxMana = 20;
  sysop.CurrentMana = 5;
  sysop.Spellcasting = 30;
  sysop.LivesLeft = 9;
  sysop.CpLeft = 4;
  sysop.Perception = 11;
  sysop.Stealth = 12;
  sysop.Thievery = 13;
  sysop.Traps = 14;
  sysop.Picklocks = 15;
  sysop.Tracking = 16;
  sysop.MartialArts = 17;
  sysop.MR = 50;
  sysop.MR2 = 50;
  sysop.BroadcastChannel = 3;
  sysop.Runic = 1;
  sysop.Gold = Stored32(4294967295LL);
  sysop.Copper = Stored32(3000000000LL);
  sysop.MaxEncumbrance = 100;
  sysop.CurrentEncumbrance = 40;
  sysop.EvilPoints = -7;
  sysop.RoomNumber = 1;
  sysop.MapNumber = 1;
  sysop.WeaponHand = 1;
  // Gives the twelve slots the values 1 to 12, so each one can be recognised in an export.
  for (std::size_t k = 0; k < 12; ++k) sysop.Stat[k] = static_cast<std::int16_t>(k + 1);
  sysop.Ability[0] = 3;
  sysop.AbilityValue[0] = 2;
  sysop.SpellCasted[0] = 1;
  sysop.SpellValue[0] = 5;
  sysop.SpellRounds[0] = 6;
  sysop.LastMap[0] = 1;
  sysop.LastRoom[0] = 2;
  sysop.WornItem[19] = 2;
  // Fills every slot before slot 0 is set below; the other order would overwrite the 3. Unused
  // slots thus hold -1 rather than zero.
  sysop.ItemUses.fill(-1);
  sysop.Item[0] = 1;
  sysop.ItemUses[0] = 3;
  // A filler other than the -1 of the items, so key uses taken from the item array would be
  // noticed.
  sysop.KeyUses.fill(-2);
  sysop.Key[49] = 2;
  sysop.KeyUses[49] = 1;
  sysop.Spellbook[99] = 1;

  core::UserRecord knight{};  // a BBS name of all 30 characters; experience in exponent form
  NulPadded(knight.BbsName, "Sir Reginald Fairweather-Smyth");
  WriteFixedText(knight.FirstName, "Reginald");
  // With the units below this makes 4294967295 x 1000000000 + 999999999 = 4294967295999999999,
  // nineteen digits and more than a double holds exactly.
  knight.ExperienceBillions = Stored32(4294967295LL);
  knight.ExperienceUnits = 999999999;
  return {Row(GameFileId::User, knight), Row(GameFileId::User, sysop)};  // in key order
}

std::vector<bt::RecordBytes> Actions() {
  core::ActionRecord bow{};
  WriteFixedText(bow.Name, "bow");
  WriteFixedText(bow.SingleToUser, "You bow.");
  WriteFixedText(bow.SingleToRoom, "%s bows.");
  // Writes the remaining nine messages as empty texts, a NUL and blanks, while those of wave below
  // keep their zero bytes. The braced list needs pointers of one type, so a field of another size
  // cannot join it.
  for (auto* m : {&bow.UserToUser, &bow.UserToOtherUser, &bow.UserToRoom, &bow.MonsterToUser, &bow.MonsterToRoom,
                  &bow.InventoryToUser, &bow.InventoryToRoom, &bow.FloorItemToUser, &bow.FloorItemToRoom}) {
    WriteFixedText(*m, "");
  }
  core::ActionRecord wave{};  // every message empty
  WriteFixedText(wave.Name, "wave");
  return {Row(GameFileId::Action, bow), Row(GameFileId::Action, wave)};
}

std::vector<bt::RecordBytes> Bankbooks() {
  core::BankRecord sysop{};
  NulPadded(sysop.BBSName, "Sysop");
  // Shop 2 is the bank from Shops, and the name matches the first user record built in Users.
  sysop.ShopNumber = 2;
  sysop.Amount = -1;  // FF FF FF FF
  // Zed has no row in Users, so this name is found in the bank file alone.
  core::BankRecord zed{};
  NulPadded(zed.BBSName, "Zed");
  zed.ShopNumber = 2;
  zed.Amount = 100;
  return {Row(GameFileId::Bank, sysop), Row(GameFileId::Bank, zed)};
}

// An id without a case falls through to the empty list, and its file is then created with no rows.
std::vector<bt::RecordBytes> RowsOf(GameFileId id) {
  switch (id) {
    case GameFileId::Race: return Races();
    case GameFileId::Class: return Classes();
    case GameFileId::Spell: return Spells();
    case GameFileId::Monster: return Monsters();
    case GameFileId::Item: return Items();
    case GameFileId::Shop: return Shops();
    case GameFileId::Room: return Rooms();
    case GameFileId::Message: return Messages();
    case GameFileId::Textblock: return Textblocks();
    case GameFileId::User: return Users();
    case GameFileId::Action: return Actions();
    case GameFileId::Bank: return Bankbooks();
  }
  return {};
}

}  // namespace

std::string LongTextblockText() {
  std::string text;
  // Positions 49, 99 and so on up to 1949 get the line byte, 39 in all. The letters follow the
  // position, not the count of letters: 48 is 'w', 49 the line, 50 'y'. A piece lost or repeated
  // therefore breaks the pattern.
  for (int i = 0; i < 1999; ++i) text.push_back(i % 50 == 49 ? '\xC4' : static_cast<char>('a' + i % 26));
  return text;
}

// The header declares dir before world and out, and members are initialised in that order, so the
// temporary folder is there when the two paths are formed from it.
ExportWorld::ExportWorld(const ExportWorldOptions& options) : world(dir / "world"), out(dir / "out") {
  fs::create_directories(world);
  fs::create_directories(out);
  for (const auto& info : core::GameFileTable()) {
    std::vector<bt::RecordBytes> rows;
    // Rows given by the test win over `empty` when a file is named in both.
    if (options.rows.count(info.id) != 0) {
      rows = options.rows.at(info.id);
    } else if (options.empty.count(info.id) == 0) {
      rows = RowsOf(info.id);
    }
    // Ten bytes more than the builders' rows, which have exactly the buffer length. The row meant
    // is the second in this list, and at() throws std::out_of_range when the file has fewer than
    // two, so the option cannot pass without effect.
    if (options.brokenSecondRow.count(info.id) != 0) rows.at(1).resize(rows.at(1).size() + 10, 'x');
    // The "cc" in this name has to match the DatCallLetters set below, or the files would be
    // looked for under other names.
    const fs::path path = world / bt::DbNameFor(std::string("wcc") + info.suffix);
    std::string message;
    std::size_t skipped = 0;
    // A skipped row counts as a failure too, so a test does not run against a world with fewer
    // rows than were built.
    if (bt::DbFile::Create(path, core::GameFileSpec(info.id), bt::DbFile::kNewFileSchema, message, &rows,
                           &skipped) != 0 ||
        skipped != 0) {
      throw std::runtime_error(path.string() + ": " + message);
    }
  }
  settings.Set("Settings", "DatCallLetters", "cc");
  settings.Set("Settings", "WGPath", world.string() + "/");
  files = std::make_unique<core::GameFileSet>(manager);
  if (!core::OpenGameFiles(*files, settings, prompter)) throw std::runtime_error("the export world did not open");
  // Drops what opening the files left in the prompter, so a test starts with none of it.
  prompter.clear();
}

// Runs before the members are destroyed, so the manager and prompter still exist and the temporary
// folder still stands while the files are closed.
ExportWorld::~ExportWorld() { core::CloseGameFiles(*files, prompter, false); }

}  // namespace qst::test
