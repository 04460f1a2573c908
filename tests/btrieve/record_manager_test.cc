/*
 * Drives the record manager through its numbered operations against real SQLite files and checks
 * the status, the returned record and the position after each call. A Handle carries one position
 * block with its data and key buffers, and several handles may share one RecordManager. Reads set
 * the position that next, previous, update and delete then depend on, so the order of calls within
 * a test matters. Other programs are played by a raw SQLite connection, a second RecordManager or
 * a child process, which shows what locking, transactions and a killed writer leave in the file.
 */
#include "btrieve/record_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "btrieve/create_spec.h"
#include "support/btrieve_handle.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

using test::Handle;
using test::TempDir;
namespace fs = std::filesystem;

constexpr std::int8_t kKey0 = 0;

// Gives the little-endian bytes of an integer key: 7776 is 0x1E60, so the result is 60 1e 00 00.
// The cast to unsigned comes before the shift so that negative values yield their two's complement
// bytes.
std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

// Fills with NUL up to the width and cuts longer text. Text that is as long as the width or longer
// ends up without a terminator.
std::string Padded(const std::string& text, std::size_t width) {
  std::string s = text;
  s.resize(width, '\0');
  return s;
}

// The MBBSEMU record: u16 header, zstring[32] key 0, i32 key 1, zstring[32] key 2, u32 key 3.
std::vector<std::uint8_t> MbbsRecord(const std::string& k0, std::int32_t k1, const std::string& k2,
                                     std::int32_t k3) {
  // The parts add up to 2 + 32 + 4 + 32 + 4 = 74 bytes, which puts the keys at offsets 2, 34, 38
  // and 70. Other tests rely on these offsets directly.
  std::string r = std::string(2, '\0') + Padded(k0, 32) + Le32(k1) + Padded(k2, 32) + Le32(k3);
  return {r.begin(), r.end()};
}

// Key 3 identifies a row throughout these tests. The value comes from the handle's data buffer, so
// it is meaningful only after a call that filled it. memcpy takes the number in the machine's own
// byte order, which matches Le32 on a little-endian machine.
std::int32_t Key3Of(const Handle& h) {
  std::int32_t v;
  std::memcpy(&v, h.data.data() + 70, 4);
  return v;
}

// Unlike a whole key definition, a segment needs its place in the record: offset counts from 0.
// The extended-type flag is always added so that the type byte decides how the bytes compare.
KeySegment Segment(KeyType type, std::uint16_t offset, std::uint16_t length,
                   std::uint16_t attributes) {
  KeySegment s;
  s.dataType = static_cast<std::uint8_t>(type);
  s.offset = offset;
  s.length = length;
  s.attributes = static_cast<std::uint16_t>(attributes | attr::kExtendedType);
  return s;
}

// Issues the create operation directly. The file layout travels in the data buffer and the path in
// the key buffer, while the key number says whether an existing file may be replaced. The position
// block used here is thrown away, so callers open the file through a Handle afterwards.
Status CreateFile(RecordManager& rm, const fs::path& path, const FileSpec& spec,
                  std::int8_t keyNumber = 0) {
  auto bytes = EncodeCreateSpec(spec, 0);
  auto length = static_cast<std::uint16_t>(bytes.size());
  std::array<char, 256> key{};
  // copy adds no terminator. The array starts zero-filled and at most 255 of its 256 bytes are
  // written, so the name always ends in NUL.
  path.string().copy(key.data(), 255);
  std::array<std::uint8_t, kPositionBlockSize> block{};
  return rm.Call(op::kCreate, block.data(), bytes.data(), &length, key.data(), 255, keyNumber);
}

// Gives each test its own copy of the four-row fixture, so writes in one test cannot reach
// another. The rows have key 3 values 1 to 4, and key 1 values 3444, 7776, 1052234073 and
// -615634567 in that order.
class MbbsemuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion prints the manager's own message when the open fails. A fatal failure here
    // makes GoogleTest skip the test body, so the tests can take an open handle for granted.
    path_ = test::CopyFixture("MBBSEMU.DB", dir_);
    ASSERT_EQ(h_.Open(path_), status::kSuccess) << rm_.lastMessage();
  }
  // Repeats one operation and records the key 3 of each row reached, or the negated status when a
  // call fails. Row numbers are positive, so both fit in one list: {2, 3, 4, -9} means three rows
  // and then status 9, end of file. It does not stop at a failure, so the list always has as many
  // entries as calls.
  std::vector<std::int32_t> Steps(std::uint16_t operation, int times, std::int8_t key) {
    std::vector<std::int32_t> seen;
    for (int i = 0; i < times; ++i) {
      const Status s = h_.Call(operation, key);
      seen.push_back(s == status::kSuccess ? Key3Of(h_) : -s);
    }
    return seen;
  }

  // Declaration order matters. The handle refers to the manager and is destroyed before it, and
  // the folder goes last, after the manager that has files open in it.
  TempDir dir_;
  fs::path path_;
  RecordManager rm_;
  Handle h_{rm_};
};

// Navigation with duplicates and turnarounds: key 0 holds "Sysop" four times.
TEST_F(MbbsemuTest, DuplicatesWalkInInsertionOrderAndTurnAround) {
  // An equal search on a duplicated key lands on the first row inserted, which is what lets the
  // following steps visit all four.
  ASSERT_EQ(h_.Get(op::kGetEqual, kKey0, "Sysop"), status::kSuccess);
  EXPECT_EQ(Key3Of(h_), 1);
  EXPECT_EQ(Steps(op::kGetNext, 4, kKey0), (std::vector<std::int32_t>{2, 3, 4, -9}));
  // Running off the end left the position on row 4, the last one read, so the first step back
  // gives row 3 and not row 4 again.
  EXPECT_EQ(Steps(op::kGetPrevious, 4, kKey0), (std::vector<std::int32_t>{3, 2, 1, -9}));
  // The same holds at the front: after the failed step before row 1 the position is still row 1,
  // so next gives row 2.
  EXPECT_EQ(Steps(op::kGetNext, 1, kKey0), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Steps(op::kGetPrevious, 1, kKey0), (std::vector<std::int32_t>{1}));
  // The key of the row read comes back in the key buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h_.key.data())), "Sysop");
}

// One search and the walk that follows it. For a search expected to fail, found and thenNext are
// not looked at.
struct SeekCase {
  const char* name;
  std::uint16_t operation;
  std::int8_t key;
  std::string value;
  Status status;
  std::int32_t found;                 // key 3 of the row found
  std::vector<std::int32_t> thenNext; // key 3 of the following rows (negative: status)
};

// GoogleTest finds this overload by argument type and uses it in failure output. Without it the
// parameter would be shown as raw bytes.
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

// Combines the opened fixture with a parameter, so each search starts on a fresh copy with no
// position set.
class MbbsemuSeekTest : public MbbsemuTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(MbbsemuSeekTest, FindsTheRowAndContinuesFromIt) {
  const auto& c = GetParam();
  ASSERT_EQ(h_.Get(c.operation, c.key, c.value), c.status);
  // A failed search has no row to compare and nothing to continue from.
  if (c.status != status::kSuccess) return;
  EXPECT_EQ(Key3Of(h_), c.found);
  // The length of the expected list sets the number of steps, so a trailing -9 demands that the
  // walk ends exactly there, while {2} checks only the next row.
  EXPECT_EQ(Steps(op::kGetNext, static_cast<int>(c.thenNext.size()), c.key), c.thenNext);
}

