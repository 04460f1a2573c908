// Two programs writing the same stores at once, each a real process: two
// bulk runs, and a bulk run beside a host that keeps updating monsters. No
// change of either may be lost: every read-modify-write holds the store's
// write lock from its first read of a row to its write.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "btrieve/record_manager.h"
#include "cli/commands.h"
#include "core/data/conversions.h"
#include "core/data/field_map.h"
#include "core/data/game_files.h"
#include "core/demo/demo_world.h"
#include "support/btrieve_handle.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

constexpr int kMonsters = 200;

struct MonsterFields {
  std::uint16_t number, experience, active;
};

MonsterFields Fields() {
  const core::FieldMap map = core::FieldMapOf(core::GameFileId::Monster);
  return {map.Find("Number")->rowOffset, map.Find("Experience")->rowOffset, map.Find("Active")->rowOffset};
}

template <typename T>
T Get(const std::uint8_t* row, std::uint16_t at) {
  T v;
  std::memcpy(&v, row + at, sizeof v);
  return v;
}

template <typename T>
void Put(std::uint8_t* row, std::uint16_t at, T v) {
  std::memcpy(row + at, &v, sizeof v);
}

// A small demo world with kMonsters monsters; monster n has experience
// 1000 + 7 n and a host counter (Active) of 0.
class WorldTemplate {
 public:
  WorldTemplate() {
    std::string message;
    if (core::WriteDemoWorld(world(), "cc", core::DemoSize::Small, message) != 0) throw std::runtime_error(message);
    bt::RecordManager rm;
    test::Handle h(rm);
    if (h.Open(world() / "WCCKNMS2.DB") != 0) throw std::runtime_error(rm.lastMessage());
    const MonsterFields f = Fields();
    // More monsters, copies of the first numbered on by the store.
    if (h.Call(bt::op::kGetFirst) != 0) throw std::runtime_error(rm.lastMessage());
    std::vector<std::uint8_t> first = h.Record();
    for (int n = 31; n <= kMonsters; ++n) {
      Put<std::int32_t>(first.data(), f.number, 0);
      if (h.Put(bt::op::kInsert, first) != 0) throw std::runtime_error(rm.lastMessage());
    }
    for (bt::Status s = h.Call(bt::op::kGetFirst); s == 0; s = h.Call(bt::op::kGetNext)) {
      std::vector<std::uint8_t> row = h.Record();
      const auto number = Get<std::int32_t>(row.data(), f.number);
      Put<std::uint32_t>(row.data(), f.experience, static_cast<std::uint32_t>(1000 + 7 * number));
      Put<std::int16_t>(row.data(), f.active, 0);
      if (h.Put(bt::op::kUpdate, row) != 0) throw std::runtime_error(rm.lastMessage());
    }
  }

  fs::path world() const { return dir_ / "world"; }

  // A fresh copy of the world in `dir`.
  fs::path CopyTo(const test::TempDir& dir) const {
    const fs::path copy = dir / "world";
    fs::copy(world(), copy, fs::copy_options::recursive);
    return copy;
  }

 private:
  test::TempDir dir_;
};

struct Monster {
  std::uint32_t experience;
  std::int16_t active;
};

std::map<std::int32_t, Monster> ReadMonsters(const fs::path& world) {
  std::map<std::int32_t, Monster> out;
  bt::RecordManager rm;
  test::Handle h(rm);
  EXPECT_EQ(h.Open(world / "WCCKNMS2.DB", bt::mode::kReadOnly), 0) << rm.lastMessage();
  const MonsterFields f = Fields();
  bt::Status s = h.Call(bt::op::kGetFirst);
  for (; s == 0; s = h.Call(bt::op::kGetNext)) {
    out[Get<std::int32_t>(h.data.data(), f.number)] = {Get<std::uint32_t>(h.data.data(), f.experience),
                                                       Get<std::int16_t>(h.data.data(), f.active)};
  }
  EXPECT_EQ(s, bt::status::kEndOfFile) << rm.lastMessage();
  return out;
}

