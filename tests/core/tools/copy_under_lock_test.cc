// A run's copy of its files is made before it takes their write locks (so
// that the locks are held no longer than the writes need), yet it is the
// files as they stood when the run took them: another program's write that
// falls between the copy and the lock is in the copy too.
#include <gtest/gtest.h>

#include "btrieve/db_file.h"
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

}  // namespace
}  // namespace qst::core
