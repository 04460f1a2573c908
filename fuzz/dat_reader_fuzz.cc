// libFuzzer entry point for the .DAT reader: any byte string must give either
// a result or a status, without crashing, hanging or reading out of bounds.
#include <cstddef>
#include <cstdint>

#include "btrieve/dat_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qst::btrieve::DatReadResult result = qst::btrieve::ReadDatBytes(data, size, "FUZZ.DAT");
  // A successful read never returns more records than the file declares.
  if (result.status == 0 && result.file.records.size() > result.file.declaredRecords)
    __builtin_trap();
  return 0;
}
