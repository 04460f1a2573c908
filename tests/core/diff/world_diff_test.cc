// Comparing a world with a backup of some of its files: rows matched by key
// 0, each changed row with the fields that differ (named from the field
// maps, valued as the editors show them), rows on one side only, bytes
// behind every field, and a file that cannot be read as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "btrieve/key_value.h"
#include "core/data/conversions.h"
#include "core/diff/world_diff.h"
#include "core/records/records.h"
#include "core/tools/backup.h"
#include "core/tools/tool_world.h"
#include "support/store_damage.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using test::RecordingProgress;
using test::ToolWorld;

// A copy of the item, room and monster files, as a run's backup keeps it.
fs::path BackUp(ToolWorld& w) {
  fs::path folder;
  std::string why;
  EXPECT_EQ(CopyStoresAside({w.store(GameFileId::Item), w.store(GameFileId::Room), w.store(GameFileId::Monster)},
                            "test", folder, why),
            0)
      << why;
  return folder;
}

// One row of a comparison, as a test expects it.
struct Row {
  GameFileId file;
  std::string record;
  RowChangeKind kind;
  std::vector<std::vector<std::string>> fields{};  // {field, world, other}
};

std::vector<Row> Rows(const WorldDiff& diff) {
  std::vector<Row> rows;
  for (const FileDiff& f : diff.files) {
    for (const RowChange& c : f.rows) {
      Row r{c.file, RecordText(c.record), c.kind};
      for (const FieldChange& fc : c.fields) r.fields.push_back({fc.field, fc.world, fc.other});
      rows.push_back(r);
    }
  }
  return rows;
}

void PrintTo(const Row& r, std::ostream* os) {
  *os << InfoOf(r.file).entity << " " << r.record << " " << RowChangeText(r.kind);
  for (const auto& f : r.fields) *os << " [" << f[0] << ": " << f[1] << " / " << f[2] << "]";
}

bool operator==(const Row& a, const Row& b) {
  return a.file == b.file && a.record == b.record && a.kind == b.kind && a.fields == b.fields;
}

struct Case {
  const char* name;
  std::function<void(ToolWorld&)> change;  // made to the world after the backup
  std::vector<Row> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  using F = GameFileId;
  using K = RowChangeKind;
  return {
      {"a changed field",
       [](ToolWorld& w) {
         w.Change(F::Item, w.files->Item, 7, [](ItemRecord& r) { WriteFixedText(r.Name, "Glass Sword"); });
         // A list shows its entry; an unsigned field its unsigned reading.
         w.Change(F::Monster, w.files->Monster, 2, [](MonsterRecord& r) {
           r.Type = 2;
           r.Experience = -1;
         });
       },
       {{F::Monster, "2", K::Changed, {{"Experience", "4294967295", "@exp"}, {"Type", "@type", "@oldtype"}}},
        {F::Item, "7", K::Changed, {{"Name", "Glass Sword", "@name"}}}}},
      {"an added row",
       [](ToolWorld& w) {
         w.Insert(F::Item, w.files->Item, [](ItemRecord& r) {
           r.Number = 900;
           WriteFixedText(r.Name, "New Thing");
         });
       },
       {{F::Item, "900", K::OnlyInWorld}}},
      {"a removed row",
       [](ToolWorld& w) {
         ASSERT_EQ(w.file(F::Item).GetEqual(2), 0);
         ASSERT_EQ(w.file(F::Item).Call(bt::op::kDelete), 0);
       },
       {{F::Item, "2", K::OnlyInOther}}},
      {"bytes outside the fields",
       [](ToolWorld& w) {
         GameFile& f = w.file(F::Item);
         ASSERT_EQ(f.GetEqual(8), 0);
         f.data[1100] = 0x41;
         f.data[1101] = 0x42;
         f.data[1947] = 0x7f;
         ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
       },
       {{F::Item, "8", K::Changed, {{"bytes 1100-1101", "41 42", "00 00"}, {"byte 1947", "7f", "00"}}}}},
      {"a changed key",
       [](ToolWorld& w) {
         GameFile& f = w.file(F::Item);
         ASSERT_EQ(f.GetEqual(4), 0);
         ASSERT_EQ(f.Call(bt::op::kDelete), 0);
         f.ToRecord();
         w.files->Item.Number = 950;
         f.FromRecord();
         ASSERT_EQ(f.Call(bt::op::kInsert), 0);
       },
       {{F::Item, "4", K::OnlyInOther}, {F::Item, "950", K::OnlyInWorld}}},
      {"text shown alike, stored otherwise",
       [](ToolWorld& w) {
         // Item 3's name is "Rusty", a NUL, then "Dagger": what lies behind
         // the NUL changes, the name shown does not.
         GameFile& f = w.file(F::Item);
         ASSERT_EQ(f.GetEqual(3), 0);
         const FieldEntry* name = f.map.Find("Name");
         f.data[name->rowOffset + 6] = 'd';
         ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
       },
       {{F::Item, "3", K::Changed, {{"Name", "Rusty [byte 6: 64]", "Rusty [byte 6: 44]"}}}}},
      {"a room's list field and a file the backup lacks changed too",
       [](ToolWorld& w) {
         std::vector<std::uint8_t> key(RoomKey::kSize);
         RoomKey{1, 3}.Write(key.data());
         GameFile& room = w.file(F::Room);
         ASSERT_EQ(room.CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0);
         room.ToRecord();
         w.files->Room.RoomType = 7;
         w.files->Room.ExitType[2] = 99;
         room.FromRecord();
         ASSERT_EQ(room.Call(bt::op::kUpdate), 0);
         // Spells are not in the backup: not compared.
         w.Change(F::Spell, w.files->Spell, 1, [](SpellRecord& r) { r.Level = 77; });
       },
       {{F::Room, "1/3", K::Changed, {{"ExitType[2]", "(stored 99)", "@exit"}, {"RoomType", "Library", "@roomtype"}}}}},
  };
}