// Key 1 is a signed integer: -615634567 (row 4) < 3444 (1) < 7776 (2) < 1052234073 (3).
// Key 2 is a zstring compared bytewise: "3444" < "7776" < "StringValue" < "stringValue".
INSTANTIATE_TEST_SUITE_P(
    Seeks, MbbsemuSeekTest,
    ::testing::Values(
        SeekCase{"EqualString", op::kGetEqual, 2, "StringValue", 0, 3, {4, -9}},
        SeekCase{"EqualMissing", op::kGetEqual, 2, "nothing", status::kKeyNotFound, 0, {}},
        SeekCase{"EqualInteger", op::kGetEqual, 1, Le32(7776), 0, 2, {3, -9}},
        SeekCase{"GreaterInteger", op::kGetGreater, 1, Le32(3444), 0, 2, {3, -9}},
        SeekCase{"GreaterBeyondMax", op::kGetGreater, 1, Le32(2000000000), status::kEndOfFile, 0, {}},
        SeekCase{"GreaterOrEqualHit", op::kGetGreaterOrEqual, 1, Le32(3444), 0, 1, {2}},
        SeekCase{"GreaterOrEqualBetween", op::kGetGreaterOrEqual, 1, Le32(0), 0, 1, {2}},
        SeekCase{"LessString", op::kGetLess, 2, "7776", 0, 1, {2, 3}},
        SeekCase{"LessBelowMin", op::kGetLess, 1, Le32(-700000000), status::kEndOfFile, 0, {}},
        SeekCase{"LessOrEqualHit", op::kGetLessOrEqual, 1, Le32(3444), 0, 1, {2}},
        SeekCase{"LessOrEqualBetween", op::kGetLessOrEqual, 1, Le32(5000), 0, 1, {2}},
        SeekCase{"FirstOnSignedKey", op::kGetFirst, 1, "", 0, 4, {1, 2, 3, -9}},
        SeekCase{"LastOnSignedKey", op::kGetLast, 1, "", 0, 3, {-9}}),
    [](const auto& p) { return std::string(p.param.name); });

// Each case names one call and the status it must give. The two "before any get" cases have to run
// first, since a successful read would give the handle a position.
TEST_F(MbbsemuTest, StatusesOfFailingCalls) {
  struct Case {
    const char* what;
    std::function<Status()> call;
    Status expected;
  };
  // This handle is never opened, so its position block belongs to no file.
  Handle closed(rm_);
  // The calls are wrapped in lambdas and run one by one in the loop below. The limits come from
  // the fixture: keys run from 0 to 3, so 4 is out of range; key 1 takes 4 bytes, so a 3-byte key
  // buffer is short; a record takes 74 bytes, so 73 is one too few. 7776 is already row 2's key 1,
  // and 4 is already row 4's key 3.
  const std::vector<Case> cases = {
      {"next before any get", [&] { return h_.Call(op::kGetNext); }, status::kInvalidPositioning},
      {"update before any get", [&] { return h_.Put(op::kUpdate, MbbsRecord("Sysop", 1, "x", 1)); },
       status::kInvalidPositioning},
      {"get on a closed block", [&] { return closed.Call(op::kGetFirst); }, status::kFileNotOpen},
      {"insert on a closed block", [&] { return closed.Put(op::kInsert, MbbsRecord("a", 9, "b", 9)); },
       status::kFileNotOpen},
      {"key number out of range", [&] { return h_.Call(op::kGetFirst, 4); }, status::kInvalidKeyNumber},
      {"negative key number", [&] { return h_.Call(op::kGetFirst, -1); }, status::kInvalidKeyNumber},
      {"key buffer too short", [&] { return h_.Call(op::kGetFirst, 1, 3); }, status::kKeyBufferTooShort},
      {"data buffer too short", [&] { return h_.CallWithLength(op::kGetFirst, 73); },
       status::kDataBufferLength},
      {"unknown operation", [&] { return h_.Call(77); }, status::kInvalidOperation},
      {"duplicate unique key", [&] { return h_.Put(op::kInsert, MbbsRecord("New", 7776, "x", 0)); },
       status::kDuplicateKey},
      {"duplicate autoincrement", [&] { return h_.Put(op::kInsert, MbbsRecord("New", 5, "x", 4)); },
       status::kDuplicateKey},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // A failed read moves nothing: next still continues from the last row read.
  ASSERT_EQ(h_.Call(op::kGetFirst, 1), status::kSuccess);
  // The position is on row 4, which has the lowest key 1. The record does not fit in 10 bytes, so
  // this call fails and must leave the position where it was.
  EXPECT_EQ(h_.CallWithLength(op::kGetNext, 10, 1), status::kDataBufferLength);
  // Next has to use the key that set the position. Key 2 is a valid key number but not the one the
  // position was taken on.
  EXPECT_EQ(h_.Call(op::kGetNext, 2), status::kDifferentKeyNumber);
  ASSERT_EQ(h_.Call(op::kGetNext, 1), status::kSuccess);
  // Row 1 follows row 4 in key 1 order. Had either failed call moved the position, this would be
  // row 2.
  EXPECT_EQ(Key3Of(h_), 1);
}

// Each case tries to update row 1. A change to a fixed key must be refused whatever the new value
// is, while a change that leaves the encoded key the same must pass.
TEST_F(MbbsemuTest, NonModifiableKeysRefuseEveryChange) {
  // Key 0 ("Sysop", zstring, nullable) and key 3 (autoincrement) may not change;
  // keys 1 and 2 may.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> record;
    Status expected;
  };
  // Key 0 fills bytes 2 to 33 and "Sysop" ends at byte 6, so byte 20 lies behind its terminator.
  // Changing it alters the record but not the key value, and the update is allowed.
  const std::vector<Case> cases = {
      {"key 0 to another text", MbbsRecord("Other", 3444, "3444", 1), status::kModifiableKeyValue},
      {"key 0 to empty (null)", MbbsRecord("", 3444, "3444", 1), status::kModifiableKeyValue},
      {"key 3 to zero", MbbsRecord("Sysop", 3444, "3444", 0), status::kModifiableKeyValue},
      {"key 3 to another number", MbbsRecord("Sysop", 3444, "3444", 9), status::kModifiableKeyValue},
      {"key 0 bytes after its NUL", [] {
         auto r = MbbsRecord("Sysop", 3444, "3444", 1);
         r[20] = 'z';
         return r;
       }(), status::kSuccess},
      {"modifiable keys 1 and 2", MbbsRecord("Sysop", 99, "changed", 1), status::kSuccess},
  };
  for (const auto& c : cases) {
    // Every case starts by finding the row again through key 3, which no accepted update changes.
    // The search would fail if a refused update had altered that key in the file.
    ASSERT_EQ(h_.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
    EXPECT_EQ(h_.Put(op::kUpdate, c.record, 3), c.expected) << c.what;
  }
  ASSERT_EQ(h_.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
  // The last case replaced the whole record, so the stray byte from the case before it is gone as
  // well.
  EXPECT_EQ(h_.Record(), (MbbsRecord("Sysop", 99, "changed", 1)));
  // The stored file's trigger agrees: a null key 0 never reached the file.
  ASSERT_EQ(h_.Get(op::kGetEqual, 2, "changed"), status::kSuccess);
}

// Everything here happens in key 1 order, which starts as rows 4, 1, 2, 3. The steps build on each
// other, so the expected rows depend on all the writes made before them.
TEST_F(MbbsemuTest, PositionsAfterInsertUpdateAndDelete) {
  // Insert makes the new row current: update changes it, next continues from it.
  ASSERT_EQ(h_.Put(op::kInsert, MbbsRecord("Sysop", 5000, "5000", 0), 1), status::kSuccess);
  EXPECT_EQ(Key3Of(h_), 5);  // the next autoincrement number came back in the buffer
  // 5000 falls between 3444 and 7776, so next from the new row 5 is row 2, and two steps back from
  // there pass row 5 and reach row 1.
  EXPECT_EQ(Steps(op::kGetNext, 1, 1), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Steps(op::kGetPrevious, 2, 1), (std::vector<std::int32_t>{5, 1}));

  // Update that moves a row in key 1 order: next goes on from its new place.
  ASSERT_EQ(h_.Get(op::kGetEqual, 1, Le32(3444)), status::kSuccess);
  ASSERT_EQ(h_.Put(op::kUpdate, MbbsRecord("Sysop", 8000, "3444", 1), 1), status::kSuccess);
  // With 8000 row 1 now lies between row 2 at 7776 and row 3, so only row 3 remains ahead of it.
  // Continuing from its old place would have given row 5.
  EXPECT_EQ(Steps(op::kGetNext, 2, 1), (std::vector<std::int32_t>{3, -9}));

  // Delete keeps the place: next and previous go on around the gap; a second
  // delete or an update finds no current row.
  ASSERT_EQ(h_.Get(op::kGetEqual, 1, Le32(7776)), status::kSuccess);
  ASSERT_EQ(h_.Call(op::kDelete, 1), status::kSuccess);
  // The first delete took the current row away. The place in the key order is kept for next and
  // previous, but there is no row left to delete or update.
  EXPECT_EQ(h_.Call(op::kDelete, 1), status::kInvalidPositioning);
  EXPECT_EQ(h_.Put(op::kUpdate, MbbsRecord("Sysop", 7776, "7776", 2)), status::kInvalidPositioning);
  // The row after the deleted 7776 is row 1, which was moved to 8000 above.
  EXPECT_EQ(Steps(op::kGetNext, 1, 1), (std::vector<std::int32_t>{1}));
  ASSERT_EQ(h_.Get(op::kGetEqual, 1, Le32(5000)), status::kSuccess);
  ASSERT_EQ(h_.Call(op::kDelete, 1), status::kSuccess);
  // With 5000 deleted as well, the nearest row below is row 4, because row 1 no longer sits at
  // 3444.
  EXPECT_EQ(Steps(op::kGetPrevious, 1, 1), (std::vector<std::int32_t>{4}));
}

// Two handles share one manager and one file, yet each keeps its own position, even on the same
// key.
TEST_F(MbbsemuTest, PositionBlocksOnOneFileMoveIndependently) {
  Handle other(rm_);
  ASSERT_EQ(other.Open(path_), status::kSuccess);
  ASSERT_EQ(h_.Call(op::kGetFirst, 3), status::kSuccess);
  ASSERT_EQ(other.Call(op::kGetLast, 3), status::kSuccess);
  // The other handle's jump to the last row must not affect this one, which goes from row 1 to row
  // 2.
  EXPECT_EQ(Steps(op::kGetNext, 1, 3), (std::vector<std::int32_t>{2}));
  ASSERT_EQ(other.Call(op::kGetPrevious, 3), status::kSuccess);
  EXPECT_EQ(Key3Of(other), 3);
  // A write through one block is seen by the other's next read, even one it
  // had read ahead.
  ASSERT_EQ(other.Put(op::kUpdate, MbbsRecord("Sysop", 1052234073, "Edited", 3), 3), status::kSuccess);
  // This handle moves from row 2 to row 3, the row just changed through the other one. Key 2
  // begins at byte 38, where the new text must appear.
  ASSERT_EQ(h_.Call(op::kGetNext, 3), status::kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h_.data.data() + 38)), "Edited");
  // Closing one leaves the other open.
  ASSERT_EQ(other.Close(), status::kSuccess);
  // The closed handle loses its file while the manager keeps the file open for the remaining
  // handle.
  EXPECT_EQ(other.Call(op::kGetFirst), status::kFileNotOpen);
  EXPECT_EQ(h_.Call(op::kGetFirst), status::kSuccess);
}

