// Writes record-manager 5.x data files (.DAT) with fixed-length records, for the
// benchmarks: the file control record on page 0, the collating sequence on
// page 1 when a key uses one, then data pages filled with records in order.
// The files hold no index pages; what reads them rebuilds its keys from the
// records, as our reader and converter do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"

namespace qst::bench {

// Fills record number `index` (0-based). `record` is the record's place in its
// page, `recordLength` bytes, zeroed before the call.
using RecordGenerator = std::function<void(std::uint32_t index, std::span<std::uint8_t> record)>;

// Where things go in a generated file, worked out from the shape and the count.
struct DatLayout {
  std::uint16_t physicalRecordLength = 0;  // record + 8 bytes per key with duplicates
  std::uint32_t slotsPerPage = 0;
  std::uint32_t firstDataPage = 0;         // 1, or 2 after a collating sequence page
  std::uint32_t dataPages = 0;
  std::uint32_t totalPages = 0;            // what the file control record counts
  std::uint64_t fileBytes = 0;
};

// Checks that `spec` and `records` make a file this writer can express and
// works out its layout. Uses spec.recordLength, spec.pageLength and spec.keys;
// spec.physicalRecordLength is computed, not read. Variable-length files are
// not written. On failure returns false with the reason in `why`.
bool PlanDat(const btrieve::FileSpec& spec, std::uint32_t records, DatLayout& layout,
             std::string& why);

// Writes the file at `path` one page at a time. Returns false with the reason
// in `why` if the shape is not supported, a generated record would read back as
// an unused slot, or the file cannot be written (a partial file is removed).
bool WriteDat(const std::filesystem::path& path, const btrieve::FileSpec& spec,
              std::uint32_t records, const RecordGenerator& generate, std::string& why);

// The same file, built in memory.
bool BuildDat(const btrieve::FileSpec& spec, std::uint32_t records,
              const RecordGenerator& generate, std::vector<std::uint8_t>& out, std::string& why);

}  // namespace qst::bench