// Processes that wait for one signal to start together.
class StartLine {
 public:
  StartLine() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~StartLine() {
    Go();
    if (fds_[0] >= 0) ::close(fds_[0]);
  }
  // In a child that does not wait for the start: lets go of the signal, which
  // is given by the last process holding it letting go.
  void Leave() const { ::close(fds_[1]); }
  // In a child: waits for the start.
  void Wait() const {
    Leave();
    char c;
    while (::read(fds_[0], &c, 1) > 0) {
    }
  }
  void Go() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A quillstone-cli command in a process of its own, started by `line`; its
// messages go to `log`.
void StartCli(test::ChildProcess& child, StartLine& line, const std::vector<std::string>& args,
              const fs::path& log) {
  ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
    ready();
    line.Wait();
    std::ostringstream out;
    std::ofstream err(log);
    const int code = RunCli(args, out, err);
    err.flush();
    _exit(code);
  }));
}

std::string Log(const fs::path& log) {
  std::ifstream in(log);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t Divided(std::uint32_t e) {
  const double d = core::RoundHalfEven(e / 2.0);
  return static_cast<std::uint32_t>(d < 1 ? 1 : d);
}

// Two bulk runs at once, one dividing and one multiplying the experience of
// every monster: whichever takes the monster file first, each monster ends
// with both changes, in the one order the runs took. (Without copies first,
// both runs reach the monster file together.)
TEST(ConcurrentWriters, TwoBulkRunsAtOnceBothChangeEveryMonster) {
  const WorldTemplate world;
  const auto before = ReadMonsters(world.world());
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kMonsters));
  for (const bool copies : {false, true}) {
  for (const bool divideFirst : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(divideFirst ? "divide" : "multiply") + " started first, round " +
                   std::to_string(round) + (copies ? ", each copying the file first" : ""));
      test::TempDir dir;
      const fs::path w = world.CopyTo(dir);
      std::vector<std::string> divide = {"bulk", w.string(), "divide-exp", "2"};
      std::vector<std::string> multiply = {"bulk", w.string(), "multiply-exp", "3"};
      if (!copies) {
        divide.push_back("--no-backup");
        multiply.push_back("--no-backup");
      }
      StartLine line;
      test::ChildProcess first, second;
      StartCli(first, line, divideFirst ? divide : multiply, dir / "first.log");
      StartCli(second, line, divideFirst ? multiply : divide, dir / "second.log");
      line.Go();
      EXPECT_EQ(first.Wait(), 0) << Log(dir / "first.log");
      EXPECT_EQ(second.Wait(), 0) << Log(dir / "second.log");

      const auto after = ReadMonsters(w);
      ASSERT_EQ(after.size(), before.size());
      int dividedFirst = 0, multipliedFirst = 0;
      for (const auto& [number, m] : before) {
        const std::uint32_t a = after.at(number).experience;
        if (a == Divided(m.experience) * 3) ++dividedFirst;
        if (a == Divided(m.experience * 3)) ++multipliedFirst;
        EXPECT_TRUE(a == Divided(m.experience) * 3 || a == Divided(m.experience * 3))
            << "monster " << number << ": " << m.experience << " became " << a;
      }
      EXPECT_TRUE(dividedFirst == kMonsters || multipliedFirst == kMonsters)
          << dividedFirst << " monsters divided first, " << multipliedFirst << " multiplied first";
    }
  }
  }
}

// The host's own read-modify-write of one monster: add 1 to its Active
// counter, under the write lock, through plain SQLite or through a record
// manager of its own in a transaction. True when it was kept.
bool HostUpdate(sqlite3* db, bt::RecordManager& rm, test::Handle& h, std::int32_t number, bool plain,
                const MonsterFields& f) {
  if (plain) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, data FROM data_t WHERE key_0 = ?1", -1, &read, nullptr);
    sqlite3_bind_int(read, 1, number);
    bool ok = sqlite3_step(read) == SQLITE_ROW;
    std::vector<std::uint8_t> row;
    sqlite3_int64 id = 0;
    if (ok) {
      id = sqlite3_column_int64(read, 0);
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 1));
      row.assign(bytes, bytes + sqlite3_column_bytes(read, 1));
    }
    sqlite3_finalize(read);
    std::this_thread::sleep_for(std::chrono::microseconds(500));  // the host at work between read and write
    if (ok) {
      Put<std::int16_t>(row.data(), f.active, static_cast<std::int16_t>(Get<std::int16_t>(row.data(), f.active) + 1));
      sqlite3_stmt* write = nullptr;
      sqlite3_prepare_v2(db, "UPDATE data_t SET data = ?1 WHERE id = ?2", -1, &write, nullptr);
      sqlite3_bind_blob(write, 1, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
      sqlite3_bind_int64(write, 2, id);
      ok = sqlite3_step(write) == SQLITE_DONE;
      sqlite3_finalize(write);
    }
    if (!ok) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  std::uint16_t length = 0;
  if (rm.Call(bt::op::kBeginTransaction, nullptr, nullptr, &length, nullptr, 0, 0) != 0) return false;
  std::string key(4, '\0');
  std::memcpy(key.data(), &number, 4);
  bool ok = h.Get(bt::op::kGetEqual, 0, key) == 0;
  std::this_thread::sleep_for(std::chrono::microseconds(500));
  if (ok) {
    std::vector<std::uint8_t> row = h.Record();
    Put<std::int16_t>(row.data(), f.active, static_cast<std::int16_t>(Get<std::int16_t>(row.data(), f.active) + 1));
    ok = h.Put(bt::op::kUpdate, row) == 0;
  }
  if (!ok) {
    rm.Call(bt::op::kAbortTransaction, nullptr, nullptr, &length, nullptr, 0, 0);
    return false;
  }
  return rm.Call(bt::op::kEndTransaction, nullptr, nullptr, &length, nullptr, 0, 0) == 0;
}