TEST_F(MbbsemuTest, StopClosesEveryFile) {
  // Stop concerns the whole manager and not one file, so it takes no position block, data or key
  // buffer. Only the length is still passed by address.
  std::uint16_t length = 0;
  ASSERT_EQ(rm_.Call(op::kStop, nullptr, nullptr, &length, nullptr, 0, 0), status::kSuccess);
  EXPECT_EQ(h_.Call(op::kGetFirst), status::kFileNotOpen);
}

// Stat returns the layout in the form that create accepts, so the same parser can read it back.
// That makes the pair a round trip between a stored file and its specification.
TEST_F(MbbsemuTest, StatReportsTheFileLayout) {
  ASSERT_EQ(h_.Call(op::kStat), status::kSuccess);
  FileSpec spec;
  std::string why;
  ASSERT_EQ(ParseCreateSpec(h_.data.data(), h_.length, spec, why), status::kSuccess) << why;
  EXPECT_EQ(spec.recordLength, 74);
  EXPECT_EQ(spec.pageLength, 512);
  ASSERT_EQ(spec.keys.size(), 4u);
  // Offsets in the parsed layout count from 0: the 2-byte header and the 32-byte key 0 put key 1
  // at 34.
  EXPECT_EQ(spec.keys[1].primary().offset, 34);
  EXPECT_EQ(spec.keys[3].primaryType(), static_cast<std::uint8_t>(KeyType::AutoIncrement));
  std::uint32_t count;
  // The number of records is a 32-bit value at byte 6 of the reply. It is read straight from the
  // buffer, apart from the parsed layout.
  std::memcpy(&count, h_.data.data() + 6, 4);
  EXPECT_EQ(count, 4u);
  // The reply takes 16 bytes for the file and 16 for each of the four key segments, so 20 bytes
  // cannot hold it.
  EXPECT_EQ(h_.CallWithLength(op::kStat, 20), status::kDataBufferLength);
}

TEST(RecordManagerOpen, FindsFilesWithoutRegardToCaseAndReportsMissingOnes) {
  TempDir dir;
  test::CopyFixture("MBBSEMU.DB", dir, "WCCMP002.DB");
  RecordManager rm;
  Handle h(rm);
  // One handle is opened again for each spelling, with no close in between. Names ending in .dat
  // must lead to the .DB file, as no data file of that name exists here.
  for (const char* name : {"wccmp002.dat", "WCCMP002.DAT", "wCcMp002.DaT", "WCCMP002.DB", "wccmp002.db"}) {
    EXPECT_EQ(h.Open(dir / name), status::kSuccess) << name << ": " << rm.lastMessage();
    EXPECT_EQ(h.Call(op::kGetFirst, 3), status::kSuccess) << name;
  }
  Handle missing(rm);
  // A missing file and a missing folder give the same status, while an empty name is an error of
  // its own. After these failed opens the handle still counts as closed.
  EXPECT_EQ(missing.Open(dir / "wccrace2.dat"), status::kFileNotFound);
  EXPECT_EQ(missing.Open(dir / "nofolder" / "wccrace2.dat"), status::kFileNotFound);
  EXPECT_EQ(missing.Open(""), status::kInvalidFileName);
  EXPECT_EQ(missing.Call(op::kGetFirst), status::kFileNotOpen);
}

