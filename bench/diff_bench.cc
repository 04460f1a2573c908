// Comparing two worlds: the full demo world against a backup of all twelve of
// its files, after 1,000 of the world's rows were changed (rooms, items,
// monsters, messages, textblocks and users; some deleted, some added, some
// with bytes behind their fields). The goal is the whole comparison within
// 1 s.
//
// BM_KeyWalkBoth: the baseline, two plain walks by key 0 over the same
//   files, the world's and the backup's (each row read into one buffer,
//   nothing kept).
// BM_DiffWorlds: DiffWorlds on the two folders: both sides read, rows
//   matched by key, every changed row compared field by field with the
//   values as the editors show them.
// BM_CompareFileRows: the comparison alone, on the rows of both sides read
//   before.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <iostream>

#include "bench_world.h"
#include "btrieve/file_names.h"
#include "core/data/conversions.h"
#include "core/diff/world_diff.h"
#include "core/records/records.h"
#include "core/tools/backup.h"

namespace core = qst::core;
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << why << "\n";
  std::abort();
}

// The full world, a backup of every file, then 1,000 rows of the world
// changed.
struct ChangedWorld {
  qst::bench::World& world = qst::bench::TheWorld();
  fs::path backup;
  int changed = 0;

  ChangedWorld() {
    std::vector<fs::path> stores;
    for (const core::GameFileInfo& info : core::GameFileTable()) {
      stores.push_back(bt::LocateStore(world.files->file(info.id).Path).db);
    }
    std::string why;
    if (core::CopyStoresAside(stores, "bench", backup, why) != 0) Fail(why);
    core::GameFileSet& files = *world.files;
    // 400 rooms with a changed name and light.
    core::GameFile& rooms = files.file(core::GameFileId::Room);
    int n = 0;
    for (bt::Status s = rooms.Call(bt::op::kGetFirst); s == 0 && n < 400; s = rooms.Call(bt::op::kGetNext)) {
      rooms.ToRecord();
      if ((files.Room.RoomNumber % 50) != 7) continue;
      core::WriteFixedText(files.Room.Name, "Changed room " + std::to_string(n));
      files.Room.Light = 3;
      rooms.FromRecord();
      Write(rooms, bt::op::kUpdate);
      ++n;
    }
    // 200 items, 150 monsters, 50 users: a number each; every tenth item
    // also a byte behind its fields.
    ChangeNumbered(core::GameFileId::Item, 200, [&](core::GameFile& f, int i) {
      files.Item.Cost = static_cast<std::int16_t>(files.Item.Cost + 1);
      f.FromRecord();
      if (i % 10 == 0) f.data[1940] = 0x5a;
    });
    ChangeNumbered(core::GameFileId::Monster, 150, [&](core::GameFile& f, int) {
      files.Monster.HitPoints = static_cast<std::int16_t>(files.Monster.HitPoints + 5);
      f.FromRecord();
    });
    ChangeNumbered(core::GameFileId::Textblock, 50, [&](core::GameFile& f, int) {
      f.data[40] = static_cast<std::uint8_t>(f.data[40] ^ 1);
    });
    ChangeNumbered(core::GameFileId::User, 50, [&](core::GameFile& f, int) {
      files.User.Gold += 100;
      f.FromRecord();
    });
    // 100 messages deleted, 50 added.
    core::GameFile& messages = files.file(core::GameFileId::Message);
    for (int i = 0; i < 100; ++i) {
      if (messages.GetEqual(1 + i * 7) != 0) Fail("no message " + std::to_string(1 + i * 7));
      Write(messages, bt::op::kDelete);
    }
    for (int i = 0; i < 50; ++i) {
      files.Message = core::MessageRecord{};
      files.Message.Number = 20000 + i;
      core::WriteFixedText(files.Message.Line1, "A new message");
      std::fill(messages.data.begin(), messages.data.end(), 0);
      messages.FromRecord();
      Write(messages, bt::op::kInsert);
    }
    if (changed != 1000) Fail("changed " + std::to_string(changed) + " rows, not 1000");
  }
  ~ChangedWorld() { core::RemoveBackup(backup); }

  void Write(core::GameFile& f, std::uint16_t op) {
    if (const bt::Status s = f.Call(op); s != 0) Fail(f.Path + ": " + f.FailureText(s));
    ++changed;
  }

