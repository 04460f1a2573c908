// Begin, end and abort transaction: every write between begin and end, to
// any file, is kept at end and undone by abort or by the process dying.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "btrieve/create_spec.h"
#include "btrieve/record_manager.h"
#include "support/store_damage.h"
#include "support/btrieve_handle.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

using test::Handle;
using test::TempDir;
namespace fs = std::filesystem;

constexpr std::uint16_t kRecordLength = 64;

KeySegment Segment(KeyType type, std::uint16_t offset, std::uint16_t length, std::uint16_t attributes) {
  KeySegment s;
  s.dataType = static_cast<std::uint8_t>(type);
  s.offset = offset;
  s.length = length;
  s.attributes = static_cast<std::uint16_t>(attributes | attr::kExtendedType);
  return s;
}

std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// Rows keyed by (map, room) like the room file, whose order the record
// manager keeps in memory, with a text after the key.
FileSpec RoomLikeSpec() {
  FileSpec spec;
  spec.recordLength = kRecordLength;
  spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::Integer, 0, 4, attr::kSegmented),
                                        Segment(KeyType::Integer, 4, 4, 0)}});
  return spec;
}

std::vector<std::uint8_t> Row(std::int32_t map, std::int32_t room, const std::string& text) {
  std::vector<std::uint8_t> r(kRecordLength, 0);
  std::memcpy(r.data(), &map, 4);
  std::memcpy(r.data() + 4, &room, 4);
  std::memcpy(r.data() + 8, text.data(), std::min<std::size_t>(text.size(), kRecordLength - 8));
  return r;
}

std::string TextOf(const Handle& h) {
  return std::string(reinterpret_cast<const char*>(h.data.data()) + 8);
}

fs::path MakeFile(const TempDir& dir, const std::string& name, int rows, const FileSpec& spec = RoomLikeSpec()) {
  const fs::path path = dir / name;
  std::string message;
  std::vector<RecordBytes> records;
  for (int i = 1; i <= rows; ++i) records.push_back(Row(1, i, "old " + std::to_string(i)));
  EXPECT_EQ(DbFile::Create(fs::path(path).replace_extension(".DB"), spec, 3, message, &records),
            status::kSuccess)
      << message;
  return path;
}

// Every row in key order as "map/room:text", read through a record manager
// of its own (another program's view).
std::vector<std::string> Walk(const fs::path& path) {
  RecordManager rm;
  Handle h(rm);
  EXPECT_EQ(h.Open(path), status::kSuccess) << rm.lastMessage();
  std::vector<std::string> rows;
  for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) {
    std::int32_t map, room;
    std::memcpy(&map, h.data.data(), 4);
    std::memcpy(&room, h.data.data() + 4, 4);
    rows.push_back(std::to_string(map) + "/" + std::to_string(room) + ":" + TextOf(h));
  }
  return rows;
}

Status Control(RecordManager& rm, std::uint16_t operation) {
  std::uint16_t length = 0;
  return rm.Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
}

// Rewrites every row of the file with `text` and inserts room 100000 and
// deletes room 2, through one position block.
void ChangeAll(Handle& h, const std::string& text) {
  for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) {
    std::int32_t room;
    std::memcpy(&room, h.data.data() + 4, 4);
    if (room == 2) {
      ASSERT_EQ(h.Call(op::kDelete), status::kSuccess);
      continue;
    }
    ASSERT_EQ(h.Put(op::kUpdate, Row(1, room, text)), status::kSuccess);
  }
  ASSERT_EQ(h.Put(op::kInsert, Row(1, 100000, text)), status::kSuccess);
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rooms_ = MakeFile(dir_, "ROOMS.DAT", 20);
    other_ = MakeFile(dir_, "OTHER.DAT", 5);
    roomsBefore_ = Walk(rooms_);
    otherBefore_ = Walk(other_);
    ASSERT_EQ(a_.Open(rooms_), status::kSuccess);
    ASSERT_EQ(b_.Open(other_), status::kSuccess);
  }

  TempDir dir_;
  fs::path rooms_, other_;
  std::vector<std::string> roomsBefore_, otherBefore_;
  RecordManager rm_;
  Handle a_{rm_}, b_{rm_};
};

