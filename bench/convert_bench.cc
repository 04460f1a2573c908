// How fast a .DAT becomes a .DB store, in bytes of .DAT per second: the
// largest fixture, and a generated file of 20,000 records of 1,512 bytes
// converted into a store on disk, and the same generated file only read, to
// show how the time splits between reading the .DAT and storing the rows.
// The .DAT files sit in the page cache after the first pass, so the figures
// are for reading from memory, not from the disk.
//
// Storing the rows is measured beside bare SQLite doing the same work: the
// same tables, the same rows with their key values worked out beforehand,
// inserted in one transaction with no journal and no syncing, then the same
// indexes built; once ending there and once ending with the file synced to
// the disk, as a converted store is before it is put in place. The ratios
// are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

#include "btrieve/converter.h"
#include "btrieve/db_file.h"
#include "btrieve/key_value.h"
#include "btrieve/dat_reader.h"
#include "dat_generator.h"

#ifndef QST_FIXTURES_DIR
#error "QST_FIXTURES_DIR must name the folder of the record-manager fixtures"
#endif

namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

// The generated file: key 0 a unique 4-byte integer at offset 0 (the record
// number from 1), key 1 a zstring of 32 bytes at offset 4 with duplicates (one
// of 500 names), the rest bytes that neither compress nor repeat.
constexpr std::uint32_t kRecords = 20000;
constexpr std::uint16_t kRecordLength = 1512;
constexpr std::uint16_t kPageLength = 4096;
constexpr std::uint16_t kNameOffset = 4;
constexpr std::uint16_t kNameLength = 32;
constexpr std::uint32_t kNames = 500;

fs::path MakeTempDir() {
  std::string dir = (fs::temp_directory_path() / "qst-convert-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::cerr << "cannot make a temporary folder under " << fs::temp_directory_path() << "\n";
    std::abort();
  }
  return dir;
}

void RemoveTempDir();

const fs::path& TempDir() {
  static const fs::path dir = MakeTempDir();
  // Registered once the path exists, so it runs before the path is destroyed.
  static const bool cleanup = (std::atexit(RemoveTempDir), true);
  (void)cleanup;
  return dir;
}

void RemoveTempDir() {
  std::error_code ec;
  fs::remove_all(TempDir(), ec);
}

[[noreturn]] void Die(const std::string& why) {
  std::cerr << "qst_bench_convert: " << why << "\n";
  RemoveTempDir();
  std::abort();
}

bt::FileSpec GeneratedSpec() {
  bt::FileSpec spec;
  spec.recordLength = kRecordLength;
  spec.pageLength = kPageLength;

  bt::KeySegment number;
  number.dataType = static_cast<std::uint8_t>(bt::KeyType::Integer);
  number.attributes = bt::attr::kExtendedType;
  number.offset = 0;
  number.length = 4;
  spec.keys.push_back(bt::KeyDefinition{0, {number}});

  bt::KeySegment name;
  name.dataType = static_cast<std::uint8_t>(bt::KeyType::ZString);
  name.attributes = bt::attr::kExtendedType | bt::attr::kDuplicates | bt::attr::kModifiable;
  name.offset = kNameOffset;
  name.length = kNameLength;
  spec.keys.push_back(bt::KeyDefinition{1, {name}});
  return spec;
}

// Record `index`, the same every time it is asked for, so the check below can
// compare what the reader returns with what was written.
void FillRecord(std::uint32_t index, std::span<std::uint8_t> record) {
  const std::uint32_t number = index + 1;
  for (std::size_t i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(number >> (8 * i));
  const std::string name = "player-" + std::to_string(index % kNames);
  std::copy(name.begin(), name.end(), record.begin() + kNameOffset);  // the rest stays 0
  std::uint64_t state = 0x9E3779B97F4A7C15ull * number;
  for (std::size_t i = kNameOffset + kNameLength; i < record.size(); i += 8) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (std::size_t b = 0; b < 8 && i + b < record.size(); ++b) {
      record[i + b] = static_cast<std::uint8_t>(z >> (8 * b));
    }
  }
}

