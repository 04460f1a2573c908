// Record-manager speed beside bare SQLite on the same file: a walk (get first,
// then get next to the end) and random get-equal, over 20,000 rows of 1,512
// bytes. Prints the ratio of the record manager's throughput to SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <unistd.h>

#include "ratio_reporter.h"
#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 20000;
constexpr std::uint16_t kRecordLength = 1512;

// The benchmark file: key 0 an integer of 4 bytes at offset 0, rows filled
// with varying bytes so that nothing compresses or repeats.
const fs::path& BenchFile() {
  // The lambda runs once, at the first call, and the static keeps its path, so every benchmark
  // opens the same file.
  static const fs::path path = [] {
    std::string dir = (fs::temp_directory_path() / "qst-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so dir needs a writable buffer and afterwards holds
    // the real directory name.
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    const fs::path file = fs::path(dir) / "BENCH.DB";
    bt::FileSpec spec;
    spec.recordLength = kRecordLength;
    bt::KeySegment seg;
    seg.dataType = static_cast<std::uint8_t>(bt::KeyType::Integer);
    seg.length = 4;
    seg.attributes = bt::attr::kExtendedType;
    spec.keys.push_back(bt::KeyDefinition{0, {seg}});
    std::string why;
    if (bt::DbFile::Create(file, spec, 2, why) != 0) std::abort();
    std::shared_ptr<bt::DbFile> db;
    if (bt::DbFile::Open(file, false, db, why) != 0) std::abort();
    std::vector<bt::RecordBytes> rows;
    // A fixed seed makes the same rows on every run, which keeps runs comparable.
    std::mt19937 rng(7);
    for (std::int32_t i = 1; i <= kRows; ++i) {
      bt::RecordBytes r(kRecordLength);
      for (auto& b : r) b = static_cast<std::uint8_t>(rng());
      // Written after the random fill, so the key replaces the first 4 bytes; keys are 1 to
      // 20,000, each once.
      std::memcpy(r.data(), &i, 4);
      rows.push_back(std::move(r));
    }
    std::size_t skipped = 0;
    // A skipped row would break the count the walks check and leave some random keys without a
    // match.
    if (db->InsertAll(rows, skipped) != 0 || skipped != 0) std::abort();
    return file;
  }();
  return path;
}

// The remainder is 0 to 19,999, so adding 1 gives only keys that exist: 40,005 becomes 6. Keys may
// repeat, and the fixed seed gives both get-equal benchmarks the same sequence.
std::vector<std::int32_t> RandomKeys() {
  std::vector<std::int32_t> keys(kRows);
  std::mt19937 rng(11);
  for (auto& k : keys) k = static_cast<std::int32_t>(rng() % kRows) + 1;
  return keys;
}

// One open file with the buffers its calls share. The position block must be the same from open
// onwards, since get next continues from the place the previous call left. The key buffer first
// carries the path, then key values.
struct Open {
  bt::RecordManager manager;
  std::array<std::uint8_t, bt::kPositionBlockSize> block{};
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(2048);
  std::array<char, 256> key{};
  Open() {
    // copy adds no terminator; stopping at 255 leaves the last zero of the 256 in place.
    BenchFile().string().copy(key.data(), 255);
    std::uint16_t n = 0;
    if (manager.Call(bt::op::kOpen, block.data(), nullptr, &n, key.data(), 255, 0) != 0) std::abort();
  }
  bt::Status Call(std::uint16_t op) {
    // The length is passed by pointer, so each call starts again from the full 2,048 bytes, enough
    // for a row of 1,512.
    auto n = static_cast<std::uint16_t>(data.size());
    return manager.Call(op, block.data(), data.data(), &n, key.data(), 255, 0);
  }
};

void BM_WalkRecordManager(benchmark::State& state) {
  Open f;
  for (auto _ : state) {
    int rows = 0;
    // Any nonzero status ends the walk, an error as well as the end of the file; the row count
    // tells them apart.
    for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) ++rows;
    if (rows != kRows) state.SkipWithError("walk lost rows");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_WalkBareSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(BenchFile().string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, data, key_0 FROM data_t ORDER BY key_0", -1, &stmt, nullptr);
  std::vector<std::uint8_t> data(2048);
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Copying the row out matches the record manager, which is given a buffer to fill; SQLite's
      // own pointer lasts only until the next step or reset.
      std::memcpy(data.data(), sqlite3_column_blob(stmt, 1), static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      ++rows;
    }
    // Rewinds the prepared statement so the next iteration walks from the first row.
    sqlite3_reset(stmt);
    if (rows != kRows) state.SkipWithError("walk lost rows");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GetEqualRecordManager(benchmark::State& state) {
  Open f;
  const auto keys = RandomKeys();
  std::size_t i = 0;
  for (auto _ : state) {
    // Overwrites the start of the path left by the open; the index wraps after 20,000 lookups.
    std::memcpy(f.key.data(), &keys[i++ % keys.size()], 4);
    if (f.Call(bt::op::kGetEqual) != 0) state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetEqualBareSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(BenchFile().string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, data, key_0 FROM data_t WHERE key_0 = ?1 ORDER BY id", -1, &stmt, nullptr);
  std::vector<std::uint8_t> data(2048);
  const auto keys = RandomKeys();
  std::size_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, keys[i++ % keys.size()]);
    if (sqlite3_step(stmt) != SQLITE_ROW) state.SkipWithError("key not found");
    std::memcpy(data.data(), sqlite3_column_blob(stmt, 1), static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
    // Needed before the next bind, which SQLite refuses on a statement still in mid-step.
    sqlite3_reset(stmt);
  }
  // The statement goes first, because sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

// The reporter keeps times in each benchmark's own unit, so both halves of a ratio must share one.
BENCHMARK(BM_WalkRecordManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBareSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetEqualRecordManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetEqualBareSqlite)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration so the ratios can be printed.

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchFile();
  qst::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Throughput is the inverse of time, hence the flag: 40 ms against SQLite's 20 ms prints 0.5.
  // The names must match the registered functions exactly.
  reporter.PrintRatio("walk", "BM_WalkRecordManager", "BM_WalkBareSqlite", "record manager throughput / bare SQLite", true);
  reporter.PrintRatio("random get-equal", "BM_GetEqualRecordManager", "BM_GetEqualBareSqlite",
                      "record manager throughput / bare SQLite", true);
  benchmark::Shutdown();
  std::error_code ec;
  // Removes the whole temporary directory; with the error code, a failed removal does not throw.
  fs::remove_all(BenchFile().parent_path(), ec);
  return 0;
}
