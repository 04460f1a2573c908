/*
 * Walks the game files in key order and collects findings: references to records that are not
 * there, values outside their lists, textblock loops, and bankbooks at shops that are not banks.
 * Each walk gathers the keys of its file into a set, which is sealed before later files are judged
 * against it. For a row, At names the record first, then References and InList note what is wrong
 * with it. References within the file being walked are held until its set is complete. A failed
 * read stops the later walks and empties the result; otherwise Run sorts the findings by record
 * and field.
 */
#include "core/check/world_check.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "btrieve/file_names.h"
#include "core/check/reference_fields.h"
#include "core/check/room_exits.h"
#include "core/data/status_text.h"
#include "core/editors/field_text.h"
#include "core/records/records.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr std::int16_t kBankShopType = 7;  // "Bank" in the shop type list
// Stored message styles the Spell editor reads: 0 and 1, and the older 32,
// 114 (read as 0) and 33, 115 (read as 1).
constexpr std::array<std::int64_t, 6> kMsgStyles = {0, 1, 32, 33, 114, 115};

// Numbers stored in 16 bits are spell, race and class numbers up to 65535.
std::int64_t U16(std::int16_t v) { return static_cast<std::uint16_t>(v); }

// A field without a NUL is taken whole, since find then returns the end of the array.
template <std::size_t N>
std::string TextOf(const FixedText<N>& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

// A set of numbers, filled in any order, then sealed and searched.
class NumberSet {
 public:
  // Seal must come after the last Add and before the first Has, because the binary search needs
  // sorted values.
  void Add(std::int64_t n) { values_.push_back(n); }
  void Seal() {
    std::sort(values_.begin(), values_.end());
    // Duplicates are normal input: a textblock number is added once for each of its parts, a map
    // once for each of its rooms. unique removes neighbours only, so the sort has to come first.
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
  }
  bool Has(std::int64_t n) const { return std::binary_search(values_.begin(), values_.end(), n); }

 private:
  std::vector<std::int64_t> values_;
};

// Puts the map in the upper 32 bits and the room in the lower. Going through uint32_t keeps a
// negative room number from spreading its sign into the map half. Map 2, room 5 gives 2 *
// 4294967296 + 5 = 8589934597.
std::int64_t RoomKeyOf(std::int32_t map, std::int32_t room) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(map)) << 32 |
                                   static_cast<std::uint32_t>(room));
}

// Good for one Run: the sets start empty, and the result is moved out at the end.
class Checker {
 public:
  Checker(GameFileSet& files, Prompter& prompter, Progress& progress)
      : files_(files), prompter_(prompter), progress_(progress) {}

  WorldCheckResult Run();

 private:
  // Walks a file in key order. A read that fails (any status but the end of
  // the file) stops the whole check: the failure is shown, naming the file
  // and its cause, and nothing is walked after it.
  template <typename Each>
  void Walk(GameFileId id, Each each);
  // Sets the record that findings and held references are attributed to, so it must be called for
  // a row before References or InList.
  void At(RecordRef record) { current_ = std::move(record); }
  void Note(FindingKind kind, const char* field, int index, std::string value);
  void Note(FindingKind kind, const FieldEntry& entry, std::string value);
  // Every reference of the current row of `id` (in its data buffer) must
  // name a record that is there. References to the file being walked are
  // judged once the whole file is read (JudgeHeld).
  void References(GameFileId id);
  void Judge(const RecordRef& from, const RowReference& ref);
  void JudgeHeld();
  // A position in a list of `size` entries.
  void InList(const char* field, int index, std::int64_t value, std::size_t size) {
    // A list of 5 entries accepts 0 to 4; the size is cast to a signed type so that a negative
    // value is compared as negative.
    if (value < 0 || value >= static_cast<std::int64_t>(size)) {
      Note(FindingKind::ValueNotInList, field, index, std::to_string(value));
    }
  }

  void Races();
  void Classes();
  void Messages();
  void Textblocks();
  void Spells();
  void Items();
  void Shops();
  void Monsters();
  void Rooms();
  void Users();
  void Bankbooks();

