/*
 * Creates a folder of game files filled with generated rows that refer to one another.
 * WriteDemoWorld goes through the game file table, has one Builder make the rows of each file and
 * hands them to DbFile::Create with the key layout from GameFileSpec. Records are numbered from 1
 * up to the counts of CountsFor, and references drawn at random stay in those ranges, so they have
 * a target. The one generator has a fixed seed and runs on from file to file, which makes the
 * content repeatable but dependent on the order of the work.
 */
#include "core/demo/demo_world.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <system_error>

#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "core/data/conversions.h"

namespace qst::core {
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// `offset` counts from 0 at the start of the row, and `more` says that another segment of the same
// key follows, so the last segment of a key has to pass false.
bt::KeySegment Seg(bt::KeyType type, std::uint16_t offset, std::uint16_t length, bool more) {
  bt::KeySegment s;
  s.dataType = static_cast<std::uint8_t>(type);
  s.offset = offset;
  s.length = length;
  s.attributes = static_cast<std::uint16_t>(bt::attr::kExtendedType | (more ? bt::attr::kSegmented : 0));
  return s;
}

// Shared pieces of generated text.
constexpr std::array<const char*, 12> kAdjectives = {"Ancient", "Crimson", "Silent", "Frozen", "Golden", "Shadow",
                                                     "Iron",    "Elder",   "Wild",   "Hollow", "Bright", "Grim"};
constexpr std::array<const char*, 12> kNouns = {"Wolf", "Blade", "Tower", "River", "Keep",  "Serpent",
                                                "Oak",  "Crown", "Moor",  "Forge", "Raven", "Stone"};

// The adjective changes with each n, the noun after every twelve, which gives 144 names before
// they repeat: 1 is "Crimson Wolf", 13 "Crimson Blade", and 144 is "Ancient Wolf" just as 0 is.
// The names are therefore not unique and cannot serve as a key.
std::string Pick(std::size_t n) {
  return std::string(kAdjectives[n % kAdjectives.size()]) + " " + kNouns[(n / kAdjectives.size()) % kNouns.size()];
}

// BBS names are padded with NULs, as the host writes them.
template <std::size_t N>
void NulPadded(FixedText<N>& field, const std::string& text) {
  field.fill('\0');
  // Text longer than the field is cut at N bytes, and text of exactly N leaves no NUL.
  std::memcpy(field.data(), text.data(), std::min(text.size(), N));
}

class Builder {
 public:
  Builder(DemoSize size) : counts_(CountsFor(size)), rng_(20261215) {}

  std::vector<bt::RecordBytes> Rows(GameFileId id);

 private:
  template <typename R>
  bt::RecordBytes Row(GameFileId id, const R& record) {
    // Starts as zeros at the file's full row length, so bytes that StructToRow does not set are 0.
    bt::RecordBytes row(InfoOf(id).bufferLength, 0);
    StructToRow(row.data(), Map(id), &record);
    return row;
  }
  const FieldMap& Map(GameFileId id);
  // Gives 1 to `count`: a raw draw of 7 with a count of 6 becomes 7 % 6 + 1 = 2. `count` must be
  // above 0, as it is the divisor. The plain remainder gives the same result with any standard
  // library, which std::uniform_int_distribution does not promise.
  int Any(int count) { return static_cast<int>(rng_() % static_cast<unsigned>(count)) + 1; }
  std::string BbsName(int user) const;