TEST_F(TransactionTest, EndKeepsTheWritesToEveryFileAndOthersSeeThemOnlyThen) {
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  EXPECT_TRUE(rm_.inTransaction());
  ChangeAll(a_, "new");
  ChangeAll(b_, "new");
  // Inside the transaction this program reads its own writes, in key order.
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(100000)), status::kSuccess);
  EXPECT_EQ(TextOf(a_), "new");
  EXPECT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(2)), status::kKeyNotFound);
  // Another program still sees the files as they were.
  EXPECT_EQ(Walk(rooms_), roomsBefore_);
  EXPECT_EQ(Walk(other_), otherBefore_);

  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess) << rm_.lastMessage();
  EXPECT_FALSE(rm_.inTransaction());
  const auto rooms = Walk(rooms_);
  ASSERT_EQ(rooms.size(), 20u);
  EXPECT_EQ(rooms.front(), "1/1:new");
  EXPECT_EQ(rooms[1], "1/3:new");
  EXPECT_EQ(rooms.back(), "1/100000:new");
  EXPECT_EQ(Walk(other_).back(), "1/100000:new");
  // Writes after the end are single writes again, kept at once.
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(3)), status::kSuccess);
  ASSERT_EQ(a_.Put(op::kUpdate, Row(1, 3, "single")), status::kSuccess);
  EXPECT_EQ(Walk(rooms_)[1], "1/3:single");
}

TEST_F(TransactionTest, AbortPutsEveryFileBackAndTheWalkReadsTheOldRows) {
  const std::string roomsBytes = test::ReadAll(fs::path(rooms_).replace_extension(".DB"));
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ChangeAll(a_, "new");
  ChangeAll(b_, "new");
  ASSERT_EQ(Control(rm_, op::kAbortTransaction), status::kSuccess);
  EXPECT_EQ(Walk(rooms_), roomsBefore_);
  EXPECT_EQ(Walk(other_), otherBefore_);
  EXPECT_EQ(test::ReadAll(fs::path(rooms_).replace_extension(".DB")), roomsBytes);
  // This program's own reads see the old rows too (nothing read ahead or
  // ordered in memory during the transaction survives it).
  std::vector<std::string> walk;
  for (Status s = a_.Call(op::kGetFirst); s == status::kSuccess; s = a_.Call(op::kGetNext)) {
    walk.push_back(TextOf(a_));
  }
  ASSERT_EQ(walk.size(), 20u);
  EXPECT_EQ(walk[1], "old 2");
  EXPECT_EQ(walk.back(), "old 20");
  EXPECT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(100000)), status::kKeyNotFound);
}

TEST_F(TransactionTest, StatusesOfMisplacedTransactionCalls) {
  struct Case {
    std::vector<std::uint16_t> before;
    std::uint16_t operation;
    Status expected;
  };
  const std::vector<Case> cases = {
      {{}, op::kEndTransaction, status::kEndAbortTransaction},
      {{}, op::kAbortTransaction, status::kEndAbortTransaction},
      {{op::kBeginTransaction}, op::kBeginTransaction, status::kTransactionActive},
      {{op::kBeginTransaction}, op::kBeginTransaction + op::kConcurrent, status::kTransactionActive},
      {{op::kBeginTransaction, op::kEndTransaction}, op::kEndTransaction, status::kEndAbortTransaction},
      {{op::kBeginTransaction + op::kConcurrent}, op::kEndTransaction, status::kSuccess},
  };
  for (const auto& c : cases) {
    RecordManager rm;
    for (auto o : c.before) ASSERT_EQ(Control(rm, o), status::kSuccess);
    EXPECT_EQ(Control(rm, c.operation), c.expected) << c.operation;
  }
}

TEST_F(TransactionTest, ARowThatFailsLeavesTheTransactionGoing) {
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(5)), status::kSuccess);
  ASSERT_EQ(a_.Put(op::kUpdate, Row(1, 5, "five")), status::kSuccess);
  EXPECT_EQ(a_.Put(op::kInsert, Row(1, 6, "again")), status::kDuplicateKey);
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(7)), status::kSuccess);
  ASSERT_EQ(a_.Put(op::kUpdate, Row(1, 7, "seven")), status::kSuccess);
  // The position block closes before the end; its writes are still kept.
  ASSERT_EQ(a_.Close(), status::kSuccess);
  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess) << rm_.lastMessage();
  auto expected = roomsBefore_;
  expected[4] = "1/5:five";
  expected[5] = "1/6:old 6";
  expected[6] = "1/7:seven";
  EXPECT_EQ(Walk(rooms_), expected);
}

