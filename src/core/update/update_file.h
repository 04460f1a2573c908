// The update file w<CC>upda2.dat: a copy of the world's data for the game to
// pick up. Every row of ten game files (not users, not bankbooks) is wrapped
// in a 2032-byte UpdateRecord that names the file it came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"

namespace qst::core {

inline constexpr std::size_t kUpdateRecordLength = 2032;
inline constexpr std::size_t kUpdateDataLength = 2024;

// One record of the update file; integers little-endian.
struct UpdateRecord {
  std::int32_t Sequence = 0;    // offset 0: 1 for the first record, key 0 (autoincrement, unique)
  std::int32_t RecordType = 0;  // offset 4: the source file's code
  std::array<std::uint8_t, kUpdateDataLength> Data{};  // offset 8: the source row, zero-padded
};

void EncodeUpdateRecord(const UpdateRecord& record, std::uint8_t* out);  // 2032 bytes
UpdateRecord DecodeUpdateRecord(const std::uint8_t* in);

// The source files in the order they are compiled, with their record type
// codes and the progress bar's step after each.
struct UpdateSource {
  GameFileId file;
  const char* suffix;  // as "msg2.dat", after "w" + call letters
  std::int32_t recordType;
  int step;
};
const std::array<UpdateSource, 10>& UpdateSources();

// The 32-byte file layout create gets: 2032-byte records, page size 4096,
// one key (Sequence, 4-byte autoincrement, unique, not modifiable).
std::vector<std::uint8_t> UpdateFileLayout();

// WGPath + "w" + call letters + "upda2.dat".
std::string UpdateFilePath(const std::string& wgPath, const std::string& callLetters);

// What the windows do around a run; every hook may be left empty.
struct CompileShell {
  std::function<void()> closeChildWindows;  // editors save as they close
  std::function<void(bool)> enableMainWindow;
  std::function<void()> showProgress;
  std::function<void()> closeProgress;
};

struct CompileOptions {
  bool confirm = true;  // ask "Compile an update file?" first
  CompileShell shell;
};

struct CompileResult {
  bool asked = false;      // the operator said Yes (or was not asked)
  bool compiled = false;   // the new update file is in place
  bool cancelled = false;  // the operator cancelled the run
  std::string path;        // WGPath + "w" + call letters + "upda2.dat"
  std::filesystem::path store;  // the store that holds it
  std::array<std::size_t, 10> records{};  // records written per source, in UpdateSources order
  std::size_t total = 0;
};

// Builds the update file from the open game files, each read in key 0 order
// through its own position block. The new file is built under another name
// (carrying this process's number; builds that dead runs left are removed
// first) and takes the update file's place only when every row is in: a run
// that stops or fails leaves the previous update file as it was, and says
// so. A source read that fails (any status but 0 and 9, the end of the
// file) stops the run naming the store and the cause; so does Cancel,
// checked after every row. All records are written in one record-manager
// transaction.
CompileResult CompileUpdateFile(GameFileSet& files, SettingsSource& settings, Prompter& prompter,
                                Progress& progress, const CompileOptions& options = {});

}  // namespace qst::core