  DemoWorldCounts counts_;
  std::mt19937 rng_;
  std::array<FieldMap, kGameFileCount> maps_{};
};

const FieldMap& Builder::Map(GameFileId id) {
  FieldMap& map = maps_[static_cast<std::size_t>(id)];
  // An empty map means not built yet, so FieldMapOf runs at the first row of a file and not for
  // the thousands after it.
  if (map.size() == 0) map = FieldMapOf(id);
  return map;
}

// User and Bank rows both take their names from here, so the bank row of user 3 carries the same
// "Player 3" as the user row. The names must differ between users, because they are the key of the
// user file.
std::string Builder::BbsName(int user) const {
  if (user == 1) return "Sysop";
  // One name fills the whole 30-byte field, with no NUL behind it.
  if (user == 2) return "Sir Reginald Fairweather-Smyth";
  return "Player " + std::to_string(user);
}

// Builds the rows of one file in number order. Adding, removing or moving a call to Any changes
// the values drawn after it, in this file and in those made later.
std::vector<bt::RecordBytes> Builder::Rows(GameFileId id) {
  std::vector<bt::RecordBytes> rows;
  const auto& c = counts_;
  switch (id) {
    case GameFileId::Race:
      for (int n = 1; n <= c.races; ++n) {
        RaceRecord r{};
        r.Number = static_cast<std::int16_t>(n);
        static const char* names[] = {"Human", "Dwarf", "Elf", "Half-Elf", "Gnome", "Halfling", "Half-Ogre",
                                      "Dark-Elf", "Kang", "Nekojin", "Gaunt One", "Goblin"};
        WriteFixedText(r.Name, names[(n - 1) % 12]);
        // Race 1 gets a minimum of 31 and a maximum of 81; the distance stays 50, so a minimum
        // cannot pass its maximum.
        r.MinIntellect = r.MinWillpower = r.MinStrength = r.MinHealth = r.MinAgility = r.MinCharm =
            static_cast<std::int16_t>(30 + n);
        r.MaxIntellect = r.MaxWillpower = r.MaxStrength = r.MaxHealth = r.MaxAgility = r.MaxCharm =
            static_cast<std::int16_t>(80 + n);
        r.HpBonus = static_cast<std::int16_t>(n % 4);
        r.Cp = static_cast<std::int16_t>(100 + n * 5);
        r.ExpChart = static_cast<std::int16_t>(100 + n * 10);
        r.Ability[0] = 135;
        r.AbilityValue[0] = 1;
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Class:
      for (int n = 1; n <= c.classes; ++n) {
        ClassRecord r{};
        r.Number = static_cast<std::int16_t>(n);
        static const char* names[] = {"Warrior", "Witchunter", "Paladin", "Cleric", "Priest", "Missionary",
                                      "Ninja",   "Thief",      "Bard",    "Gypsy",  "Warlock", "Mage",
                                      "Druid",   "Ranger",     "Mystic"};
        WriteFixedText(r.Name, names[(n - 1) % 15]);
        r.MinHP = static_cast<std::int16_t>(3 + n % 5);
        r.HPRange = static_cast<std::int16_t>(2 + n % 4);
        r.ExpPercent = static_cast<std::int16_t>(n * 10);
        r.MagicType = static_cast<std::int16_t>(n % 6);
        r.MagicLevel = static_cast<std::int16_t>(n % 4);
        r.Weapon = static_cast<std::int16_t>(n % 10);
        r.Armour = static_cast<std::int16_t>(n % 10);
        r.Combat = static_cast<std::int16_t>(2 + n % 5);
        // Class n takes textblock n, or 0 when there are fewer blocks than that, so that it does
        // not point past the last one.
        r.TitleText = c.textblocks >= n ? n : 0;
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Spell:
      for (int n = 1; n <= c.spells; ++n) {
        SpellRecord r{};
        r.Number = static_cast<std::int16_t>(n);
        WriteFixedText(r.Name, "spell of the " + Pick(static_cast<std::size_t>(n)));
        WriteFixedText(r.DescA, "A spell that calls on the " + Pick(static_cast<std::size_t>(n + 3)));
        // Stays within five characters: spell 999 is "sp999", spell 1000 is "sp0". The short names
        // are distinct up to 1000 spells.
        WriteFixedText(r.ShortName, "sp" + std::to_string(n % 1000));
        r.CastMsgA = Any(c.messages);
        r.CastMsgB = Any(c.messages);
        r.Energy = 500;
        r.Level = static_cast<std::int16_t>(1 + n % 50);
        r.Min = static_cast<std::int16_t>(n % 10);
        r.Max = static_cast<std::int16_t>(10 + n % 30);
        r.Mana = static_cast<std::int16_t>(5 + n % 20);
        r.MageryType = static_cast<std::int16_t>(1 + n % 5);
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Monster:
      for (int n = 1; n <= c.monsters; ++n) {
        MonsterRecord r{};
        r.Number = n;
        // One name fills its 29 characters exactly, with no NUL.
        WriteFixedText(r.Name, n == 2 ? std::string("Grand Old Wyrm of the Eastern") : Pick(static_cast<std::size_t>(n)));
        r.Weapon = Any(c.items);
        // Monster 1 holds a value too big for signed 32 bits: 3000000000 - 4294967296 =
        // -1294967296, the same bits as 3000000000 read unsigned. The subtraction is done in 64
        // bits, so it does not overflow.
        r.Experience = n == 1 ? static_cast<std::int32_t>(static_cast<std::int64_t>(3000000000) - 4294967296LL)
                              : 100 * n;
        // The same in 16 bits: 40000 - 65536 = -25536, which reads as 40000 when taken as
        // unsigned. The other monsters get 20 to 219.
        r.HitPoints = n == 1 ? static_cast<std::int16_t>(40000 - 65536) : static_cast<std::int16_t>(20 + n % 200);
        r.AC = static_cast<std::int16_t>(n % 50);
        r.DR = static_cast<std::int16_t>(n % 20);
        r.Energy = 1000;
        r.RegenTime = static_cast<std::int16_t>(n % 12);
        r.MoveMsg = Any(c.messages);
        r.DeathMsg = Any(c.messages);
        r.GreetTxt = Any(c.textblocks);
        r.DescTxt = Any(c.textblocks);
        for (int k = 0; k < 3; ++k) {
          r.DropItem[static_cast<std::size_t>(k)] = Any(c.items);
          r.DropPercent[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(10 * (k + 1));
          r.AttackType[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(1 + k % 3);
          r.AttackPercent[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(30);
          r.AttackHitMsg[static_cast<std::size_t>(k)] = Any(c.messages);
          r.AttackMissMsg[static_cast<std::size_t>(k)] = Any(c.messages);
          r.AttackMinHitCast[static_cast<std::size_t>(k)] = 1;
          r.AttackMaxHitCastLevel[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(5 + k);
        }
        r.SpellNumber[0] = static_cast<std::int16_t>(Any(c.spells));
        r.SpellCastPercent[0] = 20;
        r.SpellCastLevel[0] = 5;
        r.Gold = n % 50;
        WriteFixedText(r.Desc1, "It looks like a " + Pick(static_cast<std::size_t>(n)) + ".");
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Item:
      for (int n = 1; n <= c.items; ++n) {
        ItemRecord r{};
        r.Number = n;
        if (n == 3) {
          // A NUL inside the name: the name shows as "Rusty", the rest stays stored.
          const char name[] = "Rusty\0Dagger";
          // The length is passed because a plain C string would end at the inner NUL. sizeof
          // counts 13 bytes with the closing NUL, so 12 are kept.
          WriteFixedText(r.Name, std::string(name, sizeof name - 1));
        } else if (n == 4) {
          WriteFixedText(r.Name, "Enchanted Longsword of Valour");  // exactly 29 characters
        } else {
          WriteFixedText(r.Name, Pick(static_cast<std::size_t>(n + 7)));
        }
        WriteFixedText(r.Desc1, "A well made " + Pick(static_cast<std::size_t>(n)) + ".");
        r.Weight = static_cast<std::int16_t>(1 + n % 40);
        r.Type = static_cast<std::int16_t>(n % 3);
        // Item 5 stores 50000 as 50000 - 65536 = -15536. The others cost ten times their number,
        // starting over at 0 with item 300, so the value stays below 3000 and fits 16 bits.
        r.Cost = n == 5 ? static_cast<std::int16_t>(50000 - 65536) : static_cast<std::int16_t>(10 * n % 3000);
        r.MinHit = static_cast<std::int16_t>(1 + n % 5);
        r.MaxHit = static_cast<std::int16_t>(5 + n % 10);
        r.AC = static_cast<std::int16_t>(n % 8);
        // Any runs only where the condition holds, so every third item names a class and uses up a
        // draw; the next line does the same with a race for every fifth. Item 15 has both.
        r.Class[0] = static_cast<std::int16_t>(n % 3 == 0 ? Any(c.classes) : 0);
        r.Race[0] = static_cast<std::int16_t>(n % 5 == 0 ? Any(c.races) : 0);
        r.Gettable = 1;
        r.HitMsg = Any(c.messages);
        r.MissMsg = Any(c.messages);
        r.Uses = static_cast<std::int16_t>(n % 4 == 0 ? 0 : 10);
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Shop:
      for (int n = 1; n <= c.shops; ++n) {
        ShopRecord r{};
        r.Number = n;
        WriteFixedText(r.Name, n == 1 ? std::string("The First Bank of the Realm") : "The " + Pick(static_cast<std::size_t>(n)) + " Emporium");
        WriteFixedText(r.DescA, "Goods of every kind line the walls.");
        // Type 7 belongs to shop 1 alone, since n % 4 gives 0 to 3. The bank rows refer to this
        // shop.
        r.Type = static_cast<std::int16_t>(n == 1 ? 7 : n % 4);
        r.MinLevel = 1;
        r.MaxLevel = 255;
        r.Markup = 120;
        for (std::size_t k = 0; k < 5; ++k) {
          r.Item[k] = Any(c.items);
          r.ItemMax[k] = static_cast<std::int16_t>(k == 4 ? 0 : 5 + k);  // a quantity of 0
          r.ItemNormal[k] = static_cast<std::int16_t>(k == 4 ? 0 : 3);
          r.ItemRegenTime[k] = 10;
          r.ItemRegenNumber[k] = 1;
          r.ItemRegenPercent[k] = 50;
        }
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Room: {
      const int perMap = c.roomsPerMap;
      // The rooms of a map form a grid filled row by row, its width the square root rounded up: 25
      // rooms give 5 columns, 5000 give 71 with 30 rooms in the last row.
      const int width = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(perMap))));
      for (int map = 1; map <= c.maps; ++map) {
        for (int n = 1; n <= perMap; ++n) {
          RoomRecord r{};
          r.MapNumber = map;
          r.RoomNumber = n;
          WriteFixedText(r.Name, n == 1 ? "Town Square of Map " + std::to_string(map)
                                        : Pick(static_cast<std::size_t>(n + map)) + " Path");
          WriteFixedText(r.Desc[0], "You stand on a worn path. The air smells of rain.");
          WriteFixedText(r.Desc[1], "Room " + std::to_string(n) + " of map " + std::to_string(map) + ".");
          const int col = (n - 1) % width;
          auto link = [&](ExitDirection d, int to) {
            // Drops an exit that would leave the map, such as north from the first row or east
            // from the last room of a part-filled row.
            if (to < 1 || to > perMap) return;
            r.Exit[static_cast<std::size_t>(d)] = to;
          };
          // In a grid 5 wide, room 7 (column 1) leads north to 2, south to 12, east to 8 and west
          // to 6. The exits pair up, as the room at the other end works out the way back.
          link(ExitDirection::N, n - width);
          link(ExitDirection::S, n + width);
          // The column tests keep east and west from wrapping: with width 5, room 5 is in column 4
          // and gets no exit to room 6, which starts the next row.
          if (col + 1 < width) link(ExitDirection::E, n + 1);
          if (col > 0) link(ExitDirection::W, n - 1);
          // Room 1 of each map leads down to the next map and back up.
          if (n == 1 && map < c.maps) {
            const auto d = static_cast<std::size_t>(ExitDirection::D);
            // In a map change the exit still holds a room number, here 1, and Para1 holds the map
            // it leads to.
            r.Exit[d] = 1;
            r.ExitType[d] = kExitTypeMapChange;
            r.Para1[d] = map + 1;
          }
          if (n == 1 && map > 1) {
            const auto u = static_cast<std::size_t>(ExitDirection::U);
            r.Exit[u] = 1;
            r.ExitType[u] = kExitTypeMapChange;
            r.Para1[u] = map - 1;
          }
          // The remainders spread the extras over the grid. Up to room 25, shops are in 2, 12 and
          // 22, monsters in 3 and 18, items in 4, 10, 16 and 22, command texts in 5 and 25.
          if (n % 10 == 2) {
            r.RoomType = 1;
            r.ShopNumber = static_cast<std::int16_t>(Any(c.shops));
          }
          if (n % 15 == 3) r.PermNPC = Any(c.monsters);
          if (n % 6 == 4) {
            r.RoomItem[0] = Any(c.items);
            r.RoomItemQty[0] = 2;
            r.HiddenItem[0] = Any(c.items);
            r.HiddenItemQty[0] = 0;
          }
          r.Light = static_cast<std::int16_t>(n % 3);
          r.CommandText = n % 20 == 5 ? Any(c.textblocks) : 0;
          rows.push_back(Row(id, r));
        }
      }
      break;
    }
    case GameFileId::Message:
      for (int n = 1; n <= c.messages; ++n) {
        MessageRecord r{};
        r.Number = n;
        WriteFixedText(r.Line1, "The " + Pick(static_cast<std::size_t>(n)) + " strikes you!");
        WriteFixedText(r.Line2, "%s is struck by the " + Pick(static_cast<std::size_t>(n)) + ".");
        WriteFixedText(r.Line3, n % 2 == 0 ? std::string() : std::string("You feel a chill."));
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Textblock:
      for (int n = 1; n <= c.textblocks; ++n) {
        // Blocks 1, 11, 21 and so on get parts 0 and 1, so 30 blocks make 33 rows. The part
        // belongs to the key, which keeps the two rows of a block apart.
        for (int part = 0; part < (n % 10 == 1 ? 2 : 1); ++part) {
          TextblockRecord r{};
          r.PartNumber = static_cast<std::int16_t>(part);
          std::copy(kTextblockKeyFiller.begin(), kTextblockKeyFiller.end(), r.Reserved2.begin());
          r.Number = n;
          // Every seventh block stands for the next, whose chain ends there.
          r.LinkTo = n % 7 == 0 && n < c.textblocks && part == 0 ? n + 1 : 0;
          const std::string text = "\x1b[1;33m" + Pick(static_cast<std::size_t>(n)) + "\x1b[0m\r\n" +
                                   "Textblock " + std::to_string(n) + ", part " + std::to_string(part) +
                                   ".\r\n\x1b[32mThe path winds on.\x1b[0m";
          const std::string stored = EncodeTextblockText(text);
          // Copies the full width of Data however short the text is, so the encoded string must be
          // at least Data.size() bytes long.
          std::memcpy(r.Data.data(), stored.data(), r.Data.size());
          rows.push_back(Row(id, r));
        }
      }
      break;
    case GameFileId::User:
      for (int n = 1; n <= c.users; ++n) {
        UserRecord r{};
        NulPadded(r.BbsName, BbsName(n));
        WriteFixedText(r.FirstName, n == 1 ? std::string("System") : "Name" + std::to_string(n));
        WriteFixedText(r.LastName, n == 1 ? std::string("Operator") : "Of House " + std::to_string(n));
        r.Race = static_cast<std::int16_t>(Any(c.races));
        r.Class = static_cast<std::int16_t>(Any(c.classes));
        r.Level = static_cast<std::int16_t>(1 + n % 60);
        r.MaxHP = r.CurrentHP = static_cast<std::int16_t>(20 + n % 300);
        r.MapNumber = Any(c.maps);
        r.RoomNumber = Any(c.roomsPerMap);
        // The slots start at -1 and the first three then get 0, 1 and 2, so slot 0, an item with 0
        // uses, can be told from an empty slot.
        r.ItemUses.fill(-1);
        for (std::size_t k = 0; k < 3; ++k) {
          r.Item[k] = Any(c.items);
          r.ItemUses[k] = static_cast<std::int16_t>(k);
        }
        r.Spellbook[0] = static_cast<std::int16_t>(Any(c.spells));
        r.Gold = 100 * n;
        r.LivesLeft = 9;
        r.ExperienceUnits = 1000 * n;
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Action:
      for (int n = 1; n <= c.actions; ++n) {
        ActionRecord r{};
        static const char* words[] = {"smile", "wave", "bow", "laugh", "nod", "shrug",
                                      "grin", "sigh", "cheer", "frown", "wink", "dance"};
        // The word list is read up to 12 only; later actions become "gesture13" and so on, which
        // keeps the names, the key of this file, distinct.
        WriteFixedText(r.Name, n <= 12 ? std::string(words[n - 1]) : "gesture" + std::to_string(n));
        // Reads the name back from the record, so it has to follow the line that writes it: action
        // 1 gives "You smile."
        WriteFixedText(r.SingleToUser, "You " + std::string(TextOf(r.Name)) + ".");
        WriteFixedText(r.SingleToRoom, "%s does it.");
        WriteFixedText(r.UserToUser, "You do it at %s.");
        WriteFixedText(r.UserToOtherUser, "%s does it at you.");
        WriteFixedText(r.UserToRoom, "%s does it at %s.");
        rows.push_back(Row(id, r));
      }
      break;
    case GameFileId::Bank:
      for (int n = 1; n <= c.users; n += 2) {
        BankRecord r{};
        NulPadded(r.BBSName, BbsName(n));
        r.ShopNumber = 1;
        // An amount above the signed range: 3,000,000,000 stored in 32 bits.
        r.Amount = n == 1 ? static_cast<std::int32_t>(3000000000LL - 4294967296LL) : 250 * n;
        rows.push_back(Row(id, r));
      }
      break;
  }
  return rows;
}

}  // namespace

// The braces fill DemoWorldCounts by position, so the values must follow its member order. A count
// of 0 would make Any divide by zero wherever it is drawn from.
DemoWorldCounts CountsFor(DemoSize size) {
  if (size == DemoSize::Full) return {12, 15, 1000, 1000, 2000, 100, 4, 5000, 10000, 5000, 500, 100};
  return {6, 8, 30, 30, 40, 8, 2, 25, 40, 30, 10, 12};
}

// The offsets are those of the stored row, not of the C++ struct, so they have to agree with what
// StructToRow writes. The record length comes from the same InfoOf entry that sizes the rows in
// Builder::Row.
bt::FileSpec GameFileSpec(GameFileId id) {
  bt::FileSpec spec;
  spec.recordLength = InfoOf(id).bufferLength;
  spec.physicalRecordLength = spec.recordLength;
  spec.pageLength = 4096;
  auto key = [&](std::vector<bt::KeySegment> segments) {
    spec.keys.push_back(bt::KeyDefinition{0, std::move(segments)});
  };
  using T = bt::KeyType;
  switch (id) {
    case GameFileId::Race:
    case GameFileId::Class:
    case GameFileId::Spell:
      key({Seg(T::AutoIncrement, 0, 2, false)});
      break;
    case GameFileId::Monster:
    case GameFileId::Item:
    case GameFileId::Shop:
    case GameFileId::Message:
      key({Seg(T::AutoIncrement, 0, 4, false)});
      break;
    case GameFileId::Room:
      // Map first, then room, so reading by key gives the rooms of map 1 before those of map 2.
      key({Seg(T::Integer, 0, 4, true), Seg(T::Integer, 4, 4, false)});
      break;
    case GameFileId::Textblock:
      // The textblock key buffer is the first 20 bytes of the row: part,
      // filler, block number.
      key({Seg(T::Integer, 0, 2, true), Seg(T::String, 2, 14, true), Seg(T::Integer, 16, 4, false)});
      break;
    case GameFileId::User:
    case GameFileId::Action:
      key({Seg(T::ZString, 0, 30, false)});
      break;
    case GameFileId::Bank:
      key({Seg(T::ZString, 0, 30, true), Seg(T::Integer, 32, 4, false)});
      break;
  }
  return spec;
}

bt::Status WriteDemoWorld(const fs::path& folder, const std::string& callLetters, DemoSize size,
                          std::string& message) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    message = folder.string() + ": cannot create the folder: " + ec.message();
    return bt::status::kCreateIoError;
  }
  Builder builder(size);
  for (const auto& info : GameFileTable()) {
    auto rows = builder.Rows(info.id);
    const fs::path path = folder / bt::DbNameFor("w" + CallLetters(callLetters) + info.suffix);
    std::size_t skipped = 0;
    const bt::Status s = bt::DbFile::Create(path, GameFileSpec(info.id), bt::DbFile::kNewFileSchema, message,
                                            &rows, &skipped);
    // Stops at the first failure; files finished in earlier rounds stay in the folder.
    if (s != bt::status::kSuccess) return s;
    // A row left out for a repeated key could leave references to it without a target, so this
    // counts as a failure even though the file was created.
    if (skipped != 0) {
      message = path.filename().string() + ": " + std::to_string(skipped) + " generated rows repeat a key";
      return bt::status::kDuplicateKey;
    }
  }
  return bt::status::kSuccess;
}

}  // namespace qst::core