TEST_F(TransactionTest, AFileOpenForReadingOnlyRefusesItsWritesOnly) {
  Handle reader(rm_);
  ASSERT_EQ(reader.Open(other_, mode::kReadOnly), status::kSuccess);
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(reader.Call(op::kGetFirst), status::kSuccess);
  EXPECT_EQ(reader.Put(op::kUpdate, Row(1, 1, "no")), status::kAccessDenied);
  ChangeAll(a_, "new");
  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess);
  EXPECT_EQ(Walk(rooms_).front(), "1/1:new");
  EXPECT_EQ(Walk(other_), otherBefore_);
}

TEST_F(TransactionTest, StopAbortsTheTransaction) {
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ChangeAll(a_, "new");
  ASSERT_EQ(Control(rm_, op::kStop), status::kSuccess);
  EXPECT_FALSE(rm_.inTransaction());
  EXPECT_EQ(Walk(rooms_), roomsBefore_);
}

TEST_F(TransactionTest, AFileHeldByAnotherProgramFailsTheEndAndUndoesEveryFile) {
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ChangeAll(b_, "new");
  ChangeAll(a_, "new");
  // Another program is reading the other file (it holds its read lock past
  // the busy wait): that file cannot commit, so neither file keeps anything.
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "OTHER.DB").string().c_str(), &host), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(host, "BEGIN; SELECT count(*) FROM data_t", nullptr, nullptr, nullptr), SQLITE_OK);
  const Status s = Control(rm_, op::kEndTransaction);
  EXPECT_EQ(s, status::kFileInUse) << rm_.lastMessage();
  EXPECT_NE(rm_.lastMessage().find("OTHER.DB"), std::string::npos) << rm_.lastMessage();
  sqlite3_exec(host, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(host);
  EXPECT_EQ(Walk(other_), otherBefore_);
  EXPECT_EQ(Walk(rooms_), roomsBefore_);
}

// Whether another program could start writing `db` now (without waiting).
bool OthersCanWrite(const fs::path& db) {
  sqlite3* other = nullptr;
  if (sqlite3_open(db.string().c_str(), &other) != SQLITE_OK) return false;
  const int rc = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  return rc == SQLITE_OK;
}

// Inside a transaction a file's write lock is taken at the file's first call
// of any kind, a read included, and held to the end: no other program can
// write between our read of a row and our write of it.
TEST_F(TransactionTest, AFileIsLockedFromItsFirstCallToTheEnd) {
  const fs::path rooms = dir_ / "ROOMS.DB", other = dir_ / "OTHER.DB";
  Handle reader(rm_);
  ASSERT_EQ(reader.Open(other_, mode::kReadOnly), status::kSuccess);
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  EXPECT_TRUE(OthersCanWrite(rooms));
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(3)), status::kSuccess);
  EXPECT_FALSE(OthersCanWrite(rooms));
  // A file open for reading only takes no lock.
  ASSERT_EQ(reader.Call(op::kGetFirst), status::kSuccess);
  EXPECT_TRUE(OthersCanWrite(other));
  // Asking for a file's layout and count is a call on it too.
  ASSERT_EQ(b_.Call(op::kStat), status::kSuccess) << rm_.lastMessage();
  EXPECT_FALSE(OthersCanWrite(other));
  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess) << rm_.lastMessage();
  EXPECT_TRUE(OthersCanWrite(rooms));
  EXPECT_TRUE(OthersCanWrite(other));
  // An abort lets go as well.
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(a_.Call(op::kGetLast), status::kSuccess);
  EXPECT_FALSE(OthersCanWrite(rooms));
  ASSERT_EQ(Control(rm_, op::kAbortTransaction), status::kSuccess);
  EXPECT_TRUE(OthersCanWrite(rooms));
}

// A concurrent transaction leaves the files it only reads open to other
// writers and locks a file at its first write.
TEST_F(TransactionTest, AConcurrentTransactionLocksAFileAtItsFirstWrite) {
  const fs::path rooms = dir_ / "ROOMS.DB";
  ASSERT_EQ(Control(rm_, op::kBeginTransaction + op::kConcurrent), status::kSuccess);
  ASSERT_EQ(a_.Get(op::kGetEqual, 0, Le32(1) + Le32(3)), status::kSuccess);
  ASSERT_EQ(a_.Call(op::kStat), status::kSuccess) << rm_.lastMessage();
  EXPECT_TRUE(OthersCanWrite(rooms));
  ASSERT_EQ(a_.Put(op::kUpdate, Row(1, 3, "ours")), status::kSuccess) << rm_.lastMessage();
  EXPECT_FALSE(OthersCanWrite(rooms));
  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess) << rm_.lastMessage();
  EXPECT_TRUE(OthersCanWrite(rooms));
}

