// A folder of the fuzzer's own for the files it writes, in memory where the
// system offers it (every write of a store or settings file syncs it, which
// a disk makes slow); removed when the fuzzer ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qst::fuzz {

// `prefix` names the folder ("qst-fuzz-db"); the first call makes it.
inline const std::filesystem::path& ScratchFolder(const char* prefix) {
  namespace fs = std::filesystem;
  static const fs::path folder = [prefix] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    return fs::path(name);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code removed;
      fs::remove_all(folder, removed);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

}  // namespace qst::fuzz