// One file is plain text and the other a valid SQLite database without the expected tables, so
// both the file format and its contents have to be checked on open.
TEST(RecordManagerOpen, RejectsFilesThatAreNotStores) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"TEXT.DB", std::string(4096, 'x')},
      {"EMPTYSQL.DB", ""},  // filled below with a database without the tables
  };
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "EMPTYSQL.DB").string().c_str(), &db);
    // Creating a table makes SQLite write a real database file. Opening alone would leave it
    // empty, and the case would test something else.
    sqlite3_exec(db, "CREATE TABLE other(a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::ofstream(dir / "TEXT.DB", std::ios::binary) << cases[0].content;
  RecordManager rm;
  for (const auto& c : cases) {
    Handle h(rm);
    EXPECT_EQ(h.Open(dir / c.name), status::kNotBtrieveFile) << c.name;
    // The message must name the file, so that a user with many files can tell which one was
    // refused.
    EXPECT_NE(rm.lastMessage().find(c.name), std::string::npos) << rm.lastMessage();
  }
}

// Reading through the whole file and then trying to write must leave every byte unchanged. The
// content is compared before opening and after closing.
TEST(RecordManagerOpen, ReadOnlyOpenRefusesWritesAndLeavesTheFileAsItWas) {
  TempDir dir;
  const auto path = test::CopyFixture("MBBSEMU.DB", dir);
  const std::string before = test::ReadAll(path);
  RecordManager rm;
  Handle h(rm);
  ASSERT_EQ(h.Open(path, mode::kReadOnly), status::kSuccess);
  ASSERT_EQ(h.Call(op::kGetFirst), status::kSuccess);
  // The body is empty because only the reading itself matters: visiting each row must not write
  // anything.
  while (h.Call(op::kGetNext) == status::kSuccess) {
  }
  EXPECT_EQ(h.Put(op::kInsert, MbbsRecord("x", 1, "y", 0)), status::kAccessDenied);
  // A delete needs a current row. Finding one first shows that the refusal comes from the
  // read-only mode and not from a missing position.
  ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(2)), status::kSuccess);
  EXPECT_EQ(h.Call(op::kDelete), status::kAccessDenied);
  ASSERT_EQ(h.Close(), status::kSuccess);
  EXPECT_EQ(test::ReadAll(path), before);
  // SQLite puts a rollback journal beside the database when it starts to write, so its absence
  // shows that no write was left behind.
  EXPECT_FALSE(fs::exists(dir / "MBBSEMU.DB-journal"));
}

TEST(RecordManagerOpen, AFileHeldByAnotherProgramGivesFileInUse) {
  TempDir dir;
  const auto path = test::CopyFixture("MBBSEMU.DB", dir);
  RecordManager rm;
  Handle h(rm);
  ASSERT_EQ(h.Open(path), status::kSuccess);
  // The row is read before the lock is taken, because an exclusive lock can keep other connections
  // from reading too. The update below then fails on the lock alone.
  ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
  // SQLite locks apply between connections, so a second connection in this same process is enough
  // to play the other program.
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &host), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(host, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(h.Put(op::kUpdate, MbbsRecord("Sysop", 1, "held", 1)), status::kFileInUse);
  EXPECT_NE(rm.lastMessage().find("another program"), std::string::npos) << rm.lastMessage();
  sqlite3_exec(host, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(host);
  // Once the other program lets go, the same write goes through.
  ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
  EXPECT_EQ(h.Put(op::kUpdate, MbbsRecord("Sysop", 1, "held", 1)), status::kSuccess);
}

// Another program (a second process, as the host emulator is) holds the file
// locked for writing: a write waits for it a bounded time. A lock let go in
// time lets the write through; one held longer gives File In Use in words,
// and the write goes through once the other program lets go.
TEST(RecordManagerOpen, AWriteWaitsBoundedForAnotherProcessHoldingTheFile) {
  struct Case {
    int holdMs;
    Status expected;
  };
  // The write's waiting time has to lie between the two holds: longer than 400 ms, so that the
  // first case succeeds, and shorter than 8000 ms, so that the second gives up.
  for (const Case c : {Case{400, status::kSuccess}, Case{8000, status::kFileInUse}}) {
    SCOPED_TRACE(c.holdMs);
    TempDir dir;
    const auto path = test::CopyFixture("MBBSEMU.DB", dir);
    RecordManager rm;
    Handle h(rm);
    ASSERT_EQ(h.Open(path), status::kSuccess);
    // The position is set before the other process starts, so the update is the first call that
    // can meet its lock.
    ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
    test::ChildProcess holder;
    ASSERT_TRUE(holder.Start([&](const std::function<void()>& ready) {
      // The child opens a connection of its own, since an SQLite connection must not be carried
      // over into a child process. It leaves through _exit so that the parent's destructors and
      // exit handlers, such as removal of the shared folder, do not run twice. Distinct exit codes
      // tell which step failed.
      sqlite3* db = nullptr;
      if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) _exit(1);
      if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(2);
      // Signalled only once the lock is held, so the parent's write is not tried against a free
      // file.
      ready();
      std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }));

    EXPECT_EQ(h.Put(op::kUpdate, MbbsRecord("Sysop", 1, "waited", 1)), c.expected) << rm.lastMessage();
    if (c.expected == status::kFileInUse) {
      EXPECT_NE(rm.lastMessage().find("another program"), std::string::npos) << rm.lastMessage();
      // The operating system drops a process's file locks when it dies, so killing the holder
      // releases the file without waiting for the rest of the 8 seconds.
      holder.Kill();
      ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
      EXPECT_EQ(h.Put(op::kUpdate, MbbsRecord("Sysop", 1, "waited", 1)), status::kSuccess);
    } else {
      // The child still has to close its connection, so it is waited for before the temporary
      // folder goes away.
      holder.Wait();
    }
    ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
    // The row is read back from the file through a new search, so the check does not rely on what
    // the update left in the buffer. Key 2 starts at byte 38.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data.data()) + 38, 6), "waited");
  }
}