// Writes the generated file once and reads it back: the benchmarks must never
// time a file the reader does not read completely and exactly.
const fs::path& GeneratedDat() {
  static const fs::path path = [] {
    const fs::path file = TempDir() / "GENERATED.DAT";
    std::string why;
    if (!qst::bench::WriteDat(file, GeneratedSpec(), kRecords, FillRecord, why)) Die(why);
    const bt::DatReadResult read = bt::ReadDatFile(file);
    if (read.status != 0) Die("the generated file does not read back: " + read.message);
    if (!read.message.empty()) Die("the generated file reads back with a warning: " + read.message);
    if (read.file.declaredRecords != kRecords || read.file.records.size() != kRecords) {
      Die("the generated file reads back " + std::to_string(read.file.records.size()) + " of " +
          std::to_string(kRecords) + " records (declared " +
          std::to_string(read.file.declaredRecords) + ")");
    }
    if (read.file.spec.keys.size() != 2 || read.file.spec.recordLength != kRecordLength) {
      Die("the generated file reads back with another shape");
    }
    bt::RecordBytes expected(kRecordLength);
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      std::fill(expected.begin(), expected.end(), std::uint8_t{0});
      FillRecord(i, expected);
      if (read.file.records[i] != expected) {
        Die("record " + std::to_string(i) + " of the generated file reads back changed");
      }
    }
    return file;
  }();
  return path;
}

fs::path FixtureDat() { return fs::path(QST_FIXTURES_DIR) / "VARIABLE.DAT"; }