  GameFileSet& files_;
  Prompter& prompter_;
  Progress& progress_;
  WorldCheckResult result_;
  // Read by both forms of Note and copied by References; Judge sets it again for references judged
  // later.
  RecordRef current_;
  int done_ = 0;

  NumberSet races_, classes_, messages_, textblocks_, spells_, items_, shops_, bankShops_, monsters_, rooms_,
      maps_;
  std::vector<std::string> users_;
  // Scratch space for References, refilled for each row.
  std::vector<RowReference> refs_;
  // Holds the naming record beside the reference, since current_ has moved on by the time these
  // are judged.
  std::vector<std::pair<RecordRef, RowReference>> held_;
  // Once set it stays set, and each later Walk returns at once.
  bool stopped_ = false;
};

// Must equal the number of Walk calls that Run makes, or the progress bar does not end at 100.
constexpr int kFilesWalked = 11;

// Calls each() after ToRecord, so the callback finds the row both unpacked in the record members
// of the file set and packed in the file's data buffer. Methods carry on after a failed walk with
// partial sets, so code that follows a Walk has to cope with that or test stopped_.
template <typename Each>
void Checker::Walk(GameFileId id, Each each) {
  if (stopped_) return;
  GameFile& f = files_.file(id);
  // With no separator in the path, npos + 1 wraps to 0 and the whole path is used.
  const std::string name = f.Path.substr(f.Path.find_last_of("/\\") + 1);
  progress_.setPanel(1, name);
  progress_.setPanel(2, "");
  progress_.pump();
  std::size_t rows = 0;
  // Kept in step with the call being made, so that the error message names the operation that
  // failed.
  const char* operation = "BGETFIRST";
  bt::Status s = f.Call(bt::op::kGetFirst);
  while (s == bt::status::kSuccess) {
    f.ToRecord();
    each();
    if (++rows % 64 == 0) progress_.setPanel(2, std::to_string(rows));
    progress_.pump();
    operation = "BGETNEXT";
    s = f.Call(bt::op::kGetNext);
  }
  // If the first read already reports the end of the file, the walk is a success with 0 rows.
  if (s != bt::status::kEndOfFile) {
    // The record manager's words name the file as it is on disk; where they
    // do not (a file that is not open), that name goes first.
    std::string cause = f.manager().lastMessage();
    std::string shown = name;
    if (const bt::DbFile* store = f.manager().FileOf(f.positionBlock.data())) {
      shown = store->path().filename().string();
    } else if (const bt::StoreLocation where = bt::LocateStore(f.Path); where.dbExists) {
      shown = where.db.filename().string();
    }
    // Adds the file name only when the message lacks it, so it is not shown twice.
    if (cause.find(shown) == std::string::npos) cause = shown + ": " + cause;
    prompter_.message(std::string("World check, ") + operation + ", " + f.Entity +
                      ", Error: " + StatusText(s, cause));
    stopped_ = true;
    return;
  }
  progress_.setPanel(2, std::to_string(rows));
  // Multiplies before dividing, as integer division the other way round would give 0 until the
  // last file. After the third of 11 files this is 300 / 11 = 27.
  progress_.setValue(++done_ * 100 / kFilesWalked);
}

// An index of -1 means a plain member; otherwise the index becomes part of the name, as in
// AttackType[3]. The offset is looked up in the map of the current record's file and later places
// the finding among others of the same record.
void Checker::Note(FindingKind kind, const char* field, int index, std::string value) {
  Finding f;
  f.record = current_;
  f.field = index >= 0 ? std::string(field) + "[" + std::to_string(index) + "]" : field;
  f.value = std::move(value);
  f.kind = kind;
  if (const FieldEntry* e = files_.file(current_.file).map.Find(field, static_cast<std::int16_t>(index))) {
    f.fieldOffset = e->rowOffset;
  }
  result_.findings.push_back(std::move(f));
}

// For references, where the entry is already at hand: name and offset come from it without a
// lookup.
void Checker::Note(FindingKind kind, const FieldEntry& entry, std::string value) {
  Finding f;
  f.record = current_;
  f.field = FieldName(entry);
  f.value = std::move(value);
  f.kind = kind;
  f.fieldOffset = entry.rowOffset;
  result_.findings.push_back(std::move(f));
}