// The host writes rows all the time while we save ours: neither loses a write.
TEST(RecordManagerOpen, WritesOfAnotherProcessAndOursAllSurvive) {
  TempDir dir;
  const auto path = test::CopyFixture("MBBSEMU.DB", dir);
  test::ChildProcess host;
  ASSERT_TRUE(host.Start([&](const std::function<void()>& ready) {
    // Marks its writes in the header bytes of every other row, one short
    // transaction every few milliseconds, until it is stopped.
    sqlite3* db = nullptr;
    if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) _exit(1);
    // Lets this side wait up to 3 seconds when the parent is writing. Without it a busy file would
    // fail at once and end the child with an error.
    sqlite3_busy_timeout(db, 3000);
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<sqlite3_int64> ids;
    sqlite3_stmt* read = nullptr;
    // Row 1 is left to the parent. The two writers never touch the same row, so any lost write is
    // the fault of file handling and not of a later overwrite.
    if (sqlite3_prepare_v2(db, "SELECT id, data FROM data_t WHERE key_3 != 1", -1, &read, nullptr) != SQLITE_OK) {
      _exit(5);
    }
    while (sqlite3_step(read) == SQLITE_ROW) {
      ids.push_back(sqlite3_column_int64(read, 0));
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 1));
      // The bytes are copied because SQLite's blob pointer is valid only until the next step or
      // finalize.
      rows.emplace_back(bytes, bytes + sqlite3_column_bytes(read, 1));
    }
    // Ending the query releases its read lock before the writing starts.
    sqlite3_finalize(read);
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE data_t SET data = ?1 WHERE id = ?2", -1, &update, nullptr) != SQLITE_OK) {
      _exit(6);
    }
    for (int n = 1;; ++n) {
      // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain BEGIN
      // would take it only at the first update.
      if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        // The mark alternates between 1 and 2. MbbsRecord writes 0 in this byte, so a record built
        // by the parent could not pass for one of these.
        rows[r][0] = static_cast<std::uint8_t>(n % 2 ? 1 : 2);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(update);
        // SQLITE_STATIC makes SQLite use the buffer without copying it. That holds because rows
        // outlives every step of the statement.
        sqlite3_bind_blob(update, 1, rows[r].data(), static_cast<int>(rows[r].size()), SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, ids[r]);
        if (sqlite3_step(update) != SQLITE_DONE) _exit(7);
      }
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
      // Signalled after the first commit, so every one of these rows carries a mark before the
      // parent begins.
      if (n == 1) ready();  // writing from now on
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }));

  RecordManager rm;
  Handle h(rm);
  ASSERT_EQ(h.Open(path), status::kSuccess);
  // Each round searches and saves anew, giving the two writers 40 chances to meet. A busy file
  // must show up as waiting, never as a failed call.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess) << rm.lastMessage();
    ASSERT_EQ(h.Put(op::kUpdate, MbbsRecord("Sysop", 1, "save " + std::to_string(i), 1)), status::kSuccess)
        << rm.lastMessage();
  }
  // Kill must find the child still running. If it had ended early, the saves above would have met
  // no competition and the test would prove nothing.
  ASSERT_TRUE(host.Kill()) << "the host stopped writing on its own: " << host.exitStatus();

  // Our last save is there; the host's rows all carry one of its writes.
  ASSERT_EQ(h.Get(op::kGetEqual, 3, Le32(1)), status::kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data.data()) + 38), "save 39");
  int others = 0;
  Status s = h.Get(op::kGetFirst, 3, Le32(0));
  for (; s == status::kSuccess; s = h.Call(op::kGetNext, 3)) {
    // Row 1 was written by the parent, with zero in its header, so it carries no mark.
    if (Key3Of(h) == 1) continue;
    ++others;
    EXPECT_TRUE(h.data[0] == 1 || h.data[0] == 2) << "row " << Key3Of(h) << " holds no write of the host";
  }
  // The walk must stop because the rows ran out. Any other status would mean that it broke off
  // early and the count below could not be relied on.
  EXPECT_EQ(s, status::kEndOfFile) << rm.lastMessage();
  EXPECT_EQ(others, 3);
}

// Key order for each key type: rows are inserted in the order given and walked
// on key 0; `order` lists the insertion indexes in key order.
struct OrderCase {
  // The values are listed in insertion order, so an expected order of {3, 1, 4, 0, 2} means that
  // the fourth row inserted comes first.
  const char* name;
  std::vector<KeySegment> segments;
  std::vector<std::string> values;  // the key bytes of each row, placed at offset 0
  std::vector<int> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class KeyOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyOrderTest, WalksInKeyOrderBothWays) {
  const auto& c = GetParam();
  TempDir dir;
  FileSpec spec;
  // Keys sit at the start of the 64-byte record and its last byte carries the row's insertion
  // index, so key bytes must stay clear of byte 63.
  spec.recordLength = 64;
  spec.pageLength = 4096;
  spec.keys.push_back(KeyDefinition{0, c.segments});
  RecordManager rm;
  ASSERT_EQ(CreateFile(rm, dir / "ORDER.DAT", spec), status::kSuccess) << rm.lastMessage();
  Handle h(rm);
  ASSERT_EQ(h.Open(dir / "ORDER.DAT"), status::kSuccess) << rm.lastMessage();
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    // Values shorter than the key are followed by NUL bytes, so "B" in a 4-byte string key is
    // stored as B and three NULs.
    std::vector<std::uint8_t> record(64, 0);
    std::memcpy(record.data(), c.values[i].data(), c.values[i].size());
    record[63] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(h.Put(op::kInsert, record), status::kSuccess) << c.name << " row " << i;
  }
  std::vector<int> forward, backward;
  // No search value is needed: first and last set the position, and the walk ends with the first
  // status that is not success.
  for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) {
    forward.push_back(h.data[63]);
  }
  for (Status s = h.Call(op::kGetLast); s == status::kSuccess; s = h.Call(op::kGetPrevious)) {
    backward.push_back(h.data[63]);
  }
  EXPECT_EQ(forward, c.order);
  // Backward is the exact reverse, duplicates included.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, c.order);
}

