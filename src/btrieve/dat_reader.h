// Reading record-manager data files (.DAT) written by the 3.x-6.x engines:
// the file control record, key definitions, alternate collating sequences and
// every live record, fixed or variable length. The reader trusts nothing in the
// file: a damaged or hostile file gives a status and a message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/key_spec.h"
#include "btrieve/status.h"

namespace qst::btrieve {

struct DatFile {
  int formatVersion = 0;              // 5 for the 3.x-5.x layouts, 6 for 6.x
  FileSpec spec;                      // record length, physical record length, page length, keys
  std::uint32_t declaredRecords = 0;  // record count in the file control record
  std::vector<RecordBytes> records;   // in file scan order (page order, then slot order)
};

// status 0: the file was read. message is empty, or warns that fewer records
// were found than the file control record declares.
// status 30: not a record-manager file, a layout this reader does not support,
// or a damaged file. status 2: the file is marked as needing recovery.
// status 12 / 2 (ReadDatFile only): the file is missing / could not be read.
// A failure message starts with the file name and says what is wrong.
struct DatReadResult {
  Status status = 0;
  std::string message;
  DatFile file;
};

DatReadResult ReadDatBytes(const std::uint8_t* data, std::size_t size,
                           const std::string& nameForMessages);

// Reads the whole file, then decodes it as ReadDatBytes does. Messages name the
// file by its file name.
DatReadResult ReadDatFile(const std::filesystem::path& path);

}  // namespace qst::btrieve