// Reads the packed row, not the unpacked record. In the table just the textblock's LinkTo and the
// room's Exit point into their own file; the other references go to files walked earlier and can
// be judged at once.
void Checker::References(GameFileId id) {
  GameFile& f = files_.file(id);
  RowReferences(id, f.data, refs_);
  for (RowReference& r : refs_) {
    if (r.field->to == id) {
      // Moving out of refs_ is fine because RowReferences clears it before the next row.
      held_.emplace_back(current_, std::move(r));
    } else {
      Judge(current_, r);
    }
  }
}

// Needs the set of the target's file to be sealed, and for exits the set of maps as well.
void Checker::Judge(const RecordRef& from, const RowReference& ref) {
  auto has = [&](const RecordRef& to) {
    switch (to.file) {
      case GameFileId::Room: return rooms_.Has(RoomKeyOf(static_cast<std::int32_t>(to.number), static_cast<std::int32_t>(to.second)));
      // Names are compared byte for byte, so upper and lower case differ.
      case GameFileId::User: return std::binary_search(users_.begin(), users_.end(), to.name);
      case GameFileId::Race: return races_.Has(to.number);
      case GameFileId::Class: return classes_.Has(to.number);
      case GameFileId::Spell: return spells_.Has(to.number);
      case GameFileId::Monster: return monsters_.Has(to.number);
      case GameFileId::Item: return items_.Has(to.number);
      case GameFileId::Shop: return shops_.Has(to.number);
      case GameFileId::Message: return messages_.Has(to.number);
      case GameFileId::Textblock: return textblocks_.Has(to.number);
      // Reached for a file that has no set here. A new target file in the reference table needs
      // its own case, or its references will all be reported as missing.
      default: return false;
    }
  };
  const std::optional<FindingKind> kind = JudgeReference(from, ref, has, [&](std::int32_t m) { return maps_.Has(m); });
  if (!kind) return;
  // For a held reference current_ still names some other row, and Note reads it. When the call
  // comes from References, from is current_ itself and the assignment changes nothing.
  current_ = from;
  Note(*kind, *ref.entry, RecordText(ref.target));
}

// Called after the file's own set is sealed. After a failed walk the references are dropped
// unjudged, because the set is incomplete. Clearing leaves the list empty for the next file that
// holds some.
void Checker::JudgeHeld() {
  if (!stopped_) {
    for (const auto& [from, ref] : held_) Judge(from, ref);
  }
  held_.clear();
}

void Checker::Races() {
  // Widened as unsigned to match the Unsigned16 references that are looked up in this set.
  Walk(GameFileId::Race, [&] { races_.Add(U16(files_.Race.Number)); });
  // Race 0 is "None", the first entry of every race list.
  races_.Add(0);
  races_.Seal();
}

void Checker::Classes() {
  Walk(GameFileId::Class, [&] {
    const ClassRecord& c = files_.Class;
    classes_.Add(U16(c.Number));
    At({GameFileId::Class, U16(c.Number), 0, {}});
    // These values are read unsigned as well, so a stored -1 is reported as 65535.
    InList("MagicType", -1, U16(c.MagicType), kMagicTypeNames.size());
    InList("Weapon", -1, U16(c.Weapon), kWeaponNames.size());
    InList("Armour", -1, U16(c.Armour), kArmourNames.size());
  });
  classes_.Add(0);
  classes_.Seal();
}

void Checker::Messages() {
  Walk(GameFileId::Message, [&] { messages_.Add(files_.Message.Number); });
  messages_.Seal();
}