  // Changes `count` rows spread over the file, each through `change` after
  // the row is read into the shared record.
  template <typename Change>
  void ChangeNumbered(core::GameFileId id, int count, Change change) {
    core::GameFile& f = world.files->file(id);
    std::vector<std::vector<std::uint8_t>> keys;
    for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
      keys.emplace_back(f.key.begin(), f.key.end());
    }
    if (keys.size() < static_cast<std::size_t>(count)) Fail(f.Path + ": too few rows");
    const std::size_t step = keys.size() / static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
      const auto& key = keys[static_cast<std::size_t>(i) * step];
      std::memcpy(f.key.data(), key.data(), key.size());
      if (const bt::Status s = f.Call(bt::op::kGetEqual); s != 0) Fail(f.Path + ": " + f.FailureText(s));
      f.ToRecord();
      change(f, i);
      Write(f, bt::op::kUpdate);
    }
  }
};

ChangedWorld& TheChangedWorld() {
  static ChangedWorld world;
  return world;
}

// Walks one store by key 0 through a record manager of its own, for reading
// only; the rows read.
std::size_t KeyWalk(bt::RecordManager& manager, const fs::path& store) {
  std::array<std::uint8_t, bt::kPositionBlockSize> block{};
  std::array<std::uint8_t, 256> key{};
  std::vector<std::uint8_t> data(0xffff);
  const std::string name = store.string();
  std::memcpy(key.data(), name.data(), name.size());
  std::uint16_t length = 0;
  if (manager.Call(bt::op::kOpen, block.data(), nullptr, &length, key.data(), 255, bt::mode::kReadOnly) != 0) {
    Fail(name + ": " + manager.lastMessage());
  }
  std::size_t rows = 0;
  for (std::uint16_t op = bt::op::kGetFirst;; op = bt::op::kGetNext) {
    length = static_cast<std::uint16_t>(data.size());
    if (manager.Call(op, block.data(), data.data(), &length, key.data(), 255, 0) != 0) break;
    ++rows;
  }
  manager.Call(bt::op::kClose, block.data(), nullptr, &length, nullptr, 0, 0);
  return rows;
}

void BM_KeyWalkBoth(benchmark::State& state) {
  ChangedWorld& w = TheChangedWorld();
  std::size_t rows = 0;
  for (auto _ : state) {
    bt::RecordManager manager;
    rows = 0;
    for (const core::GameFileInfo& info : core::GameFileTable()) {
      const fs::path store = bt::LocateStore(w.world.files->file(info.id).Path).db;
      rows += KeyWalk(manager, store);
      rows += KeyWalk(manager, w.backup / store.filename());
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_DiffWorlds(benchmark::State& state) {
  ChangedWorld& w = TheChangedWorld();
  std::size_t changed = 0, fields = 0;
  for (auto _ : state) {
    core::WorldDiff diff;
    std::string why;
    if (core::DiffWorlds({w.world.dir, w.backup}, diff, why) != 0) {
      state.SkipWithError(why.c_str());
      break;
    }
    changed = diff.changedRows();
    fields = 0;
    for (const auto& f : diff.files) {
      for (const auto& r : f.rows) fields += r.fields.size();
    }
  }
  state.counters["changed rows"] = static_cast<double>(changed);
  state.counters["fields"] = static_cast<double>(fields);
}

void BM_CompareFileRows(benchmark::State& state) {
  ChangedWorld& w = TheChangedWorld();
  bt::RecordManager manager;
  std::vector<std::pair<core::FileRows, core::FileRows>> sides;
  for (const core::GameFileInfo& info : core::GameFileTable()) {
    const fs::path store = bt::LocateStore(w.world.files->file(info.id).Path).db;
    auto& [mine, theirs] = sides.emplace_back();
    std::string why;
    if (core::ReadFileRows(manager, info.id, store, mine, why) != 0) Fail(why);
    if (core::ReadFileRows(manager, info.id, w.backup / store.filename(), theirs, why) != 0) Fail(why);
  }
  std::size_t changed = 0;
  for (auto _ : state) {
    changed = 0;
    for (const auto& [mine, theirs] : sides) changed += core::CompareFileRows(mine, theirs).rows.size();
  }
  state.counters["changed rows"] = static_cast<double>(changed);
}

BENCHMARK(BM_KeyWalkBoth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiffWorlds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompareFileRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
