// A run's copy of its files is made before it takes their write locks (so
// that the locks are held no longer than the writes need), yet it is the
// files as they stood when the run took them: another program's write that
// falls between the copy and the lock is in the copy too. The same for a run
// that walks its file before it takes the lock: a write in between makes it
// walk again under the lock, so that the row written gets the change too.
#include <gtest/gtest.h>

#include <cstring>

#include "btrieve/db_file.h"
#include "core/data/field_map.h"
#include "btrieve/record_manager.h"
#include "core/tools/backup.h"
#include "core/tools/bulk_operations.h"
#include "tool_world.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;

// The rows of a store by id.
std::map<std::int64_t, bt::RecordBytes> Rows(const fs::path& store) {
  std::shared_ptr<bt::DbFile> file;
  std::string why;
  EXPECT_EQ(bt::DbFile::Open(store, true, file, why), bt::status::kSuccess) << why;
  std::map<std::int64_t, bt::RecordBytes> rows;
  bt::DbFile::RowBatch batch;
  if (file) {
    EXPECT_EQ(file->Query(0, bt::Seek::First, bt::KeyValue{}, 0, 1000000, batch), bt::status::kSuccess);
  }
  for (std::size_t i = 0; i < batch.size; ++i) rows[batch[i].id] = batch[i].data;
  return rows;
}

TEST(CopyUnderLock, AWriteBetweenTheCopyAndTheLockIsInTheCopy) {
  for (const bool writeBetween : {true, false}) {
    SCOPED_TRACE(writeBetween ? "another program writes between the copy and the lock" : "nobody writes");
    test::ToolWorld w;
    w.Open();
    w.host.backUp = true;
    const fs::path monsters = w.store(GameFileId::Monster);
    bt::RecordBytes written;
    std::int64_t id = 0;
    // The other program's write, as the run begins its transaction: after
    // the copy, before the first read that takes the lock.
    w.manager.before = [&](std::uint16_t operation, const bt::DbFile*) {
      if (operation != bt::op::kBeginTransaction || !writeBetween || id != 0) return;
      std::shared_ptr<bt::DbFile> other;
      std::string why;
      ASSERT_EQ(bt::DbFile::Open(monsters, false, other, why), bt::status::kSuccess) << why;
      const auto rows = Rows(monsters);
      id = rows.begin()->first;
      written = rows.begin()->second;
      written.back() = static_cast<std::uint8_t>(written.back() ^ 0x7f);
      ASSERT_EQ(other->Update(id, written), bt::status::kSuccess) << other->message();
    };
    const auto before = Rows(monsters);
    w.prompter.queueInput("2");
    w.prompter.queueAnswer(Answer::Yes);
    const ToolOutcome out = RunBulkOperation(BulkOperation::DivideExp, *w.files, w.host);
    w.manager.before = nullptr;
    ASSERT_TRUE(out.completed) << w.Told().back();
    ASSERT_FALSE(out.backup.empty());
    auto expected = before;
    if (writeBetween) expected[id] = written;
    EXPECT_EQ(Rows(out.backup / monsters.filename()), expected);
    std::string why;
    EXPECT_TRUE(BackupIsComplete(out.backup, why)) << why;
  }
}

TEST(CopyUnderLock, AWriteBetweenTheWalkAndTheLockIsWalkedAgain) {
  const FieldMap map = FieldMapOf(GameFileId::Item);
  const auto ability = map.Find("Ability", 3)->rowOffset;
  for (const bool writeBetween : {true, false}) {
    SCOPED_TRACE(writeBetween ? "another program writes between the walk and the lock" : "nobody writes");
    test::ToolWorld w;
    w.Open();
    const fs::path items = w.store(GameFileId::Item);
    std::int64_t id = 0;
    w.manager.before = [&](std::uint16_t operation, const bt::DbFile*) {
      if (operation != bt::op::kBeginTransaction || !writeBetween || id != 0) return;
      std::shared_ptr<bt::DbFile> other;
      std::string why;
      ASSERT_EQ(bt::DbFile::Open(items, false, other, why), bt::status::kSuccess) << why;
      auto rows = Rows(items);
      id = rows.rbegin()->first;
      bt::RecordBytes row = rows.rbegin()->second;
      const std::int16_t restriction = 135;  // a level restriction
      std::memcpy(row.data() + ability, &restriction, 2);
      ASSERT_EQ(other->Update(id, row), bt::status::kSuccess) << other->message();
    };
    w.prompter.queueAnswer(Answer::Yes);
    const ToolOutcome out = RunBulkOperation(BulkOperation::NoLevelRestrictions, *w.files, w.host);
    w.manager.before = nullptr;
    ASSERT_TRUE(out.completed) << w.Told().back();
    // No row keeps a level restriction, the one written meanwhile included.
    for (const auto& [rowId, row] : Rows(items)) {
      for (std::int16_t k = 0; k < 20; ++k) {
        std::int16_t a = 0;
        std::memcpy(&a, row.data() + map.Find("Ability", k)->rowOffset, 2);
        EXPECT_TRUE(a != 135 && a != 136) << "row " << rowId << " slot " << k;
      }
    }
    EXPECT_EQ(writeBetween, id != 0);
  }
}

}  // namespace
}  // namespace qst::core