void Checker::Textblocks() {
  // One entry for each row, so a block of several parts has several links; the loop search uses
  // the one that first points to.
  struct Link {
    std::int32_t number;
    std::int16_t part;
    std::int32_t to;
  };
  std::vector<Link> links;
  // The chain of a block follows the link of its first part (the lowest part
  // number: rows come part by part in key order).
  std::unordered_map<std::int32_t, std::size_t> first;
  Walk(GameFileId::Textblock, [&] {
    const TextblockRecord& t = files_.Textblock;
    textblocks_.Add(t.Number);
    // try_emplace keeps the first row seen for a number. It stores the index that the push_back
    // below is about to fill, so it has to run before it.
    first.try_emplace(t.Number, links.size());
    links.push_back({t.Number, t.PartNumber, t.LinkTo});
    At({GameFileId::Textblock, t.Number, t.PartNumber, {}});
    References(GameFileId::Textblock);
  });
  textblocks_.Seal();
  JudgeHeld();
  // Links from part of the file could not show the chains as they are.
  if (stopped_) return;
  // Chains that come back on themselves: each loop is noted once, at its
  // lowest-numbered block.
  std::unordered_map<std::int32_t, int> state;  // 1 on the chain being followed, 2 done
  std::vector<std::int32_t> numbers;
  for (const auto& [number, at] : first) numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  for (std::int32_t start : numbers) {
    std::vector<std::int32_t> chain;
    std::int32_t n = start;
    // Follows the chain until it ends at 0, reaches a number with no block, or meets a block seen
    // before. state[n] creates a 0 for a number not met yet.
    while (n != 0 && first.count(n) != 0 && state[n] == 0) {
      state[n] = 1;
      chain.push_back(n);
      n = links[first[n]].to;
    }
    // State 1 can only come from the chain being followed, as earlier chains were set to 2; so the
    // find below succeeds. With links 2 to 7, 7 to 4 and 4 to 7, the chain is 2, 7, 4 and n is 7.
    // The loop is 7 and 4, noted at block 4 with the value 7, and block 2 stays out of it. A block
    // that links to itself is a loop of one.
    if (n != 0 && first.count(n) != 0 && state[n] == 1) {
      const auto from = std::find(chain.begin(), chain.end(), n);
      const std::int32_t lowest = *std::min_element(from, chain.end());
      const Link& l = links[first[lowest]];
      At({GameFileId::Textblock, l.number, l.part, {}});
      Note(FindingKind::LinkLoop, "LinkTo", -1, std::to_string(l.to));
    }
    // Marks the whole chain as done, so a later start that runs into it stops there and the loop
    // is not noted again.
    for (std::int32_t c : chain) state[c] = 2;
  }
}

void Checker::Spells() {
  Walk(GameFileId::Spell, [&] {
    const SpellRecord& s = files_.Spell;
    spells_.Add(U16(s.Number));
    At({GameFileId::Spell, U16(s.Number), 0, {}});
    References(GameFileId::Spell);
    // The accepted styles have gaps between them, so the range test of InList would not do.
    if (std::find(kMsgStyles.begin(), kMsgStyles.end(), s.MsgStyle) == kMsgStyles.end()) {
      Note(FindingKind::ValueNotInList, "MsgStyle", -1, std::to_string(s.MsgStyle));
    }
    InList("SpellType", -1, s.SpellType, kSpellTypeNames.size());
    InList("TypeOfResist", -1, s.TypeOfResist, kResistTypeNames.size());
    InList("Target", -1, s.Target, kSpellTargetNames.size());
    InList("TypeOfAttack", -1, s.TypeOfAttack, kAttackElementNames.size());
    InList("ResistAbility", -1, s.ResistAbility, kResistAbilityNames.size());
    InList("MageryType", -1, s.MageryType, kMagicTypeNames.size());
  });
  spells_.Seal();
}

void Checker::Items() {
  Walk(GameFileId::Item, [&] {
    const ItemRecord& i = files_.Item;
    items_.Add(i.Number);
    At({GameFileId::Item, i.Number, 0, {}});
    References(GameFileId::Item);
    InList("Type", -1, i.Type, kItemTypeNames.size());
    InList("Weapon", -1, i.Weapon, kItemWeaponNames.size());
    InList("Armour", -1, i.Armour, kArmourNames.size());
    InList("WornOn", -1, i.WornOn, kWornOnNames.size());
    InList("CostType", -1, i.CostType, kCostTypeNames.size());
  });
  items_.Seal();
}

