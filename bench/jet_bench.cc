// How fast the Access writer makes an export database: ten tables of 20,000
// rows each, four long-integer and three text columns a row, written to a
// file in the temporary folder and moved into place; in rows per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jet/mdb_writer.h"

namespace jet = qst::jet;
namespace fs = std::filesystem;

namespace {

constexpr int kTables = 10;
constexpr int kRows = 20000;

fs::path MakeTempDir() {
  std::string dir = (fs::temp_directory_path() / "qst-jet-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::cerr << "cannot make a temporary folder under " << fs::temp_directory_path() << "\n";
    std::abort();
  }
  return dir;
}

const std::vector<jet::Column>& Columns() {
  static const std::vector<jet::Column> columns = {
      {"Number", jet::Column::Long, 4},    {"Name", jet::Column::Text, 30},  {"Level", jet::Column::Long, 4},
      {"Description", jet::Column::Text, 255}, {"Flags", jet::Column::Long, 4}, {"Owner", jet::Column::Text, 20},
      {"Gold", jet::Column::Long, 4}};
  return columns;
}

// Rows like an export's: short names, descriptions of varying length with
// an occasional character that does not compress, some nulls.
std::vector<std::vector<jet::Value>> MakeRows() {
  std::vector<std::vector<jet::Value>> rows;
  rows.reserve(kRows);
  const std::string words = "The quick brown fox jumps over the lazy dog \xE2\x80\x94 caf\xC3\xA9 ";
  for (int i = 0; i < kRows; ++i) {
    std::string description;
    const std::size_t length = static_cast<std::size_t>((i * 37) % 256);
    while (description.size() + words.size() <= length) description += words;
    rows.push_back({i, "Name " + std::to_string(i), i % 100, description, i % 7 == 0 ? jet::Value{} : jet::Value{i * 3},
                    std::string("Sysop"), -i});
  }
  return rows;
}

void BM_WriteExportDatabase(benchmark::State& state) {
  const fs::path dir = MakeTempDir();
  const fs::path file = dir / "export.mdb";
  const auto rows = MakeRows();
  std::int64_t written = 0;
  for (auto _ : state) {
    std::string error;
    auto writer = jet::MdbWriter::Create(file.string(), error);
    bool ok = writer != nullptr;
    for (int t = 0; ok && t < kTables; ++t) ok = writer->AddTable("Table" + std::to_string(t), Columns(), error);
    for (int t = 0; ok && t < kTables; ++t) {
      const std::string name = "Table" + std::to_string(t);
      for (const auto& row : rows) {
        if (!(ok = writer->AppendRow(name, row, error))) break;
      }
    }
    ok = ok && writer->Finish(error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    written += static_cast<std::int64_t>(kTables) * kRows;
  }
  std::error_code ec;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file, ec)) / (1024.0 * 1024.0);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_WriteExportDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
