// Restoring chosen rows from a backup (ApplyRowChanges): only the rows
// chosen change, a copy of their files is kept first, a row changed since
// the comparison stops the run, and the run is all or nothing across files,
// a later file that cannot commit putting the earlier ones back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

#include "core/data/conversions.h"
#include "core/diff/apply_changes.h"
#include "core/diff/world_diff.h"
#include "core/records/records.h"
#include "core/tools/backup.h"
#include "core/tools/tool_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;
using test::ToolWorld;

using Dump = ToolWorld::Dump;
Dump DumpAll(ToolWorld& w) { return w.DumpAll(); }

// The row numbered `number` of an item or monster dump (numbered by its
// first four bytes), or empty.
std::vector<std::uint8_t> Numbered(const Dump& dump, GameFileId id, std::uint8_t number) {
  for (const auto& row : dump.at(id)) {
    if (row[0] == number && row[1] == 0 && row[2] == 0 && row[3] == 0) return row;
  }
  return {};
}

// The world's item, monster and room files backed up; then, in the world:
// item 7 renamed, item 8's cost changed, item 2 deleted, item 900 added,
// monster 3's hit points and room 1/3's light changed, and spell 1 (a file
// the backup lacks) changed.
class RestoreRows : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Open();
    std::string why;
    ASSERT_EQ(CopyStoresAside({w.store(GameFileId::Item), w.store(GameFileId::Monster), w.store(GameFileId::Room)},
                              "divide-exp", backup, why),
              0)
        << why;
    original = DumpAll(w);
    w.Change(GameFileId::Item, w.files->Item, 7, [](ItemRecord& r) { WriteFixedText(r.Name, "Glass Sword"); });
    w.Change(GameFileId::Item, w.files->Item, 8, [](ItemRecord& r) { r.Cost = 4321; });
    ASSERT_EQ(w.file(GameFileId::Item).GetEqual(2), 0);
    ASSERT_EQ(w.file(GameFileId::Item).Call(bt::op::kDelete), 0);
    w.Insert(GameFileId::Item, w.files->Item, [](ItemRecord& r) {
      r.Number = 900;
      WriteFixedText(r.Name, "New Thing");
    });
    w.Change(GameFileId::Monster, w.files->Monster, 3, [](MonsterRecord& r) { r.HitPoints = 999; });
    std::vector<std::uint8_t> key(RoomKey::kSize);
    RoomKey{1, 3}.Write(key.data());
    GameFile& room = w.file(GameFileId::Room);
    ASSERT_EQ(room.CallWithKey(bt::op::kGetEqual, key.data(), key.size()), 0);
    room.ToRecord();
    w.files->Room.Light = 9;
    room.FromRecord();
    ASSERT_EQ(room.Call(bt::op::kUpdate), 0);
    w.Change(GameFileId::Spell, w.files->Spell, 1, [](SpellRecord& r) { r.Level = 77; });
    ASSERT_EQ(DiffWorlds({w.dir.path(), backup}, diff, why), 0) << why;
    changed = DumpAll(w);
  }

  const RowChange* Row(GameFileId file, const std::string& record) const {
    for (const FileDiff& f : diff.files) {
      for (const RowChange& c : f.rows) {
        if (c.file == file && RecordText(c.record) == record) return &c;
      }
    }
    ADD_FAILURE() << InfoOf(file).entity << " " << record << " is not among the differences";
    return nullptr;
  }

  // "Item 8" and so on: what differs between the world and `other` now.
  std::vector<std::string> Differences(const fs::path& other) {
    WorldDiff now;
    std::string why;
    EXPECT_EQ(DiffWorlds({w.dir.path(), other}, now, why), 0) << why;
    std::vector<std::string> names;
    for (const FileDiff& f : now.files) {
      for (const RowChange& c : f.rows) {
        names.push_back(std::string(InfoOf(c.file).entity) + " " + RecordText(c.record) + " " + RowChangeText(c.kind));
      }
    }
    return names;
  }

  ToolWorld w;
  fs::path backup;
  WorldDiff diff;
  Dump original, changed;
};