void Checker::Shops() {
  Walk(GameFileId::Shop, [&] {
    const ShopRecord& s = files_.Shop;
    shops_.Add(s.Number);
    // The banks are a subset of the shops; Bankbooks uses both sets to tell a missing shop from
    // one of another type.
    if (s.Type == kBankShopType) bankShops_.Add(s.Number);
    At({GameFileId::Shop, s.Number, 0, {}});
    References(GameFileId::Shop);
    InList("Type", -1, s.Type, kShopTypeNames.size());
  });
  shops_.Seal();
  bankShops_.Seal();
}

void Checker::Monsters() {
  Walk(GameFileId::Monster, [&] {
    const MonsterRecord& m = files_.Monster;
    monsters_.Add(m.Number);
    At({GameFileId::Monster, m.Number, 0, {}});
    References(GameFileId::Monster);
    InList("Group", -1, m.Group, kMonsterGroupNames.size());
    InList("Type", -1, m.Type, kMonsterTypeNames.size());
    InList("Alignment", -1, m.Alignment, kAlignmentNames.size());
    // Each attack slot is tested by itself, and a finding carries the slot's index.
    for (std::size_t k = 0; k < m.AttackType.size(); ++k) InList("AttackType", static_cast<int>(k), m.AttackType[k], kAttackTypeNames.size());
    InList("Gender", -1, m.Gender, kGenderNames.size());
  });
  monsters_.Seal();
}

void Checker::Rooms() {
  // Exits lead to rooms read later: they are kept and judged once every
  // room is known.
  Walk(GameFileId::Room, [&] {
    const RoomRecord& r = files_.Room;
    rooms_.Add(RoomKeyOf(r.MapNumber, r.RoomNumber));
    maps_.Add(r.MapNumber);
    At({GameFileId::Room, r.MapNumber, r.RoomNumber, {}});
    References(GameFileId::Room);
    for (std::size_t k = 0; k < kExitCount; ++k) InList("ExitType", static_cast<int>(k), r.ExitType[k], kExitTypeNames.size());
    InList("RoomType", -1, r.RoomType, kRoomTypeNames.size());
    InList("MonsterType", -1, r.MonsterType, kRoomMonsterTypeNames.size());
  });
  // Both sets must be sealed before JudgeHeld: an exit needs its room, and a map change first
  // needs a map that has rooms.
  rooms_.Seal();
  maps_.Seal();
  JudgeHeld();
}

void Checker::Users() {
  Walk(GameFileId::User, [&] {
    const UserRecord& u = files_.User;
    const std::string name = TextOf(u.BbsName);
    users_.push_back(name);
    At({GameFileId::User, 0, 0, name});
    References(GameFileId::User);
  });
  // Judge looks users up with a binary search, so the names must be in order before Bankbooks
  // runs.
  std::sort(users_.begin(), users_.end());
}

void Checker::Bankbooks() {
  Walk(GameFileId::Bank, [&] {
    const BankRecord& b = files_.Bank;
    const std::string owner = TextOf(b.BBSName);
    // A bankbook is identified by shop and owner together, so both go into the record.
    At({GameFileId::Bank, b.ShopNumber, 0, owner});
    // The owner and the bank (a missing one is a reference of the table).
    References(GameFileId::Bank);
    // A shop that does not exist has already been noted by References; testing for it here keeps
    // one bad number from giving two findings.
    if (shops_.Has(b.ShopNumber) && !bankShops_.Has(b.ShopNumber)) {
      Note(FindingKind::BankbookNotAtBank, "ShopNumber", -1, std::to_string(b.ShopNumber));
    }
  });
}