// Rows a walk read ahead before its transaction took the lock may have been
// changed by another program since: they are read again.
TEST_F(TransactionTest, RowsReadAheadBeforeTheLockAreReadAgainAfterIt) {
  ASSERT_EQ(a_.Call(op::kGetFirst), status::kSuccess);
  ASSERT_EQ(a_.Call(op::kGetNext), status::kSuccess);  // room 2, with the rooms after it read ahead
  EXPECT_EQ(TextOf(a_), "old 2");
  {
    RecordManager host;
    Handle h(host);
    ASSERT_EQ(h.Open(rooms_), status::kSuccess);
    ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(1) + Le32(3)), status::kSuccess);
    ASSERT_EQ(h.Put(op::kUpdate, Row(1, 3, "by the host")), status::kSuccess);
  }
  ASSERT_EQ(Control(rm_, op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(a_.Call(op::kGetNext), status::kSuccess);
  EXPECT_EQ(TextOf(a_), "by the host");
  ASSERT_EQ(a_.Put(op::kUpdate, Row(1, 3, TextOf(a_) + " and us")), status::kSuccess);
  ASSERT_EQ(Control(rm_, op::kEndTransaction), status::kSuccess);
  EXPECT_EQ(Walk(rooms_)[2], "1/3:by the host and us");
}

// Mounts a small filesystem of its own for the life of the object (root only).
class SmallFilesystem {
 public:
  explicit SmallFilesystem(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallFilesystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills what is left of it.
  void Fill() const {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A failure that undoes a store's transaction (a damaged page met by a write,
// a full disk) is reported with its cause; every later write to that store
// and the end then fail with status 36, and their message carries the cause
// of the first failure, not only "an earlier failure undid the transaction".
TEST(TransactionFailure, LaterFailuresCarryTheCauseOfTheFirst) {
  struct Case {
    const char* name;
    Status first;
    const char* cause;  // the first failure's words, as the later ones repeat them
  };
  const std::vector<Case> cases = {
      {"a damaged page", status::kIoError, "insert failed: database disk image is malformed; the file is damaged"},
      {"a full disk", status::kDiskFull, "insert failed: database or disk is full (No space left on device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::optional<SmallFilesystem> small;
    fs::path folder = dir.path();
    if (c.first == status::kDiskFull) {
      small.emplace(dir / "small");
      if (!small->mounted()) {
        std::cout << "[ SKIPPED  ] " << c.name << ": mounting a small filesystem needs root\n";
        continue;
      }
      folder = dir / "small";
    }
    const fs::path path = folder / "ROOMS.DAT";
    const fs::path db = folder / "ROOMS.DB";
    {
      std::vector<RecordBytes> records;
      for (int i = 1; i <= 300; ++i) records.push_back(Row(1, i, "old " + std::to_string(i)));
      std::string message;
      ASSERT_EQ(DbFile::Create(db, RoomLikeSpec(), 3, message, &records), status::kSuccess) << message;
    }
    if (c.first == status::kIoError) {
      // The last rows' page: a new row goes there.
      test::OverwritePage(db, test::LeafPageOfRow(db, 300));
    } else {
      small->Fill();
    }
    RecordManager rm;
    Handle h(rm);
    ASSERT_EQ(h.Open(path), status::kSuccess) << rm.lastMessage();
    ASSERT_EQ(Control(rm, op::kBeginTransaction), status::kSuccess);
    ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(1) + Le32(5)), status::kSuccess);
    Status s = status::kSuccess;
    for (int room = 1000; room < 1100 && s == status::kSuccess; ++room) s = h.Put(op::kInsert, Row(1, room, "new"));
    ASSERT_EQ(s, c.first) << rm.lastMessage();
    EXPECT_EQ(rm.lastMessage().find("ROOMS.DB: " + std::string(c.cause)), 0u) << rm.lastMessage();
    const std::string later = "ROOMS.DB: an earlier failure undid the transaction: " + std::string(c.cause);
    ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(1) + Le32(6)), status::kSuccess);
    EXPECT_EQ(h.Put(op::kUpdate, Row(1, 6, "lost")), status::kTransactionError);
    EXPECT_EQ(rm.lastMessage().find(later), 0u) << rm.lastMessage();
    EXPECT_EQ(Control(rm, op::kEndTransaction), status::kTransactionError);
    EXPECT_EQ(rm.lastMessage().find(later), 0u) << rm.lastMessage();
  }
}

// A walk that rewrites or deletes each row as it goes reads ahead in
// batches; what it reads next must still follow every write.
TEST(RecordManagerWalk, WritesDuringAWalkMoveItAsTheyShould) {
  TempDir dir;
  FileSpec spec = RoomLikeSpec();
  spec.keys[0].segments[0].attributes |= attr::kModifiable;
  const fs::path path = MakeFile(dir, "ROOMS.DAT", 0, spec);
  RecordManager rm;
  Handle h(rm), other(rm);
  ASSERT_EQ(h.Open(path), status::kSuccess);
  ASSERT_EQ(other.Open(path), status::kSuccess);
  for (int room = 10; room <= 300; room += 10) ASSERT_EQ(h.Put(op::kInsert, Row(1, room, "r")), status::kSuccess);
  auto roomOf = [](const Handle& x) {
    std::int32_t room;
    std::memcpy(&room, x.data.data() + 4, 4);
    return room;
  };
  std::vector<std::int32_t> seen;
  bool inserted = false;
  for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) {
    const std::int32_t room = roomOf(h);
    seen.push_back(room);
    if (room == 30) {
      ASSERT_EQ(h.Put(op::kUpdate, Row(1, 30, "same key")), status::kSuccess);  // goes on with 40
    } else if (room == 50) {
      ASSERT_EQ(h.Call(op::kDelete), status::kSuccess);  // goes on with 60
    } else if (room == 70) {
      ASSERT_EQ(h.Put(op::kUpdate, Row(1, 125, "moved on")), status::kSuccess);  // goes on after 125
    } else if (room == 130 && !inserted) {
      inserted = true;
      ASSERT_EQ(other.Put(op::kInsert, Row(1, 135, "by another block")), status::kSuccess);
    } else if (room == 135) {
      ASSERT_EQ(h.Put(op::kUpdate, Row(1, 5, "moved back")), status::kSuccess);  // goes on after 5
    } else if (room < 100) {
      ASSERT_EQ(h.Put(op::kUpdate, Row(1, room, "rewritten")), status::kSuccess);
    } else if (room > 200) {
      ASSERT_EQ(h.Call(op::kDelete), status::kSuccess);
    }
    ASSERT_LT(seen.size(), 100u) << "the walk goes round";
  }
  const std::vector<std::int32_t> expected = {10,  20,  30,  40,  50,  60,  70,  130, 135, 10,  20,  30,
                                              40,  60,  80,  90,  100, 110, 120, 125, 130, 140, 150, 160,
                                              170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280,
                                              290, 300};
  EXPECT_EQ(seen, expected);
}