class DiffTable : public ::testing::TestWithParam<Case> {};

// "@name" in an expected value stands for the value the backup holds, read
// from the world before the change.
std::string Resolve(const std::string& value, const std::map<std::string, std::string>& before) {
  return value.starts_with("@") ? before.at(value.substr(1)) : value;
}

TEST_P(DiffTable, ReportsEachKindOfDifference) {
  ToolWorld w;
  w.Open();
  std::map<std::string, std::string> before;
  ASSERT_TRUE(w.Read(GameFileId::Item, 7));
  before["name"] = std::string(TextOf(w.files->Item.Name));
  ASSERT_TRUE(w.Read(GameFileId::Monster, 2));
  before["exp"] = std::to_string(static_cast<std::uint32_t>(w.files->Monster.Experience));
  before["oldtype"] = std::string(kMonsterTypeNames.at(static_cast<std::size_t>(w.files->Monster.Type)));
  before["type"] = std::string(kMonsterTypeNames[2]);
  {
    std::vector<std::uint8_t> key(RoomKey::kSize);
    RoomKey{1, 3}.Write(key.data());
    ASSERT_EQ(w.file(GameFileId::Room).CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0);
    w.file(GameFileId::Room).ToRecord();
    before["roomtype"] = std::string(kRoomTypeNames.at(static_cast<std::size_t>(w.files->Room.RoomType)));
    before["exit"] = std::string(kExitTypeNames.at(static_cast<std::size_t>(w.files->Room.ExitType[2])));
  }
  const fs::path backup = BackUp(w);
  GetParam().change(w);

  DiffRequest request{w.dir.path(), backup};
  WorldDiff diff;
  std::string why;
  ASSERT_EQ(DiffWorlds(request, diff, why), 0) << why;
  std::vector<Row> expected = GetParam().expected;
  for (Row& r : expected) {
    for (auto& f : r.fields) {
      for (std::size_t i = 1; i < 3; ++i) f[i] = Resolve(f[i], before);
    }
  }
  EXPECT_EQ(Rows(diff), expected);
  EXPECT_EQ(diff.equal(), expected.empty());
  // The files the backup holds, in the order of the game files; the rest
  // are not compared.
  ASSERT_EQ(diff.files.size(), 3u);
  EXPECT_EQ(diff.files[0].file, GameFileId::Monster);
  EXPECT_EQ(diff.files[1].file, GameFileId::Item);
  EXPECT_EQ(diff.files[2].file, GameFileId::Room);
  EXPECT_EQ(diff.notCompared.size(), kGameFileCount - 3);
  EXPECT_EQ(diff.files[1].otherName, "WCCITEM2.DB");
}