// The monster the host updates at its step `i`: monster 1 (the first a walk
// reads) every other step, the others in turn.
std::int32_t HostTarget(int i) { return i % 2 == 0 ? 1 : (i / 2) % kMonsters + 1; }

// A bulk run beside the host, which updates a monster every few
// milliseconds from before the run starts until after it ends: every monster
// carries the run's change and every one of the host's updates.
TEST(ConcurrentWriters, ABulkRunBesideTheHostLosesNoUpdateOfEither) {
  const WorldTemplate world;
  const auto before = ReadMonsters(world.world());
  const MonsterFields f = Fields();
  for (int round = 0; round < 20; ++round) {
    // Half the rounds with the copy of the file a run makes by default: the
    // copy must not let go of the run's write lock.
    const bool copies = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (copies ? ", the run copying the file first" : ""));
    test::TempDir dir;
    const fs::path w = world.CopyTo(dir);
    const fs::path monsters = w / "WCCKNMS2.DB";
    // The host reports the number of updates it made when told to stop.
    int stop[2], told[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(told), 0);
    StartLine line;
    test::ChildProcess host, bulk;
    ASSERT_TRUE(host.Start([&](const std::function<void()>& ready) {
      line.Leave();
      ::close(stop[1]);
      ::close(told[0]);
      sqlite3* db = nullptr;
      if (sqlite3_open(monsters.string().c_str(), &db) != SQLITE_OK) _exit(1);
      sqlite3_busy_timeout(db, 3000);
      bt::RecordManager rm;
      test::Handle h(rm);
      if (h.Open(monsters) != 0) _exit(1);
      int steps = 0;
      for (; steps < 3; ++steps) {
        if (!HostUpdate(db, rm, h, HostTarget(steps), steps % 4 < 2, f)) _exit(10);
      }
      ready();
      for (pollfd p{stop[0], POLLIN, 0}; ::poll(&p, 1, 0) == 0; ++steps) {
        if (!HostUpdate(db, rm, h, HostTarget(steps), steps % 4 < 2, f)) _exit(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      sqlite3_close(db);
      if (::write(told[1], &steps, sizeof steps) != sizeof steps) _exit(11);
      _exit(0);
    }));
    ::close(stop[0]);
    ::close(told[1]);
    std::vector<std::string> args = {"bulk", w.string(), "multiply-exp", "3"};
    if (!copies) args.push_back("--no-backup");
    StartCli(bulk, line, args, dir / "bulk.log");
    line.Go();
    EXPECT_EQ(bulk.Wait(), 0) << Log(dir / "bulk.log");
    ::close(stop[1]);
    int hostSteps = 0;
    EXPECT_EQ(::read(told[0], &hostSteps, sizeof hostSteps), static_cast<ssize_t>(sizeof hostSteps));
    ::close(told[0]);
    EXPECT_EQ(host.Wait(), 0) << "the host's update failed";

    std::map<std::int32_t, int> updates;
    for (int i = 0; i < hostSteps; ++i) ++updates[HostTarget(i)];
    const auto after = ReadMonsters(w);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [number, m] : before) {
      EXPECT_EQ(after.at(number).experience, m.experience * 3) << "monster " << number;
      EXPECT_EQ(after.at(number).active, m.active + updates[number]) << "monster " << number;
    }
  }
}

}  // namespace
}  // namespace qst::cli
