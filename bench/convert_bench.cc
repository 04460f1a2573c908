// How fast a .DAT becomes a .DB store, in bytes of .DAT per second: the
// largest fixture, and a generated file of 20,000 records of 1,512 bytes
// converted into a store on disk, and the same generated file only read, to
// show how the time splits between reading the .DAT and storing the rows.
// The .DAT files sit in the page cache after the first pass, so the figures
// are for reading from memory, not from the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <system_error>
#include <unistd.h>

#include "btrieve/converter.h"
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

BENCHMARK(BM_ConvertFixture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path& dat = GeneratedDat();
  std::cout << "generated " << dat.filename().string() << ": " << kRecords << " records of "
            << kRecordLength << " bytes, " << fs::file_size(dat) << " bytes, read back intact\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