INSTANTIATE_TEST_SUITE_P(Cases, DiffTable, ::testing::ValuesIn(Cases()),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// A comparison of a world with a copy of itself finds nothing, and each row
// change carries both rows whole, ready to be applied.
TEST(WorldDiff, AnUnchangedCopyIsEqualAndChangesCarryBothRows) {
  ToolWorld w;
  w.Open();
  const fs::path backup = BackUp(w);
  WorldDiff diff;
  std::string why;
  ASSERT_EQ(DiffWorlds({w.dir.path(), backup}, diff, why), 0) << why;
  EXPECT_TRUE(diff.equal());
  EXPECT_EQ(diff.changedRows(), 0u);
  EXPECT_EQ(diff.files[1].worldRows, 40u);
  EXPECT_EQ(diff.files[1].otherRows, 40u);

  const std::vector<std::uint8_t> old = w.RowBytes(GameFileId::Item, 5);
  w.Change(GameFileId::Item, w.files->Item, 5, [](ItemRecord& r) { r.Cost = 12; });
  ASSERT_EQ(DiffWorlds({w.dir.path(), backup, std::nullopt, {GameFileId::Item}}, diff, why), 0) << why;
  ASSERT_EQ(diff.files.size(), 1u);
  ASSERT_EQ(diff.files[0].rows.size(), 1u);
  const RowChange& c = diff.files[0].rows[0];
  EXPECT_EQ(c.other, old);
  EXPECT_EQ(c.world, w.RowBytes(GameFileId::Item, 5));
  EXPECT_EQ(c.key, std::string("\x05\0\0\0", 4));
  // Item 5's cost is stored as 50000 in a signed 16-bit field: the editor
  // shows it signed.
  ASSERT_EQ(c.fields.size(), 1u);
  EXPECT_EQ(c.fields[0].field, "Cost");
  EXPECT_EQ(c.fields[0].world, "12");
  EXPECT_EQ(c.fields[0].other, "-15536");
  EXPECT_EQ(c.fields[0].offset, w.file(GameFileId::Item).map.Find("Cost")->rowOffset);
}

// Rows made from another source compare the same way: a FileRows of their
// own against the world's store.
TEST(WorldDiff, RowsFromAnotherSourceCompareAsAStoreDoes) {
  ToolWorld w;
  w.Open();
  bt::RecordManager manager;
  FileRows world;
  std::string why;
  ASSERT_EQ(ReadFileRows(manager, GameFileId::Item, w.store(GameFileId::Item), world, why), 0) << why;
  FileRows made = world;
  made.name = "QST-Items.txt";
  made.rows.erase(made.rows.begin());                 // item 1: only in the world
  made.rows[0].data[w.file(GameFileId::Item).map.Find("Weight")->rowOffset] = 99;  // item 2 changed
  StoredRow extra = made.rows.back();
  extra.data[0] = 200;                                // item 200: only in the other
  extra.key[0] = static_cast<char>(200);
  made.rows.push_back(extra);
  const FileDiff diff = CompareFileRows(world, made);
  ASSERT_EQ(diff.rows.size(), 3u);
  EXPECT_EQ(diff.rows[0].kind, RowChangeKind::OnlyInWorld);
  EXPECT_EQ(diff.rows[0].record.number, 1);
  EXPECT_EQ(diff.rows[1].kind, RowChangeKind::Changed);
  ASSERT_EQ(diff.rows[1].fields.size(), 1u);
  EXPECT_EQ(diff.rows[1].fields[0].field, "Weight");
  EXPECT_EQ(diff.rows[1].fields[0].other, "99");
  EXPECT_EQ(diff.rows[2].kind, RowChangeKind::OnlyInOther);
  EXPECT_EQ(diff.rows[2].record.number, 200);
  EXPECT_EQ(diff.otherName, "QST-Items.txt");
}

// Rows pair by key whatever order each side gives them in, and rows of the
// same key on one side (a key that allows duplicates) pair with the other
// side's rows of that key in the order they come.
TEST(WorldDiff, RowsPairByKeyInAnyOrder) {
  ToolWorld w;
  w.Open();
  bt::RecordManager manager;
  FileRows world;
  std::string why;
  ASSERT_EQ(ReadFileRows(manager, GameFileId::Item, w.store(GameFileId::Item), world, why), 0) << why;
  const std::size_t weight = w.file(GameFileId::Item).map.Find("Weight")->rowOffset;
  FileRows other = world;
  other.rows[4].data[weight] = 77;                  // item 5 changed
  other.rows.erase(other.rows.begin() + 10);        // item 11 only in the world
  std::reverse(other.rows.begin(), other.rows.end());
  const FileDiff diff = CompareFileRows(world, other);
  ASSERT_EQ(diff.rows.size(), 2u);
  EXPECT_EQ(diff.rows[0].record.number, 5);
  EXPECT_EQ(diff.rows[0].kind, RowChangeKind::Changed);
  ASSERT_EQ(diff.rows[0].fields.size(), 1u);
  EXPECT_EQ(diff.rows[0].fields[0].other, "77");
  EXPECT_EQ(diff.rows[1].record.number, 11);
  EXPECT_EQ(diff.rows[1].kind, RowChangeKind::OnlyInWorld);

  // Two rows of item 3's key on each side; the second differs.
  FileRows twice = world;
  twice.rows.resize(3);
  twice.rows.push_back(twice.rows[2]);
  twice.rows[3].data[weight] = 1;
  FileRows theirs = twice;
  theirs.rows[3].data[weight] = 2;
  const FileDiff dup = CompareFileRows(twice, theirs);
  ASSERT_EQ(dup.rows.size(), 1u);
  EXPECT_EQ(dup.rows[0].kind, RowChangeKind::Changed);
  EXPECT_EQ(dup.rows[0].world, twice.rows[3].data);
  EXPECT_EQ(dup.rows[0].other, theirs.rows[3].data);
}

// A user's key is its BBS name up to the NUL, as the store compares it: two
// rows whose names differ only after the NUL are one row, changed, not one
// only in each world.
TEST(WorldDiff, UserRowsThatDifferOnlyAfterTheNulOfTheirKeyPairAsOneChangedRow) {
  ToolWorld w;
  w.Open();
  bt::RecordManager manager;
  FileRows world;
  std::string why;
  ASSERT_EQ(ReadFileRows(manager, GameFileId::User, w.store(GameFileId::User), world, why), 0) << why;
  ASSERT_FALSE(world.rows.empty());
  world.rows.resize(1);
  FileRows other = world;
  const auto named = [&](StoredRow& row, const std::string& after) {
    std::string name = std::string("Sysop") + '\0' + after;
    name.resize(30, '\0');
    std::copy(name.begin(), name.end(), row.data.begin());
    bt::ExtractKeyBytes(world.key0, row.data.data(), row.data.size(), row.key);
  };
  named(world.rows[0], "old bytes");
  named(other.rows[0], "new");
  ASSERT_NE(world.rows[0].key, other.rows[0].key);
  const FileDiff diff = CompareFileRows(world, other);
  ASSERT_EQ(diff.rows.size(), 1u);
  EXPECT_EQ(diff.rows[0].kind, RowChangeKind::Changed);
  EXPECT_EQ(diff.rows[0].world, world.rows[0].data);
  EXPECT_EQ(diff.rows[0].other, other.rows[0].data);
}

// The operator's Cancel stops the comparison between files: what was
// compared is there, marked as cut short.
TEST(WorldDiff, ACancelStopsTheComparison) {
  ToolWorld w;
  w.Open();
  const fs::path backup = BackUp(w);
  RecordingProgress progress;
  progress.cancelAfterPumps = 2;
  WorldDiff diff;
  std::string why;
  ASSERT_EQ(DiffWorlds({w.dir.path(), backup}, diff, why, &progress), 0) << why;
  EXPECT_TRUE(diff.cancelled);
  EXPECT_EQ(diff.files.size(), 1u);
  EXPECT_EQ(progress.labels.front(), "Comparing WCCKNMS2.DB");

  progress.cancelAfterPumps = -1;
  ASSERT_EQ(DiffWorlds({w.dir.path(), backup}, diff, why, &progress), 0) << why;
  EXPECT_FALSE(diff.cancelled);
  EXPECT_EQ(diff.files.size(), 3u);
  EXPECT_EQ(progress.values.back(), 100);
}

// A file that cannot be read to its end is a failure naming it, never a
// shorter comparison; a folder without game files is refused.
TEST(WorldDiff, AnUnreadableFileIsAFailure) {
  ToolWorld w;
  const fs::path backup = [&] {
    w.Open();
    fs::path b = BackUp(w);
    w.Close();
    return b;
  }();
  {
    // The backup's room copy cut short: its pages no longer whole.
    const fs::path copy = backup / "WCCMP002.DB";
    const auto size = fs::file_size(copy);
    fs::resize_file(copy, size - 100);
  }
  WorldDiff diff;
  std::string why;
  const bt::Status s = DiffWorlds({w.dir.path(), backup}, diff, why);
  EXPECT_NE(s, 0);
  EXPECT_NE(s, bt::status::kEndOfFile);
  EXPECT_NE(why.find("WCCMP002.DB"), std::string::npos) << why;

  qst::test::TempDir empty;
  EXPECT_NE(DiffWorlds({w.dir.path(), empty.path()}, diff, why), 0);
  EXPECT_NE(why.find("no game files"), std::string::npos) << why;
  EXPECT_NE(DiffWorlds({w.dir.path(), empty / "missing"}, diff, why), 0);
  EXPECT_NE(why.find("no such folder"), std::string::npos) << why;
}

// A backup whose room copy is damaged: each damage, whether the copy opens
// or fails only partway through its walk (the page of its last rows), is a
// failure naming it, and no room row is listed as on one side only. The
// files compared before it are whole comparisons.
struct BackupDamage {
  const char* name;
  std::function<void(const fs::path& copy)> apply;
  std::string words;
};

TEST(WorldDiff, ADamagedStoreInTheBackupIsAFailureNamingIt) {
  const std::vector<BackupDamage> damages = {
      {"a page of zeros", [](const fs::path& db) { qst::test::ZeroPage(db, qst::test::LeafPageOfRow(db, 5)); },
       "database disk image is malformed"},
      {"the page of its last rows", [](const fs::path& db) { qst::test::OverwritePage(db, qst::test::LeafPageOfRow(db, 50)); },
       "database disk image is malformed"},
      {"an empty key table", [](const fs::path& db) { qst::test::ExecOnStore(db, "DELETE FROM keys_t"); },
       "keys_t holds no key definition"},
      {"a short row", [](const fs::path& db) { qst::test::ExecOnStore(db, "UPDATE data_t SET data = x'0100' WHERE id = 3"); },
       "row 3: its record is 2 bytes long where the file's records are 1512 bytes"},
      {"an index that lacks a row",
       [](const fs::path& db) { qst::test::LeaveRowsOutOfIndex(db, "key_0_index", "key_0", "id <> 7"); },
       "the key index and the rows disagree (key 0 lists 49 rows, the table holds 50)"},
      {"a folder in its place",
       [](const fs::path& db) {
         fs::remove(db);
         fs::create_directory(db);
       },
       "WCCMP002.DB: is a folder, where a record-manager store should be"},
  };
  for (const BackupDamage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ToolWorld w;
    w.Open();
    const fs::path backup = BackUp(w);
    w.Close();
    damage.apply(backup / "WCCMP002.DB");
    WorldDiff diff;
    std::string why;
    const bt::Status s = DiffWorlds({w.dir.path(), backup}, diff, why);
    EXPECT_NE(s, bt::status::kSuccess);
    EXPECT_NE(s, bt::status::kEndOfFile);
    EXPECT_NE(why.find("WCCMP002.DB"), std::string::npos) << why;
    EXPECT_NE(why.find(damage.words), std::string::npos) << why;
    for (const FileDiff& f : diff.files) EXPECT_NE(f.file, GameFileId::Room);
  }
}

// The backups of a world, newest first, with their time and operation; an
// incomplete one says why.
TEST(WorldDiff, BackupsAreListedWithTimeAndOperation) {
  ToolWorld w;
  fs::create_directories(w.dir / "backups" / "20240102-030405-divide-exp");
  fs::create_directories(w.dir / "backups" / "20240102-030405-divide-exp-2");
  fs::create_directories(w.dir / "backups" / "20231231-235959-delete");
  fs::create_directories(w.dir / "backups" / "not-a-copy");
  fs::path made;
  std::string why;
  ASSERT_EQ(CopyStoresAside({w.store(GameFileId::Item)}, "restore-rows", made, why), 0) << why;
  const auto list = ListBackups(w.dir.path());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].folder, made);
  EXPECT_TRUE(list[0].complete) << list[0].why;
  EXPECT_EQ(list[0].operation, "restore-rows");
  EXPECT_EQ(list[1].folder.filename(), "20240102-030405-divide-exp-2");
  EXPECT_EQ(list[2].folder.filename(), "20240102-030405-divide-exp");
  EXPECT_EQ(list[2].time, "2024-01-02 03:04:05");
  EXPECT_EQ(list[2].operation, "divide-exp");
  EXPECT_FALSE(list[2].complete);
  EXPECT_NE(list[2].why.find("incomplete"), std::string::npos) << list[2].why;
  EXPECT_EQ(list[3].operation, "delete");
}

}  // namespace
}  // namespace qst::core