// Item 7 written back, item 2 inserted again, item 900 deleted and monster 3
// written back; item 8, room 1/3 and spell 1 stay as the world has them, and
// so does every other row and file. The files the rows went into are kept
// first as they were, and the copy is named.
TEST_F(RestoreRows, PutsBackTheChosenRowsAndLeavesTheRestAsTheyWere) {
  const std::vector<const RowChange*> chosen = {Row(GameFileId::Item, "7"), Row(GameFileId::Item, "2"),
                                                Row(GameFileId::Item, "900"), Row(GameFileId::Monster, "3")};
  const ToolOutcome out = ApplyRowChanges(*w.files, w.host, chosen);
  ASSERT_TRUE(out.completed) << w.prompter.texts().back();
  EXPECT_EQ(w.windowsClosed, 1);
  EXPECT_EQ(out.changed, (std::vector<std::pair<std::string, long>>{{"wccknms2.dat", 1}, {"wccitem2.dat", 3}}));
  ASSERT_FALSE(out.backup.empty());
  EXPECT_TRUE(test::IsBackupFolderName(out.backup.filename().string(), "restore-rows")) << out.backup;
  ASSERT_EQ(w.prompter.texts().size(), 1u);
  EXPECT_EQ(w.prompter.texts()[0], "Restore complete: 4 rows written\r\nwccknms2.dat: 1\r\nwccitem2.dat: 3" +
                                       BackupNote(out.backup));

  // Against the backup, only what was not chosen still differs.
  EXPECT_EQ(Differences(backup),
            (std::vector<std::string>{"Item 8 changed", "Room 1/3 changed"}));
  const Dump now = DumpAll(w);
  for (const auto& [id, rows] : now) {
    if (id == GameFileId::Item || id == GameFileId::Monster) continue;
    EXPECT_EQ(rows, changed.at(id)) << InfoOf(id).entity;
  }
  EXPECT_EQ(w.RowBytes(GameFileId::Item, 7), Numbered(original, GameFileId::Item, 7));
  EXPECT_EQ(w.RowBytes(GameFileId::Item, 2), Numbered(original, GameFileId::Item, 2));
  EXPECT_TRUE(w.RowBytes(GameFileId::Item, 900).empty());
  EXPECT_EQ(w.RowBytes(GameFileId::Item, 8), Numbered(changed, GameFileId::Item, 8));
  EXPECT_NE(w.RowBytes(GameFileId::Item, 8), Numbered(original, GameFileId::Item, 8));
  EXPECT_EQ(w.RowBytes(GameFileId::Monster, 3), Numbered(original, GameFileId::Monster, 3));
  EXPECT_EQ(w.Count(GameFileId::Item), static_cast<long>(original.at(GameFileId::Item).size()));

  // The copy kept holds the two files as they were before the restore: the
  // world differs from it by the restored rows, reversed.
  std::string why;
  EXPECT_TRUE(BackupIsComplete(out.backup, why)) << why;
  EXPECT_EQ(Differences(out.backup), (std::vector<std::string>{"Monster 3 changed", "Item 2 only in the world",
                                                               "Item 7 changed", "Item 900 only in the other"}));
  EXPECT_EQ(ListBackups(w.dir.path()).size(), 2u);
}

// What spoils a run: each case comes after the comparison, with monster 3
// (an earlier file) and an item row chosen. The run writes nothing, says
// why, and keeps no copy.
struct Spoiler {
  const char* name;
  const char* item;  // the item row chosen
  std::function<void(ToolWorld&)> act;
  std::string says;
};

void PrintTo(const Spoiler& s, std::ostream* os) { *os << s.name; }

class RestoreRowsSpoiled : public RestoreRows, public ::testing::WithParamInterface<Spoiler> {};