// A child process changes both files inside a transaction, says so, and is
// killed before it ends the transaction.
TEST(TransactionCrash, AProcessKilledBeforeTheEndLeavesEveryFileAsBefore) {
  TempDir dir;
  // More rows than SQLite keeps in its page cache, so that changed pages
  // reach the file itself before the end.
  const fs::path rooms = MakeFile(dir, "ROOMS.DAT", 40000);
  const fs::path other = MakeFile(dir, "OTHER.DAT", 10);
  const std::string roomsBytes = test::ReadAll(fs::path(rooms).replace_extension(".DB"));
  const auto otherBefore = Walk(other);
  test::ChildProcess child;
  ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
    RecordManager rm;
    Handle a(rm), b(rm);
    if (a.Open(rooms) != 0 || b.Open(other) != 0 || Control(rm, op::kBeginTransaction) != 0) _exit(1);
    ChangeAll(b, "new");
    ChangeAll(a, "new");
    if (::testing::Test::HasFailure()) _exit(2);
    ready();
    pause();
    _exit(4);
  })) << "the child did not get to the end of its writes";
  ASSERT_TRUE(child.Kill());
  EXPECT_TRUE(fs::exists(dir / "ROOMS.DB-journal"));
  EXPECT_NE(test::ReadAll(fs::path(rooms).replace_extension(".DB")), roomsBytes);

  const auto rooms2 = Walk(rooms);
  ASSERT_EQ(rooms2.size(), 40000u);
  EXPECT_EQ(rooms2[1], "1/2:old 2");
  EXPECT_EQ(Walk(other), otherBefore);
  // Reading rolled the journal back: the file is the old file, byte for byte.
  EXPECT_EQ(test::ReadAll(fs::path(rooms).replace_extension(".DB")), roomsBytes);
}

}  // namespace
}  // namespace qst::btrieve
