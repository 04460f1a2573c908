// While one of our connections holds a store's write lock, nothing else we do
// to that store may drop it: POSIX locks belong to the process, and closing
// any descriptor of the file drops every one the process holds on it. Each
// way we read a store beside an open transaction is tried with another
// process then asking for the write lock: it must not get it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/store_copy.h"
#include "btrieve/store_verify.h"
#include "support/child_process.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

namespace fs = std::filesystem;

// Whether another process could take the store's write lock now: asked of
// the system's lock table directly (SQLite's reserved-lock byte), since a
// forked child's SQLite would answer from the state it inherited.
bool AnotherProcessCanWrite(const fs::path& store) {
  test::ChildProcess child;
  EXPECT_TRUE(child.Start([&](const std::function<void()>& ready) {
    ready();
    const int fd = ::open(store.c_str(), O_RDWR);
    if (fd < 0) _exit(3);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;  // the reserved byte, one above the pending byte
    lock.l_len = 1;
    if (::fcntl(fd, F_GETLK, &lock) != 0) _exit(3);
    _exit(lock.l_type == F_UNLCK ? 0 : 1);
  }));
  const int code = child.Wait();
  EXPECT_NE(code, 3) << "the other process could not ask";
  return code == 0;
}

struct Beside {
  const char* what;
  std::function<void(const fs::path& store, const test::TempDir& dir)> run;
};

TEST(StoreLocks, NothingWeDoBesideATransactionDropsItsWriteLock) {
  const std::vector<Beside> cases = {
      {"a copy of the store",
       [](const fs::path& store, const test::TempDir& dir) {
         std::string why;
         EXPECT_EQ(CopyStore(store, dir / "COPY.DB", why), status::kSuccess) << why;
       }},
      {"a second open of the store",
       [](const fs::path& store, const test::TempDir&) {
         std::shared_ptr<DbFile> second;
         std::string why;
         EXPECT_EQ(DbFile::Open(store, true, second, why), status::kSuccess) << why;
       }},
      {"a comparison with its copy",
       [](const fs::path& store, const test::TempDir& dir) {
         std::string why;
         ASSERT_EQ(CopyStore(store, dir / "OTHER.DB", why), status::kSuccess) << why;
         bool same = false;
         EXPECT_EQ(CompareStores(store, dir / "OTHER.DB", same, why), status::kSuccess) << why;
       }},
      {"a check of the whole store", [](const fs::path& store, const test::TempDir&) { VerifyStore(store); }},
  };
  for (const Beside& beside : cases) {
    SCOPED_TRACE(beside.what);
    test::TempDir dir;
    const fs::path store = dir / "STORE.DB";
    std::vector<RecordBytes> rows;
    for (int i = 1; i <= 20; ++i) rows.push_back(test::DamageStoreRow(i));
    std::string why;
    ASSERT_EQ(DbFile::Create(store, test::DamageStoreSpec(), 3, why, &rows), status::kSuccess) << why;
    std::shared_ptr<DbFile> file;
    ASSERT_EQ(DbFile::Open(store, false, file, why), status::kSuccess) << why;
    ASSERT_EQ(file->BeginTransaction(), status::kSuccess) << file->message();
    ASSERT_FALSE(AnotherProcessCanWrite(store)) << "the transaction holds no lock to begin with";
    beside.run(store, dir);
    EXPECT_FALSE(AnotherProcessCanWrite(store)) << "the write lock was dropped";
    file->AbortTransaction();
    EXPECT_TRUE(AnotherProcessCanWrite(store));
  }
}

}  // namespace
}  // namespace qst::btrieve