// Masking gives the low and high byte for negative numbers too: -1 becomes ff ff, and 300, which
// is 0x012c, becomes 2c 01.
std::string Le16(int v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// Builds a table that maps each byte to its upper-case form, so that texts differing only in case
// compare as equal.
Acs UpperCase() {
  Acs acs;
  acs.name = "UPPER";
  for (int b = 0; b < 256; ++b) acs.table[b] = static_cast<std::uint8_t>(std::toupper(b));
  return acs;
}

// Works on a copy of the segment and sets the flag together with the table, since the flag says
// that a table is to be used.
KeySegment WithAcs(KeySegment s) {
  s.attributes |= attr::kAcs;
  s.acs = UpperCase();
  return s;
}

// Some orders need a trace. AutoIncrement stores 10, 11, 3 and 12, because each 0 takes the
// highest number plus one, which gives {2, 0, 1, 3}. "ab\0z" and "ab\0a" differ as strings but tie
// as zstrings, so there they keep insertion order. Duplicates keep insertion order on descending
// keys too, where empty text comes last. Segmented integers compare as numbers, segment by
// segment: 256 is stored as 00 01 and would come before 1, stored as 01 00, if bytes were
// compared.
INSTANTIATE_TEST_SUITE_P(
    Types, KeyOrderTest,
    ::testing::Values(
        OrderCase{"Integer2", {Segment(KeyType::Integer, 0, 2, 0)},
                  {Le16(5), Le16(-1), Le16(300), Le16(-32768), Le16(0)}, {3, 1, 4, 0, 2}},
        OrderCase{"Integer4", {Segment(KeyType::Integer, 0, 4, 0)},
                  {Le32(70000), Le32(-2), Le32(256), Le32(1)}, {1, 3, 2, 0}},
        OrderCase{"UnsignedBinary2", {Segment(KeyType::UnsignedBinary, 0, 2, 0)},
                  {Le16(0xFFFF), Le16(1), Le16(0x8000), Le16(0x7FFF)}, {1, 3, 2, 0}},
        OrderCase{"UnsignedBinary8AboveSignedRange", {Segment(KeyType::UnsignedBinary, 0, 8, 0)},
                  {std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8),
                   std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8),
                   std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8),
                   std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
                  {1, 3, 2, 0}},
        OrderCase{"AutoIncrement", {Segment(KeyType::AutoIncrement, 0, 4, 0)},
                  {Le32(10), Le32(0), Le32(3), Le32(0)}, {2, 0, 1, 3}},
        OrderCase{"StringComparesEveryByte", {Segment(KeyType::String, 0, 4, attr::kDuplicates)},
                  {std::string("ab\0z", 4), std::string("ab\0a", 4), "B", "a"}, {2, 3, 1, 0}},
        OrderCase{"ZStringStopsAtNul", {Segment(KeyType::ZString, 0, 8, attr::kDuplicates)},
                  {std::string("ab\0z", 4), std::string("ab\0a", 4), "abc", "", "Ab"},
                  {3, 4, 0, 1, 2}},
        OrderCase{"LStringUsesItsLength", {Segment(KeyType::LString, 0, 8, attr::kDuplicates)},
                  {std::string("\x02zzq", 4), std::string("\x03zzq", 4), std::string("\x01y", 2)},
                  {2, 0, 1}},
        OrderCase{"Duplicates", {Segment(KeyType::Integer, 0, 2, attr::kDuplicates)},
                  {Le16(2), Le16(1), Le16(2), Le16(1), Le16(2)}, {1, 3, 0, 2, 4}},
        OrderCase{"DescendingInteger", {Segment(KeyType::Integer, 0, 2, attr::kDescending)},
                  {Le16(5), Le16(-1), Le16(300), Le16(0)}, {2, 0, 3, 1}},
        OrderCase{"DescendingZStringWithEmpty",
                  {Segment(KeyType::ZString, 0, 8, attr::kDescending | attr::kDuplicates)},
                  {"b", "", "c", "a", ""}, {2, 0, 3, 1, 4}},
        OrderCase{"AlternateCollatingSequence",
                  {WithAcs(Segment(KeyType::ZString, 0, 8, attr::kDuplicates))},
                  {"beta", "Alpha", "alpha", "BETA", "Gamma"}, {1, 2, 0, 3, 4}},
        OrderCase{"SegmentedIntegersByMapThenRoom",
                  {Segment(KeyType::Integer, 0, 2, attr::kSegmented), Segment(KeyType::Integer, 2, 2, 0)},
                  {Le16(1) + Le16(256), Le16(1) + Le16(1), Le16(2) + Le16(0), Le16(-1) + Le16(5),
                   Le16(256) + Le16(1), Le16(1) + Le16(2)},
                  {3, 1, 5, 0, 2, 4}},
        OrderCase{"SegmentedWithDescendingSegment",
                  {Segment(KeyType::ZString, 0, 4, attr::kSegmented),
                   Segment(KeyType::UnsignedBinary, 4, 2, attr::kDescending)},
                  {std::string("a\0\0\0", 4) + Le16(1), std::string("a\0\0\0", 4) + Le16(300),
                   std::string("b\0\0\0", 4) + Le16(2), std::string("a\0\0\0", 4) + Le16(2)},
                  {1, 3, 0, 2}},
        OrderCase{"SegmentedStringThenInteger",
                  {Segment(KeyType::ZString, 0, 4, attr::kSegmented), Segment(KeyType::Integer, 4, 2, 0)},
                  {std::string("b\0\0\0", 4) + Le16(1), std::string("a\0\0\0", 4) + Le16(2),
                   std::string("a\0\0\0", 4) + Le16(1)},
                  {2, 1, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

// A segmented numeric key (map, room) is walked and searched in number order,
// and that order follows writes made here and by another program.
TEST(RecordManagerSegmented, SeeksAndWritesKeepNumberOrder) {
  TempDir dir;
  FileSpec spec;
  spec.recordLength = 16;
  spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::Integer, 0, 4, attr::kSegmented),
                                        Segment(KeyType::Integer, 4, 4, 0)}});
  const auto path = dir / "ROOMS.DAT";
  RecordManager rm;
  ASSERT_EQ(CreateFile(rm, path, spec), status::kSuccess);
  // Both handles belong to one manager, so a write through one can be checked against the other's
  // position.
  Handle h(rm), other(rm);
  ASSERT_EQ(h.Open(path), status::kSuccess);
  ASSERT_EQ(other.Open(path), status::kSuccess);
  // The map number takes the first 4 bytes and the room number the next 4. The remaining 8 bytes
  // are not part of the key.
  auto room = [](std::int32_t map, std::int32_t number) {
    const std::string k = Le32(map) + Le32(number);
    std::vector<std::uint8_t> r(16, 0);
    std::memcpy(r.data(), k.data(), 8);
    return r;
  };
  auto at = [&](const Handle& x) {
    std::int32_t map, number;
    std::memcpy(&map, x.data.data(), 4);
    std::memcpy(&number, x.data.data() + 4, 4);
    return std::make_pair(map, number);
  };
  // Rooms 2, 256 and 300 tell number order from byte order: 256 is stored as 00 01 00 00 and would
  // come before 2, stored as 02 00 00 00.
  for (auto [m, r] : {std::pair{1, 300}, {1, 2}, {2, 1}, {1, 256}, {3, 7}}) {
    ASSERT_EQ(h.Put(op::kInsert, room(m, r)), status::kSuccess);
  }
  // A search value is given as the segments' bytes joined in key order. The room after (1, 2) is
  // (1, 256).
  ASSERT_EQ(h.Get(op::kGetGreater, 0, Le32(1) + Le32(2)), status::kSuccess);
  EXPECT_EQ(at(h), std::make_pair(1, 256));
  // No room (2, 0) exists, so the search falls back across the map boundary to the highest room of
  // map 1.
  ASSERT_EQ(h.Get(op::kGetLessOrEqual, 0, Le32(2) + Le32(0)), status::kSuccess);
  EXPECT_EQ(at(h), std::make_pair(1, 300));
  ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(2) + Le32(1)), status::kSuccess);
  // The first segment matches and the second does not. An equal search needs both.
  EXPECT_EQ(h.Get(op::kGetEqual, 0, Le32(2) + Le32(2)), status::kKeyNotFound);

  // Another position block inserts between; this one's next sees it.
  ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(1) + Le32(2)), status::kSuccess);
  ASSERT_EQ(other.Put(op::kInsert, room(1, 3)), status::kSuccess);
  ASSERT_EQ(h.Call(op::kGetNext), status::kSuccess);
  // Before the insert the next room would have been (1, 256), so an order remembered from the
  // earlier reads would give the wrong row.
  EXPECT_EQ(at(h), std::make_pair(1, 3));

  // Another program adds a room; the order is read again.
  sqlite3* host = nullptr;
  // The store of ROOMS.DAT is the file ROOMS.DB, opened here behind the manager's back.
  ASSERT_EQ(sqlite3_open((dir / "ROOMS.DB").string().c_str(), &host), SQLITE_OK);
  const std::string key = Le32(1) + Le32(4);
  // The key column holds the segments' bytes joined as one blob, so the key is written as a
  // hexadecimal blob literal. It is set apart from the data, which is all zero.
  std::string sql = "INSERT INTO data_t(data, key_0) VALUES(zeroblob(16), x'";
  // Taking the bytes as unsigned keeps each at two hex digits. A negative char would be widened
  // and print more than the buffer holds.
  for (unsigned char ch : key) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", ch);
    sql += hex;
  }
  sql += "')";
  ASSERT_EQ(sqlite3_exec(host, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(host);
  sqlite3_close(host);
  std::vector<std::pair<std::int32_t, std::int32_t>> walk;
  for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) walk.push_back(at(h));
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
      {1, 2}, {1, 3}, {0, 0}, {1, 256}, {1, 300}, {2, 1}, {3, 7}};
  EXPECT_EQ(walk, expected);  // the host's row carries zero bytes, its key says (1, 4)
}