WorldCheckResult Checker::Run() {
  progress_.setTitle("World Check");
  progress_.setLabel("Checking the world...");
  progress_.setValue(0);
  // Each file is read before the files that refer to it.
  Races();
  Classes();
  Messages();
  Textblocks();
  Spells();
  Items();
  Shops();
  Monsters();
  Rooms();
  Users();
  Bankbooks();
  if (stopped_) {
    // Findings from part of the world are no answer: nothing is listed.
    result_.findings.clear();
    result_.complete = false;
    // result_ is a member, so without the move it would be copied.
    return std::move(result_);
  }
  // The strings go in by reference to spare copies during the sort, so the tuple must not outlive
  // the finding. The field name decides between findings at the same offset.
  auto order = [](const Finding& f) {
    return std::make_tuple(static_cast<int>(f.record.file), f.record.number, f.record.second,
                           std::cref(f.record.name), f.fieldOffset, std::cref(f.field));
  };
  // Findings equal in all these keys keep the order in which they were noted.
  std::stable_sort(result_.findings.begin(), result_.findings.end(),
                   [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
  return std::move(result_);
}

}  // namespace

// A kind without its own case counts as broken, which covers the missing records and the link
// loop.
Severity SeverityOf(FindingKind kind) {
  switch (kind) {
    case FindingKind::RaceNotInList:
    case FindingKind::ClassNotInList:
    case FindingKind::ValueNotInList:
      return Severity::OutOfList;
    case FindingKind::ExitToItself:
    case FindingKind::BankbookNotAtBank:
      return Severity::Suspicious;
    default:
      return Severity::Broken;
  }
}

// BrokenReferenceText cuts its sentences out of these words, so the leading "missing " and the
// first space in the race and class texts must stay.
const char* KindText(FindingKind kind) {
  switch (kind) {
    case FindingKind::MissingRoom: return "missing room";
    case FindingKind::MissingMap: return "missing map";
    case FindingKind::MissingMonster: return "missing monster";
    case FindingKind::MissingItem: return "missing item";
    case FindingKind::MissingShop: return "missing shop";
    case FindingKind::MissingSpell: return "missing spell";
    case FindingKind::MissingMessage: return "missing message";
    case FindingKind::MissingTextblock: return "missing textblock";
    case FindingKind::MissingUser: return "missing user";
    case FindingKind::LinkLoop: return "textblock link loop";
    case FindingKind::RaceNotInList: return "race not in the list";
    case FindingKind::ClassNotInList: return "class not in the list";
    case FindingKind::ValueNotInList: return "value not in the list";
    case FindingKind::ExitToItself: return "exit to itself";
    case FindingKind::BankbookNotAtBank: return "bankbook not at a bank";
  }
  // Reached for a value that is none of the cases above.
  return "";
}

const char* SeverityText(Severity severity) {
  switch (severity) {
    case Severity::Broken: return "broken reference";
    case Severity::OutOfList: return "out-of-list value";
    case Severity::Suspicious: return "suspicious";
  }
  return "";
}

std::string BrokenReferenceText(FindingKind kind, const RecordRef& target) {
  switch (kind) {
    case FindingKind::MissingRoom:
      // For a room, number is the map and second is the room.
      return "room " + std::to_string(target.second) + " of map " + std::to_string(target.number) + " does not exist";
    case FindingKind::MissingMap:
      return "map " + std::to_string(target.number) + " has no rooms";
    case FindingKind::ExitToItself:
      return "the exit leads back into its own room";
    case FindingKind::MissingUser:
      return "user " + target.name + " does not exist";
    case FindingKind::RaceNotInList:
    case FindingKind::ClassNotInList: {
      // "race not in the list": "race 7 is not in the list".
      const std::string words = KindText(kind);
      // In "race not in the list" the space is at 4: the part before it is the noun, and the rest
      // keeps its leading space.
      const auto space = words.find(' ');
      return words.substr(0, space) + " " + RecordText(target) + " is" + words.substr(space);
    }
    default: {
      // "missing item": "item 999 does not exist".
      const std::string words = KindText(kind);
      const std::string_view missing = "missing ";
      // Tests for the prefix at position 0. A text without it, such as "textblock link loop", is
      // returned unchanged.
      if (words.rfind(missing, 0) != 0) return words;
      return words.substr(missing.size()) + " " + RecordText(target) + " does not exist";
    }
  }
}

// A fresh Checker for each call, so no keys or findings carry over from an earlier check.
WorldCheckResult CheckWorld(GameFileSet& files, Prompter& prompter, Progress& progress) {
  return Checker(files, prompter, progress).Run();
}

}  // namespace qst::core
