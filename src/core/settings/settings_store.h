// settings.ini: the program's settings, the room map's options and the
// window placements, in a private-profile (INI) file in the program folder.
//
// There is no cache of values: every read loads the file (and parses it,
// unless it holds the very bytes it held at the last read) and every write
// replaces it at once. A key that is read while it has no value is first
// written with its default, so the file fills itself in as the program uses
// it.
//
// A file is only ever rewritten after it has been read whole: every line a
// section, a key or a comment that a rewrite keeps. A file that is not (a
// NUL byte, a line of no kind, a key or section given twice) is renamed aside
// as "settings.ini.damaged-YYYYMMDD-HHMMSS", byte for byte (with "-2" and
// on when that name is taken), a new file takes its place holding every key
// of it that reads cleanly and the defaults for the rest, and the operator
// is told once, naming both files and the lines lost.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/data/game_files.h"

namespace qst::core {

class Prompter;
class SettingsProfile;

// Why a settings file's bytes cannot be read whole ("it holds a NUL byte on
// line 2", "line 7 is neither a section, a key nor a comment"); empty when
// every line is one that a rewrite keeps.
std::string SettingsFault(std::string_view bytes);

// One key of a new settings file, in the order the file lists it.
struct DefaultSetting {
  const char* section;
  const char* key;
  const char* value;
};

// Every key of a new settings file, in file order.
std::span<const DefaultSetting> DefaultSettings();

// A key carried over from a damaged file into the new one.
struct SalvagedSetting {
  std::string section, key, value;
};

class SettingsStore : public SettingsSource {
 public:
  // The host folder used until the operator chooses one (a short path).
  static constexpr const char* kDefaultWgPath = "c:\\progra~1\\galact~1\\worldg~1\\";
  static constexpr const char* kDefaultCallLetters = "cc";
  // The most characters a read returns (the private-profile buffer of 255
  // less its terminating NUL).
  static constexpr std::size_t kMaxValueLength = 254;

  SettingsStore(std::filesystem::path settingsFile, std::filesystem::path programFolder);

  // Where the store says that it found the file damaged and kept it aside
  // (one message for each such file); none when null.
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

  // The key's value, never empty: a key that is absent or empty is written
  // with the value it gets when missing and then read again. When the file
  // cannot be written, that value is returned without being stored.
  std::string ReadSetting(const std::string& section, const std::string& key) override;

  // Stores the value at once, creating the file, section or key as needed.
  // False when the file cannot be written (read-only file or folder) or the
  // names or value cannot be held by the file (line breaks, "]" in a section
  // name, "=" in a key name); the file is then unchanged.
  bool WriteSetting(const std::string& section, const std::string& key, const std::string& value);

  // Replaces the file with a new one holding every default key in order. An
  // existing file that cannot be read is kept aside first, as a damaged one.
  bool WriteDefaultSettings();

  // Whether the file exists and can be opened for reading.
  bool Exists() const;

  // The value a key gets when it is read while missing.
  std::string MissingValue(const std::string& section, const std::string& key) const;

  const std::filesystem::path& path() const { return file_; }

 private:
  // The stored value as a private-profile read returns it; empty when absent
  // (and when the file is damaged: the defaults are used then).
  std::string ReadStored(const std::string& section, const std::string& key);
  // The file `target` (the settings file, a link followed) was not read
  // whole for `fault`: it is renamed aside and a default file written in its
  // place; the operator is told once. False when it could not be renamed:
  // it is then left as it is and never written.
  bool KeepAside(const std::filesystem::path& target, const std::string& fault);
  // The file as read whole (a damaged one kept aside first and the new
  // default file read); null when it cannot be read or kept aside.
  std::unique_ptr<SettingsProfile> LoadWhole(const std::filesystem::path& target);
  // The file as ReadStored reads it: LoadWhole, or the profile last read
  // when the file holds the same bytes again.
  std::shared_ptr<const SettingsProfile> ReadProfile(const std::filesystem::path& target);
  // A new file of every default key, `kept` written over them.
  bool WriteDefaults(const std::filesystem::path& target, std::span<const SalvagedSetting> kept);

  std::filesystem::path file_;
  std::filesystem::path programFolder_;
  Prompter* prompter_ = nullptr;
  // The damaged file last reported (its name, size, time and fault), so that
  // a file that cannot be moved aside is reported once, not at every read.
  std::string reported_;
  // The profile last read whole, with its bytes.
  std::shared_ptr<const SettingsProfile> read_;
};

}  // namespace qst::core
