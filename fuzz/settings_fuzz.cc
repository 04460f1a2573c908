// libFuzzer entry point for settings.ini: whatever bytes the file holds, the
// settings store reads keys without crashing, a key read twice gives the
// same value, and writing one key leaves the other keys' values as they
// were and reads back as written. No key is ever lost: either the file was
// kept aside byte for byte (once), or the keys the bytes hold still read as
// they hold them. Each run checks a few keys, chosen by the input, so that
// a run costs a few loads of the file.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/settings_store.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() { return qst::fuzz::ScratchFolder("qst-fuzz-settings"); }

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

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

struct Entry {
  std::string section, key, value;
};

// The keys the bytes hold as a reader of a whole file sees them: a section
// line names the section, a line with "=" is a key of it (the value without
// the blanks around it, nor a pair of quotes around that), the rest is
// comments and blank lines.
std::vector<Entry> KeysOf(std::string bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  std::vector<Entry> entries;
  std::string section;
  std::size_t at = 0;
  while (at <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line = Trim(std::string_view(bytes).substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      section = std::string(Trim(line.substr(1, line.find(']') - 1)));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string value(Trim(line.substr(equals + 1)));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.size() > qst::core::SettingsStore::kMaxValueLength) value.resize(qst::core::SettingsStore::kMaxValueLength);
    entries.push_back({section, std::string(Trim(line.substr(0, equals))), value});
  }
  return entries;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Folder() / "settings.ini";
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove(entry.path());
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qst::core::SettingsStore store(file, Folder());
  // Every read and write loads the whole file: a run reads a few of the
  // keys, chosen by the input, so that it costs a few loads and every key
  // still meets every input shape across runs.
  std::size_t hash = 0;
  for (std::size_t i = 0; i < size; ++i) hash = hash * 31 + data[i];
  constexpr std::size_t kPicked = 3;
  std::vector<Key> keys;
  for (std::size_t k = 0; k < kPicked; ++k) keys.push_back(kKeys[(hash + k * 3) % std::size(kKeys)]);
  std::vector<std::string> before;
  for (const Key& k : keys) before.push_back(store.ReadSetting(k.section, k.key));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (store.ReadSetting(keys[i].section, keys[i].key) != before[i]) __builtin_trap();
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
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (store.ReadSetting(keys[i].section, keys[i].key) != before[i]) __builtin_trap();
  }

  // Nothing of the input is lost.
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    if (entry.path().filename().string().starts_with("settings.ini.damaged-")) kept.push_back(entry.path());
  }
  if (kept.size() > 1) __builtin_trap();
  if (kept.size() == 1) {
    if (Bytes(kept[0]) != input) __builtin_trap();
    return 0;
  }
  if (!qst::core::SettingsFault(input).empty()) __builtin_trap();  // damaged, yet not kept aside
  // Every read loads the whole file, so reading each of a long input's
  // hundreds of keys would make a run take as long as hundreds of runs: the
  // keys checked are at most kChecked, spread over the file, first and last
  // among them. Across runs every key of every shape gets its turn.
  constexpr std::size_t kChecked = 4;
  std::vector<Entry> entries;
  for (Entry& e : KeysOf(input)) {
    if (e.section.empty() || e.value.empty()) continue;  // not read as a key, or read as missing
    if (Lower(e.section) == "fuzz" && Lower(e.key) == "written") continue;  // written over above
    entries.push_back(std::move(e));
  }
  const std::size_t step = entries.size() <= kChecked ? 1 : (entries.size() - 1) / (kChecked - 1);
  for (std::size_t i = 0; i < entries.size(); i += step) {
    const Entry& e = i + step >= entries.size() ? entries.back() : entries[i];
    if (store.ReadSetting(e.section, e.key) != e.value) __builtin_trap();
    if (&e == &entries.back()) break;
  }
  return 0;
}
