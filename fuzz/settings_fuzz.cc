// libFuzzer entry point for settings.ini: whatever bytes the file holds, the
// settings store reads every key without crashing, a key read twice gives
// the same value, and writing one key leaves every other key's value as it
// was and reads back as written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings/settings_store.h"

namespace {

namespace fs = std::filesystem;

// The file lives in memory where the system offers it (every write of the
// store syncs the file, which a disk makes slow).
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "qst-fuzz-settings-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code removed;
      fs::remove_all(Folder(), removed);
    });
    return fs::path(name);
  }();
  return folder;
}

struct Key {
  const char* section;
  const char* key;
};

// Keys of every kind: with defaults of their own, window placements, map
// options, and names the file may hold in another case.
constexpr Key kKeys[] = {
    {"Settings", "WGPath"},       {"Settings", "DatCallLetters"}, {"Settings", "ShowAbilityEditWarning"},
    {"Options", "ExportPath"},    {"Options", "MiniMapDontAsk"},  {"Options", "BackupBeforeBulk"},
    {"Windows", "RaceLeft"},      {"Windows", "RaceWidth"},       {"settings", "wgpath"},
    {"A", "B"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Folder() / "settings.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qst::core::SettingsStore store(file, Folder());
  std::vector<std::string> before;
  for (const Key& k : kKeys) before.push_back(store.ReadSetting(k.section, k.key));
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (store.ReadSetting(kKeys[i].section, kKeys[i].key) != before[i]) __builtin_trap();
  }
  // A value made of the input's bytes as hexadecimal digits: always storable.
  std::string value;
  for (std::size_t i = 0; i < size && i < 16; ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    value += kDigits[data[i] >> 4];
    value += kDigits[data[i] & 15];
  }
  if (value.empty()) value = "0";
  if (!store.WriteSetting("Fuzz", "Written", value)) __builtin_trap();
  if (store.ReadSetting("Fuzz", "Written") != value) __builtin_trap();
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (store.ReadSetting(kKeys[i].section, kKeys[i].key) != before[i]) __builtin_trap();
  }
  return 0;
}