TEST_P(RestoreRowsSpoiled, ChangesNothingAndSaysWhy) {
  GetParam().act(w);
  const Dump before = DumpAll(w);
  const ToolOutcome out =
      ApplyRowChanges(*w.files, w.host, {Row(GameFileId::Monster, "3"), Row(GameFileId::Item, GetParam().item)});
  EXPECT_TRUE(out.started);
  EXPECT_FALSE(out.completed);
  EXPECT_TRUE(out.backup.empty());
  ASSERT_FALSE(w.prompter.texts().empty());
  const std::string text = w.prompter.texts().back();
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  for (const auto& t : w.prompter.texts()) EXPECT_EQ(t.find("complete"), std::string::npos) << t;
  EXPECT_EQ(DumpAll(w), before);
  for (const auto& [file, rows] : out.changed) EXPECT_EQ(rows, 0) << file;
  EXPECT_EQ(ListBackups(w.dir.path()).size(), 1u);  // the restore's own copy is gone
}

std::vector<Spoiler> Spoilers() {
  return {
      {"ChangedAgain", "7",
       [](ToolWorld& w) {
         w.Change(GameFileId::Item, w.files->Item, 7, [](ItemRecord& r) { WriteFixedText(r.Name, "Other Sword"); });
       },
       "Restore, Item 7, Error: the record was changed since the comparison. Compare again.\r\n\r\n"
       "Nothing was changed:\r\nWCCKNMS2.DB: as it was\r\nWCCITEM2.DB: as it was"},
      {"DeletedSince", "8",
       [](ToolWorld& w) {
         ASSERT_EQ(w.file(GameFileId::Item).GetEqual(8), 0);
         ASSERT_EQ(w.file(GameFileId::Item).Call(bt::op::kDelete), 0);
       },
       "Restore, Item 8, Error: the world no longer has this record"},
      {"AddedAgainSince", "2",
       [](ToolWorld& w) {
         w.Insert(GameFileId::Item, w.files->Item, [](ItemRecord& r) { r.Number = 2; });
       },
       "Restore, Item 2, Error: the world has this record again since the comparison"},
      {"NewRowChangedSince", "900",
       [](ToolWorld& w) { w.Change(GameFileId::Item, w.files->Item, 900, [](ItemRecord& r) { r.Weight = 5; }); },
       "Restore, Item 900, Error: the record was changed since the comparison"},
      {"Cancelled", "7", [](ToolWorld& w) { w.progress.cancelAfterPumps = 1; },
       "The run was cancelled; nothing was changed."},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRowsSpoiled, ::testing::ValuesIn(Spoilers()),
                         [](const auto& p) { return std::string(p.param.name); });

// The record manager commits the files one after the other. The room file
// cannot commit (the game holds a read on it) after the monster file did:
// the monster file is put back row by row as it was, and the message says
// so file by file.
TEST_F(RestoreRows, ALaterFileThatCannotCommitPutsTheEarlierOneBack) {
  const Dump before = DumpAll(w);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(w.store(GameFileId::Room).c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM data_t", nullptr, nullptr, nullptr), SQLITE_OK);
  const ToolOutcome out = ApplyRowChanges(*w.files, w.host, {Row(GameFileId::Monster, "3"), Row(GameFileId::Room, "1/3")});
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);

  EXPECT_FALSE(out.completed);
  ASSERT_FALSE(w.prompter.texts().empty());
  const std::string text = w.prompter.texts().back();
  EXPECT_EQ(text.rfind("End transaction, Error: ", 0), 0u) << text;
  EXPECT_NE(text.find("WCCKNMS2.DB: saved, then put back as it was"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("The rows written in this run were not kept:\r\n"
                             "WCCKNMS2.DB: as it was\r\n"
                             "WCCMP002.DB: as it was"))
      << text;
  EXPECT_EQ(DumpAll(w), before);
  EXPECT_TRUE(out.backup.empty());
  EXPECT_EQ(ListBackups(w.dir.path()).size(), 1u);
}

// Nothing chosen: nothing starts, and the operator is told.
TEST_F(RestoreRows, NothingChosenChangesNothing) {
  const ToolOutcome out = ApplyRowChanges(*w.files, w.host, {});
  EXPECT_FALSE(out.started);
  EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{"No rows are chosen, so nothing was changed."});
  EXPECT_EQ(w.windowsClosed, 0);
  EXPECT_EQ(DumpAll(w), changed);
}

}  // namespace
}  // namespace qst::core