TEST(RecordManagerWrite, AutoIncrementGivesTheNextNumberAboveTheHighest) {
  TempDir dir;
  FileSpec spec;
  spec.recordLength = 8;
  spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::AutoIncrement, 0, 4, 0)}});
  RecordManager rm;
  ASSERT_EQ(CreateFile(rm, dir / "AUTO.DAT", spec), status::kSuccess);
  Handle h(rm);
  ASSERT_EQ(h.Open(dir / "AUTO.DAT"), status::kSuccess);
  struct Step {
    std::int32_t given;
    Status status;
    std::int32_t stored;
  };
  // An empty file gives 1; a given number is kept; 0 continues above the highest.
  const Step steps[] = {{0, 0, 1}, {0, 0, 2}, {4444, 0, 4444}, {0, 0, 4445}, {2, 5, 0}, {0, 0, 4446}};
  for (const auto& s : steps) {
    // The filler shows that assigning a number changes only the key's 4 bytes and leaves the rest
    // of the record alone.
    std::vector<std::uint8_t> record(8, 0xAB);
    std::memcpy(record.data(), &s.given, 4);
    ASSERT_EQ(h.Put(op::kInsert, record), s.status) << s.given;
    if (s.status != 0) continue;
    std::int32_t back;
    // The assigned number comes back in the caller's data buffer, so it can be learned without
    // another read.
    std::memcpy(&back, h.data.data(), 4);
    EXPECT_EQ(back, s.stored);
    // Finding the row by the new number reads the record from the file, which shows that the
    // number was stored and not merely returned.
    ASSERT_EQ(h.Get(op::kGetEqual, 0, Le32(s.stored)), status::kSuccess);
    EXPECT_EQ(h.data[7], 0xAB);
  }
  // Deleting the highest and inserting 0 gives that number again, as the
  // record manager does.
  ASSERT_EQ(h.Call(op::kGetLast), status::kSuccess);
  ASSERT_EQ(h.Call(op::kDelete), status::kSuccess);
  ASSERT_EQ(h.Put(op::kInsert, std::vector<std::uint8_t>(8, 0)), status::kSuccess);
  // With 4446 deleted the highest number left is 4445, so the next one is derived from the rows
  // present and not from a separate counter.
  std::int32_t back;
  std::memcpy(&back, h.data.data(), 4);
  EXPECT_EQ(back, 4446);
}

TEST(RecordManagerWrite, RecordLengthsOfFixedAndVariableFiles) {
  TempDir dir;
  RecordManager rm;
  // The same three lengths, below, at and above the fixed length of 10, go into a file of each
  // kind.
  for (bool variable : {false, true}) {
    FileSpec spec;
    spec.recordLength = 10;
    spec.variableLength = variable;
    spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::Integer, 0, 2, 0)}});
    const auto path = dir / (variable ? "VAR.DAT" : "FIX.DAT");
    ASSERT_EQ(CreateFile(rm, path, spec), status::kSuccess);
    Handle h(rm);
    ASSERT_EQ(h.Open(path), status::kSuccess);
    struct Case {
      std::size_t given;
      Status status;
      std::size_t stored;
    };
    // Fixed: the record is always its length, zero-filled or cut. Variable: as
    // given, but never shorter than the fixed part.
    const std::vector<Case> cases = variable
        ? std::vector<Case>{{4, status::kDataBufferLength, 0}, {10, 0, 10}, {300, 0, 300}}
        : std::vector<Case>{{4, 0, 10}, {10, 0, 10}, {300, 0, 10}};
    int n = 1;
    for (const auto& c : cases) {
      std::vector<std::uint8_t> record(c.given, 0x5A);
      // Each record gets its own key number, because the key is unique. The second byte is cleared
      // so that the filler does not become part of the 2-byte key.
      record[0] = static_cast<std::uint8_t>(n++);
      record[1] = 0;
      ASSERT_EQ(h.Put(op::kInsert, record), c.status) << variable << " " << c.given;
      if (c.status != 0) continue;
      ASSERT_EQ(h.Get(op::kGetEqual, 0, Le16(record[0])), status::kSuccess);
      ASSERT_EQ(h.length, c.stored);
      // The last stored byte tells filling from cutting: 4 bytes given and 10 stored end in 0,
      // while 300 given and 10 stored still end in the filler.
      EXPECT_EQ(h.data[c.stored - 1], c.given >= c.stored ? 0x5A : 0);
    }
  }
}