// Converts `dat` into a fresh store `dbName` in the temporary folder on every
// iteration; the store is removed between iterations, outside the timing.
void ConvertLoop(benchmark::State& state, const fs::path& dat, const std::string& dbName) {
  std::error_code ec;
  const auto datBytes = fs::file_size(dat, ec);
  if (ec) {
    state.SkipWithError(("cannot read " + dat.string()).c_str());
    return;
  }
  const bt::DatReadResult read = bt::ReadDatFile(dat);
  if (read.status != 0) {
    state.SkipWithError(read.message.c_str());
    return;
  }
  const std::size_t expected = read.file.records.size();
  const fs::path db = TempDir() / dbName;
  fs::remove(db, ec);
  for (auto _ : state) {
    bt::Conversion conversion;
    std::string message;
    const bt::Status s = bt::ConvertDat(dat, db, conversion, message);
    state.PauseTiming();
    if (s != 0 || conversion.records + conversion.skipped != expected) {
      state.SkipWithError(("conversion failed: " + message).c_str());
      state.ResumeTiming();
      break;
    }
    fs::remove(db, ec);
    if (!conversion.movedAside.empty()) fs::remove(conversion.movedAside, ec);
    state.ResumeTiming();
  }
  fs::remove(db, ec);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(datBytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

void BM_ConvertFixture(benchmark::State& state) { ConvertLoop(state, FixtureDat(), "VARIABLE.DB"); }

void BM_ConvertGenerated(benchmark::State& state) {
  ConvertLoop(state, GeneratedDat(), "GENERATED.DB");
}

void BM_ReadDat(benchmark::State& state) {
  const fs::path& dat = GeneratedDat();
  const auto datBytes = fs::file_size(dat);
  for (auto _ : state) {
    bt::DatReadResult read = bt::ReadDatFile(dat);
    if (read.status != 0 || read.file.records.size() != kRecords) {
      state.SkipWithError(("read failed: " + read.message).c_str());
      break;
    }
    benchmark::DoNotOptimize(read.file.records.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(datBytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}

// What the bare load needs, worked out once outside the timing: the rows, the
// key values of every row, and the SQL of the tables and of the indexes of a
// store made by the converter for the same layout.
struct BareLoad {
  bt::FileSpec spec;
  std::vector<bt::RecordBytes> records;
  std::vector<std::vector<bt::KeyValue>> keys;  // per row, per key
  int pageSize = 0;
  std::vector<std::string> tables;
  std::vector<std::string> indexes;
  std::string insertSql;
};

const BareLoad& Bare() {
  static const BareLoad load = [] {
    BareLoad out;
    bt::DatReadResult read = bt::ReadDatFile(GeneratedDat());
    out.spec = read.file.spec;
    out.records = std::move(read.file.records);
    std::string scratch;
    for (const auto& record : out.records) {
      std::vector<bt::KeyValue> values;
      for (const auto& key : out.spec.keys) {
        bt::ExtractKeyBytes(key, record.data(), record.size(), scratch);
        values.push_back(bt::EncodeKey(key, reinterpret_cast<const std::uint8_t*>(scratch.data())));
      }
      out.keys.push_back(std::move(values));
    }
    const fs::path empty = TempDir() / "EMPTY.DB";
    std::string message;
    if (bt::DbFile::Create(empty, out.spec, bt::StoreVersionFor(out.spec), message) != 0) Die(message);
    sqlite3* db = nullptr;
    sqlite3_open_v2(empty.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) out.pageSize = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      (type == "table" ? out.tables : out.indexes).push_back(sql);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    fs::remove(empty);
    if (out.tables.size() != 3 || out.indexes.empty() || out.pageSize == 0) {
      Die("the empty store does not show its tables and indexes");
    }
    out.insertSql = "INSERT INTO data_t(data";
    for (std::size_t k = 0; k < out.spec.keys.size(); ++k) out.insertSql += ", key_" + std::to_string(k);
    out.insertSql += ") VALUES(?1";
    for (std::size_t k = 0; k < out.spec.keys.size(); ++k) out.insertSql += ", ?" + std::to_string(k + 2);
    out.insertSql += ")";
    return out;
  }();
  return load;
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Die(sql + ": " + sqlite3_errmsg(db));
  }
}

void BareLoadOnce(const BareLoad& load, const fs::path& path, bool sync) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Die("cannot create " + path.string());
  }
  Exec(db, "PRAGMA page_size = " + std::to_string(load.pageSize));
  Exec(db, "PRAGMA journal_mode = OFF");
  Exec(db, "PRAGMA synchronous = OFF");
  Exec(db, "BEGIN");
  for (const auto& sql : load.tables) Exec(db, sql);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, load.insertSql.c_str(), -1, &stmt, nullptr);
  for (std::size_t i = 0; i < load.records.size(); ++i) {
    const auto& record = load.records[i];
    sqlite3_bind_blob(stmt, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    for (std::size_t k = 0; k < load.keys[i].size(); ++k) {
      bt::BindKeyValue(stmt, static_cast<int>(k + 2), load.keys[i][k]);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) Die(std::string("bare insert: ") + sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  Exec(db, "COMMIT");
  Exec(db, "BEGIN");
  for (const auto& sql : load.indexes) Exec(db, sql);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  if (sync) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) Die("cannot sync " + path.string());
    ::close(fd);
  }
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Runs `body` once per iteration, removing the store between iterations
// outside the timing, and keeps the mean time for the ratios.
template <typename Body>
void StoreLoop(benchmark::State& state, const std::string& name, Body body) {
  const BareLoad& load = Bare();
  const fs::path db = TempDir() / (name + ".DB");
  std::error_code ec;
  fs::remove(db, ec);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body(load, db);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    fs::remove(db, ec);
    state.ResumeTiming();
  }
  if (state.iterations() > 0) Seconds()[name] = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(load.records.size()));
}

// The converter's store step: the rows as the .DAT reader gives them, into a
// durable store under its final name.
void BM_StoreRows(benchmark::State& state) {
  StoreLoop(state, "converter", [](const BareLoad& load, const fs::path& db) {
    std::vector<bt::RecordBytes> rows = load.records;  // copied inside the timing, as a reader's rows are made
    std::string message;
    std::size_t skipped = 0;
    if (bt::DbFile::Create(db, load.spec, bt::StoreVersionFor(load.spec), message, &rows, &skipped) != 0 ||
        skipped != 0) {
      Die("store step failed: " + message);
    }
  });
}

void BM_BareSqliteLoad(benchmark::State& state) {
  StoreLoop(state, "bare", [](const BareLoad& load, const fs::path& db) { BareLoadOnce(load, db, false); });
}

void BM_BareSqliteLoadSynced(benchmark::State& state) {
  StoreLoop(state, "bare-synced",
            [](const BareLoad& load, const fs::path& db) { BareLoadOnce(load, db, true); });
}

BENCHMARK(BM_ConvertFixture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareSqliteLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareSqliteLoadSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path& dat = GeneratedDat();
  std::cout << "generated " << dat.filename().string() << ": " << kRecords << " records of "
            << kRecordLength << " bytes, " << fs::file_size(dat) << " bytes, read back intact\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& seconds = Seconds();
  if (seconds.count("converter") != 0) {
    for (const char* baseline : {"bare", "bare-synced"}) {
      if (seconds.count(baseline) == 0) continue;
      std::cout << "storing the rows, converter against " << baseline << " SQLite: "
                << seconds.at("converter") / seconds.at(baseline) << " times\n";
    }
  }
  return 0;
}
