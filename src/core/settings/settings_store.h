// settings.ini: the program's settings, the room map's options and the
// window placements, in a private-profile (INI) file in the program folder.
//
// There is no cache: every read loads the file and every write replaces it at
// once. A key that is read while it has no value is first written with its
// default, so the file fills itself in as the program uses it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "core/data/game_files.h"

namespace qst::core {

// One key of a new settings file, in the order the file lists it.
struct DefaultSetting {
  const char* section;
  const char* key;
  const char* value;
};

// Every key of a new settings file, in file order.
std::span<const DefaultSetting> DefaultSettings();

class SettingsStore : public SettingsSource {
 public:
  // The host folder used until the operator chooses one (a short path).
  static constexpr const char* kDefaultWgPath = "c:\\progra~1\\galact~1\\worldg~1\\";
  static constexpr const char* kDefaultCallLetters = "cc";
  // The most characters a read returns (the private-profile buffer of 255
  // less its terminating NUL).
  static constexpr std::size_t kMaxValueLength = 254;

  SettingsStore(std::filesystem::path settingsFile, std::filesystem::path programFolder);

  // The key's value, never empty: a key that is absent or empty is written
  // with the value it gets when missing and then read again. When the file
  // cannot be written, that value is returned without being stored.
  std::string ReadSetting(const std::string& section, const std::string& key) override;

  // Stores the value at once, creating the file, section or key as needed.
  // False when the file cannot be written (read-only file or folder) or the
  // names or value cannot be held by the file (line breaks, "]" in a section
  // name, "=" in a key name); the file is then unchanged.
  bool WriteSetting(const std::string& section, const std::string& key, const std::string& value);

  // Replaces the file with a new one holding every default key in order.
  bool WriteDefaultSettings();

  // Whether the file exists and can be opened for reading.
  bool Exists() const;

  // The value a key gets when it is read while missing.
  std::string MissingValue(const std::string& section, const std::string& key) const;

  const std::filesystem::path& path() const { return file_; }

 private:
  // The stored value as a private-profile read returns it; empty when absent.
  std::string ReadStored(const std::string& section, const std::string& key) const;

  std::filesystem::path file_;
  std::filesystem::path programFolder_;
};

}  // namespace qst::core