// The update file's 32-byte layout: record length 2032, page size
// 4096, one unique, non-modifiable autoincrement key of 4 bytes at position 1.
std::vector<std::uint8_t> UpdateFileSpec() {
  std::vector<std::uint8_t> b(32, 0);
  // Stores a 16-bit value low byte first, the byte order used for all two-byte fields of the
  // layout.
  auto put16 = [&](std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(0, 2032);
  put16(2, 4096);
  b[4] = 1;
  b[5] = 0x60;
  put16(10, 0x1200);
  // The key's part of the layout starts at byte 16. Positions count from 1 here, whereas
  // KeySegment offsets count from 0.
  put16(16, 1);
  put16(18, 4);
  put16(20, 0x100);
  b[26] = 15;
  return b;
}

TEST(RecordManagerCreate, BuildsTheUpdateFileFromItsLayout) {
  TempDir dir;
  RecordManager rm;
  auto spec = UpdateFileSpec();
  auto length = static_cast<std::uint16_t>(spec.size());
  std::array<char, 256> name{};
  (dir / "wccupda2.dat").string().copy(name.data(), 255);
  std::array<std::uint8_t, kPositionBlockSize> block{};
  ASSERT_EQ(rm.Call(op::kCreate, block.data(), spec.data(), &length, name.data(), 255, 0),
            status::kSuccess)
      << rm.lastMessage();
  // The file is created under the derived upper-case .DB name. Nothing appears under the name that
  // was passed in.
  ASSERT_TRUE(fs::exists(dir / "WCCUPDA2.DB"));
  EXPECT_FALSE(fs::exists(dir / "wccupda2.dat"));

  Handle h(rm);
  ASSERT_EQ(h.Open(dir / "wccupda2.dat"), status::kSuccess);
  // Looks up the open file behind the handle's position block to check the stored layout itself.
  // The pointer is only borrowed.
  DbFile* file = rm.FileOf(h.block.data());
  EXPECT_EQ(file->schemaVersion(), 2);
  EXPECT_EQ(file->spec().recordLength, 2032);
  EXPECT_FALSE(file->spec().variableLength);
  ASSERT_EQ(file->spec().keys.size(), 1u);
  EXPECT_TRUE(file->spec().keys[0].autoIncrement());
  EXPECT_FALSE(file->spec().keys[0].modifiable());
  EXPECT_EQ(h.Call(op::kGetFirst), status::kEndOfFile);
  for (std::int32_t expected = 1; expected <= 3; ++expected) {
    std::vector<std::uint8_t> record(2032, 0);
    // Only a byte outside the key is set. The key stays 0, which asks for the next number.
    record[4] = 8;
    ASSERT_EQ(h.Put(op::kInsert, record), status::kSuccess);
    std::int32_t sequence;
    std::memcpy(&sequence, h.data.data(), 4);
    EXPECT_EQ(sequence, expected);
  }
  // Key number -1 refuses to replace an existing file; 0 replaces it, once
  // nothing here has it open.
  h.Close();
  // The file exists and is closed, so the refusal comes from the key number alone.
  EXPECT_EQ(rm.Call(op::kCreate, block.data(), spec.data(), &length, name.data(), 255, -1),
            status::kFileExists);
  ASSERT_EQ(rm.Call(op::kCreate, block.data(), spec.data(), &length, name.data(), 255, 0),
            status::kSuccess);
  ASSERT_EQ(h.Open(dir / "wccupda2.dat"), status::kSuccess);
  // The three rows inserted earlier are gone, which shows that the file was replaced and not just
  // opened again.
  EXPECT_EQ(h.Call(op::kGetFirst), status::kEndOfFile);
  // Here the handle has the file open, so replacing it is refused even with key number 0.
  EXPECT_EQ(rm.Call(op::kCreate, block.data(), spec.data(), &length, name.data(), 255, 0),
            status::kFileInUse);
}

// Transactions: the writes between begin and end are one unit over every
// file written, seen at once through this record manager's position blocks,
// by other programs only after end, and undone by abort or stop.
TEST(RecordManagerTransaction, WritesBetweenBeginAndEndAreOneUnit) {
  TempDir dir;
  FileSpec spec;
  spec.recordLength = 8;
  spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::AutoIncrement, 0, 4, 0)}});
  RecordManager rm;
  const fs::path paths[] = {dir / "ONE.DAT", dir / "TWO.DAT"};
  for (const auto& p : paths) ASSERT_EQ(CreateFile(rm, p, spec), status::kSuccess);
  // Two handles share the first file, so one can watch what the other writes. The third handle
  // brings a second file into the same transaction.
  Handle one(rm), two(rm), reader(rm);
  ASSERT_EQ(one.Open(paths[0]), status::kSuccess);
  ASSERT_EQ(two.Open(paths[1]), status::kSuccess);
  ASSERT_EQ(reader.Open(paths[0]), status::kSuccess);
  // Counts the rows as an outside program sees them, through a manager of its own. A failed open
  // gives -1, which matches no expected count.
  auto rows = [](const fs::path& path) {
    RecordManager other;  // another program's view
    Handle h(other);
    if (h.Open(path, mode::kReadOnly) != status::kSuccess) return -1;
    int n = 0;
    for (Status s = h.Call(op::kGetFirst); s == status::kSuccess; s = h.Call(op::kGetNext)) ++n;
    return n;
  };
  // Transactions belong to the manager and not to one file, so these operations take no position
  // block or buffers.
  auto control = [&rm](std::uint16_t operation) {
    std::uint16_t length = 0;
    return rm.Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
  };
  const std::vector<std::uint8_t> zero(8, 0);

  // Ending or aborting needs an open transaction, and a second begin inside one is refused, so
  // transactions do not nest.
  EXPECT_EQ(control(op::kEndTransaction), status::kEndAbortTransaction);
  EXPECT_EQ(control(op::kAbortTransaction), status::kEndAbortTransaction);
  ASSERT_EQ(control(op::kBeginTransaction), status::kSuccess);
  EXPECT_EQ(control(op::kBeginTransaction), status::kTransactionActive);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(one.Put(op::kInsert, zero), status::kSuccess) << rm.lastMessage();
  ASSERT_EQ(two.Put(op::kInsert, zero), status::kSuccess);
  // A failing write undoes itself only.
  std::vector<std::uint8_t> taken = zero;
  // The first inserts took the numbers 1 to 3, so 2 is a duplicate. The three rows before it must
  // survive the failure.
  taken[0] = 2;
  EXPECT_EQ(one.Put(op::kInsert, taken), status::kDuplicateKey);
  // The reader belongs to the same manager and sees the uncommitted rows up to number 3, while the
  // outside view still counts none.
  ASSERT_EQ(reader.Call(op::kGetLast), status::kSuccess);
  EXPECT_EQ(reader.data[0], 3);
  EXPECT_EQ(rows(paths[0]), 0);
  // A file closed inside the transaction still ends with it.
  ASSERT_EQ(two.Close(), status::kSuccess);
  ASSERT_EQ(control(op::kEndTransaction), status::kSuccess);
  EXPECT_EQ(rows(paths[0]), 3);
  EXPECT_EQ(rows(paths[1]), 1);

  ASSERT_EQ(control(op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(one.Put(op::kInsert, zero), status::kSuccess);
  // The insert and this delete go through different handles, yet the abort must undo both and
  // bring back rows 1 to 3.
  ASSERT_EQ(reader.Call(op::kGetFirst), status::kSuccess);
  ASSERT_EQ(reader.Call(op::kDelete), status::kSuccess);
  ASSERT_EQ(control(op::kAbortTransaction), status::kSuccess);
  EXPECT_EQ(rows(paths[0]), 3);
  std::vector<std::uint8_t> walk;
  for (Status s = reader.Call(op::kGetFirst); s == status::kSuccess; s = reader.Call(op::kGetNext)) {
    walk.push_back(reader.data[0]);
  }
  EXPECT_EQ(walk, (std::vector<std::uint8_t>{1, 2, 3}));

  // Writes outside a transaction commit one by one again; stop aborts.
  ASSERT_EQ(one.Put(op::kInsert, zero), status::kSuccess);
  EXPECT_EQ(rows(paths[0]), 4);
  ASSERT_EQ(control(op::kBeginTransaction), status::kSuccess);
  ASSERT_EQ(one.Put(op::kInsert, zero), status::kSuccess);
  // Stop closes the handles too, so the check goes through the outside view: the fifth row is not
  // there. The end that follows finds no transaction left.
  ASSERT_EQ(control(op::kStop), status::kSuccess);
  EXPECT_EQ(rows(paths[0]), 4);
  EXPECT_EQ(control(op::kEndTransaction), status::kEndAbortTransaction);
}

TEST(RecordManagerCrash, AKilledWriterLeavesEveryRowOldOrNew) {
  TempDir dir;
  FileSpec spec;
  spec.recordLength = 1512;
  spec.keys.push_back(KeyDefinition{0, {Segment(KeyType::Integer, 0, 4, 0)}});
  const auto path = dir / "CRASH.DAT";
  {
    // This manager lives only in this block, so its connection is closed before the child starts
    // and is not carried over into it.
    RecordManager rm;
    ASSERT_EQ(CreateFile(rm, path, spec), status::kSuccess);
    Handle h(rm);
    ASSERT_EQ(h.Open(path), status::kSuccess);
    for (std::int32_t i = 1; i <= 50; ++i) {
      std::vector<std::uint8_t> record(1512, 0);
      std::memcpy(record.data(), &i, 4);
      ASSERT_EQ(h.Put(op::kInsert, record), status::kSuccess);
    }
  }
  // The child rewrites every row over and over, each row filled with one
  // generation number, and is killed in the middle of it.
  test::ChildProcess child;
  ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
    RecordManager rm;
    Handle h(rm);
    if (h.Open(path) != 0) _exit(1);
    // Signalled once the file is open, so the time the parent waits is spent on writes.
    ready();
    // The generation wraps from 255 to 0, which does no harm: the check asks only that all bytes
    // of one row agree, not which generation they show.
    for (std::uint8_t gen = 1;; ++gen) {
      for (Status s = h.Call(op::kGetFirst); s == 0; s = h.Call(op::kGetNext)) {
        std::vector<std::uint8_t> record = h.Record();
        // The first 4 bytes are the key and stay as they are, so each update rewrites only the
        // filler.
        std::fill(record.begin() + 4, record.end(), gen);
        if (h.Put(op::kUpdate, record) != 0) _exit(2);
      }
    }
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The child has no way to finish normally, so a writer that had already ended would have hit an
  // error.
  ASSERT_TRUE(child.Kill()) << "the writer stopped on its own: " << child.exitStatus();

  RecordManager rm;
  Handle h(rm);
  // The new manager opens the file as the killed process left it. SQLite undoes an unfinished
  // write from its journal when the file is next read.
  ASSERT_EQ(h.Open(path), status::kSuccess) << rm.lastMessage();
  int rows = 0;
  for (Status s = h.Call(op::kGetFirst); s == 0; s = h.Call(op::kGetNext), ++rows) {
    ASSERT_EQ(h.length, 1512);
    const std::uint8_t gen = h.data[4];
    // Rows may show different generations, since the kill can come between two updates. Within one
    // row a mix of two values would mean that an update was only partly stored.
    for (std::size_t i = 4; i < 1512; ++i) ASSERT_EQ(h.data[i], gen) << "row " << rows << " is torn";
  }
  // Updates neither add nor remove rows, so all 50 must still be reached through the key.
  EXPECT_EQ(rows, 50);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Reading every row does not prove that the indexes and pages behind them are sound. SQLite's
  // own check covers those and returns a single "ok" when it finds nothing wrong.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace qst::btrieve
